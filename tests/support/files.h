#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small file helpers shared by the suites.

// Writes content to path, creating the folders above it.
bool writeFile(const QString &path, const QByteArray &content);
// writeFile(), then makeExecutable(): a script that runs.
bool writeExecutable(const QString &path, const QByteArray &content);
// Lets everyone run path, as the archiver or a launcher in a package.
bool makeExecutable(const QString &path);
// Copies the program source to destination (replacing it, creating the
// folders above it) as a file anyone may run.
bool copyExecutable(const QString &source, const QString &destination);
// The content of path; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Entries whose names are raw bytes, which need not be valid text, below
// folder (which exists); false when the entry exists already.
bool writeRawFile(const QString &folder, const QByteArray &rawName, const QByteArray &content);
bool makeRawFolder(const QString &folder, const QByteArray &rawName);
// Removes path with everything below it, names that are not text included,
// never following a link nor leaving its file system; true when nothing is
// left.
bool removeTree(const QString &path);

// The names in folder itself (hidden ones, links and pipes included), sorted.
QStringList folderEntries(const QString &folder);
// Every file below root (hidden ones included), as paths relative to root.
QStringList treeFiles(const QString &root);
// Every folder below root (hidden ones included), as paths relative to root.
QStringList treeFolders(const QString &root);

// What POSIX file systems have; on Windows each fails but the hard link and
// the inode number (the file index there), which NTFS has too.
// Sets the permission bits of path, following a link.
bool setMode(const QString &path, int mode);
// Sets the bits that new files of this process do not get (umask); returns
// the mask before. Windows has none: it returns 0 and changes nothing.
int setCreationMask(int mask);
// Makes a named pipe (FIFO) at path.
bool makePipe(const QString &path);
// Gives the file existing the second name newName.
bool makeHardLink(const QString &existing, const QString &newName);
// The inode number of path, following a link; 0 when it cannot be read.
quint64 inodeOf(const QString &path);

// Whether path is a link of the kind the installer makes for its shortcuts:
// a symbolic link on Linux, a shell link (".lnk" file) on Windows.
bool isShortcutLink(const QString &path);

// Whether this system's file names ignore letter case (Windows's do).
bool namesIgnoreLetterCase();

// The permission bits of path, following a link, as "0755"; "gone" when it
// does not exist.
QString modeOf(const QString &path);
// The owner of path itself (never following a link) as "uid:gid"; "gone"
// when it does not exist.
QString ownerOf(const QString &path);
// Gives path itself (a link, not what it leads to) to uid and gid.
bool changeOwner(const QString &path, uint uid, uint gid);
// The same for root and everything below it, never following a link.
bool changeTreeOwner(const QString &root, uint uid, uint gid);
// The md5 of a file's content, or "unreadable".
QString md5Of(const QString &path);
// "file", "dir", "link", "other" or "gone", never following a link.
QString kindOf(const QString &path);
// What a symbolic link holds, as written (not resolved); empty when path is
// no link.
QString rawLinkTarget(const QString &path);
// Every entry below folder, hidden ones included, as "relative/path kind
// content" (a file's md5, a link's target), sorted.
QStringList folderFingerprint(const QString &folder);
// The files below folder that the installer copies (hidden entries are not),
// each as "relative/path md5 mode", sorted.
QStringList fileFingerprints(const QString &folder);
