#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QLatin1String DeletedMark(" (deleted)");

// The longest command line read; the script comes near its start.
const qint64 MaxCommandLineSize = 64 * 1024;

QString baseName(const QString &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Programs that run a script named on their command line: the process's
// executable is the interpreter, the program is the script. Wine's loaders
// count too: they run a Windows program.
bool isInterpreter(const QString &name)
{
    static const QRegularExpression interpreters(
        "^(sh|bash|dash|zsh|ksh|mksh|busybox|python[0-9.]*|perl[0-9.]*|ruby[0-9.]*|node(js)?|"
        "wine(64)?|wine(64)?-preloader)$");
    return interpreters.match(name).hasMatch();
}

// The arguments a process was started with, argv[0] first.
QStringList commandLine(const QString &processFolder)
{
    QFile file(processFolder + "/cmdline");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray arguments = file.read(MaxCommandLineSize);
    if (arguments.endsWith('\0'))
        arguments.chop(1);
    QStringList list;
    if (arguments.isEmpty())
        return list;
    for (const QByteArray &argument : arguments.split('\0'))
        list << QFile::decodeName(argument);
    return list;
}

// The base name of the script that an interpreter runs: the first argument
// that is neither an option ("-e", or "+x" to a shell) nor another
// interpreter (busybox runs "sh",
// Wine's preloader runs "wine64"). argv[0] takes part too: Wine gives it the
// Windows path of the program it runs, and a shell started to read commands
// gets none and keeps its own name (empty result).
QString scriptName(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || argument.startsWith('-') || argument.startsWith('+'))
            continue;
        const QString name = argument.mid(qMax(argument.lastIndexOf('/'), argument.lastIndexOf('\\')) + 1);
        if (!isInterpreter(name))
            return name;
    }
    return {};
}

// The file name of the process's executable. The kernel's short name is cut
// at 15 characters, so the executable link is read, and where that is not
// allowed (another user's process) the first word of its command line. A
// script counts under its own name, not its interpreter's.
QString imageName(const QString &processFolder)
{
    QString name;
    QStringList arguments;
    QString target = QFile::symLinkTarget(processFolder + "/exe");
    if (!target.isEmpty()) {
        // An executable replaced or removed while it runs.
        if (target.endsWith(DeletedMark))
            target.chop(DeletedMark.size());
        name = baseName(target);
    } else {
        arguments = commandLine(processFolder);
        if (arguments.isEmpty())
            return {};
        name = baseName(arguments.first());
    }
    if (!isInterpreter(name))
        return name;
    if (arguments.isEmpty())
        arguments = commandLine(processFolder);
    const QString script = scriptName(arguments);
    return script.isEmpty() ? name : script;
}

} // namespace

namespace Platform {

bool runningProcessNames(QStringList &names)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return false;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isProcess = false;
        entry.toUInt(&isProcess);
        if (!isProcess)
            continue;
        const QString name = imageName(proc.filePath(entry));
        if (!name.isEmpty())
            names << name;
    }
    return true;
}

} // namespace Platform
