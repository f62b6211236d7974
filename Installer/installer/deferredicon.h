#pragma once

#include <QIcon>
#include <QString>

// An icon that reads its file when it is first drawn or asked about, not when
// it is made. A multi-size icon file is decoded whole on loading (every size
// of it), which a run that never shows a window would pay for nothing.
QIcon deferredIcon(const QString &fileName);
