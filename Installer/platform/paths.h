#pragma once

#include <QString>
#include <QStringList>

// The installer's rules for folder paths, shared by every layer. Two paths
// name one folder as the system takes them: on Linux letter case counts, on
// Windows it does not. caseClash() asks what a disk that ignores letter case
// would make of a tree, on either system.
namespace Paths {

// path ending with "/"; an empty path stays empty. Paths are built by
// appending names to a folder: without the "/" a file would land beside the
// folder instead of in it.
QString asFolderPath(const QString &path);

// The absolute form of path when it exists, else of its nearest ancestor
// that exists; empty when there is none.
QString nearestExistingFolder(const QString &path);

// The folder path names, with links and "." or ".." resolved, also when its
// last parts do not exist yet.
QString resolvedFolder(const QString &path);

// True when path, with links and "." or ".." resolved, names the root folder
// of the file system: never a destination.
bool isRootFolder(const QString &path);

// True when the two paths name one file or folder.
bool isSamePath(const QString &path, const QString &other);

// True when path is folder or lies inside it.
bool isSameOrInside(const QString &path, const QString &folder);

// Of the files and folders of a tree (relative paths, "/" between names), the
// first two that a disk ignoring letter case (NTFS as Windows uses it) puts
// at one path, so that one overwrites the other: two files, or a file and a
// folder, whose paths differ only in letter case, also in a folder on their
// way ("Data/a.txt" and "data/a.txt"). Two such folders merge into one and
// lose nothing, so they are no such pair. Empty when there is none.
QStringList caseClash(const QStringList &files, const QStringList &folders);

} // namespace Paths
