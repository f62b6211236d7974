#include "platform/filecopy.h"

#include "platform/paths.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd; }
    bool isValid() const { return fd >= 0; }

private:
    int fd;
};

thread_local Platform::FileFailure lastFailure;

// Remembers what failed, with the system's reason, for lastFileFailure().
bool noteFailure(const char *call, const QString &path)
{
    lastFailure = Platform::failureFromErrno(call, path);
    return false;
}

bool writeAll(int to, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(to, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool copyByReadWrite(int from, int to)
{
    char buffer[128 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!writeAll(to, buffer, got))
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

Platform::EntryKind kindOf(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return Platform::EntryKind::Folder;
    if (S_ISREG(info.st_mode))
        return Platform::EntryKind::File;
    if (S_ISLNK(info.st_mode))
        return Platform::EntryKind::Link;
    return Platform::EntryKind::Other;
}

int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}


int removeOne(const char *path, const struct stat *, int type, struct FTW *)
{
    const int result = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    return result == 0 || errno == ENOENT ? 0 : -1;
}

// Files from this size on are written out as soon as they are copied.
constexpr off_t EarlyWritebackFrom = 64 * 1024;

// Below this many entries per thread a thread costs more than it saves.
constexpr int MinEntriesPerThread = 64;
constexpr int MaxRemovalThreads = 4;

} // namespace

namespace Platform {

FolderCopy::~FolderCopy()
{
    close();
}

void FolderCopy::close()
{
    if (source != NoHandle)
        ::close(int(source));
    if (target != NoHandle)
        ::close(int(target));
    source = target = NoHandle;
}

bool FolderCopy::open(const QString &sourceFolder, const QString &targetFolder)
{
    close();
    sourcePath = Paths::asFolderPath(sourceFolder);
    targetPath = Paths::asFolderPath(targetFolder);
    source = openFolder(sourceFolder);
    if (source == NoHandle)
        return noteFailure("open", sourceFolder);
    target = openFolder(targetFolder);
    if (target == NoHandle) {
        noteFailure("open", targetFolder);
        close();
        return false;
    }
    return true;
}

bool FolderCopy::copy(const QString &sourceName, const QString &targetName, quint64 *identity)
{
    // Never through a link, and never a pipe or a device that could block
    // or never end: only a regular file is read.
    FileDescriptor from(::openat(int(source), QFile::encodeName(sourceName).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat sourceStat;
    if (!from.isValid() || ::fstat(from.get(), &sourceStat) != 0) {
        noteFailure("open", sourcePath + sourceName);
        return false;
    }
    if (!S_ISREG(sourceStat.st_mode)) {
        errno = EINVAL;
        noteFailure("open", sourcePath + sourceName);
        return false;
    }
    const QByteArray name = QFile::encodeName(targetName);
    // O_EXCL with O_CREAT never follows a link at the name, nor replaces
    // anything there.
    FileDescriptor to(::openat(int(target), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.isValid()) {
        noteFailure("copy", targetPath + targetName);
        return false;
    }
    // Only the permission bits: set-id bits must not travel into a tree that
    // an elevated installer writes.
    struct stat targetStat;
    bool copied = copyContent(from.get(), to.get(), sourceStat.st_size)
        && ::fchmod(to.get(), sourceStat.st_mode & 0777) == 0;
    // The tree is synced before it is put in place; writing a large file out
    // as soon as it is copied, while the next ones are copied, leaves that
    // sync little to wait for. Small files are left to the sync, which writes
    // them out in larger requests than one per file.
    if (copied && sourceStat.st_size >= EarlyWritebackFrom)
        ::sync_file_range(to.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (copied && identity) {
        copied = ::fstat(to.get(), &targetStat) == 0;
        if (copied)
            *identity = quint64(targetStat.st_ino);
    }
    if (!copied) {
        const int error = errno;
        ::unlinkat(int(target), name.constData(), 0);
        errno = error;
        noteFailure("copy", targetPath + targetName);
    }
    return copied;
}

EntryKind FolderCopy::targetKind(const QString &name) const
{
    struct stat info;
    if (target == NoHandle || ::fstatat(int(target), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    return kindOf(info);
}

bool syncFileSystem(const QString &path)
{
    FileDescriptor folder(::open(QFile::encodeName(path).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid() || ::syncfs(folder.get()) != 0) {
        noteFailure("syncfs", path);
        return false;
    }
    return true;
}

EntryKind entryKind(const QString &path, quint64 *identity)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryKind::Missing;
    if (identity)
        *identity = quint64(info.st_ino);
    return kindOf(info);
}

bool makeFolder(const QString &path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || noteFailure("mkdir", path);
}

bool renameNew(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                       QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0
        || noteFailure("rename", to);
}

bool exchangeEntries(const QString &a, const QString &b)
{
    const QByteArray first = QFile::encodeName(a);
    const QByteArray second = QFile::encodeName(b);
    if (::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return noteFailure("exchange", b);
    // No swap in one step on this file system: three renames, through a name
    // beside the first entry.
    const QByteArray parked = first + ".exchange";
    if (::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, parked.constData(), RENAME_NOREPLACE) != 0)
        return false;
    if (::rename(second.constData(), first.constData()) != 0) {
        const int error = errno;
        ::rename(parked.constData(), first.constData());
        errno = error;
        return false;
    }
    return ::rename(parked.constData(), second.constData()) == 0;
}

bool removeEntry(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(name.constData()) == 0;
    return ::nftw(name.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) == 0
        && ::lstat(name.constData(), &info) != 0;
}

bool removeEntries(const QStringList &paths)
{
    // An unlink also waits for the file system's journal: two threads per
    // core keep the cores busy.
    const int cores = int(qMax(1u, std::thread::hardware_concurrency()));
    const int threads = qBound(1, int(paths.size()) / MinEntriesPerThread, qMin(cores * 2, MaxRemovalThreads));
    // Each thread takes a run of neighbours: entries of one folder mostly
    // stay on one thread instead of every thread waiting for that folder.
    const int slice = (paths.size() + threads - 1) / threads;
    std::vector<char> removed(size_t(threads), 1);
    const auto removeSlice = [&paths, &removed, slice](int index) {
        const int end = qMin(int(paths.size()), (index + 1) * slice);
        for (int i = index * slice; i < end; ++i) {
            if (!removeEntry(paths.at(i)))
                removed[size_t(index)] = 0;
        }
    };
    std::vector<std::thread> helpers;
    for (int index = 1; index < threads; ++index) {
        try {
            helpers.emplace_back(removeSlice, index);
        } catch (const std::system_error &) {
            // No thread to be had: this one does that slice as well.
            removeSlice(index);
        }
    }
    removeSlice(0);
    for (std::thread &helper : helpers)
        helper.join();
    return std::find(removed.cbegin(), removed.cend(), 0) == removed.cend();
}

bool replaceFileContent(const QString &path, const QByteArray &content)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isValid())
        return noteFailure("create", path);
    const bool written = writeAll(file.get(), content.constData(), content.size()) && ::fsync(file.get()) == 0
        && ::rename(temporary.constData(), target.constData()) == 0;
    if (!written) {
        noteFailure("write", path);
        ::unlink(temporary.constData());
    }
    return written;
}

FileFailure lastFileFailure()
{
    return lastFailure;
}

QString lastFileError()
{
    return lastFailure.toString();
}

} // namespace Platform
