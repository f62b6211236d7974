#include "unprivileged.h"

#include <QFile>
#include <QFileInfo>

ProcessRun runAsNobody(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment, const QString &workingFolder)
{
    return runProcess("/usr/bin/setpriv",
                      QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program} + arguments,
                      environment, workingFolder, 120000);
}

void openToAll(const QString &path, const QString &stopAt, bool writable)
{
    const QFile::Permissions enter = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(path, writable ? enter | QFile::WriteGroup | QFile::WriteOther : enter);
    for (QString folder = QFileInfo(path).absolutePath(); folder.startsWith(stopAt) && folder != "/";
         folder = QFileInfo(folder).absolutePath())
        QFile::setPermissions(folder, QFile::permissions(folder) | enter);
}
