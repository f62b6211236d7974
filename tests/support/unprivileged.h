#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs as the unprivileged user "nobody", from a test that runs as root.

// Runs a program as "nobody" with the given environment and waits for it; its
// standard output and error are kept in process.
bool runAsNobody(QProcess &process, const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment);
// Lets every user enter path and each folder above it up to stopAt, and also
// write into path itself when writable is true.
void openToAll(const QString &path, const QString &stopAt, bool writable);
