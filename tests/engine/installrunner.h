#pragma once

#include <QString>

// Sends this process the signal named ("SIGKILL", "SIGTERM", "SIGINT" or
// "SIGHUP"), as another process would.
void raiseSignal(const QString &name);
