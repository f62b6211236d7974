#include "platform/detachedremoval.h"

#include "platform/detachedstart_linux.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const char Shell[] = "/bin/sh";

// $1 the delay, $2 the folder's name and $3 its device:inode, both from when
// it was opened. The shell enters the folder through its descriptor, which
// it finds as descriptor 3. find never follows a link (-P, its default), so
// it removes links as links and nothing they point to, and -xdev keeps it
// out of anything mounted inside. "cd -P .." then reaches the folder's parent
// as it is now, wherever the folder has been moved, and the folder goes only
// if that parent still holds it under its name (stat does not follow a link
// put in its place).
const char RemovalScript[] = "sleep \"$1\" && cd -P /proc/self/fd/3 || exit; "
                             "find . -xdev -mindepth 1 -delete; "
                             "cd -P .. && [ \"$(stat -c %d:%i -- \"$2\")\" = \"$3\" ] && exec rmdir -- \"$2\"";

// The removal runs as root in a folder that others may write to: its tools
// are the system's, whatever the installer's own PATH says.
const char RemovalPath[] = "PATH=/usr/bin:/bin";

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
    command = (QStringList{Shell} + arguments).join(' ') + QString(" 3<%1").arg(currentPath());
    if (!isOpen() || name.isEmpty())
        return false;
    DetachedStart start;
    start.arguments = {QByteArray(Shell)};
    for (const QString &argument : arguments)
        start.arguments.push_back(QFile::encodeName(argument));
    start.environment = {QByteArray(RemovalPath)};
    start.folder = int(folder.systemHandle());
    return startDetached(start);
}

} // namespace Platform
