#include "platform/specialfolders.h"

#include "platform/useraccount.h"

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

// The user an elevated run acts for; false when it acts for itself.
bool invokingUser(Platform::UserAccount &user)
{
    return Platform::invokingAccount(user);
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
    Platform::UserAccount user;
    if (!invokingUser(user))
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return user.home.isEmpty() ? QString() : userDesktop(user.home);
}

QString startMenuFolder()
{
    Platform::UserAccount user;
    if (!invokingUser(user))
        return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return user.home.isEmpty() ? QString() : user.home + "/.local/share/applications";
}

QString applicationDataFolder()
{
    Platform::UserAccount user;
    if (!invokingUser(user))
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return user.home.isEmpty() ? QString() : user.home + "/.local/share";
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
    Platform::UserAccount user;
    if (!invokingUser(user))
        return true;
    if (user.home.isEmpty())
        return false;
    const int fd = open(QFile::encodeName(linkPath).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool handed = fstat(fd, &status) == 0 && S_ISLNK(status.st_mode)
        && fchownat(fd, "", uid_t(user.uid), gid_t(user.gid), AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0;
    close(fd);
    return handed;
}

} // namespace Platform
