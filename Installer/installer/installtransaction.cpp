#include "installer/installtransaction.h"

#include "platform/filecopy.h"
#include "platform/specialfolders.h"
#include "utilities.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>


namespace {

const QString RecordName = QStringLiteral(".CloudGameVela-install.record");
const QString StagedPrefix = QStringLiteral(".CloudGameVela-new-");
const QByteArray RecordHeader = QByteArrayLiteral("CloudGameVela install record 1");

QString folderOf(const QString &relativePath)
{
    return relativePath.left(relativePath.lastIndexOf('/') + 1);
}

QString nameOf(const QString &relativePath)
{
    return relativePath.mid(relativePath.lastIndexOf('/') + 1);
}

// A tag no earlier run has used in this folder.
QString newTag()
{
    return QString::number(QCoreApplication::applicationPid(), 36) + '-'
        + QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
}

// The entry line of the record: kind, replaces, identity, number, path.
QByteArray entryLine(bool isFolder, bool replaces, quint64 identity, quint32 number, const QString &path)
{
    return QByteArray(isFolder ? "D " : "F ") + (replaces ? "1 " : "0 ") + QByteArray::number(identity) + ' '
        + QByteArray::number(number) + ' ' + path.toUtf8() + '\n';
}

bool logged(const char *step, bool done, const QString &path)
{
    qDebug() << step << done << path;
    return done;
}

} // namespace

InstallTransaction::InstallTransaction(const QString &installDir) : installDir(installDir), tag(newTag())
{
}

InstallTransaction::~InstallTransaction() = default;

QString InstallTransaction::recordPath() const
{
    return installDir + RecordName;
}

QString InstallTransaction::stagedPath(const QString &installDir, const QString &tag, const Entry &entry)
{
    return installDir + folderOf(entry.relativePath) + StagedPrefix + tag + '-' + QString::number(entry.number);
}

bool InstallTransaction::writeRecord(bool withEntries)
{
    QByteArray record = RecordHeader + "\ntag " + tag.toUtf8() + '\n';
    for (const QString &folder : qAsConst(createdDestination))
        record += "created " + folder.toUtf8() + '\n';
    if (withEntries) {
        record += "swap\n";
        for (const Entry &entry : qAsConst(entries))
            record += entryLine(entry.isFolder, entry.replaces, entry.identity, entry.number, entry.relativePath);
    }
    return Platform::replaceFileContent(recordPath(), record);
}

bool InstallTransaction::begin()
{
    open = writeRecord(false);
    if (!open)
        qCritical() << "cannot write the install record" << Platform::lastFileError();
    return open;
}

void InstallTransaction::noteCreatedDestination(const QStringList &folders)
{
    createdDestination = folders;
}

QString InstallTransaction::prepareFolder(const QString &relativeFolder)
{
    const PreparedFolder prepared = prepare(relativeFolder);
    stagingTree = prepared.stagedTree;
    return prepared.path;
}

InstallTransaction::PreparedFolder InstallTransaction::prepare(const QString &relativeFolder)
{
    if (relativeFolder.isEmpty())
        return {installDir, -1};
    const auto known = preparedFolders.constFind(relativeFolder);
    if (known != preparedFolders.constEnd())
        return *known;

    const PreparedFolder parent = prepare(folderOf(relativeFolder.chopped(1)));
    if (parent.path.isEmpty())
        return {};
    const QString name = nameOf(relativeFolder.chopped(1));

    PreparedFolder prepared{parent.path % name % '/', parent.stagedTree};
    if (parent.stagedTree >= 0) {
        // Inside a new tree nothing is visible yet: real names.
        if (!Platform::makeFolder(prepared.path))
            return {};
    } else {
        const Platform::EntryKind kind = Platform::entryKind(installDir + relativeFolder.chopped(1));
        if (kind != Platform::EntryKind::Folder) {
            // A new folder, or a file or link in the way: the new tree is
            // built under a hidden name and put in place by the swap.
            Entry entry{relativeFolder.chopped(1), nextNumber++, true, kind != Platform::EntryKind::Missing, 0,
                        false};
            const QString staged = stagedPath(entry);
            if (!Platform::makeFolder(staged))
                return {};
            Platform::entryKind(staged, &entry.identity);
            entries.append(entry);
            prepared = {staged + '/', int(entries.size() - 1)};
        }
    }
    preparedFolders.insert(relativeFolder, prepared);
    return prepared;
}

int InstallTransaction::stageFile(const QString &relativePath, Platform::FolderCopy &copy)
{
    const QString name = nameOf(relativePath);
    if (stagingTree >= 0) {
        // Inside a new tree nothing is visible yet: the real name.
        return copy.copy(name, name) ? stagingTree : -1;
    }
    Entry entry{relativePath, nextNumber, false, false, 0, false};
    if (!copy.copy(name, StagedPrefix + tag + '-' + QString::number(entry.number), &entry.identity))
        return -1;
    ++nextNumber;
    entry.replaces = copy.targetKind(name) != Platform::EntryKind::Missing;
    entries.append(entry);
    return int(entries.size() - 1);
}

bool InstallTransaction::prepareSwap()
{
    if (writeRecord(true))
        return true;
    qCritical() << "cannot write the install record" << Platform::lastFileError();
    return false;
}

bool InstallTransaction::swapEntry(Entry &entry)
{
    const QString staged = stagedPath(entry);
    const QString final = finalPath(entry);
    entry.swapped = entry.replaces ? Platform::exchangeEntries(staged, final) : Platform::renameNew(staged, final);
    if (!entry.swapped)
        qCritical() << "cannot put in place" << Platform::lastFileError();
    return entry.swapped;
}

bool InstallTransaction::place(int index, bool &replaced)
{
    Entry &entry = entries[index];
    replaced = !entry.isFolder && entry.replaces;
    return entry.swapped || swapEntry(entry);
}

bool InstallTransaction::noteSwapped()
{
    QFile record(recordPath());
    return record.open(QIODevice::Append) && record.write("swapped\n") == 8 && record.flush();
}

qint64 InstallTransaction::ownBytes() const
{
    qint64 bytes = QFileInfo(recordPath()).size();
    for (const Entry &entry : entries) {
        if (entry.replaces && entry.swapped)
            bytes += Utilities::getDirSize(stagedPath(entry));
    }
    return bytes;
}

void InstallTransaction::noteLink(const QString &path)
{
    links.append({path, Platform::entryKind(path) == Platform::EntryKind::Link ? QFile::symLinkTarget(path)
                                                                               : QString()});
}

void InstallTransaction::noteUninstallEntry()
{
    uninstallEntry = RegisterHelper::saveUninstallEntry();
    uninstallEntryNoted = true;
}

void InstallTransaction::commit()
{
    if (!open)
        return;
    QStringList replaced;
    for (const Entry &entry : qAsConst(entries)) {
        if (entry.replaces && entry.swapped)
            replaced << stagedPath(entry);
    }
    Platform::removeEntries(replaced);
    removeRecord();
}

void InstallTransaction::rollback()
{
    if (!open)
        return;
    qDebug() << "undo install" << installDir;
    restoreLinks();
    restoreUninstallEntry();
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
        undoEntry(installDir, tag, *entry);
    removeRecord();
    for (const QString &folder : qAsConst(createdDestination))
        logged("undo make path", QDir().rmdir(folder), folder);
}

void InstallTransaction::undoEntry(const QString &installDir, const QString &tag, const Entry &entry)
{
    const QString staged = stagedPath(installDir, tag, entry);
    const QString final = installDir + entry.relativePath;
    if (entry.replaces) {
        // A swapped entry and the one it replaced trade places again; the
        // staged name then holds the new entry.
        quint64 identity = 0;
        if (Platform::entryKind(final, &identity) != Platform::EntryKind::Missing && identity == entry.identity)
            logged("undo restore replaced", Platform::exchangeEntries(staged, final), final);
        logged("undo remove staged", Platform::removeEntry(staged), staged);
    } else if (Platform::entryKind(staged) != Platform::EntryKind::Missing) {
        logged("undo remove staged", Platform::removeEntry(staged), staged);
    } else {
        // Every listed entry was staged: without its staged name it is in place.
        logged("undo remove new", Platform::removeEntry(final), final);
    }
}

void InstallTransaction::restoreLinks()
{
    for (auto link = links.crbegin(); link != links.crend(); ++link) {
        const QString &path = link->path;
        const bool now = Platform::entryKind(path) == Platform::EntryKind::Link;
        if (now && QFile::symLinkTarget(path) == link->target)
            continue;
        bool restored = !now || QFile::remove(path);
        if (restored && !link->target.isEmpty())
            restored = QFile::link(link->target, path) && Platform::handLinkToUser(path);
        logged("undo shortcut", restored, path);
    }
}

void InstallTransaction::restoreUninstallEntry()
{
    if (!uninstallEntryNoted || !uninstallEntry.readable)
        return;
    qDebug() << "undo uninstall entry" << RegisterHelper::restoreUninstallEntry(uninstallEntry);
}

void InstallTransaction::removeRecord()
{
    QFile::remove(recordPath());
    open = false;
}

void InstallTransaction::recover(const QString &installDir)
{
    // A run killed while it wrote its record leaves the record's temporary.
    const QStringList unfinishedRecords =
        QDir(installDir).entryList({RecordName + ".*"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : unfinishedRecords)
        logged("remove unfinished record", QFile::remove(installDir + name), installDir + name);

    QFile file(installDir + RecordName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    qDebug() << "clear up an unfinished installation" << file.fileName();
    if (lines.value(0) != RecordHeader || !lines.value(1).startsWith("tag ")) {
        qCritical() << "unknown install record" << file.fileName();
        return;
    }
    const QString tag = QString::fromUtf8(lines.at(1).mid(4));
    QVector<Entry> entries;
    QStringList created;
    bool listed = false;
    bool swapped = false;
    for (const QByteArray &line : lines.mid(2)) {
        if (line.startsWith("created "))
            created << QString::fromUtf8(line.mid(8));
        else if (line == "swap")
            listed = true;
        else if (line == "swapped")
            swapped = true;
        else if (listed && line.size() > 2) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 5)
                continue;
            const QByteArray path = line.mid(fields[0].size() + fields[1].size() + fields[2].size()
                                             + fields[3].size() + 4);
            entries.append({QString::fromUtf8(path), fields[3].toUInt(), fields[0] == "D", fields[1] == "1",
                            fields[2].toULongLong(), false});
        }
    }

    if (swapped) {
        // The new installation is whole: only the replaced entries are left.
        for (const Entry &entry : qAsConst(entries)) {
            if (entry.replaces)
                logged("remove replaced", Platform::removeEntry(stagedPath(installDir, tag, entry)),
                       stagedPath(installDir, tag, entry));
        }
    } else if (listed) {
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
            undoEntry(installDir, tag, *entry);
    } else {
        // Killed while staging: the staged entries are wherever files went.
        const QString prefix = StagedPrefix + tag + '-';
        QStringList staged;
        QDirIterator it(installDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().startsWith(prefix))
                staged << path;
        }
        for (const QString &path : qAsConst(staged))
            logged("undo remove staged", Platform::removeEntry(path), path);
    }
    QFile::remove(file.fileName());
    if (!swapped) {
        for (const QString &folder : qAsConst(created))
            logged("undo make path", QDir().rmdir(folder), folder);
    }
}
