#include "platform/detachedremoval.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char Shell[] = "/bin/sh";

// The descriptor on which the removal's shell finds the folder.
const int FolderDescriptor = 3;
// Copies are made at or above this number, clear of the standard streams and
// of FolderDescriptor, so that putting one in place never replaces another.
const int SpareDescriptors = 10;

// $1 the delay, $2 the folder's name and $3 its device:inode, both from when
// it was opened. The shell enters the folder through its descriptor. find
// never follows a link (-P, its default), so it removes links as links and
// nothing they point to, and -xdev keeps it out of anything mounted inside.
// "cd -P .." then reaches the folder's parent as it is now, wherever the
// folder has been moved, and the folder goes only if that parent still holds
// it under its name (stat does not follow a link put in its place).
const char RemovalScript[] = "sleep \"$1\" && cd -P /proc/self/fd/3 || exit; "
                             "find . -xdev -mindepth 1 -delete; "
                             "cd -P .. && [ \"$(stat -c %d:%i -- \"$2\")\" = \"$3\" ] && exec rmdir -- \"$2\"";

// The removal runs as root in a folder that others may write to: its tools
// are the system's, whatever the installer's own PATH says.
const char *const RemovalEnvironment[] = {"PATH=/usr/bin:/bin", nullptr};

// Ends a child that could not go on, writing errno to report first.
[[noreturn]] void failChild(int report)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Runs in a child forked from a process with several threads, so only
// async-signal-safe calls. Puts /dev/null on the standard streams and the
// folder on FolderDescriptor (dup2 leaves close-on-exec off there), lets the
// exec close every other descriptor (report included, which tells the parent
// that the exec succeeded) and runs argv from "/". The copies are made first,
// so that no dup2 replaces a descriptor still to be copied.
[[noreturn]] void runDetached(char *const argv[], int folder, int nullDevice, int report)
{
    const int heldFolder = ::fcntl(folder, F_DUPFD_CLOEXEC, SpareDescriptors);
    const int discard = ::fcntl(nullDevice, F_DUPFD_CLOEXEC, SpareDescriptors);
    const int failure = ::fcntl(report, F_DUPFD_CLOEXEC, SpareDescriptors);
    if (heldFolder < 0 || discard < 0 || failure < 0 || ::dup2(discard, STDIN_FILENO) < 0
        || ::dup2(discard, STDOUT_FILENO) < 0 || ::dup2(discard, STDERR_FILENO) < 0
        || ::dup2(heldFolder, FolderDescriptor) < 0 || ::chdir("/") != 0)
        failChild(failure >= 0 ? failure : report);
    ::close_range(FolderDescriptor + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(argv[0], argv, const_cast<char *const *>(RemovalEnvironment));
    failChild(failure);
}

// Starts argv in a session of its own with folder as FolderDescriptor, and
// returns once it runs. An intermediate child starts it and ends at once, so
// that the system adopts it and nothing waits for it; a pipe that only the
// exec closes without a word tells whether it started.
bool startDetached(const std::vector<char *> &argv, int folder)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = nullDevice < 0 ? -1 : ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t runner = ::fork();
        if (runner == 0)
            runDetached(argv.data(), folder, nullDevice, report[1]);
        if (runner < 0)
            failChild(report[1]);
        ::_exit(0);
    }
    ::close(report[1]);
    if (nullDevice >= 0)
        ::close(nullDevice);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return child > 0 && got == 0;
}

} // namespace

namespace Platform {

HeldFolder::HeldFolder(const QString &path) : folder(Folder::open(path))
{
    name = QFileInfo(currentPath()).fileName();
}

// The system's link to the open descriptor, under this process's number as
// the mounted /proc knows it rather than "self", so that the programs this
// process starts reach it too: an interpreter opens its script by this path
// after the exec has closed the descriptor in its own process.
QString HeldFolder::accessPath() const
{
    if (!isOpen())
        return {};
    const QString process = QFileInfo("/proc/self").symLinkTarget();
    return QString("%1/fd/%2").arg(process.isEmpty() ? QString("/proc/self") : process).arg(folder.systemHandle());
}

QString HeldFolder::currentPath() const
{
    return isOpen() ? QFileInfo(accessPath()).canonicalFilePath() : QString();
}

// A folder without a name is the root of the tree, never removed.
bool HeldFolder::startDelayedRemoval(quint16 seconds, QString &command) const
{
    // As "stat -c %d:%i" prints it.
    const QString identity = QString("%1:%2").arg(folder.identity().device).arg(folder.identity().inode);
    const QStringList arguments = {"-c",  RemovalScript, "sh", QString::number(qMax(1, int(seconds)) - 1),
                                   name, identity};
    // In the shell's own notation for a descriptor opened on a path.
    command = (QStringList{Shell} + arguments).join(' ') + QString(" %1<%2").arg(FolderDescriptor).arg(currentPath());
    if (!isOpen() || name.isEmpty())
        return false;
    std::vector<QByteArray> words = {QByteArray(Shell)};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return startDetached(argv, int(folder.systemHandle()));
}

} // namespace Platform
