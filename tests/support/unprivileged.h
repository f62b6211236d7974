#pragma once

#include "processes.h"

#include <QString>
#include <QStringList>

// Runs as the unprivileged user "nobody", from a test that runs as root.

// The words that run a command as "nobody" (without supplementary groups),
// to put in front of it; for a command started from a shell of the test's.
QStringList asNobody();

// Runs a program as "nobody" with the given environment and waits for its end.
ProcessRun runAsNobody(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment, const QString &workingFolder = QString());

// A stand-in for pkexec, for the tests of an installer started without
// administrator rights: it records the arguments it is given and ends with the
// exit code the test chooses, so that the test sees how the installer hands
// over to its elevated copy. Made in folder, usable by every user (folders
// above it are opened up to stopAt).
class PkexecStandIn
{
public:
    PkexecStandIn(const QString &folder, const QString &stopAt);

    bool isReady() const { return ready; }
    // environment with the stand-in first on PATH, ending with exitCode.
    QProcessEnvironment environment(int exitCode,
                                    QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // Whether it has run and recorded its arguments.
    bool hasRun() const;
    QStringList recordedArguments() const;

private:
    QString folder;
    QString record;
    bool ready = false;
};

// Lets every user enter path and each folder above it up to stopAt, and also
// write into path itself when writable is true.
void openToAll(const QString &path, const QString &stopAt, bool writable);
