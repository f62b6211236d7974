#include "platform/instancelock.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

// An advisory lock on a file in the session's runtime folder. The descriptor
// is not inherited, so the archiver or the launcher started by the installer
// never keeps the lock alive after the installer has ended.
bool InstanceLock::open(const QString &name, bool &alreadyHeld)
{
    close();
    alreadyHeld = false;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || name.isEmpty() || name.contains('/'))
        return false;
    const QByteArray path = QFile::encodeName(folder + '/' + name + ".lock");
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    alreadyHeld = result != 0;
    handle = fd;
    return true;
}

void InstanceLock::close()
{
    if (handle != NoHandle)
        ::close(int(handle));
    handle = NoHandle;
}

} // namespace Platform
