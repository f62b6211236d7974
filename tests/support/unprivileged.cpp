#include "unprivileged.h"

#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList asNobody()
{
    return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
}

ProcessRun runAsNobody(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment, const QString &workingFolder)
{
    QStringList command = asNobody() + QStringList(program) + arguments;
    // takeFirst removes /usr/bin/setpriv to use it as the program, so the setpriv options, the
    // program and its arguments all become arguments.
    return runProcess(command.takeFirst(), command, environment, workingFolder, 120000);
}

PkexecStandIn::PkexecStandIn(const QString &folder, const QString &stopAt)
    : folder(folder), record(folder + "/record/arguments")
{
    // The record appears whole, for a test that waits for it.
    ready = writeFile(folder + "/bin/pkexec", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$PKEXEC_RECORD.new\"\n"
                                               "mv \"$PKEXEC_RECORD.new\" \"$PKEXEC_RECORD\"\n"
                                               "exit \"$PKEXEC_EXIT\"\n")
        && QDir().mkpath(QFileInfo(record).path());
    // The script only needs to be readable and executable by others, while the record folder must
    // also be writable, because "nobody" makes the .new file there and renames it.
    openToAll(folder + "/bin/pkexec", stopAt, false);
    openToAll(QFileInfo(record).path(), stopAt, true);
}

QProcessEnvironment PkexecStandIn::environment(int exitCode, QProcessEnvironment base) const
{
    base.insert("PATH", folder + "/bin:/usr/bin:/bin");
    base.insert("PKEXEC_RECORD", record);
    base.insert("PKEXEC_EXIT", QString::number(exitCode));
    return base;
}

bool PkexecStandIn::hasRun() const
{
    return QFileInfo::exists(record);
}

QStringList PkexecStandIn::recordedArguments() const
{
    // The script writes each argument followed by a NUL byte, so the arguments "a" and "b" give
    // "a\0b\0", which splits into "a", "b" and an empty last piece.
    QList<QByteArray> words = readFile(record).split('\0');
    words.removeLast(); // after the last terminator
    QStringList arguments;
    for (const QByteArray &word : words)
        arguments << QString::fromLocal8Bit(word);
    return arguments;
}

void openToAll(const QString &path, const QString &stopAt, bool writable)
{
    const QFile::Permissions enter = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(path, writable ? enter | QFile::WriteGroup | QFile::WriteOther : enter);
    // The path itself gets its permissions set outright, but each folder above only gains the
    // enter bits on top of its own. With the path /t/s/bin/pkexec and stopAt /t/s, the loop
    // changes /t/s/bin and /t/s, then stops at /t because /t does not start with /t/s.
    for (QString folder = QFileInfo(path).absolutePath(); folder.startsWith(stopAt) && folder != "/";
         folder = QFileInfo(folder).absolutePath())
        QFile::setPermissions(folder, QFile::permissions(folder) | enter);
}
