#pragma once

#include "files.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Helpers for the engine tests: real packages (packPayload()) with the install
// runner as their installer, and runs of that runner.

struct InstallOptions
{
    bool desktopShortcut = false;
    bool startMenuShortcuts = false;
    bool registerProduct = false;
    bool keepUninstaller = true;
    // A program the runner is started under, with its arguments (strace to
    // stop a run at a chosen system call); empty: none.
    QStringList tracer;
};

// What the install runner printed, split by kind.
struct InstallRun
{
    bool finished = false;
    int exitCode = -1;
    QStringList lines;
    QStringList progress;
    QStringList errors;
    QStringList log;

    // The first log message that starts with prefix, or a null text.
    QString logLine(const QString &prefix) const;
    bool hasLog(const QString &prefix) const { return !logLine(prefix).isNull(); }
    int countLog(const QString &prefix) const;
};

// Packs payload into package/vela.7z next to the real archiver (as
// "7za.exe") and installer, by default the runner, as packageInstallerName.
bool makePackage(const QString &payload, const QString &package, const QString &installer = QString());

// Runs the package's installer for dest; waits generously for its end.
InstallRun runInstall(const QString &package, const QString &dest,
                      const InstallOptions &options = {},
                      const QProcessEnvironment &environment =
                          QProcessEnvironment::systemEnvironment(),
                      const QString &workingDir = QString());

// Version 1 and version 2 of a product: changed, added and removed files, a
// new folder, and a file that becomes a folder and a folder that becomes a
// file between the two; extraFiles more in twenty folders.
void fillPayload(const QString &root, int version, int extraFiles = 0);

// What an installation's own hidden names left below root.
QStringList leftovers(const QString &root);

// The progress sequence of a run that went to its end.
QStringList fullProgress();

// The machine's registry as far as the installer touches it: on Linux the
// store file, on Windows the product's uninstall entry as text.
QByteArray registryState();
// Damages the Linux registry store so that the installer can neither read
// nor write it; false on Windows, where it is no file.
bool breakRegistryStore();
