#include "platform/detachedstart_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where start.folder is handed on.
const int FolderDescriptor = 3;
// Copies are made at or above this number, clear of the standard streams and
// of FolderDescriptor, so that putting one in place never replaces another.
const int SpareDescriptors = 10;

// Ends a child that could not go on, writing errno to report first.
[[noreturn]] void failChild(int report)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Runs in a child forked from a process with several threads, so only
// async-signal-safe calls. Becomes the user when asked (groups first, while
// it still may change them; then the group and last the user id, checked),
// so that the working folder is entered with that user's rights.
bool becomeUser(const Platform::DetachedStart &start)
{
    if (start.uid == uid_t(-1))
        return true;
    if (::setgroups(start.groups.size(), start.groups.data()) != 0 || ::setresgid(start.gid, start.gid, start.gid) != 0
        || ::setresuid(start.uid, start.uid, start.uid) != 0)
        return false;
    if (::getuid() != start.uid || ::geteuid() != start.uid || ::getgid() != start.gid || ::getegid() != start.gid) {
        errno = EPERM;
        return false;
    }
    return true;
}

// In the grandchild: /dev/null on the standard streams, the folder on
// FolderDescriptor (dup2 leaves close-on-exec off there), every other
// descriptor closed by the exec (report included, which tells the parent
// that the exec succeeded).
[[noreturn]] void runDetached(const Platform::DetachedStart &start, char *const argv[], char *const envp[],
                              int nullDevice, int report)
{
    const int discard = ::fcntl(nullDevice, F_DUPFD_CLOEXEC, SpareDescriptors);
    const int failure = ::fcntl(report, F_DUPFD_CLOEXEC, SpareDescriptors);
    const int folder = start.folder < 0 ? -1 : ::fcntl(start.folder, F_DUPFD_CLOEXEC, SpareDescriptors);
    if (discard < 0 || failure < 0 || (start.folder >= 0 && folder < 0) || ::dup2(discard, STDIN_FILENO) < 0
        || ::dup2(discard, STDOUT_FILENO) < 0 || ::dup2(discard, STDERR_FILENO) < 0
        || (folder >= 0 && ::dup2(folder, FolderDescriptor) < 0))
        failChild(failure >= 0 ? failure : report);
    if (!becomeUser(start) || ::chdir(start.workingFolder.constData()) != 0)
        failChild(failure);
    ::close_range(folder >= 0 ? FolderDescriptor + 1 : STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(argv[0], argv, envp);
    failChild(failure);
}

std::vector<char *> pointersTo(const std::vector<QByteArray> &words)
{
    std::vector<char *> pointers;
    for (const QByteArray &word : words)
        pointers.push_back(const_cast<char *>(word.constData()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

namespace Platform {

// An intermediate child starts the program and ends at once, so that the
// system adopts it and nothing waits for it; a pipe that only the exec
// closes without a word tells whether it started.
bool startDetached(const DetachedStart &start)
{
    const std::vector<char *> argv = pointersTo(start.arguments);
    const std::vector<char *> envp = pointersTo(start.environment);
    int report[2];
    if (start.arguments.empty() || ::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = nullDevice < 0 ? -1 : ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t runner = ::fork();
        if (runner == 0)
            runDetached(start, argv.data(), envp.data(), nullDevice, report[1]);
        if (runner < 0)
            failChild(report[1]);
        ::_exit(0);
    }
    const int forkError = errno;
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
    if (child > 0 && got == 0)
        return true;
    errno = child <= 0 ? forkError : (got == sizeof error ? error : ECHILD);
    return false;
}

} // namespace Platform
