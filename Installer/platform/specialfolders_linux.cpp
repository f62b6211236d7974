#include "platform/specialfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

const size_t MaxPasswdEntrySize = 1024 * 1024;

// The user who started the installer through pkexec.
struct InvokingUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString home; // empty when the user cannot be looked up
};

// pkexec names the user who asked for the elevation in PKEXEC_UID. False when
// it is not set: the installer runs as the user it was started as.
bool invokingUser(InvokingUser &user)
{
    const QByteArray value = qgetenv("PKEXEC_UID");
    if (value.isEmpty())
        return false;
    user = InvokingUser();
    bool numeric = false;
    const uint uid = value.toUInt(&numeric);
    if (!numeric)
        return true;
    // The worker thread asks too, so the reentrant form.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    while (getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == ERANGE
           && buffer.size() < MaxPasswdEntrySize)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/')
        return true;
    user.uid = found->pw_uid;
    user.gid = found->pw_gid;
    user.home = QDir::cleanPath(QFile::decodeName(found->pw_dir));
    return true;
}

// At most this much of a user's configuration file is read.
const qint64 MaxConfigurationSize = 64 * 1024;

// The text of a regular file, read without blocking on whatever the user may
// have put at that path (a pipe, a device).
QByteArray regularFileText(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        text.resize(int(MaxConfigurationSize));
        qint64 total = 0;
        ssize_t count = 0;
        while (total < MaxConfigurationSize
               && (count = read(fd, text.data() + total, size_t(MaxConfigurationSize - total))) > 0)
            total += count;
        text.resize(int(total));
    }
    close(fd);
    return text;
}

// The desktop that the user's own session uses: XDG_DESKTOP_DIR in the
// user's user-dirs.dirs ("$HOME/Desktop" or an absolute path inside the home
// folder), else ~/Desktop. The last assignment counts, as when the shell
// reads the file.
QString userDesktop(const QString &home)
{
    QString desktop = home + "/Desktop";
    const QStringList lines =
        QString::fromUtf8(regularFileText(home + "/.config/user-dirs.dirs")).split('\n');
    for (const QString &line : lines) {
        const QString assignment = line.trimmed();
        if (!assignment.startsWith("XDG_DESKTOP_DIR="))
            continue;
        QString value = assignment.mid(int(qstrlen("XDG_DESKTOP_DIR=")));
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (value == "$HOME" || value.startsWith("$HOME/"))
            value.replace(0, 5, home);
        // Root writes there: a desktop the user names outside the home folder
        // (/etc, say) is not taken.
        const QString candidate = QDir::cleanPath(value);
        if (candidate.startsWith(home + '/'))
            desktop = candidate;
    }
    return desktop;
}

} // namespace

namespace Platform {

QString programFilesFolder()
{
    const QString folder = qEnvironmentVariable("INSTALLER_PROGRAMS_DIR");
    return folder.isEmpty() ? QStringLiteral("/opt") : folder;
}

QString systemTemporaryFolder()
{
    return QStringLiteral("/tmp");
}

QString desktopFolder()
{
    InvokingUser user;
    if (!invokingUser(user))
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return user.home.isEmpty() ? QString() : userDesktop(user.home);
}

QString startMenuFolder()
{
    InvokingUser user;
    if (!invokingUser(user))
        return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return user.home.isEmpty() ? QString() : user.home + "/.local/share/applications";
}

QString applicationDataFolder()
{
    InvokingUser user;
    if (!invokingUser(user))
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return user.home.isEmpty() ? QString() : user.home + "/.local/share";
}

quint32 invokingUserId()
{
    bool numeric = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&numeric);
    return numeric ? uid : ::geteuid();
}

bool isUserHomeFolder(const QString &folder)
{
    if (folder == QFileInfo(QDir::homePath()).canonicalFilePath())
        return true;
    bool found = false;
    setpwent();
    while (const passwd *user = getpwent()) {
        if (user->pw_dir && folder == QFileInfo(QFile::decodeName(user->pw_dir)).canonicalFilePath()) {
            found = true;
            break;
        }
    }
    endpwent();
    return found;
}

// Like lchown, but the owner changes only on the link that was checked: the
// user owns the folder and could put something else under that name between
// a check and a change by name.
bool handLinkToUser(const QString &linkPath)
{
    InvokingUser user;
    if (!invokingUser(user))
        return true;
    if (user.home.isEmpty())
        return false;
    const int fd = open(QFile::encodeName(linkPath).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool handed = fstat(fd, &status) == 0 && S_ISLNK(status.st_mode)
        && fchownat(fd, "", user.uid, user.gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0;
    close(fd);
    return handed;
}

} // namespace Platform
