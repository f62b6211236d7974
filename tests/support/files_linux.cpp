/*
 * The POSIX side of files.h. Each helper turns the path into local 8-bit bytes with
 * QFile::encodeName and calls the system directly, so names that are not valid text and links are
 * handled as the system sees them. The queries about a link itself use lstat, while modeOf and
 * inodeOf use stat and so follow a link.
 */
#include "files.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int removeOne(const char *path, const struct stat *, int type, struct FTW *)
{
    // With FTW_DEPTH a folder is reported as FTW_DP after its contents, so rmdir meets an empty
    // folder; every other entry, links included, is unlinked. A nonzero return stops the walk.
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

} // namespace

bool removeTree(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(name.constData()) == 0;
    // FTW_PHYS keeps the walk from following links and FTW_MOUNT keeps it on one file system; 16
    // is the most descriptors nftw may hold open at once.
    return ::nftw(name.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) == 0;
}

bool writeRawFile(const QString &folder, const QByteArray &rawName, const QByteArray &content)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + rawName;
    // O_EXCL turns an existing entry at that name, a link included, into a failure.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
    // The descriptor is closed even after a short write, and both outcomes must succeed.
    return ::close(fd) == 0 && written;
}

bool makeRawFolder(const QString &folder, const QByteArray &rawName)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + rawName;
    return ::mkdir(path.constData(), 0755) == 0;
}

QString modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return "gone";
    // Keeps the permission, setuid, setgid and sticky bits as padded octal: 0644 gives "0644",
    // 04755 gives "4755".
    return QString::number(st.st_mode & 07777, 8).rightJustified(4, '0');
}

QString ownerOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "gone";
    return QString("%1:%2").arg(st.st_uid).arg(st.st_gid);
}

bool changeOwner(const QString &path, uint uid, uint gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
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
    // readlink adds no terminating zero, so the returned size limits the bytes taken; a target
    // longer than 4096 bytes comes back cut.
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    return size < 0 ? QString() : QFile::decodeName(target.left(int(size)));
}

bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

int setCreationMask(int mask)
{
    // umask cannot fail; it returns the mask that was in force.
    return int(::umask(mode_t(mask)));
}

bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeHardLink(const QString &existing, const QString &newName)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(newName).constData()) == 0;
}

quint64 inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

bool namesIgnoreLetterCase()
{
    return false;
}

bool isShortcutLink(const QString &path)
{
    return kindOf(path) == "link";
}
