/*
 * Implements the folder and file operations on Linux over descriptors, resolving every relative
 * path beneath an open folder without following links (openat2 where the kernel has it, else one
 * name at a time with O_NOFOLLOW). placeOf turns a relative path into the folder holding its last
 * name plus that name, and the rename, exchange, remove and kind methods then act on that pair
 * with the *at calls. Identity checks (identityOf on a stat) compare what was expected or first
 * seen with what is there now, and report ESTALE when the entry was swapped in between. A
 * mutex-guarded map, keyed by device, records which renameat2 flags each file system accepted;
 * probeRenames fills it and renameToNewName narrows it when a flag is refused. Failures travel in
 * errno and become a Result through failureFromErrno or resultOf.
 */
#include "platform/folder.h"

#include "platform/descriptor_linux.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <vector>

namespace Platform {

namespace {

// Trailing slashes are dropped so that the last name is never empty: "a/b//" becomes "a/b" before
// QFile::encodeName gives the bytes for the system calls.
QByteArray encoded(QString relativePath)
{
    while (relativePath.endsWith('/'))
        relativePath.chop(1);
    return QFile::encodeName(relativePath);
}

// The walk for kernels without openat2: one name at a time, each opened
// without following a link.
int openOneNameAtATime(int base, const QByteArray &relative, int flags)
{
    // Callers pass plain relative paths, so no part is empty, "." or ".."; for example "a/b/c"
    // gives three names.
    const QList<QByteArray> names = relative.split('/');
    Descriptor current;
    for (int i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        // The first name is opened from base, and each later name from the folder opened by the
        // step before.
        const int folder = current.isValid() ? current.get() : base;
        // Names before the last must be folders; O_NOFOLLOW on every step makes a link at any
        // point fail instead of being followed. The errno of a failed step is left for the caller.
        const int fd = ::openat(folder, names.at(i).constData(),
                                (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return -1;
        current.reset(fd);
    }
    // The caller takes over the descriptor of the last name.
    return current.release();
}

// Opens relative (plain names, at least one) beneath base without following
// any link on the way or at its end.
int openBeneath(int base, const QByteArray &relative, int flags)
{
    // Starts true; the first ENOSYS turns it off for the whole process, so later calls go straight
    // to the name-by-name walk. Relaxed order is enough because no other data depends on it.
    static std::atomic<bool> kernelResolves{true};
    if (kernelResolves.load(std::memory_order_relaxed)) {
        open_how how {};
        how.flags = quint64(flags | O_NOFOLLOW | O_CLOEXEC);
        // BENEATH refuses any escape above base, NO_SYMLINKS any link on the way or at the end,
        // NO_MAGICLINKS the /proc kind.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, base, relative.constData(), &how, sizeof how);
        // Only a missing system call falls back; any other failure, such as ELOOP for a link, is
        // returned as is with its errno.
        if (fd >= 0 || errno != ENOSYS)
            return int(fd);
        kernelResolves.store(false, std::memory_order_relaxed);
    }
    return openOneNameAtATime(base, relative, flags);
}

// The folder that holds the last name of a relative path, and that name.
struct Place
{
    // Empty when the path has a single name and folder is base.
    Descriptor opened; // when the folder is not the base itself
    // Negative until a folder for the last name is known.
    int folder = -1;
    QByteArray name;

    bool isValid() const { return folder >= 0; }
};

// "a/b/c" opens "a/b" beneath base with name "c"; "c" uses base itself and opens nothing. A path
// that is not plain fails with EINVAL and leaves folder at -1.
Place placeOf(int base, const QString &relativePath)
{
    Place place;
    if (!isPlainRelativePath(relativePath)) {
        errno = EINVAL;
        return place;
    }
    const QByteArray path = encoded(relativePath);
    const int slash = path.lastIndexOf('/');
    // With no slash, slash is -1 and mid(0) is the whole path.
    place.name = path.mid(slash + 1);
    if (slash < 0) {
        place.folder = base;
        return place;
    }
    // When this open fails, errno holds why, and isValid() on the place tells the caller.
    place.opened.reset(openBeneath(base, path.left(slash), O_RDONLY | O_DIRECTORY));
    place.folder = place.opened.get();
    return place;
}

// Whether the system or the file system refused a flag of renameat2, rather
// than the rename.
bool isRefusedFlag(int error)
{
    // These errors mean the flag was not understood. Anything else, such as EEXIST, means the
    // rename itself was tried.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// What each file system lets renameat2 do, by device, once it is known.
std::mutex renameSupportLock;
// An fstat failure maps a folder to device 0, so all such folders share one entry.
std::map<dev_t, Platform::RenameSupport> knownRenameSupport;

dev_t deviceOf(int folder)
{
    struct stat info {};
    // Returns 0 when fstat fails.
    return ::fstat(folder, &info) == 0 ? info.st_dev : dev_t(0);
}

void rememberRenameSupport(int folder, const Platform::RenameSupport &support)
{
    const std::lock_guard<std::mutex> locked(renameSupportLock);
    // A later finding for the same device replaces the earlier one.
    knownRenameSupport[deviceOf(folder)] = support;
}

Platform::RenameSupport renameSupportOn(dev_t device)
{
    const std::lock_guard<std::mutex> locked(renameSupportLock);
    const auto known = knownRenameSupport.find(device);
    // A device never probed gets a default-constructed RenameSupport.
    return known == knownRenameSupport.end() ? Platform::RenameSupport() : known->second;
}

Platform::RenameSupport renameSupportOf(int folder)
{
    return renameSupportOn(deviceOf(folder));
}

// Whether the entry at place is the one expected names (any entry when none
// is given); errno tells why not.
bool isEntry(const Place &place, const EntryIdentity *expected)
{
    struct stat info {};
    // With no identity to compare, the entry is not even looked up.
    if (!expected)
        return true;
    if (::fstatat(place.folder, place.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (identityOf(info) == *expected)
        return true;
    // ESTALE tells the caller the name now holds another entry than the one expected.
    errno = ESTALE;
    return false;
}

// What the link at path holds, as written.
QByteArray readLink(const QByteArray &path)
{
    // readlink writes no terminating zero and returns the byte count, which the resize then keeps;
    // a failure (-1) or an empty result gives an empty target.
    QByteArray target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.constData(), target.data(), size_t(target.size()));
    target.resize(size > 0 ? int(size) : 0);
    return target;
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind kindFromType(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN:
        // Missing here only marks a type the listing did not give; listEntries replaces it with
        // the result of fstatat.
        return EntryKind::Missing; // not told: ask
    default:
        return EntryKind::Other;
    }
}

// Reads the folder through its own handle, from the start: a directory
// stream on a duplicate of it would cost three more calls for each folder.
bool listEntries(int folder, QVector<FolderEntry> &list)
{
    // Rewinding makes the listing complete even when the handle was read before; the offset must
    // come back as 0.
    if (::lseek(folder, 0, SEEK_SET) != 0)
        return false;
    // getdents64 fills this with records of varying length, so it is aligned for the first record.
    alignas(struct dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
        // 0 marks the end of the folder and the listing succeeded; -1 leaves errno set and fails
        // it.
        if (got <= 0)
            return got == 0;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
            // Each record gives its own length, which leads to the next one in the buffer.
            at += entry->d_reclen;
            if (isDotOrDotDot(entry->d_name))
                continue;
            FolderEntry found{QByteArray(entry->d_name), kindFromType(entry->d_type)};
            struct stat info {};
            if (found.kind == EntryKind::Missing)
                found.kind = ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? kindOf(info)
                                                                                              : EntryKind::Other;
            list.append(found);
        }
    }
}

// Declared ahead because removeAt and removeContents call each other for nested folders.
bool removeAt(int folder, const QByteArray &name, const struct stat *known = nullptr);

// Removes everything in folder; a folder on another file system (a mount
// point) is left with what it holds.
bool removeContents(int folder, dev_t device)
{
    QVector<FolderEntry> list;
    // A failed listing still removes whatever was listed, but the result stays false.
    bool removed = listEntries(folder, list);
    for (const FolderEntry &entry : qAsConst(list)) {
        struct stat info {};
        if (::fstatat(folder, entry.rawName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry already gone since the listing counts as removed; any other stat failure
            // spoils the result.
            removed = removed && errno == ENOENT;
            continue;
        }
        // A folder on another device is a mount point: left in place with EXDEV, while the other
        // entries are still removed.
        if (S_ISDIR(info.st_mode) && info.st_dev != device) {
            errno = EXDEV;
            removed = false;
            continue;
        }
        // removeAt comes first so that every entry is tried even after an earlier failure.
        removed = removeAt(folder, entry.rawName, &info) && removed;
    }
    return removed;
}

// known: what the caller found at name just now.
bool removeAt(int folder, const QByteArray &name, const struct stat *known)
{
    struct stat info {};
    // The caller's stat is reused to save a second look.
    if (known)
        info = *known;
    else if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Files and links are unlinked by name, never followed; an entry already gone counts as
    // removed.
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT;
    // An empty folder goes in one step; only one with entries is opened and
    // emptied first (a mount point refuses both).
    if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return true;
    // POSIX lets rmdir of a folder with entries report either ENOTEMPTY or EEXIST; every other
    // error ends here.
    if (errno != ENOTEMPTY && errno != EEXIST)
        return false;
    // O_NOFOLLOW makes the open fail if a link has replaced the folder.
    Descriptor inside(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!inside.isValid() || ::fstat(inside.get(), &opened) != 0)
        return errno == ENOENT;
    // Swapped for another folder between the two looks: not this one.
    if (identityOf(opened) != identityOf(info)) {
        errno = ESTALE;
        return false;
    }
    // The contents are compared against the device of the opened folder, so mount points inside it
    // stay untouched.
    const bool emptied = removeContents(inside.get(), opened.st_dev);
    // The handle on the emptied folder is let go before the folder itself is removed.
    inside.reset();
    if (!emptied)
        return false;
    // The second rmdir fails if entries appeared while it was emptied.
    return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

// "a/b" and "a/b/" pass; "/a", "a//b", "a/./b", "a/../b" and "a//" fail. Only one trailing slash
// is allowed.
bool isPlainRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith('/'))
        return false;
    QString trimmed = path;
    if (trimmed.endsWith('/'))
        trimmed.chop(1);
    const QStringList parts = trimmed.split('/');
    return std::none_of(parts.cbegin(), parts.cend(),
                        [](const QString &part) { return part.isEmpty() || part == "." || part == ".."; });
}

// ---- Handle ----

void Handle::close()
{
    // Safe to call twice: the handle is NoHandle after the first call.
    if (handle != NoHandle)
        ::close(int(handle));
    handle = NoHandle;
}

EntryIdentity Handle::identity() const
{
    struct stat info {};
    // A closed handle or a failed fstat gives a default EntryIdentity.
    return handle != NoHandle && ::fstat(int(handle), &info) == 0 ? identityOf(info) : EntryIdentity();
}

// ---- File ----

Result File::append(const QByteArray &content, bool toDisk)
{
    // Files from createFile are opened with O_APPEND, so each write lands at the current end.
    if (!writeAll(int(handle), content.constData(), content.size()))
        return failureFromErrno("write", handlePath);
    // With toDisk, fsync must also succeed for the append to count.
    return resultOf(!toDisk || ::fsync(int(handle)) == 0, "fsync", handlePath);
}

qint64 File::size() const
{
    struct stat info {};
    // A failure reads as 0, the same as an empty file.
    return handle != NoHandle && ::fstat(int(handle), &info) == 0 ? qint64(info.st_size) : 0;
}

// ---- Folder ----

Folder Folder::open(const QString &path)
{
    // Links anywhere in this path are followed; only paths beneath the opened folder avoid them.
    // handlePath always ends in a slash.
    const QString folder = path.endsWith('/') ? path : path + '/';
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Folder(failureFromErrno("open", folder));
    return Folder(fd, folder);
}

Folder Folder::openFolder(const QString &relativePath) const
{
    if (relativePath.isEmpty()) {
        // An empty path gives a second descriptor for the same open folder, which keeps the same
        // offset and flock lock.
        const int fd = ::fcntl(int(handle), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return Folder(failureFromErrno("open", handlePath));
        return Folder(fd, handlePath);
    }
    // Built before the check so that a refusal names the path it refused.
    const QString path = handlePath + (relativePath.endsWith('/') ? relativePath : relativePath + '/');
    if (!isPlainRelativePath(relativePath)) {
        errno = EINVAL;
        return Folder(failureFromErrno("open", path));
    }
    const int fd = openBeneath(int(handle), encoded(relativePath), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return Folder(failureFromErrno("open", path));
    return Folder(fd, path);
}

Folder Folder::makeFolder(const QString &name, bool ownerOnly) const
{
    const QString path = handlePath + name + '/';
    const QByteArray raw = QFile::encodeName(name);
    // Only a single name is made; slashes are refused with EINVAL.
    if (!isPlainRelativePath(name) || name.contains('/')) {
        errno = EINVAL;
        return Folder(failureFromErrno("mkdir", path));
    }
    // ownerOnly gives 0700; otherwise 0777 narrowed by the process umask.
    if (::mkdirat(int(handle), raw.constData(), ownerOnly ? 0700 : 0777) != 0) {
        return Folder(failureFromErrno("mkdir", path));
    }
    Descriptor made(::openat(int(handle), raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!made.isValid() || ::fstat(made.get(), &info) != 0) {
        return Folder(failureFromErrno("open", path));
    }
    // Someone else's folder put at the name between making and opening it.
    if (info.st_uid != ::geteuid()) {
        errno = EPERM;
        return Folder(failureFromErrno("mkdir", path));
    }
    return Folder(made.release(), path);
}

EntryKind Folder::kind(const QString &relativePath, EntryIdentity *identity) const
{
    struct stat info {};
    // An empty path asks about the folder itself.
    if (relativePath.isEmpty()) {
        if (::fstat(int(handle), &info) != 0)
            return EntryKind::Missing;
    } else {
        const Place place = placeOf(int(handle), relativePath);
        if (!place.isValid()
            || ::fstatat(place.folder, place.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Missing;
    }
    if (identity)
        *identity = identityOf(info);
    return kindOf(info);
}

Result Folder::entries(QVector<FolderEntry> &list) const
{
    // Entries are appended; list is not cleared first.
    return resultOf(listEntries(int(handle), list), "readdir", handlePath);
}

Result Folder::renameNew(const QString &from, const QString &to, const EntryIdentity *expected) const
{
    const Place source = placeOf(int(handle), from);
    const Place target = placeOf(int(handle), to);
    // The identity check runs on the source only after both places resolved; the failure carries
    // the errno of the first step that failed.
    if (!source.isValid() || !target.isValid() || !isEntry(source, expected)
        || !renameToNewName(source.folder, source.name, target.folder, target.name))
        return failureFromErrno("rename", handlePath + to);
    return {};
}

Result Folder::exchange(const QString &a, const QString &b, const EntryIdentity *expected) const
{
    const Place first = placeOf(int(handle), a);
    const Place second = placeOf(int(handle), b);
    if (!first.isValid() || !second.isValid() || !isEntry(first, expected))
        return failureFromErrno("exchange", handlePath + b);
    // Exchange is tried only where the record for the device says it works; an unprobed device
    // gets the default record.
    if (!renameSupportOf(first.folder).exchange) {
        errno = EOPNOTSUPP;
        return failureFromErrno("exchange", handlePath + b);
    }
    const int swapped =
        ::renameat2(first.folder, first.name.constData(), second.folder, second.name.constData(), RENAME_EXCHANGE);
    return resultOf(swapped == 0, "exchange", handlePath + b);
}

RenameSupport Folder::probeRenames(const QString &probeName) const
{
    // For probeName "p" the probe uses "p-a", "p-b" and "p-c" in this folder.
    const QByteArray first = QFile::encodeName(probeName + "-a");
    const QByteArray second = QFile::encodeName(probeName + "-b");
    const QByteArray third = QFile::encodeName(probeName + "-c");
    const int folder = int(handle);
    RenameSupport support;
    for (const QByteArray &name : {first, second})
        Descriptor(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Any result but a refused flag counts as support, including a failure such as EEXIST.
    support.noReplace = ::renameat2(folder, first.constData(), folder, third.constData(), RENAME_NOREPLACE) == 0
        || !isRefusedFlag(errno);
    // After a successful move the first file goes by the third name.
    const QByteArray &left = support.noReplace ? third : first;
    support.exchange = ::renameat2(folder, left.constData(), folder, second.constData(), RENAME_EXCHANGE) == 0
        || !isRefusedFlag(errno);
    // Every name is removed; a name already gone just fails quietly.
    for (const QByteArray &name : {first, second, third})
        ::unlinkat(folder, name.constData(), 0);
    // Recorded for this folder's device, for exchange and renameToNewName to read.
    rememberRenameSupport(folder, support);
    return support;
}

Result Folder::remove(const QString &relativePath) const
{
    const Place place = placeOf(int(handle), relativePath);
    // A folder on the way already gone counts as removed; any other failure, such as EINVAL, does
    // not.
    if (!place.isValid())
        return resultOf(errno == ENOENT, "remove", handlePath + relativePath);
    return resultOf(removeAt(place.folder, place.name), "remove", handlePath + relativePath);
}

Result Folder::clear() const
{
    struct stat info {};
    if (::fstat(int(handle), &info) != 0)
        return failureFromErrno("remove", handlePath);
    // The folder's own device marks which subfolders are mount points to be left alone.
    return resultOf(removeContents(int(handle), info.st_dev), "remove", handlePath);
}

Result Folder::removeEmptyFolder(const QString &name, const EntryIdentity &identity) const
{
    const QByteArray raw = QFile::encodeName(name);
    struct stat info {};
    if (::fstatat(int(handle), raw.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return failureFromErrno("rmdir", handlePath + name);
    // A non-folder at the name is reported as ESTALE too, as is any other identity.
    if (!S_ISDIR(info.st_mode) || identityOf(info) != identity) {
        errno = ESTALE;
        return failureFromErrno("rmdir", handlePath + name);
    }
    // rmdir refuses a folder that is not empty.
    return resultOf(::unlinkat(int(handle), raw.constData(), AT_REMOVEDIR) == 0, "rmdir", handlePath + name);
}

File Folder::createFile(const QString &name) const
{
    const QString path = handlePath + name;
    if (!isPlainRelativePath(name) || name.contains('/')) {
        errno = EINVAL;
        return File(failureFromErrno("create", path));
    }
    // O_EXCL with O_CREAT never follows a link at the name, nor opens
    // anything that is there.
    const int fd = ::openat(int(handle), QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return File(failureFromErrno("create", path));
    return File(fd, path);
}

Result Folder::removeFile(const QString &name, const EntryIdentity &identity) const
{
    const QByteArray raw = QFile::encodeName(name);
    struct stat info {};
    if (::fstatat(int(handle), raw.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return failureFromErrno("remove", handlePath + name);
    if (S_ISDIR(info.st_mode) || identityOf(info) != identity) {
        errno = ESTALE;
        return failureFromErrno("remove", handlePath + name);
    }
    return resultOf(::unlinkat(int(handle), raw.constData(), 0) == 0, "remove", handlePath + name);
}

Result Folder::readOwnFile(const QString &name, qint64 maxSize, QByteArray &content, EntryIdentity *identity) const
{
    content.clear();
    if (identity)
        *identity = EntryIdentity();
    const QString path = handlePath + name;
    Descriptor file(::openat(int(handle), QFile::encodeName(name).constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isValid()) {
        // A missing file is success with empty content and an empty identity.
        if (errno == ENOENT)
            return {};
        // With O_NOFOLLOW, ELOOP means the name itself is a link.
        return errno == ELOOP ? Failure{"read", path, QStringLiteral("it is a link"), ELOOP}
                              : failureFromErrno("read", path);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return failureFromErrno("read", path);
    QString refusal;
    // The first refusal that applies is reported, in this order: type, owner, link count, size.
    if (!S_ISREG(info.st_mode))
        refusal = QStringLiteral("it is not a regular file");
    else if (info.st_uid != ::geteuid())
        refusal = QStringLiteral("it belongs to another user");
    else if (info.st_nlink != 1)
        refusal = QStringLiteral("it has other names (hard links)");
    else if (info.st_size > maxSize)
        refusal = QStringLiteral("it is larger than %1 bytes").arg(maxSize);
    if (!refusal.isEmpty())
        return Failure{"read", path, refusal};
    if (identity)
        *identity = identityOf(info);
    // The size was checked against maxSize, and only that many bytes are read even if the file
    // grows.
    content.resize(int(info.st_size));
    qint64 total = 0;
    while (total < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + total, size_t(content.size() - total));
        // A read cut short by a signal is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or another error ends the loop; content is cut to the bytes actually read.
        if (got <= 0)
            break;
        total += got;
    }
    content.resize(int(total));
    return {};
}

bool Folder::isPrivateFolder(const QString &name) const
{
    struct stat info {};
    // Private means: a folder, not a link, owned by the effective user, with no group or other
    // permission bits (mode & 0077 is 0).
    return ::fstatat(int(handle), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

Result Folder::lock(bool &alreadyHeld) const
{
    alreadyHeld = false;
    int result = 0;
    do {
        // Non-blocking exclusive flock, retried only on EINTR.
        result = ::flock(int(handle), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return {};
    // Held by someone else is a success with alreadyHeld set; any other error is a failure.
    alreadyHeld = errno == EWOULDBLOCK;
    return resultOf(alreadyHeld, "lock", handlePath);
}

// syncfs writes out every file on the file system, open or not.
Result Folder::syncFileSystem(const File *) const
{
    // The File argument is not needed here.
    return resultOf(::syncfs(int(handle)) == 0, "syncfs", handlePath);
}

// Walks the path as the kernel would, one name at a time, reading each link and going on from its
// target. It returns the first link owned by neither root nor user, or the link past MaxLinks, and
// an empty string when there is none or a name cannot be looked at.
QString foreignLinkOnTheWay(const QString &path, quint32 user)
{
    // As many links as the system itself follows on one way.
    constexpr int MaxLinks = 40;
    QStringList pending = path.split('/', Qt::SkipEmptyParts);
    // A relative path starts at the process's current folder.
    QString current = path.startsWith('/') ? QString() : QDir::currentPath();
    int links = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            // Works on the path reached so far: "/a" becomes "" (the root), and at the root it
            // stays "".
            current = current.left(current.lastIndexOf('/'));
            continue;
        }
        const QString next = current + '/' + name;
        const QByteArray raw = QFile::encodeName(next);
        struct stat info {};
        if (::lstat(raw.constData(), &info) != 0)
            return {};
        if (!S_ISLNK(info.st_mode)) {
            current = next;
            continue;
        }
        // The link count rises only for links with a trusted owner.
        if ((info.st_uid != 0 && info.st_uid != user) || ++links > MaxLinks)
            return next;
        const QString target = QFile::decodeName(readLink(raw));
        // An absolute target restarts the walk at the root; a relative one goes on from the link's
        // folder.
        if (target.startsWith('/'))
            current.clear();
        // The target's names come before what was left: for "/a/l/b" with l pointing to "x", the
        // walk goes on with "x" then "b" from "/a".
        pending = target.split('/', Qt::SkipEmptyParts) + pending;
    }
    return {};
}

bool renameToNewName(int fromFolder, const QByteArray &from, int toFolder, const QByteArray &to, dev_t device)
{
    // Device 0 means the caller did not know it, so it is looked up from fromFolder.
    if (renameSupportOn(device != 0 ? device : deviceOf(fromFolder)).noReplace) {
        if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (!isRefusedFlag(errno))
            return false;
        // The file system refused the flag: recorded as lacking it, keeping what is known of
        // exchange, and the fallbacks follow.
        rememberRenameSupport(fromFolder, {false, renameSupportOf(fromFolder).exchange});
    }
    // Without the flag: a hard link cannot replace anything either, and the
    // unlink that follows leaves the new name alone. Where a kill falls in
    // between, both names lead to the entry, which a recovery handles.
    struct stat info {};
    if (::fstatat(fromFolder, from.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        // linkat fails with EEXIST when something is at the new name, so nothing is ever replaced.
        if (::linkat(fromFolder, from.constData(), toFolder, to.constData(), 0) == 0) {
            if (::unlinkat(fromFolder, from.constData(), 0) == 0)
                return true;
            // If the old name cannot go, the new link is taken back and the unlink's errno kept
            // for the caller.
            const int error = errno;
            ::unlinkat(toFolder, to.constData(), 0);
            errno = error;
            return false;
        }
        // Other link failures, such as a file system without hard links or a folder, go on to the
        // plain rename.
        if (errno == EEXIST)
            return false;
    }
    // A folder, or a file system without hard links: a plain rename once
    // nothing is at the new name.
    if (::fstatat(toFolder, to.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, from.constData(), toFolder, to.constData()) == 0;
}

qintptr openRegularFile(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; a link at the last name fails.
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file.isValid() || ::fstat(file.get(), &info) != 0)
        return -1;
    // Anything but a regular file is refused with EINVAL.
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Reads that follow wait for the file as they would on any other.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file.release();
}

bool openRegularFile(const QString &path, QFile &file)
{
    const qintptr descriptor = openRegularFile(path);
    if (descriptor < 0)
        return false;
    // AutoCloseHandle makes the QFile close the descriptor when it closes.
    if (file.open(int(descriptor), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(int(descriptor));
    return false;
}

} // namespace Platform
