/*
 * Helpers the suites use to set files up and to describe a folder's state as sorted lists of text,
 * so that two states compare as two equal lists. Writing and copying go through QFile. The
 * fingerprints combine kindOf, md5Of, rawLinkTarget and modeOf, which each platform file supplies.
 */
#include "files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool writeFile(const QString &path, const QByteArray &content)
{
    // The result of mkpath is not checked: a folder that could not be made shows up as the open
    // below failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // WriteOnly truncates an existing file, and a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool writeExecutable(const QString &path, const QByteArray &content)
{
    return writeFile(path, content) && makeExecutable(path);
}

bool makeExecutable(const QString &path)
{
    // Adds the execute bits to what the file already has and keeps its read and write bits, so
    // 0644 becomes 0755.
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

bool copyExecutable(const QString &source, const QString &destination)
{
    QDir().mkpath(QFileInfo(destination).absolutePath());
    // QFile::copy does not overwrite an existing destination, hence the removal first.
    QFile::remove(destination);
    // The mode is set to 0755 whatever the source's mode was.
    return QFile::copy(source, destination)
        && QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                  | QFile::ExeOther);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList folderEntries(const QString &folder)
{
    // System is needed to list pipes and links whose target is gone; the result is sorted by name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

static QStringList treeEntries(const QString &root, QDir::Filters kind)
{
    QStringList entries;
    // Hidden is included and System is not here. Without FollowSymlinks the walk does not descend
    // through a link to a folder.
    QDirIterator it(root, kind | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    // Sorted because the order of the walk depends on the file system.
    entries.sort();
    return entries;
}

QStringList treeFiles(const QString &root)
{
    return treeEntries(root, QDir::Files);
}

QStringList treeFolders(const QString &root)
{
    return treeEntries(root, QDir::Dirs);
}

bool changeTreeOwner(const QString &root, uint uid, uint gid)
{
    // Every entry is tried even after a failure: the call stands before the && so it always runs,
    // and the result is true only when every change succeeded.
    bool changed = changeOwner(root, uid, gid);
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        changed = changeOwner(entries.next(), uid, gid) && changed;
    return changed;
}

QString md5Of(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields the word "unreadable", which no hex digest equals.
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the whole file from the open device.
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QStringList folderFingerprint(const QString &folder)
{
    QStringList prints;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString kind = kindOf(path);
        // Folders and other kinds get an empty content field, so their line ends in a space, e.g.
        // "sub dir ".
        const QString content = kind == "file" ? md5Of(path) : kind == "link" ? rawLinkTarget(path) : QString();
        prints << QDir(folder).relativeFilePath(path) + " " + kind + " " + content;
    }
    prints.sort();
    return prints;
}

QStringList fileFingerprints(const QString &folder)
{
    QStringList prints;
    // Hidden is not in the filter, so hidden files are not listed.
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Each line reads like "bin/run <md5 in hex> 0755".
        prints << QDir(folder).relativeFilePath(path) + " " + md5Of(path) + " " + modeOf(path);
    }
    prints.sort();
    return prints;
}
