/*
 * The Windows side of files.h, built on QFileInfo, QFile and a few Win32 calls. Symbolic links and
 * junctions both count as links. The POSIX-only helpers (changeOwner, setMode, setCreationMask,
 * makePipe) report failure or 0 and change nothing, while hard links and file indexes go through
 * the Win32 API.
 */
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

// Windows keeps names as UTF-16 and has neither owners as numbers nor
// permission bits: raw names are taken as UTF-8, and a mode is what the
// toolkit makes of the read-only attribute.

namespace {

bool isLink(const QFileInfo &info)
{
    // Both kinds are tested so that a junction counts as a link just as a symbolic link does.
    return info.isSymbolicLink() || info.isJunction();
}

} // namespace

bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    // A link whose target is gone does not exist for QFileInfo, yet it must still be removed.
    if (!info.exists() && !isLink(info))
        return true;
    // Only a real folder is emptied recursively; a link to a folder is removed by itself below,
    // leaving its target alone.
    if (info.isDir() && !isLink(info))
        return QDir(path).removeRecursively();
    // A file or file link goes through QFile::remove; when that fails, rmdir is tried, which takes
    // a folder link.
    return QFile::remove(path) || QDir().rmdir(path);
}

bool writeRawFile(const QString &folder, const QByteArray &rawName, const QByteArray &content)
{
    QFile file(folder + '/' + QString::fromUtf8(rawName));
    // NewOnly turns an existing entry into a failure, as O_EXCL does on Linux.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(content) == content.size();
}

bool makeRawFolder(const QString &folder, const QByteArray &rawName)
{
    return QDir(folder).mkdir(QString::fromUtf8(rawName));
}

QString modeOf(const QString &path)
{
    if (!QFileInfo::exists(path))
        return "gone";
    const QFile::Permissions permissions = QFile::permissions(path);
    const QFile::Permission bits[] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                      QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                      QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
    uint mode = 0;
    // Shifts in one bit per flag, owner read first: ReadOwner, WriteOwner, ReadGroup and ReadOther
    // give 110100100, which is 0644.
    for (const QFile::Permission bit : bits)
        mode = mode << 1 | (permissions.testFlag(bit) ? 1 : 0);
    return QString::number(mode, 8).rightJustified(4, '0');
}

QString ownerOf(const QString &path)
{
    const QFileInfo info(path);
    // The owner comes back as a name from QFileInfo, not as "uid:gid".
    return info.exists() || isLink(info) ? info.owner() : QString("gone");
}

bool changeOwner(const QString &, uint, uint)
{
    return false;
}

QString kindOf(const QString &path)
{
    const QFileInfo info(path);
    if (isLink(info))
        return "link";
    if (!info.exists())
        return "gone";
    if (info.isDir())
        return "dir";
    return info.isFile() ? "file" : "other";
}

QString rawLinkTarget(const QString &path)
{
    const QFileInfo info(path);
    return isLink(info) ? info.symLinkTarget() : QString();
}

bool setMode(const QString &, int)
{
    return false;
}

int setCreationMask(int)
{
    return 0;
}

bool makePipe(const QString &)
{
    return false;
}

bool makeHardLink(const QString &existing, const QString &newName)
{
    // CreateHardLinkW takes the new name first and the existing file second.
    return CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(newName).utf16()),
                           reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(existing).utf16()), nullptr);
}

// The file index, which stands for the inode number on Windows.
quint64 inodeOf(const QString &path)
{
    // Access 0 only queries attributes, FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened, and
    // full sharing keeps a file that is already open elsewhere from blocking the query.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    // The high and low halves make one 64-bit index; a failed query gives 0.
    return read ? (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

bool namesIgnoreLetterCase()
{
    return true;
}

// The toolkit takes any name ending in ".lnk" for a shell link, also one
// that does not exist.
bool isShortcutLink(const QString &path)
{
    const QFileInfo info(path);
    // exists() is needed as well, since isShortcut judges by the name alone.
    return info.exists() && info.isShortcut();
}
