#pragma once

#include "processes.h"

#include <QString>
#include <QStringList>

class TestEnvironment;

// Real packages, as tools/make-package makes them, and what an installer run
// leaves in a test environment.

// The name of the installer in a package: "installer.exe" on Windows.
extern const QString packageInstallerName;

// Packs payload into folder with the packaging tool, with installer as the
// package's installer. The tool names what it refuses or warns about on its
// standard error. Linux only: the tool is a shell script.
ProcessRun runMakePackage(const QString &payload, const QString &folder,
                          const QString &installer = QStringLiteral(INSTALLER_BIN));

// Makes a package of payload in folder, with installer as the package's
// installer: on Linux with runMakePackage(), on Windows as the tool does
// with Windows programs (the Windows archiver packs and is shipped). Returns
// an error text, empty on success.
QString packPayload(const QString &payload, const QString &folder,
                    const QString &installer = QStringLiteral(INSTALLER_BIN));

// Packs payload into the vela.7z of the package in folder with that
// package's own archiver alone, past what make-package refuses; returns an
// error text, empty on success.
QString repackPayload(const QString &payload, const QString &folder);

// Builds a package from the demo payload into folder; returns an error text,
// empty on success.
QString makePackage(const QString &folder);

// Writes a stand-in for the archiver at path that prints exactly output and
// ends with exitCode, and marks that it ran (standInArchiverRan()).
bool writeStandInArchiver(const QString &path, const QByteArray &output, int exitCode);
bool standInArchiverRan(const QString &path);

// Replaces the package's archiver by a gate that starts the real one only
// once gateFile is removed. The installation stays on its progress page for
// as long as the test needs; archiverStarted() tells when it has got there.
// (The archiver may write nowhere but below its folder, so the gate cannot
// leave a mark of its own.) Linux only.
bool gateArchiver(const QString &packageDir, const QString &gateFile);
// Whether an installer of the current test environment has started its
// archiver: its log says so.
bool archiverStarted();

// Creates the Start-menu "Programs" and Quick Launch folders, which every
// Windows profile has and the installer only fills.
void createShortcutFolders(const TestEnvironment &environment);

// Every shortcut (".lnk") inside the environment.
QStringList findShortcuts(const TestEnvironment &environment);
