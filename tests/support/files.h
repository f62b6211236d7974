#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small file helpers shared by the suites.

// Writes content to path, creating the folders above it.
bool writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);
// Every file below root (hidden ones included), as paths relative to root.
QStringList treeFiles(const QString &root);
// Every folder below root (hidden ones included), as paths relative to root.
QStringList treeFolders(const QString &root);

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
