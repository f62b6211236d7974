#pragma once

#include "processes.h"

#include <QString>
#include <QStringList>

class TestEnvironment;

// Real packages made by tools/make-package, and what an installer run leaves
// in a test environment.

// Packs payload into folder with the packaging tool, with installer as the
// package's installer. The tool names what it refuses or warns about on its
// standard error.
ProcessRun runMakePackage(const QString &payload, const QString &folder,
                          const QString &installer = QStringLiteral(INSTALLER_BIN));

// Like runMakePackage(); returns an error text, empty on success.
QString packPayload(const QString &payload, const QString &folder,
                    const QString &installer = QStringLiteral(INSTALLER_BIN));

// Packs payload into the vela.7z of the package in folder with that
// package's own archiver alone, past what make-package refuses; returns an
// error text, empty on success.
QString repackPayload(const QString &payload, const QString &folder);

// Builds a package from the demo payload into folder; returns an error text,
// empty on success.
QString makePackage(const QString &folder);

// Replaces the package's archiver by a gate that starts the real one only
// once gateFile is removed. The installation stays on its progress page for
// as long as the test needs; archiverStarted() tells when it has got there.
// (The archiver may write nowhere but below its folder, so the gate cannot
// leave a mark of its own.)
bool gateArchiver(const QString &packageDir, const QString &gateFile);
// Whether an installer of the current test environment has started its
// archiver: its log says so.
bool archiverStarted();

// Creates the Start-menu "Programs" and Quick Launch folders, which every
// Windows profile has and the installer only fills.
void createShortcutFolders(const TestEnvironment &environment);

// Every shortcut (".lnk") inside the environment.
QStringList findShortcuts(const TestEnvironment &environment);
