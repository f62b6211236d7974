#pragma once

#include "processes.h"

#include <QString>
#include <QStringList>

// Runs as the unprivileged user "nobody", from a test that runs as root.

// Runs a program as "nobody" with the given environment and waits for its end.
ProcessRun runAsNobody(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment, const QString &workingFolder = QString());
// Lets every user enter path and each folder above it up to stopAt, and also
// write into path itself when writable is true.
void openToAll(const QString &path, const QString &stopAt, bool writable);
