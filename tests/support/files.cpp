#include "files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

static QStringList treeEntries(const QString &root, QDir::Filters kind)
{
    QStringList entries;
    QDirIterator it(root, kind | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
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

QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString kindOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "gone";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISDIR(st.st_mode))
        return "dir";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

QString rawLinkTarget(const QString &path)
{
    QByteArray target(4096, '\0');
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    return size < 0 ? QString() : QFile::decodeName(target.left(int(size)));
}

QStringList folderFingerprint(const QString &folder)
{
    QStringList prints;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString kind = kindOf(path);
        const QString content = kind == "file" ? md5Of(path) : kind == "link" ? rawLinkTarget(path) : QString();
        prints << QDir(folder).relativeFilePath(path) + " " + kind + " " + content;
    }
    prints.sort();
    return prints;
}
