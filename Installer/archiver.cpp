#include "archiver.h"

#include "platform/childprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

const int ListTimeoutMs = 60000;

// The archiver writes names and messages in UTF-8 on every system, rather
// than in the console's code page of the day.
const QString ConsoleInUtf8 = QStringLiteral("-sccUTF-8");

// Success is the words on a line of their own. The archiver ends its lines
// with "\n", its Windows build with "\r\n".
const QByteArray SuccessMarker = QByteArrayLiteral("\nEverything is Ok\n");

// The listing's technical form: one "Path = " line per entry, then its
// other fields; a folder says so in its attributes ("D", with the mode
// "drwxr-xr-x" where it was packed on this system), or by "Folder = +".
// Read as bytes: only the paths become text, which keeps the listing of a
// payload of 100,000 files cheap.
const QByteArray PathField = QByteArrayLiteral("Path = ");
const QByteArray AttributesField = QByteArrayLiteral("Attributes = ");
const QByteArray FolderMark = QByteArrayLiteral("Folder = +");

bool isFolderAttributes(const QByteArray &line)
{
    if (!line.startsWith(AttributesField))
        return false;
    const int end = line.indexOf(' ', AttributesField.size());
    return line.mid(AttributesField.size(), end < 0 ? -1 : end - AttributesField.size()).contains('D');
}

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
    return {"x", "-y", ConsoleInUtf8, QDir(folder).absoluteFilePath(PayloadName)};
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
        return QString::fromUtf8(line);
    }
    return {};
}

QSet<QString> Archiver::payloadEntries() const
{
    QVector<Entry> listed;
    QSet<QString> entries;
    if (listPayload(listed)) {
        for (const Entry &entry : qAsConst(listed))
            entries.insert(entry.path);
    }
    return entries;
}

Platform::Result Archiver::listPayload(QVector<Entry> &entries) const
{
    // Ends with the installer, also when it is killed.
    Platform::ChildProcess listing;
    const Platform::Result started = startListing(listing);
    if (!started)
        return started;
    return readListing(listing, entries);
}

Platform::Result Archiver::startListing(QProcess &listing) const
{
    const QDir dir(folder);
    if (!dir.exists(ProgramName) || !dir.exists(PayloadName)) {
        return Platform::Failure{"list", dir.filePath(PayloadName),
                                 QStringLiteral("the package lacks ")
                                         + (dir.exists(ProgramName) ? PayloadName : ProgramName)};
    }
    listing.setWorkingDirectory(folder);
    listing.start(dir.filePath(ProgramName), {"l", "-ba", "-slt", ConsoleInUtf8, PayloadName});
    return {};
}

Platform::Result Archiver::readListing(QProcess &archiver, QVector<Entry> &entries)
{
    // A listing read while the caller's event loop ran may have ended already.
    if (archiver.state() != QProcess::NotRunning)
        archiver.waitForFinished(ListTimeoutMs);
    const bool ended = archiver.state() == QProcess::NotRunning && archiver.error() != QProcess::FailedToStart
        && archiver.exitStatus() == QProcess::NormalExit;
    if (!ended || archiver.exitCode() != 0) {
        const QByteArray output = archiver.readAllStandardError() + archiver.readAllStandardOutput();
        QString reason = ProgramName + ": "
            + (ended ? QStringLiteral("exit code %1").arg(archiver.exitCode()) : archiver.errorString());
        const QString error = firstError(output);
        if (!error.isEmpty())
            reason += ": " + error;
        return Platform::Failure{"list", PayloadName, reason};
    }
    entries.clear();
    const QByteArray output = archiver.readAllStandardOutput();
    for (int start = 0; start < output.size();) {
        int end = output.indexOf('\n', start);
        if (end < 0)
            end = output.size();
        QByteArray line = output.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(PathField))
            entries.append({QString::fromUtf8(line.mid(PathField.size())).replace('\\', '/'), false});
        else if (!entries.isEmpty() && (line == FolderMark || isFolderAttributes(line)))
            entries.last().isFolder = true;
    }
    return {};
}
