#include "platform/filecopy.h"

#include "platform/descriptor_linux.h"
#include "platform/filenames.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool copyByReadWrite(int from, int to)
{
    char buffer[128 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!Platform::writeAll(to, buffer, got))
            return false;
    }
}

// copy_file_range lets the kernel move the data without a trip through user
// space; where it is not supported the rest is copied by read and write.
// size is what the source held when opened: a file that grows meanwhile is
// copied up to that size, one that shrinks up to its end.
bool copyContent(int from, int to, off_t size)
{
    while (size > 0) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(size), 0);
        if (copied > 0) {
            size -= copied;
            continue;
        }
        if (copied == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            return copyByReadWrite(from, to);
        return false;
    }
    return true;
}

// Files from this size on are written out as soon as they are copied.
constexpr off_t EarlyWritebackFrom = 64 * 1024;

// What an installed file keeps of its source's permission bits: read and
// execute for everyone as packed, write for the owner alone, and never a
// set-id or sticky bit.
constexpr mode_t InstalledModeBits = 0755;
// What a folder made for the installation gets, whatever its caller's umask.
constexpr mode_t InstalledFolderBits = 0755;

// Starts writing the regular file name in folder out to disk, as a transfer
// does for a large file.
void startWriteback(int folder, const char *name)
{
    const Platform::Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.isValid())
        ::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Cuts the permission bits of the regular file name in folder, which was
// found with info, to what an installed file keeps; through a handle of the
// file itself.
bool cutModeBits(int folder, const char *name, const struct stat &info)
{
    const mode_t bits = info.st_mode & 07777;
    if (bits == (bits & InstalledModeBits))
        return true;
    const Platform::Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    return file.isValid() && ::fstat(file.get(), &opened) == 0 && opened.st_ino == info.st_ino
        && opened.st_dev == info.st_dev && ::fchmod(file.get(), bits & InstalledModeBits) == 0;
}

// Readies the tree of the open folder, found with info, to be moved as one
// piece, the way FolderCopy::transferFolder() describes: true when it holds
// just what a transfer file by file would install, with the permission bits
// of its folders and files set as such a transfer sets them and its large
// files on their way to disk. False when it holds anything else or cannot be
// read; what was readied so far does no harm to the way file by file.
bool readyTree(const Platform::Folder &folder, const struct stat &info, int depth)
{
    const int fd = int(folder.systemHandle());
    if (depth > Platform::FolderCopy::WholeFolderDepth || info.st_uid != ::geteuid()
        || ((info.st_mode & 07777) != InstalledFolderBits && ::fchmod(fd, InstalledFolderBits) != 0))
        return false;
    QVector<Platform::FolderEntry> entries;
    if (!folder.entries(entries) || entries.isEmpty())
        return false;
    for (const Platform::FolderEntry &entry : qAsConst(entries)) {
        const char *name = entry.rawName.constData();
        struct stat found {};
        if (entry.rawName.startsWith('.') || !Platform::isDecodableName(entry.rawName)
            || ::fstatat(fd, name, &found, AT_SYMLINK_NOFOLLOW) != 0 || found.st_uid != ::geteuid())
            return false;
        if (S_ISDIR(found.st_mode)) {
            const Platform::Folder inner = folder.openFolder(QFile::decodeName(entry.rawName));
            if (!inner.isOpen() || inner.identity() != Platform::identityOf(found)
                || !readyTree(inner, found, depth + 1))
                return false;
            continue;
        }
        if (!S_ISREG(found.st_mode) || found.st_nlink != 1 || !cutModeBits(fd, name, found))
            return false;
        if (found.st_size >= EarlyWritebackFrom)
            startWriteback(fd, name);
    }
    return true;
}

} // namespace

namespace Platform {

namespace {

// Copies the open regular file from into a new file name in folder.
bool copyInto(int folder, const QByteArray &name, int from, const struct stat &sourceStat, struct stat &targetStat)
{
    // O_EXCL with O_CREAT never follows a link at the name, nor replaces
    // anything there.
    Descriptor to(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.isValid())
        return false;
    bool copied = copyContent(from, to.get(), sourceStat.st_size)
        && ::fchmod(to.get(), sourceStat.st_mode & InstalledModeBits) == 0 && ::fstat(to.get(), &targetStat) == 0;
    // The tree is synced before it is put in place; writing a large file out
    // as soon as it is copied, while the next ones are copied, leaves that
    // sync little to wait for. Small files are left to the sync, which writes
    // them out in larger requests than one per file.
    if (copied && sourceStat.st_size >= EarlyWritebackFrom)
        ::sync_file_range(to.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!copied) {
        const int error = errno;
        ::unlinkat(folder, name.constData(), 0);
        errno = error;
    }
    return copied;
}

// Moves the open regular file from, called sourceName in sourceFolder, to
// the new name targetName in targetFolder, with its permission bits cut down
// first. EXDEV: the folders are on two file systems.
bool moveInto(int sourceFolder, const QByteArray &sourceName, int targetFolder, const QByteArray &targetName,
              int from, const struct stat &sourceStat)
{
    // Most files arrive with the bits they keep already.
    const mode_t bits = sourceStat.st_mode & 07777;
    if ((bits != (bits & InstalledModeBits) && ::fchmod(from, bits & InstalledModeBits) != 0)
        || !renameToNewName(sourceFolder, sourceName, targetFolder, targetName, sourceStat.st_dev))
        return false;
    if (sourceStat.st_size >= EarlyWritebackFrom)
        ::sync_file_range(from, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

} // namespace

Result FolderCopy::transfer(const QString &sourceName, const QString &targetName, EntryIdentity *identity)
{
    const QByteArray from = QFile::encodeName(sourceName);
    const QByteArray to = QFile::encodeName(targetName);
    // Never through a link, and never a pipe or a device that could block
    // or never end: only a regular file is read.
    Descriptor file(::openat(int(source.systemHandle()), from.constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat sourceStat {};
    if (!file.isValid() || ::fstat(file.get(), &sourceStat) != 0)
        return failureFromErrno("open", source.path() + sourceName);
    if (!S_ISREG(sourceStat.st_mode)) {
        errno = EINVAL;
        return failureFromErrno("open", source.path() + sourceName);
    }
    // A file with other names would take them into the installation.
    if (mode == Mode::Move && sourceStat.st_nlink == 1) {
        if (moveInto(int(source.systemHandle()), from, int(target.systemHandle()), to, file.get(), sourceStat)) {
            if (identity)
                *identity = identityOf(sourceStat);
            return {};
        }
        if (errno != EXDEV)
            return failureFromErrno("move", target.path() + targetName);
    }
    struct stat targetStat {};
    if (!copyInto(int(target.systemHandle()), to, file.get(), sourceStat, targetStat))
        return failureFromErrno("copy", target.path() + targetName);
    if (identity)
        *identity = identityOf(targetStat);
    return {};
}

Result FolderCopy::transferFolder(const QString &sourceName, const QString &targetName, bool &moved,
                                  EntryIdentity *identity)
{
    moved = false;
    if (mode != Mode::Move)
        return {};
    const Folder tree = source.openFolder(sourceName);
    struct stat info {};
    if (!tree.isOpen() || ::fstat(int(tree.systemHandle()), &info) != 0 || !readyTree(tree, info, 0))
        return {};
    // On two file systems, or where the name cannot be given: file by file,
    // which copies or says why.
    moved = renameToNewName(int(source.systemHandle()), QFile::encodeName(sourceName), int(target.systemHandle()),
                            QFile::encodeName(targetName), info.st_dev);
    if (moved && identity)
        *identity = identityOf(info);
    return {};
}

} // namespace Platform
