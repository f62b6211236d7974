#pragma once

#include "platform/filecopy.h"
#include "registerhelper.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// The changes of one installation into a folder, made so that they can be
// taken back until the installation is committed.
//
// New files and folders are first written beside their targets under hidden
// names (the installer never installs a hidden entry, so the payload cannot
// use them). The earlier installation stays untouched until swap(), which
// puts every new entry in place by a rename; a replaced entry keeps the
// staged name until commit() removes it, so rollback() can bring it back.
// A record inside the destination lets a later run clear up after a run that
// was killed at any point (recover()).
class InstallTransaction
{
public:
    // installDir: "/" separators, ending with "/".
    explicit InstallTransaction(const QString &installDir);
    ~InstallTransaction();

    InstallTransaction(const InstallTransaction &) = delete;
    InstallTransaction &operator=(const InstallTransaction &) = delete;

    // Clears up what an unfinished earlier run left in installDir: before its
    // swap the staged entries go, during it the earlier entries come back,
    // after it only the replaced entries are left to remove.
    static void recover(const QString &installDir);

    // Writes the record that a run is under way; false when it cannot.
    bool begin();
    // Notes that the installation made installDir (and the folders above it
    // up to one that existed), deepest first, to be removed again on
    // rollback when empty.
    void noteCreatedDestination(const QStringList &folders);

    // The folder that is to receive the files of relativeFolder (below
    // installDir, empty or ending with "/") now, made when needed: the real
    // folder where one exists, else a part of a new, staged folder tree.
    // Empty when it cannot be made.
    QString prepareFolder(const QString &relativeFolder);
    // Copies the file of relativePath through copy, which is open on its
    // source folder and on the folder that prepareFolder returned last (its
    // folder's), to
    // where it waits for the swap, and notes it. Returns the entry that puts
    // it in place (its own, or that of the new folder tree it lies in), or
    // -1 when it cannot be copied.
    int stageFile(const QString &relativePath, Platform::FolderCopy &copy);
    // Writes the list of staged entries into the record; call once every
    // file has arrived, before the tree is synced and swapped.
    bool prepareSwap();
    // Puts the entry that stageFile returned in place; replaced tells whether
    // a file was there. True also when the entry is in place already.
    bool place(int entry, bool &replaced);
    // Notes in the record that every entry is in place.
    bool noteSwapped();

    // The bytes inside installDir that belong to the transaction itself (the
    // record, replaced entries kept for a rollback), not to the installation.
    qint64 ownBytes() const;

    // Remembers the link at path as it is now, to be put back on rollback.
    void noteLink(const QString &path);
    // Remembers what the uninstall entry holds now, to be put back on
    // rollback.
    void noteUninstallEntry();

    // Keeps the new installation: removes the replaced entries and the record.
    void commit();
    // Takes back every change: links, the uninstall entry, swapped and staged
    // entries and created folders, one log line each.
    void rollback();

    bool isOpen() const { return open; }

private:
    struct Entry
    {
        QString relativePath; // the final place below installDir
        quint32 number;       // in the staged name
        bool isFolder;
        bool replaces;        // something was at the final place
        quint64 identity;     // of the staged entry
        bool swapped;
    };
    struct Link
    {
        QString path;
        QString target; // empty: there was no link
    };

    QString stagedPath(const Entry &entry) const { return stagedPath(installDir, tag, entry); }
    static QString stagedPath(const QString &installDir, const QString &tag, const Entry &entry);
    static void undoEntry(const QString &installDir, const QString &tag, const Entry &entry);
    QString finalPath(const Entry &entry) const { return installDir + entry.relativePath; }
    bool swapEntry(Entry &entry);
    bool writeRecord(bool withEntries);
    void restoreLinks();
    void restoreUninstallEntry();
    void removeRecord();
    QString recordPath() const;

    QString installDir;
    QString tag;
    quint32 nextNumber = 0;
    QVector<Entry> entries;
    struct PreparedFolder
    {
        QString path;        // where its files go for now
        int stagedTree = -1; // the entry of the new tree it lies in
    };
    QHash<QString, PreparedFolder> preparedFolders;
    PreparedFolder prepare(const QString &relativeFolder);
    // The new tree of the folder prepared last (-1 for none).
    int stagingTree = -1;
    QStringList createdDestination;
    QVector<Link> links;
    bool uninstallEntryNoted = false;
    RegisterHelper::UninstallEntry uninstallEntry;
    bool open = false;
};
