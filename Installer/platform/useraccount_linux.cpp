#include "platform/useraccount.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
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

} // namespace

namespace Platform {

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
