#include "installer/installhelper.h"

#include "archiver.h"
#include "installer/installtransaction.h"
#include "installer/unpacker.h"
#include "platform/childprocess.h"
#include "platform/endrequests.h"
#include "platform/filecopy.h"
#include "platform/filenames.h"
#include "platform/folder.h"
#include "platform/paths.h"
#include "registerhelper.h"
#include "utilities.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QQueue>
#include <QStringBuilder>
#include <QTimer>

#include <limits>

namespace {

const QString launcherName = QStringLiteral("CloudGameVela.exe");
const QString displayName = QString::fromUtf8(u8"维拉云端");
const QString uninstallerName = QStringLiteral("uninstaller.exe");
// Reported to the uninstall entry when the measured size rounds down to 0 KiB.
constexpr quint64 fallbackSizeKB = 92160;
// How often the unpack looks for a request to end the process.
constexpr int EndRequestPollMs = 100;

// Breadth first, as listed: the files of a folder, then those of its
// subfolders in the order found, all reached through the handle of source.
// Only visible regular files are collected: a link never takes the walk out
// of the folder, and a device, pipe or socket is never read; each entry left
// out that way is logged. Hidden entries (names starting with ".") are never
// installed. Fails at the first folder that cannot be listed; fills
// undecodable with entries whose names cannot be held as text.
Platform::Result collectFiles(const Platform::Folder &source, FileList &files, QStringList &undecodable)
{
    QQueue<QString> pendingDirs;
    pendingDirs.enqueue(QString());
    while (!pendingDirs.isEmpty()) {
        const QString folder = pendingDirs.dequeue();
        QVector<Platform::FolderEntry> entries;
        const Platform::Folder opened = source.openFolder(folder);
        const Platform::Result listed = opened.isOpen() ? opened.entries(entries) : opened.failure();
        if (!listed)
            return listed;
        files.addFolder(folder);
        for (const Platform::FolderEntry &entry : qAsConst(entries)) {
            if (!Platform::isDecodableName(entry.rawName)) {
                undecodable << source.path() + folder + Platform::printableName(entry.rawName);
                continue;
            }
            const QString name = QFile::decodeName(entry.rawName);
            if (name.startsWith('.'))
                continue;
            if (entry.kind == Platform::EntryKind::File)
                files.addFile(name);
            else if (entry.kind == Platform::EntryKind::Folder)
                pendingDirs.enqueue(folder % name % '/');
            else
                qDebug() << "skip entry that is not a regular file" << source.path() + folder + name;
        }
    }
    return {};
}

// Where the files of relativeFolder go until the swap; not open, with the
// failure, when it cannot be made. A folder that is not there yet is logged
// as made.
Platform::Folder prepareFolder(InstallTransaction &transaction, const QString &relativeFolder,
                               const Platform::Folder *wholeFrom)
{
    const QString finalFolder = QDir::cleanPath(transaction.destination().path() + relativeFolder);
    const bool existed = transaction.destination().kind(relativeFolder) == Platform::EntryKind::Folder;
    Platform::Folder staging = transaction.prepareFolder(relativeFolder, wholeFrom);
    if (!existed)
        qDebug() << "make path" << staging.isOpen() << finalFolder;
    return staging;
}

StepFailure writeFailure(const QString &installDir, const Platform::Failure &cause)
{
    return {InstallHelper::tr("Failed to write %1 to disk").arg(installDir), cause};
}

// The failure once a request to end the process has arrived (logged with
// the signal that brought it), else none.
StepFailure interruption()
{
    const int signal = Platform::pendingEndRequest();
    if (signal == 0)
        return {};
    qCritical() << "interrupted by" << Platform::signalName(signal);
    return {InstallHelper::tr("The installation was interrupted."),
            {"install", QString(), QStringLiteral("interrupted by ") + Platform::signalName(signal)}};
}

// Two names of the payload that a disk ignoring letter case (every Windows
// disk) puts at one path would overwrite one another there, so the payload is
// refused on every destination, before anything is put in place. The names
// come from the archive's own listing: on such a disk the unpacked tree holds
// only one of the two. Hidden entries are never installed and do not count.
StepFailure caseClashIn(QProcess &listing, const Platform::Result &started)
{
    QVector<Archiver::Entry> entries;
    const Platform::Result listed = started ? Archiver::readListing(listing, entries) : started;
    if (!listed)
        return {Unpacker::tr("Failed to unpack package."), listed.failure()};
    QStringList files;
    QStringList folders;
    for (const Archiver::Entry &entry : qAsConst(entries)) {
        if (!entry.path.startsWith('.') && !entry.path.contains(QLatin1String("/.")))
            (entry.isFolder ? folders : files) << entry.path;
    }
    const QStringList clash = Paths::caseClash(files, folders);
    if (clash.isEmpty())
        return {};
    return {InstallHelper::tr("The package holds two names that differ only in letter case: %1 and %2")
                .arg(clash.at(0), clash.at(1)),
            {"check the package", QString(),
             "the package holds names that differ only in letter case: " + clash.join(QLatin1String(" and "))}};
}

// A request to end that arrives once the new version is in place, while
// its links, its uninstall entry and the removal of the replaced files are
// done, does not take it back: the new version is whole, and finishing is
// sound. The log says that it came.
void noteLateEndRequest()
{
    const int signal = Platform::pendingEndRequest();
    if (signal != 0)
        qDebug() << "request to end" << Platform::signalName(signal)
                 << "came after the files were in place: the installation is finished";
}

quint64 estimatedSizeKB(qint64 bytes)
{
    const quint64 sizeKB = quint64(qMax<qint64>(bytes, 0)) >> 10;
    return sizeKB == 0 ? fallbackSizeKB : sizeKB;
}

} // namespace

QString getAppDirPath()
{
    return Paths::asFolderPath(QCoreApplication::applicationDirPath());
}

StepFailure stageTree(const Platform::Folder &source, Platform::FolderCopy::Mode mode,
                      InstallTransaction &transaction, StagedTree &tree)
{
    QStringList undecodable;
    const Platform::Result listed = collectFiles(source, tree.files, undecodable);
    if (!listed)
        return {InstallHelper::tr("Cannot read the folder %1").arg(listed.failure().object), listed.failure()};
    // Such a file would be missing from the installation while the run
    // reported success.
    if (!undecodable.isEmpty()) {
        const QString &entry = undecodable.constFirst();
        return {InstallHelper::tr("Cannot copy %1: its name is not valid text").arg(entry),
                {"copy", entry, QStringLiteral("name is not valid text")}};
    }

    const QString &installDir = transaction.destination().path();
    const FileList &files = tree.files;
    int currentFolder = -1;
    // Moved files may come with whole new folder trees.
    const Platform::Folder *wholeFrom = mode == Platform::FolderCopy::Mode::Move ? &source : nullptr;
    Platform::FolderCopy copy(mode);
    Platform::Result opened;
    for (int index = 0; index < files.size(); ++index) {
        const QString &folder = files.folder(index);
        // The files of one folder come together: prepare each folder once.
        if (files.folderNumber(index) != currentFolder) {
            currentFolder = files.folderNumber(index);
            Platform::Folder staging = prepareFolder(transaction, folder, wholeFrom);
            if (!staging.isOpen())
                opened = staging.failure();
            else if (transaction.filesArrived())
                opened = {};
            else
                opened = copy.open(source.openFolder(folder), std::move(staging));
        }
        const StepFailure interrupted = interruption();
        if (!interrupted.isEmpty())
            return interrupted;
        const QString relative = files.relativePath(index);
        int entry = -1;
        const Platform::Result staged = opened ? transaction.stageFile(relative, copy, entry) : opened;
        if (staged) {
            tree.staged.append({index, entry});
            continue;
        }
        // The whole copy is taken back: copying on would only cost time.
        qDebug() << "move file" << false << source.path() + relative << installDir + relative;
        return {InstallHelper::tr("Failed to copy %1").arg(installDir + relative), staged.failure()};
    }

    // The folder's contents are not on disk until synced; syncing once for
    // the whole tree is far cheaper than once per file.
    const Platform::Result written = transaction.prepareSwap();
    qDebug() << "sync" << bool(written) << installDir;
    if (!written)
        return writeFailure(installDir, written.failure());
    return {};
}

StepFailure placeTree(const Platform::Folder &source, const StagedTree &tree, InstallTransaction &transaction)
{
    const QString &installDir = transaction.destination().path();
    for (const StagedTree::File &file : tree.staged) {
        const StepFailure interrupted = interruption();
        if (!interrupted.isEmpty())
            return interrupted;
        const QString relative = tree.files.relativePath(file.index);
        const QString targetFile = installDir + relative;
        bool replaced = false;
        const Platform::Result placed = transaction.place(file.entry, replaced);
        if (replaced)
            qDebug() << "remove existing file" << bool(placed) << targetFile;
        qDebug() << "move file" << bool(placed) << source.path() + relative << targetFile;
        if (!placed)
            return {InstallHelper::tr("Failed to copy %1").arg(targetFile), placed.failure()};
    }
    const Platform::Result noted = transaction.noteSwapped();
    if (!noted)
        return writeFailure(installDir, noted.failure());
    return {};
}

StepFailure copyTree(const QString &sourceDir, const QString &installDir)
{
    InstallTransaction transaction(installDir);
    const Platform::Folder source = Platform::Folder::open(sourceDir);
    if (!source.isOpen())
        return {InstallHelper::tr("Cannot read the folder %1").arg(sourceDir), source.failure()};
    Platform::Result begun = transaction.open();
    if (begun)
        begun = transaction.begin();
    if (!begun)
        return writeFailure(installDir, begun.failure());
    StagedTree tree;
    StepFailure failure = stageTree(source, Platform::FolderCopy::Mode::Copy, transaction, tree);
    if (failure.isEmpty())
        failure = placeTree(source, tree, transaction);
    if (failure.isEmpty())
        transaction.commit();
    else
        transaction.rollback();
    return failure;
}

InstallHelper::InstallHelper(const QString &installDir, bool desktopShortcut,
                             bool startMenuShortcuts, bool registerProduct,
                             bool keepUninstaller, QObject *parent)
    : QObject(parent),
      desktopShortcut(desktopShortcut),
      startMenuShortcuts(startMenuShortcuts),
      registerProduct(registerProduct),
      keepUninstaller(keepUninstaller),
      installDir(Paths::asFolderPath(installDir)),
      packageFolder(getAppDirPath())
{
}

void InstallHelper::setPackageFolder(const QString &folder)
{
    packageFolder = Paths::asFolderPath(folder);
}

InstallHelper::~InstallHelper() = default;

void InstallHelper::run()
{
    qDebug() << "start install, destination:" << installDir;
    // Whatever way run() is left, the worker deletes itself afterwards; its
    // destruction is how the window learns that the installation ended.
    QObject guard;
    connect(&guard, &QObject::destroyed, this, &QObject::deleteLater);

    emit sigProgress(0.0);
    if (acceptDestination() && openDestination())
        unpack();
    emit sigProgress(0.3);
    // A failed step leaves nothing worth copying or registering.
    if (succeeded())
        fail(interruption());
    if (succeeded())
        moveFiles();
    emit sigProgress(0.6);
    if (succeeded())
        fail(interruption());
    if (succeeded())
        postInstall();
    emit sigProgress(0.9);
    finish();
    if (succeeded())
        noteLateEndRequest();
    emit sigProgress(1.0);
    if (!succeeded()) {
        // The log keeps one older generation only: a long failed run must
        // still end with why it failed.
        qCritical() << "installation failed" << installDir << firstFailure.text << firstFailure.cause.toString();
        emit sigErr(firstFailure.text, firstFailure.cause.toString());
    }
    qDebug() << "end install";
}

// The root folder would spread the payload among the system's own folders.
// Copying the installer's folder onto itself would delete every source file
// before copying it, and a folder inside it goes when the installer's folder
// is removed at exit.
bool InstallHelper::acceptDestination()
{
    fail(destinationRefusal(installDir));
    if (!succeeded())
        return false;
    const QString sourceRoot = QFileInfo(packageFolder).canonicalFilePath();
    if (!Paths::isSameOrInside(Paths::resolvedFolder(installDir), sourceRoot))
        return true;
    fail(tr("Cannot install into the installer's own folder %1").arg(installDir),
         {"install into", installDir, "it lies in the package folder " + sourceRoot});
    return false;
}

// The destination is opened and locked once, and an unfinished earlier
// run's record is dealt with, before anything is written.
bool InstallHelper::openDestination()
{
    transaction.reset(new InstallTransaction(installDir));
    Platform::Result step = transaction->open();
    if (!step) {
        fail(transaction->isHeldElsewhere()
                 ? StepFailure{tr("Another installation into %1 is running.").arg(installDir), step.failure()}
                 : writeFailure(installDir, step.failure()));
        return false;
    }
    step = transaction->recover();
    if (!step) {
        fail(tr("%1 holds the record of an unfinished installation that cannot be cleared up.").arg(installDir),
             step.failure());
        return false;
    }
    step = transaction->begin();
    if (!step) {
        fail(writeFailure(installDir, step.failure()));
        return false;
    }
    return true;
}

void InstallHelper::unpack()
{
    qDebug() << "unpack begin";
    const Platform::Folder &payload = transaction->makePayloadFolder();
    if (!payload.isOpen()) {
        fail(writeFailure(installDir, payload.failure()));
        return;
    }
    // The listing whose names are checked runs beside the unpack, so that it
    // costs no time of its own, and ends with it.
    Platform::ChildProcess listing;
    const Platform::Result listingStarted = Archiver(packageFolder).startListing(listing);
    QEventLoop loop;
    Unpacker unpacker;
    unpacker.setPackageFolder(QDir::cleanPath(packageFolder));
    unpacker.setOutputFolder(transaction->payloadFolder());
    connect(&unpacker, &Unpacker::sigDone, &loop, &QEventLoop::quit);
    connect(&unpacker, &Unpacker::sigErr, &loop, &QEventLoop::quit);
    connect(&unpacker, &Unpacker::sigErr, this,
            [this, &unpacker](const QString &error) { fail(error, unpacker.failure()); });
    // A request to end the process stops the archiver; the unpack then fails.
    QTimer watch;
    connect(&watch, &QTimer::timeout, &unpacker, [this, &unpacker] {
        const StepFailure interrupted = interruption();
        if (interrupted.isEmpty())
            return;
        fail(interrupted);
        unpacker.stop();
    });
    watch.start(EndRequestPollMs);
    // Started from inside the loop, so that a signal emitted at once still
    // finds the loop running and ends it.
    QMetaObject::invokeMethod(&unpacker, &Unpacker::start, Qt::QueuedConnection);
    loop.exec();
    qDebug() << "unpack end";
    if (succeeded()) {
        fail(caseClashIn(listing, listingStarted));
    } else {
        listing.kill();
        listing.waitForFinished();
    }
}

// The unpacked payload lies in a folder of this run inside the destination:
// its files are moved to their staged names, which costs neither a second
// copy of the payload nor its removal afterwards.
void InstallHelper::moveFiles()
{
    qDebug() << "move files begin";
    const Platform::Folder &source = transaction->payloadFolder();
    StagedTree tree;
    fail(stageTree(source, Platform::FolderCopy::Mode::Move, *transaction, tree));
    // Files are not swapped under a launcher that was started meanwhile.
    if (succeeded() && Utilities::getRunningAppCount(launcherName) != 0) {
        fail(tr("The launcher was started during the installation."),
             {"replace the installation", installDir, "the launcher was started during the installation"});
    }
    if (succeeded())
        fail(placeTree(source, tree, *transaction));
    transaction->removePayloadFolder();
    qDebug() << "move files end";
}

void InstallHelper::postInstall()
{
    const QString exePath = installDir + launcherName;
    const QString linkName = displayName + ".lnk";
    for (const QString &link : Utilities::shortcutPaths(linkName))
        transaction->noteLink(link);
    if (desktopShortcut)
        Utilities::addDesktopPath(exePath, linkName);
    if (startMenuShortcuts) {
        Utilities::addStartMenuPath(exePath, linkName);
        Utilities::addIEQuickLaunchPath(exePath, linkName);
    }
    if (registerProduct) {
        transaction->noteUninstallEntry();
        registerInstallation(exePath);
    }
}

// Measured while the uninstaller is still there, so the size includes it and
// whatever the destination held before, but not what the transaction keeps
// there to take the installation back.
void InstallHelper::registerInstallation(const QString &exePath)
{
    const quint64 sizeKB = estimatedSizeKB(Utilities::getDirSize(installDir) - transaction->ownBytes());
    const QString version = Utilities::getAppVersion(exePath);
    qDebug() << "app version" << version << "dir size" << sizeKB;
    const int reportedKB = int(qMin<quint64>(sizeKB, std::numeric_limits<int>::max()));
    const Platform::Result registered = RegisterHelper::addInstallerReg(installDir, version, displayName, reportedKB);
    if (!registered)
        fail(tr("Failed to register the product."), registered.failure());
}

// The installation is kept or taken back as a whole. The uninstaller goes
// only from an installation that is kept: a failed upgrade leaves the
// earlier one's in place.
void InstallHelper::finish()
{
    if (!transaction)
        return;
    if (succeeded()) {
        transaction->commit();
        if (!keepUninstaller)
            removeUninstaller();
    } else {
        transaction->rollback();
    }
}

void InstallHelper::removeUninstaller()
{
    const Platform::Folder &destination = transaction->destination();
    const Platform::EntryKind kind = destination.kind(uninstallerName);
    const bool removed = (kind == Platform::EntryKind::File || kind == Platform::EntryKind::Link)
        && bool(destination.remove(uninstallerName));
    qDebug() << "rm uninstaller.exe" << removed;
}

void InstallHelper::fail(const StepFailure &failure)
{
    if (firstFailure.isEmpty() && !failure.isEmpty()) {
        firstFailure = failure;
        if (firstFailure.cause.isEmpty())
            firstFailure.cause = {"install", installDir, QStringLiteral("no further cause known")};
    }
}

StepFailure destinationRefusal(const QString &installDir)
{
    if (installDir.isEmpty())
        return {InstallHelper::tr("No folder to install into was given."),
                {"install into", installDir, QStringLiteral("no folder given")}};
    if (Paths::isRootFolder(installDir))
        return {InstallHelper::tr("Cannot install into the root folder %1").arg(installDir),
                {"install into", installDir, QStringLiteral("it is the root folder")}};
    return {};
}

CThread::~CThread()
{
    quit();
    wait();
}

CThread *startOnOwnThread(InstallHelper *worker)
{
    auto *thread = new CThread;
    worker->moveToThread(thread);
    QObject::connect(worker, &QObject::destroyed, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(worker, &InstallHelper::run, Qt::QueuedConnection);
    return thread;
}
