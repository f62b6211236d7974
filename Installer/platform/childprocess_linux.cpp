#include "platform/childprocess.h"

#include "platform/detachedstart_linux.h"

#include <QFile>

#include <csignal>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Rights of later versions of the interface than the system headers know.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace {

// Every right that changes the file system, as far as the running kernel's
// version of Landlock knows them; 0 where the kernel has no Landlock.
quint64 writeRights()
{
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1)
        return 0;
    quint64 rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
        | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
        | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
        | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (version >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

// Runs in the child: only system calls. Holds this process and what it
// starts to writing below folder.
bool confineWrites(int folder, quint64 rights)
{
    landlock_ruleset_attr ruleset {};
    ruleset.handled_access_fs = rights;
    const int rules = int(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rules < 0)
        return false;
    landlock_path_beneath_attr beneath {};
    beneath.allowed_access = rights;
    beneath.parent_fd = folder;
    const bool confined = ::syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0
        && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::syscall(SYS_landlock_restrict_self, rules, 0) == 0;
    ::close(rules);
    return confined;
}

const char StandardPath[] = "/usr/local/bin:/usr/bin:/bin";
// What of the installer's own environment a program of the user's session
// is given: where to show itself, and in which language.
const char *const SessionVariables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LANG"};

// The runtime folder the system keeps for a logged-in user, when it is there.
QString runtimeFolderOf(const Platform::UserAccount &account)
{
    const QString folder = QStringLiteral("/run/user/%1").arg(account.uid);
    struct stat info {};
    const bool theirs = ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == account.uid;
    return theirs ? folder : QString();
}

std::vector<QByteArray> sessionEnvironment(const Platform::UserAccount &account)
{
    std::vector<QByteArray> environment = {
        "HOME=" + QFile::encodeName(account.home), "USER=" + QFile::encodeName(account.name),
        "LOGNAME=" + QFile::encodeName(account.name), "SHELL=" + QFile::encodeName(account.shell),
        QByteArray("PATH=") + StandardPath};
    const QString runtime = runtimeFolderOf(account);
    if (!runtime.isEmpty())
        environment.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(runtime));
    for (const char *name : SessionVariables) {
        if (qEnvironmentVariableIsSet(name))
            environment.push_back(QByteArray(name) + '=' + qgetenv(name));
    }
    return environment;
}

} // namespace

namespace Platform {

ChildProcess::ChildProcess(QObject *parent) : QProcess(parent), parentId(::getpid())
{
    // Without TZ the C library looks at /etc/localtime again for every time
    // it converts: the archiver's listing or unpack of 1,000 files does so
    // some 2,800 times. Named, the same zone is read once.
    if (!qEnvironmentVariableIsSet("TZ")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ"), QStringLiteral(":/etc/localtime"));
        setProcessEnvironment(environment);
    }
}

void ChildProcess::confineTo(const Folder &folder)
{
    workingFolder = folder.systemHandle();
    writeAccess = writeRights();
}

bool ChildProcess::canConfineWrites()
{
    return writeRights() != 0;
}

// Runs in the child between fork and exec: only async-signal-safe calls. The
// signal comes when the thread that started the child ends, which for the
// installer is the worker thread, alive until the archiver has finished.
void ChildProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the request took effect.
    if (::getppid() != pid_t(parentId))
        ::_exit(127);
    if (workingFolder < 0)
        return;
    if (::fchdir(int(workingFolder)) != 0 || (writeAccess != 0 && !confineWrites(int(workingFolder), writeAccess)))
        ::_exit(127);
}

Result startDetachedAs(const UserAccount &account, const QString &program, const QStringList &arguments,
                       const QString &workingFolder)
{
    DetachedStart start;
    start.arguments = {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        start.arguments.push_back(QFile::encodeName(argument));
    start.environment = sessionEnvironment(account);
    start.workingFolder = QFile::encodeName(workingFolder);
    start.uid = uid_t(account.uid);
    start.gid = gid_t(account.gid);
    for (const quint32 group : account.groups)
        start.groups.push_back(gid_t(group));
    return resultOf(startDetached(start), "start", program);
}

Result startDetachedForInvokingUser(const QString &program, const QStringList &arguments,
                                    const QString &workingFolder)
{
    UserAccount user;
    if (!invokingAccount(user)) {
        if (QProcess::startDetached(program, arguments, workingFolder))
            return {};
        return Failure{"start", program, QStringLiteral("the program cannot be started"), 0};
    }
    if (!user.isKnown())
        return Failure{"start", program, QStringLiteral("the user who asked is not known to the system"), 0};
    return startDetachedAs(user, program, arguments, workingFolder);
}

} // namespace Platform
