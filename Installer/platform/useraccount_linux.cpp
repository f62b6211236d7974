#include "platform/useraccount.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace {

const size_t MaxEntrySize = 1024 * 1024;
const int MaxGroups = 65536;

// The id in the variable name, when it holds one.
bool idFromEnvironment(const char *name, quint32 &id)
{
    bool numeric = false;
    id = qEnvironmentVariable(name).toUInt(&numeric);
    return numeric;
}

// Both the worker thread and the window's ask, so the reentrant forms.
bool lookUp(quint32 uid, Platform::UserAccount &account)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    while (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == ERANGE
           && buffer.size() < MaxEntrySize)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/' || !found->pw_name)
        return false;
    account.uid = found->pw_uid;
    account.gid = found->pw_gid;
    account.name = QFile::decodeName(found->pw_name);
    account.home = QDir::cleanPath(QFile::decodeName(found->pw_dir));
    account.shell = found->pw_shell && found->pw_shell[0] == '/' ? QFile::decodeName(found->pw_shell)
                                                                  : QStringLiteral("/bin/sh");
    int count = 64;
    std::vector<gid_t> groups;
    do {
        groups.resize(size_t(count));
    } while (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0 && count < MaxGroups);
    for (int i = 0; i < count && i < int(groups.size()); ++i)
        account.groups.append(groups[size_t(i)]);
    return true;
}

// The raw system calls below change the calling thread alone: glibc's
// setgroups() changes every thread of the process.
bool setThreadGroups(const QVector<quint32> &groups)
{
    const std::vector<gid_t> list(groups.cbegin(), groups.cend());
    return ::syscall(SYS_setgroups, list.size(), list.data()) == 0;
}

bool readThreadGroups(QVector<quint32> &groups)
{
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> list(size_t(qMax(count, 0)));
    const int read = count < 0 ? -1 : ::getgroups(count, list.data());
    if (read < 0)
        return false;
    groups = QVector<quint32>(list.cbegin(), list.cbegin() + read);
    return true;
}

// setfsuid and setfsgid answer with the id the thread had and report no
// error: an id they refuse (-1 always) leaves the current one in place.
quint32 fileSystemUid()
{
    return quint32(::syscall(SYS_setfsuid, uid_t(-1)));
}

quint32 fileSystemGid()
{
    return quint32(::syscall(SYS_setfsgid, gid_t(-1)));
}

bool setFileSystemUid(quint32 uid)
{
    ::syscall(SYS_setfsuid, uid_t(uid));
    return fileSystemUid() == uid;
}

bool setFileSystemGid(quint32 gid)
{
    ::syscall(SYS_setfsgid, gid_t(gid));
    return fileSystemGid() == gid;
}

// Whether the thread still has a right that passes file permissions or
// changes owners. The kernel takes them when the file-system user id leaves
// root, unless the process asked it not to (SECBIT_NO_SETUID_FIXUP).
bool hasFileRights()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return true;
    const quint32 fileRights = 1u << CAP_CHOWN | 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH
        | 1u << CAP_FOWNER | 1u << CAP_FSETID | 1u << CAP_MKNOD;
    return (data[0].effective & fileRights) != 0;
}

} // namespace

namespace Platform {

ActingAs::ActingAs(const UserAccount &account)
{
    acting = take(account);
}

// A thread that cannot become itself again would go on with the user's
// rights, or with root's where it should have the user's.
ActingAs::~ActingAs()
{
    if (acting && !putBack())
        qFatal("a thread cannot take back its own file-system identity");
}

bool ActingAs::take(const UserAccount &account)
{
    previousUid = fileSystemUid();
    previousGid = fileSystemGid();
    if (!readThreadGroups(previousGroups) || !setThreadGroups(account.groups)) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!setFileSystemGid(account.gid) || !setFileSystemUid(account.uid))
        reason = QStringLiteral("the system kept the thread's file-system ids");
    else if (account.uid != 0 && hasFileRights())
        reason = QStringLiteral("the thread keeps root's rights over files");
    else
        return true;
    putBack();
    return false;
}

// The user id first: back at root's, the thread has its rights over files
// again.
bool ActingAs::putBack()
{
    return setFileSystemUid(previousUid) && setFileSystemGid(previousGid) && setThreadGroups(previousGroups);
}

bool invokingAccount(UserAccount &account)
{
    account = UserAccount();
    quint32 uid = 0;
    if (!idFromEnvironment("PKEXEC_UID", uid) && !idFromEnvironment("SUDO_UID", uid)) {
        // Set but not a number: someone asked, but cannot be told apart.
        return qEnvironmentVariableIsSet("PKEXEC_UID") || qEnvironmentVariableIsSet("SUDO_UID");
    }
    if (!lookUp(uid, account))
        account = UserAccount();
    return true;
}

quint32 invokingUserId()
{
    quint32 uid = 0;
    if (idFromEnvironment("PKEXEC_UID", uid) || idFromEnvironment("SUDO_UID", uid))
        return uid;
    return ::geteuid();
}

} // namespace Platform
