/*
 * Supplies the helper program's path and runs a program as though pkexec or sudo had elevated it
 * for a made-up user. runAsInvokedBy writes copies of /etc/passwd and /etc/group with that user's
 * lines appended, puts the invoker variables in the environment, and starts unshare so that a
 * shell bind-mounts the copies over the real files in a private mount namespace and then execs the
 * program, optionally behind the asNobody prefix. It waits up to two minutes and reports an
 * unusable machine through skipReason.
 */
#include "platformtest.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

QString helperPath()
{
    return QStringLiteral(PLATFORM_HELPER);
}

namespace {

// A copy of the system's file at path with lines added, in the test's folder.
QString copyWithLines(const QString &path, const QString &lines)
{
    QByteArray entries = readFile(path);
    // An empty or unreadable file yields an empty path, which the caller takes as a reason to
    // skip.
    if (entries.isEmpty())
        return {};
    // Without this newline the first appended line would join the file's last entry.
    if (!entries.endsWith('\n'))
        entries += '\n';
    const QString copy = QDir::tempPath() + "/" + QFileInfo(path).fileName() + "-with-test-user";
    return writeFile(copy, entries + lines.toUtf8()) ? copy : QString();
}

} // namespace

bool runAsInvokedBy(QProcess &process, const TestUser &user, uint invokerUid, const QString &program,
                    const QStringList &arguments, QString &skipReason, bool asNobody, Elevation elevation)
{
    if (geteuid() != 0) {
        skipReason = "needs root, as the installer under pkexec";
        return false;
    }
    // For the default user this gives "velatester:x:4242:4242:Vela tester:HOME:/bin/sh", so the
    // primary group number equals the uid.
    const QString passwd = copyWithLines(
        "/etc/passwd", QString("%1:x:%2:%2:Vela tester:%3:/bin/sh\n").arg(user.name).arg(user.uid).arg(user.home));
    const QString group = copyWithLines("/etc/group", QString("%1:x:%2:\nvelagroup:x:%3:%1\n")
                                                          .arg(user.name)
                                                          .arg(user.uid)
                                                          .arg(user.otherGroup));
    if (passwd.isEmpty() || group.isEmpty()) {
        skipReason = "cannot copy /etc/passwd and /etc/group";
        return false;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (elevation == Elevation::Pkexec) {
        environment.insert("PKEXEC_UID", QString::number(invokerUid));
    } else {
        environment.insert("SUDO_UID", QString::number(invokerUid));
        environment.insert("SUDO_GID", QString::number(invokerUid));
        environment.insert("SUDO_USER", user.name);
    }
    process.setProcessEnvironment(environment);
    // The bind mounts live and die with the namespace; 77 tells a refused
    // mount apart from the program's own results.
    const QStringList runAs = asNobody ? ::asNobody() : QStringList();
    // Inside sh -c, $0 and $1 are the two copies; after shift, "$@" is the runAs prefix, the
    // program and its arguments.
    process.start("/usr/bin/unshare",
                  QStringList{"--mount", "--propagation", "private", "/bin/sh", "-c",
                              "mount --bind \"$0\" /etc/passwd && mount --bind \"$1\" /etc/group || exit 77; "
                              "shift; exec \"$@\"",
                              passwd, group}
                      + runAs + QStringList{program} + arguments);
    if (!process.waitForFinished(120000)) {
        skipReason = "unshare did not run: " + process.errorString();
        return false;
    }
    // Left unread for the caller.
    process.setReadChannel(QProcess::StandardError);
    // peek leaves standard error buffered, so the caller can still read it.
    const QString errors = QString::fromUtf8(process.peek(process.bytesAvailable()));
    process.setReadChannel(QProcess::StandardOutput);
    // A shell exit of 77 or an "unshare:" message on a failure means the namespace or mount was
    // refused, not that the program failed.
    if (process.exitCode() == 77 || (process.exitCode() != 0 && errors.startsWith("unshare:"))) {
        skipReason = "this machine refuses a private mount namespace: " + errors.trimmed();
        return false;
    }
    return true;
}
