#include "platform/instancelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// One folder for the whole machine that only root can write, so that every
// start (from a root shell, through pkexec, in another session) meets the
// same lock and no other user can plant, replace or remove it. pkexec clears
// the environment, so another user cannot redirect an elevated run.
QString lockFolder()
{
    const QString folder = qEnvironmentVariable("INSTALLER_RUN_DIR");
    return folder.isEmpty() ? QStringLiteral("/run/cloudgamevela-installer") : folder;
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString kindFault(mode_t kind)
{
    return kind == S_IFDIR ? QStringLiteral("not a folder") : QStringLiteral("not a regular file");
}

// What keeps the entry open as fd from serving the lock: it must be of the
// given kind, belong to this user and be closed to writing by anyone else,
// or someone else could swap the lock for one of their own. Empty when fine.
QString entryFault(int fd, mode_t kind)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return "cannot inspect it: " + systemReason();
    if ((st.st_mode & S_IFMT) != kind)
        return kindFault(kind);
    if (st.st_uid != geteuid())
        return QString("it belongs to user %1, not to %2").arg(st.st_uid).arg(geteuid());
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QString("group or others may write to it (mode %1)").arg(st.st_mode & 07777, 4, 8, QChar('0'));
    return {};
}

// fd as an open call returned it, when it is usable as the given kind;
// otherwise -1, with fault saying why (and fd closed).
int usableEntry(int fd, mode_t kind, QString &fault)
{
    if (fd < 0) {
        // Links are not followed: one fails as ELOOP, or as ENOTDIR where a
        // folder is asked for.
        const bool wrongKind = errno == ELOOP || errno == ENOTDIR;
        fault = wrongKind ? QString("a link, or " + kindFault(kind)) : QString("cannot open it: " + systemReason());
        return -1;
    }
    fault = entryFault(fd, kind);
    if (fault.isEmpty())
        return fd;
    ::close(fd);
    return -1;
}

// Takes the advisory lock on fd without waiting: 0, or the error.
int tryLock(int fd)
{
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

// The folder is made when missing, but only its last component: a missing
// parent means a wrong redirection. Both the folder and the lock file are
// checked through the descriptors that are then used, so nothing can be
// swapped in between; the file is opened without blocking, so a FIFO at its
// name cannot hold the start. The descriptor is not inherited, so the
// archiver or the launcher started by the installer never keeps the lock
// alive after the installer has ended.
InstanceLock::State InstanceLock::open(const QString &name)
{
    close();
    why = {};
    const auto unusable = [this](const QString &path, const QString &fault) {
        why = {"use", path, fault};
        return State::Unusable;
    };
    if (name.isEmpty() || name.contains('/'))
        return unusable(name, "not a lock name");
    const QString folder = lockFolder();
    const QByteArray folderPath = QFile::encodeName(folder);
    if (::mkdir(folderPath.constData(), 0755) != 0 && errno != EEXIST)
        return unusable(folder, "cannot make it: " + systemReason());
    QString fault;
    const int folderFd = usableEntry(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                                     S_IFDIR, fault);
    if (folderFd < 0)
        return unusable(folder, fault);

    const QString file = name + ".lock";
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = usableEntry(::openat(folderFd, QFile::encodeName(file).constData(), flags, 0600), S_IFREG, fault);
    ::close(folderFd);
    if (fd < 0)
        return unusable(folder + '/' + file, fault);
    const int lockError = tryLock(fd);
    if (lockError == 0) {
        handle = fd;
        return State::Taken;
    }
    ::close(fd);
    if (lockError == EWOULDBLOCK)
        return State::HeldElsewhere;
    return unusable(folder + '/' + file, "cannot lock it: " + QString::fromLocal8Bit(std::strerror(lockError)));
}

void InstanceLock::close()
{
    if (handle != NoHandle)
        ::close(int(handle));
    handle = NoHandle;
}

} // namespace Platform
