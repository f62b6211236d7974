#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// A name as Windows holds it (UTF-16, perhaps with a lone surrogate) as the
// bytes of a folder listing: UTF-8, and a lone surrogate as the three bytes
// UTF-8 would give it, which no decoder takes for text. Every name keeps its
// own bytes, so no two names meet.
QByteArray rawNameOf(const QString &name);

} // namespace Platform
