#include "platform/childprocess.h"

#include "platform/handle_win.h"

#include <memory>

namespace {

// The job every child of the installer is put in. Its handle is never
// inherited and never closed: when the installer ends, in whatever way, the
// system closes it and ends what is in the job.
HANDLE childrenJob()
{
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created && !SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            created = nullptr;
        }
        return created;
    }();
    return job;
}

// Where the system cannot nest jobs (before Windows 8) and the installer
// already runs in one, the child runs outside ours rather than not at all.
void enterJobAndRun(const PROCESS_INFORMATION &child)
{
    const HANDLE job = childrenJob();
    if (job)
        AssignProcessToJobObject(job, child.hProcess);
    ResumeThread(child.hThread);
}

// As this process, with its rights and environment.
bool startDetachedHere(const QString &program, const QStringList &arguments, const QString &workingFolder,
                       QString &reason)
{
    if (QProcess::startDetached(program, arguments, workingFolder))
        return true;
    reason = QStringLiteral("cannot start %1: %2")
                 .arg(program, QString::fromUtf8(Platform::systemErrorText(GetLastError())));
    return false;
}

} // namespace

namespace Platform {

// The child is created suspended and without a console window; it runs once
// it is in the job, before anything else hears that it has started.
ChildProcess::ChildProcess(QObject *parent) : QProcess(parent), parentId(GetCurrentProcessId())
{
    auto child = std::make_shared<PROCESS_INFORMATION *>(nullptr);
    setCreateProcessArgumentsModifier([child](CreateProcessArguments *arguments) {
        arguments->flags |= CREATE_NO_WINDOW | CREATE_SUSPENDED;
        *child = arguments->processInformation;
    });
    connect(this, &QProcess::started, this, [child] {
        if (*child)
            enterJobAndRun(**child);
    });
}

// Windows starts a program in a folder named by its path: the path where
// the held folder is now.
void ChildProcess::confineTo(const Folder &folder)
{
    workingFolder = folder.systemHandle();
    setWorkingDirectory(finalPathOf(HANDLE(workingFolder)));
}

bool ChildProcess::canConfineWrites()
{
    return false;
}

// Called by the toolkit on POSIX systems only.
void ChildProcess::setupChildProcess()
{
}

bool startDetachedAs(const UserAccount &, const QString &program, const QStringList &arguments,
                     const QString &workingFolder, QString &reason)
{
    return startDetachedHere(program, arguments, workingFolder, reason);
}

bool startDetachedForInvokingUser(const QString &program, const QStringList &arguments,
                                  const QString &workingFolder, QString &reason)
{
    UserAccount user;
    if (!invokingAccount(user))
        return startDetachedHere(program, arguments, workingFolder, reason);
    if (!user.isKnown()) {
        reason = QStringLiteral("the user who asked is not known to the system");
        return false;
    }
    return startDetachedAs(user, program, arguments, workingFolder, reason);
}

} // namespace Platform
