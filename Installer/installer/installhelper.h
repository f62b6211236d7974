#pragma once

#include "installer/filelist.h"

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

// The file mover in two phases. stageTree copies every file below sourceDir
// except excludedFiles (paths of files directly in sourceDir, compared
// without letter case) beside its place below installDir (both folders end
// with "/"), under a staged name, and syncs the result, filling tree.
// placeTree then puts them in place.
// Each returns the failure's text, or an empty text; after a failure the
// transaction is to be rolled back.
QString stageTree(const QString &sourceDir, const QString &installDir, const QStringList &excludedFiles,
                  InstallTransaction &transaction, StagedTree &tree);
QString placeTree(const QString &sourceDir, const QString &installDir, const StagedTree &tree,
                  InstallTransaction &transaction);
// Both phases, committed on success and rolled back on failure; makes
// installDir when it is missing.
QString copyTree(const QString &sourceDir, const QString &installDir,
                 const QStringList &excludedFiles);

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
    // Emitted once, before the worker ends, when the installation failed.
    void sigErr(QString e);

public slots:
    void run();

private:
    bool acceptDestination();
    void unpack();
    void moveFiles();
    void postInstall();
    void registerInstallation(const QString &exePath);
    void fail(const QString &error);
    bool succeeded() const { return firstError.isEmpty(); }

    bool desktopShortcut;
    bool startMenuShortcuts;
    bool registerProduct;
    bool keepUninstaller;
    QString installDir;
    QString packageFolder; // ending with "/"
    std::unique_ptr<InstallTransaction> transaction;
    // The first failure of this installation; empty while all went well.
    QString firstError;
    // The system's reason for it, where a file operation failed.
    QString firstCause;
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
