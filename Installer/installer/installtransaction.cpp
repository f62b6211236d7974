#include "installer/installtransaction.h"

#include "platform/filecopy.h"
#include "platform/paths.h"
#include "platform/specialfolders.h"
#include "platform/useraccount.h"
#include "utilities.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QRegularExpression>
#include <QStringBuilder>

#include <algorithm>

namespace {

const QString RecordName = QStringLiteral(".CloudGameVela-install.record");
const QString StagedPrefix = QStringLiteral(".CloudGameVela-new-");
const QString PayloadPrefix = QStringLiteral(".CloudGameVela-payload-");
const QString ParkedPrefix = QStringLiteral(".CloudGameVela-old-");
const QByteArray RecordHeader = QByteArrayLiteral("CloudGameVela install record 2");
// Far more than the record of any real payload; a bigger file is not ours.
constexpr qint64 MaxRecordSize = 256 * 1024 * 1024;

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

QByteArray identityFields(const Platform::EntryIdentity &identity)
{
    return QByteArray::number(identity.device) + ' ' + QByteArray::number(identity.inode);
}

bool logged(const char *step, bool done, const QString &path)
{
    qDebug() << step << done << path;
    return done;
}

// A step of clearing up: its failure is logged here, as the run goes on.
bool logged(const char *step, const Platform::Result &result, const QString &path)
{
    if (result)
        return logged(step, true, path);
    qDebug() << step << false << path << result.failure();
    return false;
}

// Why a run must not act on a record it found.
Platform::Failure refusal(const QString &recordPath, const QString &reason)
{
    return {"trust the install record", recordPath, reason};
}

} // namespace

// The record of a run as a later run reads it:
//
//   CloudGameVela install record 2
//   tag <tag>
//   destination <device> <inode>
//   created <device> <inode> <absolute folder>    (folders made for it)
//   payload <device> <inode>                      (the folder unpacked into)
//   swap
//   <D|F> <replaces 0|1> <device> <inode> <number> <relative path>
//   end
//   swapped
//   undo
//
// Lines are only ever added, so a record cut short by a kill ends inside the
// section that was being written. The header is on disk before anything is
// staged, and the list together with the staged entries before the first
// swap. "swapped" follows the sync that makes the swap durable but is not
// waited for itself: a record without it whose every entry is in place tells
// the same. "undo" is on disk before a rollback moves the first entry back:
// from then on the earlier installation is the one to reach, however many
// entries are back already.
class InstallTransaction::Record
{
public:
    // False, with the reason, when text is not such a record.
    bool parse(const QByteArray &text, QString &reason);

    QString tag;
    Platform::EntryIdentity destination;
    QVector<CreatedFolder> created;
    Platform::EntryIdentity payload;
    std::vector<Entry> entries;
    bool listed = false; // the whole list of staged entries is there
    bool swapped = false;
    bool undoing = false; // a rollback began to put the earlier entries back

private:
    bool parseEntry(const QByteArray &line);
};

bool InstallTransaction::Record::parse(const QByteArray &text, QString &reason)
{
    static const QRegularExpression tagPattern(QStringLiteral("^[0-9a-z]+-[0-9a-z]+$"));
    QList<QByteArray> lines = text.split('\n');
    // A kill while the list was written leaves its last line unfinished.
    const bool cutShort = !lines.last().isEmpty();
    lines.removeLast();
    if (lines.value(0) != RecordHeader) {
        reason = QStringLiteral("it is not a record of this installer");
        return false;
    }
    bool inList = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const QList<QByteArray> fields = line.split(' ');
        bool known = false;
        if (i == 1 && line.startsWith("tag ")) {
            tag = QString::fromUtf8(line.mid(4));
            known = tagPattern.match(tag).hasMatch();
        } else if (i == 2 && fields.size() == 3 && fields.at(0) == "destination") {
            bool device = false;
            bool inode = false;
            destination = {fields.at(1).toULongLong(&device), fields.at(2).toULongLong(&inode)};
            known = device && inode;
        } else if (!inList && !listed && fields.size() >= 4 && fields.at(0) == "created") {
            bool device = false;
            bool inode = false;
            const QString path = QString::fromUtf8(line.mid(fields.at(0).size() + fields.at(1).size() + fields.at(2).size() + 3));
            created.append({path, {fields.at(1).toULongLong(&device), fields.at(2).toULongLong(&inode)}});
            known = device && inode && QDir::isAbsolutePath(path);
        } else if (!inList && !listed && fields.size() == 3 && fields.at(0) == "payload" && payload.isNull()) {
            bool device = false;
            bool inode = false;
            payload = {fields.at(1).toULongLong(&device), fields.at(2).toULongLong(&inode)};
            known = device && inode;
        } else if (!inList && !listed && line == "swap") {
            known = inList = true;
        } else if (inList && line == "end") {
            inList = false;
            known = listed = true;
        } else if (listed && !swapped && !undoing && line == "swapped") {
            known = swapped = true;
        } else if (listed && !undoing && line == "undo") {
            known = undoing = true;
        } else if (inList) {
            known = parseEntry(line);
        }
        if (!known) {
            reason = QStringLiteral("line %1 is not understood").arg(i + 1);
            return false;
        }
    }
    if (cutShort && !inList) {
        reason = QStringLiteral("it ends in the middle of a line");
        return false;
    }
    if (tag.isEmpty() || destination.isNull()) {
        reason = QStringLiteral("it does not name its run and folder");
        return false;
    }
    return true;
}

bool InstallTransaction::Record::parseEntry(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 6 || (fields.at(0) != "D" && fields.at(0) != "F")
        || (fields.at(1) != "0" && fields.at(1) != "1"))
        return false;
    bool numbers[3] = {};
    Entry entry{QString(), fields.at(4).toUInt(&numbers[0]), fields.at(0) == "D", fields.at(1) == "1",
                {fields.at(2).toULongLong(&numbers[1]), fields.at(3).toULongLong(&numbers[2])}, false, {}};
    int pathStart = 0;
    for (int field = 0; field < 5; ++field)
        pathStart += fields.at(field).size() + 1;
    entry.relativePath = QString::fromUtf8(line.mid(pathStart));
    if (!numbers[0] || !numbers[1] || !numbers[2] || !Platform::isPlainRelativePath(entry.relativePath)
        || entry.relativePath.endsWith('/'))
        return false;
    entries.push_back(std::move(entry));
    return true;
}

InstallTransaction::InstallTransaction(const QString &installDir) : installDir(installDir), tag(newTag())
{
}

InstallTransaction::~InstallTransaction() = default;

QString InstallTransaction::stagedPath(const QString &tag, const Entry &entry)
{
    return folderOf(entry.relativePath) + StagedPrefix + tag + '-' + QString::number(entry.number);
}

QString InstallTransaction::parkedPath(const QString &tag, const Entry &entry)
{
    return folderOf(entry.relativePath) + ParkedPrefix + tag + '-' + QString::number(entry.number);
}

// Once per destination: the rest of the run puts entries in place as its
// file system allows.
void InstallTransaction::probeRenames()
{
    renames = folder.probeRenames(StagedPrefix + tag + "-probe");
    qDebug() << "put in place by"
             << (renames.exchange ? "swapping in one step"
                                  : "moving the replaced entry aside first")
             << (renames.noReplace ? "renaming without replacing" : "linking, or renaming where nothing is");
}

Platform::Result InstallTransaction::open()
{
    // The way the user named is followed, links included, but not a link
    // that someone else may have put or changed there.
    const QString foreignLink = Platform::foreignLinkOnTheWay(installDir, Platform::invokingUserId());
    if (!foreignLink.isEmpty())
        return Platform::Failure{"open", foreignLink, QStringLiteral("the way to the folder passes a link of another user's")};
    // The nearest folder that exists is opened by its path, as the user named
    // it; what is missing below it is made and opened one folder at a time.
    QString existing = QDir::cleanPath(installDir);
    QStringList missing;
    while (!QDir(existing).isRoot() && !QFileInfo(existing).exists() && !QFileInfo(existing).isSymLink()) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    const Platform::Result made = makeDestination(existing, missing);
    if (!made)
        return made;
    heldElsewhere = false;
    const Platform::Result locked = folder.lock(heldElsewhere);
    if (!locked)
        return locked;
    if (heldElsewhere) {
        // The other installation goes on in the folders made here.
        createdDestination.clear();
        return Platform::Failure{"lock", installDir, QStringLiteral("another installation is using the folder")};
    }
    return {};
}

Platform::Result InstallTransaction::makeDestination(const QString &existing, const QStringList &missing)
{
    folder = Platform::Folder::open(existing);
    if (!folder.isOpen())
        return folder.failure();
    // A root folder ("/", "C:/") ends with the separator its children add.
    QString path = existing.endsWith('/') ? existing.chopped(1) : existing;
    for (const QString &name : missing) {
        path += '/' + name;
        Platform::Folder made = folder.makeFolder(name);
        qDebug() << "make path" << made.isOpen() << path + '/';
        if (!made.isOpen()) {
            folder.close();
            removeCreatedFolders(createdDestination);
            createdDestination.clear();
            return made.failure();
        }
        createdDestination.prepend({path, made.identity()});
        folder = std::move(made);
    }
    return {};
}

Platform::Result InstallTransaction::recover()
{
    const QString recordPath = folder.path() + RecordName;
    QByteArray text;
    Platform::EntryIdentity recordIdentity;
    const Platform::Result read = folder.readOwnFile(RecordName, MaxRecordSize, text, &recordIdentity);
    if (!read)
        return refusal(recordPath, read.failure().reason);
    if (recordIdentity.isNull())
        return {};
    qDebug() << "clear up an unfinished installation" << recordPath;
    Record found;
    QString reason;
    if (!found.parse(text, reason))
        return refusal(recordPath, reason);
    if (found.destination != folder.identity())
        return refusal(recordPath, QStringLiteral("it was written for another folder"));
    const QString destinationPath = QDir::cleanPath(installDir);
    for (const CreatedFolder &created : qAsConst(found.created)) {
        if (!(destinationPath == created.path || destinationPath.startsWith(Paths::asFolderPath(created.path))))
            return refusal(recordPath, "it names a folder outside the destination: " + created.path);
    }
    for (const Entry &entry : found.entries) {
        const Platform::Folder below = folder.openFolder(folderOf(entry.relativePath));
        if (!below.isOpen())
            return refusal(recordPath, "its entry " + entry.relativePath + " does not lie below the destination: "
                               + below.failure().toString());
    }

    removePayloadFolder(folder, found.tag, found.payload);
    if (!found.undoing && (found.swapped || (found.listed && allInPlace(folder, found.entries)))) {
        // The new installation is whole: only the replaced entries are left.
        for (const Entry &entry : found.entries) {
            if (entry.replaces) {
                for (const QString &replaced : {stagedPath(found.tag, entry), parkedPath(found.tag, entry)}) {
                    if (folder.kind(replaced) != Platform::EntryKind::Missing)
                        logged("remove replaced", folder.remove(replaced), folder.path() + replaced);
                }
            }
        }
    } else if (found.listed) {
        for (auto entry = found.entries.crbegin(); entry != found.entries.crend(); ++entry)
            undoEntry(folder, found.tag, *entry);
    } else {
        // Killed while staging: the staged entries are wherever files went.
        removeStagedEntries(folder, found.tag);
    }
    logged("remove install record", folder.removeFile(RecordName, recordIdentity), recordPath);
    // Folders the unfinished run made for an installation that never
    // completed: this run keeps them only if it completes.
    if (!found.swapped || found.undoing)
        createdDestination += found.created;
    return {};
}

Platform::Result InstallTransaction::begin()
{
    QByteArray header = RecordHeader + "\ntag " + tag.toUtf8() + "\ndestination " + identityFields(folder.identity())
        + '\n';
    for (const CreatedFolder &created : qAsConst(createdDestination))
        header += "created " + identityFields(created.identity) + ' ' + created.path.toUtf8() + '\n';
    record = folder.createFile(RecordName);
    if (!record.isOpen())
        return record.failure();
    const Platform::Result written = record.append(header);
    if (!written) {
        logged("remove install record", folder.removeFile(RecordName, record.identity()), folder.path() + RecordName);
        record.close();
        return written;
    }
    begun = true;
    probeRenames();
    return {};
}

// The record names the folder, so that a later run removes that folder and
// no other, whatever its file system makes of its permission bits. The line
// is only a hint for clearing up, not worth a wait for the disk: the sync
// before the swap writes it out with the rest.
const Platform::Folder &InstallTransaction::makePayloadFolder()
{
    payload = folder.makeFolder(PayloadPrefix + tag, true);
    if (!payload.isOpen())
        return payload;
    const Platform::Result noted = record.append("payload " + identityFields(payload.identity()) + '\n', false);
    if (!noted) {
        logged("remove unpacked payload", folder.removeEmptyFolder(PayloadPrefix + tag, payload.identity()),
               payload.path());
        payload = Platform::Folder(noted.failure());
    }
    return payload;
}

void InstallTransaction::removePayloadFolder()
{
    if (!payload.isOpen())
        return;
    Platform::Result removed = payload.clear();
    if (removed)
        removed = folder.removeEmptyFolder(PayloadPrefix + tag, payload.identity());
    logged("remove unpacked payload", removed, payload.path());
    payload.close();
}

// What a killed run had unpacked: the folder its record names, or, killed
// before it could name it, the installer's own private folder of that name.
// A folder someone else put there under that name is left alone.
void InstallTransaction::removePayloadFolder(const Platform::Folder &destination, const QString &tag,
                                             const Platform::EntryIdentity &identity)
{
    const QString name = PayloadPrefix + tag;
    const Platform::Folder unpacked = destination.openFolder(name);
    if (!unpacked.isOpen() || (identity.isNull() ? !destination.isPrivateFolder(name) : unpacked.identity() != identity))
        return;
    Platform::Result removed = unpacked.clear();
    if (removed)
        removed = destination.removeEmptyFolder(name, unpacked.identity());
    logged("remove unpacked payload", removed, destination.path() + name);
}

Platform::Folder InstallTransaction::prepareFolder(const QString &relativeFolder, const Platform::Folder *wholeFrom)
{
    PreparedFolder prepared;
    const Platform::Result made = prepare(relativeFolder, wholeFrom, prepared);
    stagingTree = made ? prepared.stagedTree : -1;
    stagingArrived = made && prepared.arrived;
    if (!made)
        return Platform::Folder(made.failure());
    return openPrepared(prepared);
}

Platform::Folder InstallTransaction::openPrepared(const PreparedFolder &prepared) const
{
    if (prepared.stagedTree < 0)
        return folder.openFolder(prepared.path);
    return entries.at(size_t(prepared.stagedTree)).tree.openFolder(prepared.path);
}

Platform::Result InstallTransaction::prepare(const QString &relativeFolder, const Platform::Folder *wholeFrom,
                                             PreparedFolder &prepared)
{
    if (relativeFolder.isEmpty()) {
        prepared = {};
        return {};
    }
    const auto known = preparedFolders.constFind(relativeFolder);
    if (known != preparedFolders.constEnd()) {
        prepared = *known;
        return {};
    }

    PreparedFolder parent;
    const QString path = relativeFolder.chopped(1);
    const Platform::Result parentMade = prepare(folderOf(path), wholeFrom, parent);
    if (!parentMade)
        return parentMade;
    const QString name = nameOf(path);
    if (parent.stagedTree >= 0) {
        // Inside a new tree nothing is visible yet: real names. A tree that
        // was moved whole holds its folders already.
        if (!parent.arrived) {
            const Platform::Folder made = openPrepared(parent).makeFolder(name);
            if (!made.isOpen())
                return made.failure();
        }
        prepared = {parent.stagedTree, parent.path % name % '/', parent.arrived};
    } else {
        const Platform::EntryKind kind = folder.kind(path);
        if (kind == Platform::EntryKind::Folder) {
            prepared = {-1, relativeFolder, false};
        } else {
            // A new folder, or a file or link in the way: the new tree is
            // built under a hidden name and put in place by the swap.
            Entry entry{path, nextNumber++, true, kind != Platform::EntryKind::Missing, {}, false, {}};
            bool arrived = false;
            const Platform::Result made = makeTree(entry, parent.path, wholeFrom, arrived);
            if (!made)
                return made;
            entries.push_back(std::move(entry));
            prepared = {int(entries.size() - 1), QString(), arrived};
        }
    }
    preparedFolders.insert(relativeFolder, prepared);
    return {};
}

Platform::Result InstallTransaction::makeTree(Entry &entry, const QString &parentPath,
                                             const Platform::Folder *wholeFrom, bool &arrived)
{
    const QString stagedName = nameOf(stagedPath(entry));
    arrived = false;
    if (wholeFrom) {
        // Moving the tree whole spares making each of its folders, moving
        // each file and removing each emptied folder of the unpacked tree.
        Platform::FolderCopy move(Platform::FolderCopy::Mode::Move);
        Platform::Result moved = move.open(wholeFrom->openFolder(parentPath), folder.openFolder(parentPath));
        if (moved)
            moved = move.transferFolder(nameOf(entry.relativePath), stagedName, arrived, &entry.identity);
        if (!moved)
            return moved;
        if (arrived) {
            entry.tree = move.targetFolder().openFolder(stagedName);
            if (entry.tree.isOpen() && entry.tree.identity() != entry.identity)
                return Platform::Failure{"open", entry.tree.path(), QStringLiteral("not the folder moved there")};
            return entry.tree.isOpen() ? Platform::Result() : entry.tree.failure();
        }
    }
    entry.tree = folder.openFolder(parentPath).makeFolder(stagedName);
    if (!entry.tree.isOpen())
        return entry.tree.failure();
    entry.identity = entry.tree.identity();
    return {};
}

Platform::Result InstallTransaction::stageFile(const QString &relativePath, Platform::FolderCopy &copy, int &staged)
{
    const QString name = nameOf(relativePath);
    if (stagingTree >= 0) {
        // Inside a new tree nothing is visible yet: the real name.
        staged = stagingTree;
        return stagingArrived ? Platform::Result() : copy.transfer(name, name);
    }
    Entry entry{relativePath, nextNumber, false, false, {}, false, {}};
    const Platform::Result transferred = copy.transfer(name, nameOf(stagedPath(entry)), &entry.identity);
    if (!transferred)
        return transferred;
    ++nextNumber;
    entry.replaces = copy.targetKind(name) != Platform::EntryKind::Missing;
    entries.push_back(std::move(entry));
    staged = int(entries.size() - 1);
    return {};
}

Platform::Result InstallTransaction::prepareSwap()
{
    QByteArray list = "swap\n";
    for (const Entry &entry : entries) {
        list += QByteArray(entry.isFolder ? "D " : "F ") + (entry.replaces ? "1 " : "0 ")
            + identityFields(entry.identity) + ' ' + QByteArray::number(entry.number) + ' '
            + entry.relativePath.toUtf8() + '\n';
    }
    // The list goes to disk with the staged entries, in one sync.
    const Platform::Result written = record.append(list + "end\n", false);
    if (!written)
        return written;
    return folder.syncFileSystem(&record);
}

Platform::Result InstallTransaction::swapEntry(Entry &entry)
{
    // Only the entry this run staged goes in place, whatever else another
    // user may have put at its staged name.
    const QString staged = stagedPath(entry);
    Platform::Result swapped;
    if (!entry.replaces) {
        swapped = folder.renameNew(staged, entry.relativePath, &entry.identity);
    } else if (renames.exchange) {
        swapped = folder.exchange(staged, entry.relativePath, &entry.identity);
    } else {
        swapped = folder.renameNew(entry.relativePath, parkedPath(tag, entry));
        if (swapped)
            swapped = folder.renameNew(staged, entry.relativePath, &entry.identity);
    }
    entry.swapped = bool(swapped);
    if (swapped)
        return {};
    Platform::Failure failure = swapped.failure();
    failure.operation = "put in place";
    return failure;
}

Platform::Result InstallTransaction::place(int index, bool &replaced)
{
    Entry &entry = entries.at(size_t(index));
    replaced = !entry.isFolder && entry.replaces;
    if (entry.swapped)
        return {};
    return swapEntry(entry);
}

Platform::Result InstallTransaction::noteSwapped()
{
    // The renames reach the disk before the run goes on to report success,
    // and before the record says they are done. That line then needs no wait
    // of its own: should it be lost, every entry is found in place.
    const Platform::Result synced = folder.syncFileSystem();
    if (!synced)
        return synced;
    return record.append("swapped\n", false);
}

qint64 InstallTransaction::ownBytes() const
{
    qint64 bytes = record.size();
    for (const Entry &entry : entries) {
        if (entry.replaces && entry.swapped)
            bytes += Utilities::getDirSize(installDir + replacedPath(entry));
    }
    return bytes;
}

// Read as the user whose folder it is in, as the link was made.
void InstallTransaction::noteLink(const QString &path)
{
    const Utilities::AsLinkOwner owner;
    if (owner.isReady())
        links.append({path, QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path) : QString()});
}

void InstallTransaction::noteUninstallEntry()
{
    uninstallEntry = RegisterHelper::saveUninstallEntry();
    uninstallEntryNoted = true;
}

void InstallTransaction::commit()
{
    if (!begun)
        return;
    QStringList replaced;
    for (const Entry &entry : entries) {
        if (entry.replaces && entry.swapped)
            replaced << replacedPath(entry);
    }
    const Platform::Result removed = Platform::removeEntries(folder, replaced);
    if (!removed)
        qDebug() << "remove replaced" << false << removed.failure();
    removeRecord();
    createdDestination.clear();
}

void InstallTransaction::rollback()
{
    removePayloadFolder();
    if (begun) {
        qDebug() << "undo install" << installDir;
        restoreLinks();
        restoreUninstallEntry();
        noteUndo();
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
            undoEntry(folder, tag, *entry);
        removeRecord();
    }
    removeCreatedFolders(createdDestination);
    createdDestination.clear();
}

// Once the swap has begun, a rollback that is cut off half-way leaves some
// entries back and some new: without the note a later run would take a
// complete list for a finished swap and keep that mix.
void InstallTransaction::noteUndo()
{
    const bool swapBegun = std::any_of(entries.cbegin(), entries.cend(), [](const Entry &entry) {
        return entry.swapped;
    });
    if (swapBegun)
        logged("note undo", record.append("undo\n"), folder.path() + RecordName);
}

bool InstallTransaction::allInPlace(const Platform::Folder &destination, const std::vector<Entry> &entries)
{
    return std::all_of(entries.cbegin(), entries.cend(), [&destination](const Entry &entry) {
        Platform::EntryIdentity atFinal;
        return destination.kind(entry.relativePath, &atFinal) != Platform::EntryKind::Missing
            && atFinal == entry.identity;
    });
}

void InstallTransaction::undoEntry(const Platform::Folder &destination, const QString &tag, const Entry &entry)
{
    const QString staged = stagedPath(tag, entry);
    const QString parked = parkedPath(tag, entry);
    const QString &final = entry.relativePath;
    Platform::EntryIdentity atFinal;
    Platform::EntryIdentity atParked;
    const bool placed =
        destination.kind(final, &atFinal) != Platform::EntryKind::Missing && atFinal == entry.identity;
    const bool isParked = entry.replaces && destination.kind(parked, &atParked) != Platform::EntryKind::Missing;
    if (isParked && !atFinal.isNull() && atFinal == atParked) {
        // A kill between the hard link and the unlink that move the replaced
        // entry aside leaves it under both names: it keeps its own.
        logged("undo remove parked", destination.remove(parked), destination.path() + parked);
    } else if (isParked) {
        // The replaced entry waits under a name of its own: the new one
        // leaves its place, and the earlier one comes back to it.
        if (placed)
            logged("undo remove new", destination.remove(final), destination.path() + final);
        logged("undo restore replaced", destination.renameNew(parked, final), destination.path() + final);
    } else if (entry.replaces && placed) {
        // Swapped in one step: they trade places again, and the staged name
        // then holds the new entry.
        logged("undo restore replaced", destination.exchange(staged, final), destination.path() + final);
    } else if (placed) {
        logged("undo remove new", destination.remove(final), destination.path() + final);
    }
    // A kill between a hard link and its unlink leaves the new entry under
    // both names.
    if (destination.kind(staged) != Platform::EntryKind::Missing)
        logged("undo remove staged", destination.remove(staged), destination.path() + staged);
}

void InstallTransaction::removeStagedEntries(const Platform::Folder &destination, const QString &tag)
{
    const QByteArray prefix = QFile::encodeName(StagedPrefix + tag + '-');
    QStringList staged;
    QQueue<QString> pending;
    pending.enqueue(QString());
    while (!pending.isEmpty()) {
        const QString relative = pending.dequeue();
        QVector<Platform::FolderEntry> list;
        if (!destination.openFolder(relative).entries(list))
            continue;
        for (const Platform::FolderEntry &entry : qAsConst(list)) {
            const QString path = relative + QFile::decodeName(entry.rawName);
            if (entry.rawName.startsWith(prefix))
                staged << path;
            else if (entry.kind == Platform::EntryKind::Folder)
                pending.enqueue(path + '/');
        }
    }
    for (const QString &path : qAsConst(staged))
        logged("undo remove staged", destination.remove(path), destination.path() + path);
}

void InstallTransaction::removeCreatedFolders(const QVector<CreatedFolder> &folders)
{
    for (const CreatedFolder &created : folders) {
        const QFileInfo info(created.path);
        const Platform::Folder parent = Platform::Folder::open(info.path());
        logged("undo make path",
               parent.isOpen() ? parent.removeEmptyFolder(info.fileName(), created.identity) : parent.failure(),
               created.path);
    }
}

// With the rights of the user whose folders they are in, as they were made.
void InstallTransaction::restoreLinks()
{
    if (links.isEmpty())
        return;
    const Utilities::AsLinkOwner owner;
    for (auto link = links.crbegin(); link != links.crend(); ++link) {
        if (owner.isReady())
            restoreLink(*link);
        else
            logged("undo shortcut", false, link->path);
    }
}

void InstallTransaction::restoreLink(const Link &link)
{
    const bool now = QFileInfo(link.path).isSymLink();
    if (now ? QFile::symLinkTarget(link.path) == link.target : link.target.isEmpty())
        return;
    bool restored = !now || QFile::remove(link.path);
    if (restored && !link.target.isEmpty())
        restored = QFile::link(link.target, link.path) && Platform::handLinkToUser(link.path);
    logged("undo shortcut", restored, link.path);
}

void InstallTransaction::restoreUninstallEntry()
{
    if (!uninstallEntryNoted || !uninstallEntry.readable)
        return;
    qDebug() << "undo uninstall entry" << RegisterHelper::restoreUninstallEntry(uninstallEntry);
}

void InstallTransaction::removeRecord()
{
    logged("remove install record", folder.removeFile(RecordName, record.identity()), folder.path() + RecordName);
    record.close();
    begun = false;
}
