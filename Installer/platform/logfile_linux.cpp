#include "platform/logfile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString describeErrno(const char *what, const QString &path)
{
    return QLatin1String(what) + ' ' + path + ": " + systemReason();
}

// A log file must be a plain file of this user with no other names, so that
// writing to it cannot reach a file that someone else planted or links to.
bool isPrivatePlainFile(int fd, QString &error)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = "cannot inspect log file: " + systemReason();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "log file is not a regular file";
        return false;
    }
    if (st.st_uid != geteuid()) {
        error = "log file belongs to another user";
        return false;
    }
    if (st.st_nlink != 1) {
        error = "log file has other names (hard links)";
        return false;
    }
    if ((st.st_mode & 0077) != 0 && fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        error = "cannot make log file private: " + systemReason();
        return false;
    }
    return true;
}

} // namespace

LogFile::~LogFile()
{
    close();
}

bool LogFile::open(const QString &path, bool truncate)
{
    close();
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int newFd = ::open(QFile::encodeName(path).constData(), flags, S_IRUSR | S_IWUSR);
    if (newFd < 0) {
        lastError = describeErrno("cannot open log file", path);
        return false;
    }
    if (!isPrivatePlainFile(newFd, lastError)) {
        ::close(newFd);
        return false;
    }
    // The lock stays for as long as the file is open and tells a second
    // instance that this file is in use.
    flock(newFd, LOCK_SH);
    if (truncate && ftruncate(newFd, 0) != 0) {
        lastError = describeErrno("cannot truncate log file", path);
        ::close(newFd);
        return false;
    }
    fcntl(newFd, F_SETFL, O_WRONLY | O_APPEND);
    handle = newFd;
    lastError.clear();
    return true;
}

void LogFile::close()
{
    if (handle != NoHandle)
        ::close(int(handle));
    handle = NoHandle;
}

bool LogFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(int(handle), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            lastError = "cannot write log file: " + systemReason();
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t LogFile::size() const
{
    struct stat st {};
    if (handle == NoHandle || fstat(int(handle), &st) != 0)
        return 0;
    return static_cast<std::size_t>(st.st_size);
}

void removeLogFileUnlessInUse(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Not there, or a link: removing a link never touches what it points to.
        if (errno == ELOOP)
            unlink(name.constData());
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        unlink(name.constData());
    ::close(fd);
}

bool renameFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace Platform
