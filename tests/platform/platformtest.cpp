#include "platformtest.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

QString helperPath()
{
    return QStringLiteral(PLATFORM_HELPER);
}

bool runAsInvokedBy(QProcess &process, const TestUser &user, uint pkexecUid, const QString &program,
                    const QStringList &arguments, QString &skipReason, bool asNobody)
{
    if (geteuid() != 0) {
        skipReason = "needs root, as the installer under pkexec";
        return false;
    }
    QFile system("/etc/passwd");
    const QString passwdPath = QDir::tempPath() + "/passwd-with-" + user.name;
    QFile passwd(passwdPath);
    if (!system.open(QIODevice::ReadOnly) || !passwd.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        skipReason = "cannot copy /etc/passwd";
        return false;
    }
    QByteArray entries = system.readAll();
    if (!entries.isEmpty() && !entries.endsWith('\n'))
        entries += '\n';
    entries += QString("%1:x:%2:%2:Vela tester:%3:/bin/sh\n").arg(user.name).arg(user.uid).arg(user.home).toUtf8();
    passwd.write(entries);
    passwd.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PKEXEC_UID", QString::number(pkexecUid));
    process.setProcessEnvironment(environment);
    // The bind mount lives and dies with the namespace; 77 tells a refused
    // mount apart from the program's own results.
    const QStringList runAs = asNobody ? ::asNobody() : QStringList();
    process.start("/usr/bin/unshare",
                  QStringList{"--mount", "--propagation", "private", "/bin/sh", "-c",
                              "mount --bind \"$0\" /etc/passwd || exit 77; exec \"$@\"", passwdPath}
                      + runAs + QStringList{program} + arguments);
    if (!process.waitForFinished(120000)) {
        skipReason = "unshare did not run: " + process.errorString();
        return false;
    }
    // Left unread for the caller.
    process.setReadChannel(QProcess::StandardError);
    const QString errors = QString::fromUtf8(process.peek(process.bytesAvailable()));
    process.setReadChannel(QProcess::StandardOutput);
    if (process.exitCode() == 77 || (process.exitCode() != 0 && errors.startsWith("unshare:"))) {
        skipReason = "this machine refuses a private mount namespace: " + errors.trimmed();
        return false;
    }
    return true;
}
