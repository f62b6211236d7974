#include "archiver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

const int ListTimeoutMs = 60000;

// Success is the words on a line of their own. The archiver ends its lines
// with "\n", its Windows build with "\r\n".
const QByteArray SuccessMarker = QByteArrayLiteral("\nEverything is Ok\n");

// The listing's technical form: one "Path = " line per entry.
const QString PathField = QStringLiteral("Path = ");

} // namespace

const QString Archiver::ProgramName = QStringLiteral("7za.exe");
const QString Archiver::PayloadName = QStringLiteral("vela.7z");

Archiver::Archiver(const QString &packageFolder) : folder(packageFolder) {}

QString Archiver::program() const
{
    const QFileInfo archiver(QDir(folder), ProgramName);
    if (archiver.isSymLink() || !archiver.isFile() || !archiver.isExecutable())
        return {};
    return archiver.absoluteFilePath();
}

QStringList Archiver::extractArguments() const
{
    return {"x", "-y", QDir(folder).absoluteFilePath(PayloadName)};
}

bool Archiver::extractionSucceeded(const QByteArray &output)
{
    return QByteArray(output).replace("\r\n", "\n").contains(SuccessMarker);
}

// "ERROR: Cannot open output file : errno=28 : No space left on device : ./a"
// has it on one line; "System ERROR:" gives the reason on the next one.
QString Archiver::firstError(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i).trimmed();
        if (!line.contains("ERROR:"))
            continue;
        if (line.endsWith(':') && i + 1 < lines.size())
            line += ' ' + lines.at(i + 1).trimmed();
        return QString::fromLocal8Bit(line);
    }
    return {};
}

QSet<QString> Archiver::payloadEntries() const
{
    const QDir dir(folder);
    if (!dir.exists(ProgramName) || !dir.exists(PayloadName))
        return {};
    QProcess archiver;
    archiver.setWorkingDirectory(folder);
    archiver.start(dir.filePath(ProgramName), {"l", "-ba", "-slt", PayloadName});
    if (!archiver.waitForFinished(ListTimeoutMs) || archiver.exitStatus() != QProcess::NormalExit
        || archiver.exitCode() != 0)
        return {};
    QSet<QString> entries;
    const QStringList lines = QString::fromLocal8Bit(archiver.readAllStandardOutput()).split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(PathField))
            entries.insert(line.mid(PathField.size()).replace('\\', '/'));
    }
    return entries;
}
