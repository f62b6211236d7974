#pragma once

#include "platform/filecopy.h"
#include "platform/folder.h"
#include "registerhelper.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// The changes of one installation into a folder, made so that they can be
// taken back until the installation is committed.
//
// Where the file system cannot swap two entries in one step, a replaced
// entry is first moved to a hidden name of its own, then the new one into its
// place: at any instant both are under names that the record leads to.
//
// The destination is opened once and locked for the whole run; everything
// inside it is done through that handle, so that what another user renames or
// links there can make the run fail, never make it act elsewhere. New files
// and folders are first written beside their targets under hidden names (the
// installer never installs a hidden entry, so the payload cannot use them).
// The earlier installation stays untouched until the swap, which puts every
// new entry in place by a rename; a replaced entry keeps the staged name until
// commit() removes it, so rollback() can bring it back. A record inside the
// destination lets a later run clear up after a run that was killed at any
// point (recover()).
class InstallTransaction
{
public:
    // installDir: absolute, "/" separators, ending with "/".
    explicit InstallTransaction(const QString &installDir);
    ~InstallTransaction();

    InstallTransaction(const InstallTransaction &) = delete;
    InstallTransaction &operator=(const InstallTransaction &) = delete;

    // Opens installDir, making it and the folders above it that are missing,
    // and locks it. Fails also while another installation holds it
    // (isHeldElsewhere()).
    Platform::Result open();
    bool isHeldElsewhere() const { return heldElsewhere; }
    // Clears up what an unfinished earlier run left in the destination: before
    // its swap the staged entries go, during it the earlier entries come
    // back, after it only the replaced entries are left to remove. A record
    // that this installer cannot have written there is not acted on: it
    // fails, with nothing changed.
    Platform::Result recover();
    // Writes the record that a run is under way.
    Platform::Result begin();
    const Platform::Folder &destination() const { return folder; }

    // Makes the folder the payload is unpacked into: inside the destination,
    // for the installer's user alone. Not open, with the failure, when it
    // cannot be made.
    const Platform::Folder &makePayloadFolder();
    const Platform::Folder &payloadFolder() const { return payload; }
    // Removes the payload folder with what is left in it (rollback() and a
    // later run's recover() do as well).
    void removePayloadFolder();

    // The folder that is to receive the files of relativeFolder (below the
    // destination, empty or ending with "/") now, made when needed: the real
    // folder where one exists, else a part of a new, staged folder tree. Not
    // open, with the failure, when it cannot be made. With wholeFrom, the
    // folder the files come from when they are moved (its relative paths are
    // the destination's), a new tree that holds just what the installation
    // takes is moved from there whole instead of made again file by file
    // (Platform::FolderCopy::transferFolder()); filesArrived() then tells
    // that the files of relativeFolder are in it already.
    Platform::Folder prepareFolder(const QString &relativeFolder, const Platform::Folder *wholeFrom = nullptr);
    bool filesArrived() const { return stagingArrived; }
    // Copies the file of relativePath through copy, which is open on its
    // source folder and on the folder that prepareFolder returned last, to
    // where it waits for the swap, and notes it. staged receives the entry
    // that puts it in place (its own, or that of the new folder tree it lies
    // in). A file that arrived with its tree (filesArrived()) is only noted.
    Platform::Result stageFile(const QString &relativePath, Platform::FolderCopy &copy, int &staged);
    // Writes the list of staged entries into the record and both to disk with
    // the staged tree; call once every file has arrived, before the swap.
    Platform::Result prepareSwap();
    // Puts the entry that stageFile returned in place; replaced tells whether
    // a file was there. True also when the entry is in place already.
    Platform::Result place(int entry, bool &replaced);
    // Writes what the swap changed to disk and notes in the record that
    // every entry is in place.
    Platform::Result noteSwapped();

    // The bytes inside the destination that belong to the transaction itself
    // (the record, replaced entries kept for a rollback), not to the
    // installation.
    qint64 ownBytes() const;

    // Remembers the link at path as it is now, to be put back on rollback;
    // the user's links are read and put back with that user's identity
    // (Utilities::AsLinkOwner).
    void noteLink(const QString &path);
    // Remembers what the uninstall entry holds now, to be put back on
    // rollback.
    void noteUninstallEntry();

    // Keeps the new installation: removes the replaced entries and the record.
    void commit();
    // Takes back every change: links, the uninstall entry, swapped and staged
    // entries and the folders made for the destination, one log line each.
    void rollback();

    bool isOpen() const { return begun; }

private:
    struct Entry
    {
        QString relativePath; // the final place below the destination
        quint32 number;       // in the staged name
        bool isFolder;
        bool replaces;        // something was at the final place
        Platform::EntryIdentity identity; // of the staged entry
        bool swapped;
        Platform::Folder tree; // a staged folder: the run's handle of it
    };
    struct Link
    {
        QString path;
        QString target; // empty: there was no link
    };
    struct CreatedFolder
    {
        QString path; // absolute, without a trailing "/"
        Platform::EntryIdentity identity;
    };
    struct PreparedFolder
    {
        int stagedTree = -1; // the entry of the new tree it lies in, or -1
        QString path;        // below the tree or the destination: empty or ending with "/"
        bool arrived = false; // its files came with the tree, moved whole
    };
    class Record;

    QString stagedPath(const Entry &entry) const { return stagedPath(tag, entry); }
    static QString stagedPath(const QString &tag, const Entry &entry);
    // Where the entry an entry replaces waits for the commit: its staged
    // name after a swap in one step, else a name of its own for it.
    QString replacedPath(const Entry &entry) const
    {
        return renames.exchange ? stagedPath(entry) : parkedPath(tag, entry);
    }
    static QString parkedPath(const QString &tag, const Entry &entry);
    void probeRenames();
    // Notes in the record, on disk, that a rollback puts entries back.
    void noteUndo();
    // Whether every entry is at its final name, as the swap put it there.
    static bool allInPlace(const Platform::Folder &destination, const std::vector<Entry> &entries);
    static void undoEntry(const Platform::Folder &destination, const QString &tag, const Entry &entry);
    static void removeCreatedFolders(const QVector<CreatedFolder> &folders);
    static void removeStagedEntries(const Platform::Folder &destination, const QString &tag);
    static void removePayloadFolder(const Platform::Folder &destination, const QString &tag,
                                    const Platform::EntryIdentity &identity);
    Platform::Result makeDestination(const QString &existing, const QStringList &missing);
    Platform::Result prepare(const QString &relativeFolder, const Platform::Folder *wholeFrom,
                             PreparedFolder &prepared);
    // Makes the new tree of entry, or moves it whole from wholeFrom where it can.
    Platform::Result makeTree(Entry &entry, const QString &parentPath, const Platform::Folder *wholeFrom,
                              bool &arrived);
    Platform::Folder openPrepared(const PreparedFolder &prepared) const;
    Platform::Result swapEntry(Entry &entry);
    void restoreLinks();
    // Puts back what the link's path held when it was noted.
    static void restoreLink(const Link &link);
    void restoreUninstallEntry();
    void removeRecord();

    QString installDir;
    QString tag;
    Platform::Folder folder;
    Platform::File record;
    Platform::Folder payload;
    Platform::RenameSupport renames;
    quint32 nextNumber = 0;
    std::vector<Entry> entries;
    QHash<QString, PreparedFolder> preparedFolders;
    // The new tree of the folder prepared last (-1 for none).
    int stagingTree = -1;
    bool stagingArrived = false;
    QVector<CreatedFolder> createdDestination; // deepest first
    QVector<Link> links;
    bool uninstallEntryNoted = false;
    RegisterHelper::UninstallEntry uninstallEntry;
    bool begun = false;
    bool heldElsewhere = false;
};
