#include "installer/installhelper.h"

#include "archiver.h"
#include "installer/installtransaction.h"
#include "installer/unpacker.h"
#include "platform/endrequests.h"
#include "platform/filecopy.h"
#include "platform/filenames.h"
#include "platform/paths.h"
#include "registerhelper.h"
#include "utilities.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QQueue>
#include <QSet>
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

struct Folder
{
    QString relativePath; // below the source folder, empty or ending with "/"
    QString canonicalPath;
};

// Breadth first, as listed: the files of a folder, then those of its
// subfolders in the order found. Only regular files are collected: a link
// never takes the walk out of the package folder (to /, to a device, to
// another user's folder), a link into it leads to files the walk reaches
// anyway, and a device, pipe or socket is never read. Each entry left out is
// logged. Fills unreadable with folders that could not be listed, and
// undecodable with entries whose names cannot be held as text (the listing
// would silently leave them out).
FileList collectFiles(const QString &sourceDir, QStringList &unreadable, QStringList &undecodable)
{
    const QString sourceRoot = QFileInfo(sourceDir).canonicalFilePath();
    FileList files;
    QQueue<Folder> pendingDirs;
    QSet<QString> walked;
    pendingDirs.enqueue({QString(), sourceRoot});
    walked.insert(sourceRoot);
    while (!pendingDirs.isEmpty()) {
        const Folder folder = pendingDirs.dequeue();
        const QString path = sourceDir + folder.relativePath;
        if (!QFileInfo(path).isReadable()) {
            unreadable << path;
            continue;
        }
        Platform::FileFailure failure;
        for (const QString &name : Platform::undecodableNames(path, &failure))
            undecodable << path + name;
        if (!failure.isEmpty())
            qCritical() << failure;
        files.addFolder(folder.relativePath);
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QFileInfo entry = it.fileInfo();
            const QString relative = folder.relativePath % entry.fileName();
            if (entry.isSymLink() && entry.isDir()) {
                if (Paths::isSameOrInside(entry.canonicalFilePath(), sourceRoot))
                    qDebug() << "skip folder walked already" << sourceDir + relative;
                else
                    qDebug() << "skip link leading out of the package" << sourceDir + relative;
                continue;
            }
            if (entry.isSymLink() || !(entry.isDir() || entry.isFile())) {
                qDebug() << "skip entry that is not a regular file" << sourceDir + relative;
                continue;
            }
            if (entry.isFile()) {
                files.addFile(entry.fileName());
                continue;
            }
            const QString canonical = folder.canonicalPath % '/' % entry.fileName();
            // A bind mount can still bring a folder round twice.
            if (walked.contains(canonical)) {
                qDebug() << "skip folder walked already" << sourceDir + relative;
                continue;
            }
            walked.insert(canonical);
            pendingDirs.enqueue({QString(relative % '/'), canonical});
        }
    }
    return files;
}

bool isExcluded(const QString &file, const QStringList &excludedFiles)
{
    for (const QString &excluded : excludedFiles) {
        if (file.compare(excluded, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Where the files of relativeFolder go until the swap; empty when it cannot be
// made. A folder that is not there yet is logged as made.
QString prepareFolder(InstallTransaction &transaction, const QString &installDir, const QString &relativeFolder)
{
    const QString finalFolder = QDir::cleanPath(installDir + relativeFolder);
    const bool existed = Platform::entryKind(finalFolder) == Platform::EntryKind::Folder;
    const QString staging = transaction.prepareFolder(relativeFolder);
    if (!existed)
        qDebug() << "make path" << !staging.isEmpty() << finalFolder;
    if (staging.isEmpty())
        qCritical() << "cannot make folder" << Platform::lastFileError();
    return staging;
}

// The folders that making folder creates, deepest first.
QStringList missingFolders(const QString &folder)
{
    QStringList missing;
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo::exists(path) && path != QLatin1String("/")) {
        missing << path;
        path = QFileInfo(path).absolutePath();
    }
    return missing;
}

// The folder's contents are not on disk until synced; syncing once for the
// whole tree is far cheaper than once per file.
bool syncInstalledTree(const QString &installDir)
{
    const bool synced = Platform::syncFileSystem(installDir);
    if (!synced)
        qCritical() << Platform::lastFileFailure();
    qDebug() << "sync" << synced << installDir;
    return synced;
}

// The failure's text once a request to end the process has arrived (logged
// with the signal that brought it), else an empty text.
QString interruption()
{
    const int signal = Platform::pendingEndRequest();
    if (signal == 0)
        return {};
    qCritical() << "interrupted by" << Platform::signalName(signal);
    return InstallHelper::tr("The installation was interrupted.");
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

QString stageTree(const QString &sourceDir, const QString &installDir, const QStringList &excludedFiles,
                  InstallTransaction &transaction, StagedTree &tree)
{
    QStringList unreadable;
    QStringList undecodable;
    tree.files = collectFiles(sourceDir, unreadable, undecodable);
    for (const QString &folder : qAsConst(unreadable)) {
        qCritical() << "cannot list folder" << folder;
        return InstallHelper::tr("Cannot read the folder %1").arg(folder);
    }
    // Such a file would be missing from the installation while the run
    // reported success.
    for (const QString &entry : qAsConst(undecodable)) {
        qCritical() << "name is not valid text" << entry;
        return InstallHelper::tr("Cannot copy %1: its name is not valid text").arg(entry);
    }

    const FileList &files = tree.files;
    int currentFolder = -1;
    Platform::FolderCopy copy;
    for (int index = 0; index < files.size(); ++index) {
        const QString &folder = files.folder(index);
        // The files of one folder come together: prepare each folder once.
        if (files.folderNumber(index) != currentFolder) {
            currentFolder = files.folderNumber(index);
            const QString stagingFolder = prepareFolder(transaction, installDir, folder);
            if (stagingFolder.isEmpty())
                copy.close();
            else if (!copy.open(sourceDir + folder, stagingFolder))
                qCritical() << "cannot open folder" << Platform::lastFileError();
        }
        const QString relative = files.relativePath(index);
        if (folder.isEmpty() && isExcluded(sourceDir + relative, excludedFiles))
            continue;
        const QString interrupted = interruption();
        if (!interrupted.isEmpty())
            return interrupted;
        const int entry = copy.isOpen() ? transaction.stageFile(relative, copy) : -1;
        if (entry >= 0) {
            tree.staged.append({index, entry});
            continue;
        }
        if (copy.isOpen())
            qCritical() << Platform::lastFileFailure();
        // The whole copy is taken back: copying on would only cost time.
        const QString targetFile = installDir + relative;
        qDebug() << "move file" << false << sourceDir + relative << targetFile;
        return InstallHelper::tr("Failed to copy %1").arg(targetFile);
    }

    if (!transaction.prepareSwap())
        return InstallHelper::tr("Failed to write %1 to disk").arg(installDir);
    if (!syncInstalledTree(installDir))
        return InstallHelper::tr("Failed to write %1 to disk").arg(installDir);
    return {};
}

QString placeTree(const QString &sourceDir, const QString &installDir, const StagedTree &tree,
                  InstallTransaction &transaction)
{
    for (const StagedTree::File &file : tree.staged) {
        const QString interrupted = interruption();
        if (!interrupted.isEmpty())
            return interrupted;
        const QString relative = tree.files.relativePath(file.index);
        const QString targetFile = installDir + relative;
        bool replaced = false;
        const bool placed = transaction.place(file.entry, replaced);
        if (replaced)
            qDebug() << "remove existing file" << placed << targetFile;
        qDebug() << "move file" << placed << sourceDir + relative << targetFile;
        if (!placed)
            return InstallHelper::tr("Failed to copy %1").arg(targetFile);
    }
    if (!transaction.noteSwapped())
        return InstallHelper::tr("Failed to write %1 to disk").arg(installDir);
    return {};
}

QString copyTree(const QString &sourceDir, const QString &installDir, const QStringList &excludedFiles)
{
    const QStringList created = missingFolders(installDir);
    if (!created.isEmpty() && !QDir().mkpath(installDir))
        return InstallHelper::tr("Failed to write %1 to disk").arg(installDir);
    InstallTransaction transaction(installDir);
    transaction.noteCreatedDestination(created);
    if (!transaction.begin())
        return InstallHelper::tr("Failed to write %1 to disk").arg(installDir);
    StagedTree tree;
    QString error = stageTree(sourceDir, installDir, excludedFiles, transaction, tree);
    if (error.isEmpty())
        error = placeTree(sourceDir, installDir, tree, transaction);
    if (error.isEmpty())
        transaction.commit();
    else
        transaction.rollback();
    return error;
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
    if (acceptDestination()) {
        InstallTransaction::recover(installDir);
        unpack();
    }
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
    if (transaction && succeeded())
        transaction->commit();
    else if (transaction)
        transaction->rollback();
    emit sigProgress(1.0);
    if (!succeeded()) {
        // The log keeps one older generation only: a long failed run must
        // still end with why it failed.
        QDebug line = qCritical();
        line << "installation failed" << installDir << firstError;
        if (!firstCause.isEmpty())
            line << firstCause;
        emit sigErr(firstError);
    }
    qDebug() << "end install";
}

// The root folder would spread the payload among the system's own folders.
// Copying the installer's folder onto itself would delete every source file
// before copying it, and a folder inside it goes when the installer's folder
// is removed at exit.
bool InstallHelper::acceptDestination()
{
    if (Paths::isRootFolder(installDir)) {
        qCritical() << "destination is the root folder" << installDir;
        fail(tr("Cannot install into the root folder %1").arg(installDir));
        return false;
    }
    const QString sourceRoot = QFileInfo(packageFolder).canonicalFilePath();
    if (!Paths::isSameOrInside(Paths::resolvedFolder(installDir), sourceRoot))
        return true;
    qCritical() << "destination is the installer's own folder" << installDir;
    fail(tr("Cannot install into the installer's own folder %1").arg(installDir));
    return false;
}

void InstallHelper::unpack()
{
    qDebug() << "unpack begin";
    QEventLoop loop;
    Unpacker unpacker;
    unpacker.setPackageFolder(QDir::cleanPath(packageFolder));
    connect(&unpacker, &Unpacker::sigDone, &loop, &QEventLoop::quit);
    connect(&unpacker, &Unpacker::sigErr, &loop, &QEventLoop::quit);
    connect(&unpacker, &Unpacker::sigErr, this, &InstallHelper::fail);
    // A request to end the process stops the archiver; the unpack then fails.
    QTimer watch;
    connect(&watch, &QTimer::timeout, &unpacker, [this, &unpacker] {
        const QString interrupted = interruption();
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
}

void InstallHelper::moveFiles()
{
    qDebug() << "move files begin";
    const QString &sourceDir = packageFolder;
    const QStringList created = missingFolders(installDir);
    if (!created.isEmpty()) {
        const bool made = QDir().mkpath(installDir);
        qDebug() << "make path" << made << installDir;
    }
    transaction.reset(new InstallTransaction(installDir));
    transaction->noteCreatedDestination(created);
    if (!transaction->begin()) {
        fail(tr("Failed to write %1 to disk").arg(installDir));
    } else {
        const QStringList excludedFiles = {QCoreApplication::applicationFilePath(),
                                           sourceDir + Archiver::ProgramName, sourceDir + Archiver::PayloadName};
        StagedTree tree;
        fail(stageTree(sourceDir, installDir, excludedFiles, *transaction, tree));
        // Files are not swapped under a launcher that was started meanwhile.
        if (succeeded() && Utilities::getRunningAppCount(launcherName) != 0) {
            qCritical() << "the launcher was started during the installation";
            fail(tr("The launcher was started during the installation."));
        }
        if (succeeded())
            fail(placeTree(sourceDir, installDir, tree, *transaction));
    }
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
    if (!keepUninstaller) {
        const bool removed = QFile::remove(installDir + uninstallerName);
        qDebug() << "rm uninstaller.exe" << removed;
    }
}

// Measured before the uninstaller may be deleted, so the size includes it and
// whatever the destination held before, but not what the transaction keeps
// there to take the installation back.
void InstallHelper::registerInstallation(const QString &exePath)
{
    const quint64 sizeKB = estimatedSizeKB(Utilities::getDirSize(installDir) - transaction->ownBytes());
    const QString version = Utilities::getAppVersion(exePath);
    qDebug() << "app version" << version << "dir size" << sizeKB;
    const int reportedKB = int(qMin<quint64>(sizeKB, std::numeric_limits<int>::max()));
    if (!RegisterHelper::addInstallerReg(installDir, version, displayName, reportedKB))
        fail(tr("Failed to register the product."));
}

void InstallHelper::fail(const QString &error)
{
    if (firstError.isEmpty() && !error.isEmpty()) {
        firstError = error;
        firstCause = Platform::lastFileError();
    }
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
