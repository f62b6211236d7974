#pragma once

#include <QString>

// Folders the system designates for programs, menus and user data. Each is
// empty when the system cannot name it.
//
// The desktop, start menu and application data are those of the user who
// runs the installer (on Windows an elevated run keeps its user and
// profile). Started through pkexec or sudo on Linux, the installer runs as
// root with root's home; these are then the folders of the user who asked
// for it.
namespace Platform {

// Where programs are installed: $INSTALLER_PROGRAMS_DIR, else the system's
// programs folder (C:/Program Files; /opt on Linux).
QString programFilesFolder();
// The user's desktop.
QString desktopFolder();
// The user's start menu: the folder of the user's application entries.
QString startMenuFolder();
// The user's own application data.
QString applicationDataFolder();
// The system's own temporary folder, whatever the environment names: /tmp.
QString systemTemporaryFolder();
// Whether folder (a canonical path) is the home folder of some user.
bool isUserHomeFolder(const QString &folder);
// Gives the symbolic link at linkPath, made in one of the folders above, to
// the user whose folders they are, owner and primary group (a set-group-id
// folder gives new entries its own group); true when it is theirs or nothing
// needs doing. Made with that user's identity (ActingAs), the link is
// already theirs, and the group is one the owner may choose.
bool handLinkToUser(const QString &linkPath);

} // namespace Platform
