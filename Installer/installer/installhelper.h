#pragma once

#include "installer/filelist.h"
#include "platform/filecopy.h"
#include "platform/folder.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

class InstallTransaction;

// The installer's folder with "/" separators and a trailing "/".
QString getAppDirPath();

// What stageTree leaves for placeTree: the files found below the source
// folder and, for each one staged, the transaction's entry that puts it in
// place.
struct StagedTree
{
    struct File
    {
        int index; // in files
        int entry;
    };
    FileList files;
    QVector<File> staged;
};

// A step that failed: what the user is told, and its cause, in the system's
// words where the system refused.
struct StepFailure
{
    QString text;
    Platform::Failure cause;

    bool isEmpty() const { return text.isEmpty(); }
};

// Why installDir cannot take an installation (no folder, or the root folder
// of its drive); none when it can.
StepFailure destinationRefusal(const QString &installDir);

// The file mover in two phases. stageTree puts every visible regular file
// below source beside its place below the transaction's destination, under a
// staged name (copied, or moved when mode says so), and syncs the result,
// filling tree. placeTree then puts them in place. Each returns what failed;
// after a failure the transaction is to be rolled back.
StepFailure stageTree(const Platform::Folder &source, Platform::FolderCopy::Mode mode,
                      InstallTransaction &transaction, StagedTree &tree);
StepFailure placeTree(const Platform::Folder &source, const StagedTree &tree, InstallTransaction &transaction);
// Both phases, copying sourceDir's files into installDir, committed on
// success and rolled back on failure; makes installDir when it is missing.
StepFailure copyTree(const QString &sourceDir, const QString &installDir);

// Performs one installation on its own thread: unpack, copy, post-install.
class InstallHelper : public QObject
{
    Q_OBJECT
public:
    InstallHelper(const QString &installDir, bool desktopShortcut, bool startMenuShortcuts,
                  bool registerProduct, bool keepUninstaller, QObject *parent = nullptr);
    ~InstallHelper() override;

    // The package to install: the folder that holds the archiver and the
    // payload. The installer's own folder unless set before run().
    void setPackageFolder(const QString &folder);

signals:
    void sigDone();
    void sigProgress(double percent);
    void sigProgressText(QString t);
    // Emitted once, before the worker ends, when the installation failed:
    // what the user is told, and its cause.
    void sigErr(QString e, QString cause);

public slots:
    void run();

private:
    bool acceptDestination();
    bool openDestination();
    void unpack();
    void moveFiles();
    void postInstall();
    void registerInstallation(const QString &exePath);
    void finish();
    void removeUninstaller();
    void fail(const StepFailure &failure);
    void fail(const QString &error, const Platform::Failure &cause) { fail(StepFailure{error, cause}); }
    bool succeeded() const { return firstFailure.isEmpty(); }

    bool desktopShortcut;
    bool startMenuShortcuts;
    bool registerProduct;
    bool keepUninstaller;
    QString installDir;
    QString packageFolder; // ending with "/"
    std::unique_ptr<InstallTransaction> transaction;
    // The first failure of this installation, carried to its end and logged
    // there; empty while all went well.
    StepFailure firstFailure;
};

// The worker's thread: quits and waits for its event loop when destroyed.
class CThread : public QThread
{
public:
    using QThread::QThread;
    ~CThread() override;
};

// Moves worker onto a thread of its own and starts its run() there. The
// thread is deleted once the worker has deleted itself at the end of the
// run. Connect to the worker's signals before: it may start at once.
CThread *startOnOwnThread(InstallHelper *worker);
