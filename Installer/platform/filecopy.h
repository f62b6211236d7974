#pragma once

#include "platform/filefailure.h"

#include <QString>
#include <QStringList>

namespace Platform {

// Writes everything cached for the file system that holds path to disk.
bool syncFileSystem(const QString &path);

enum class EntryKind { Missing, Folder, File, Link, Other };

// The kind of the entry at path itself (a link is never followed). identity,
// when given, receives a number that tells this entry apart from any other
// entry of its folder, also after a rename.
EntryKind entryKind(const QString &path, quint64 *identity = nullptr);

// Copies regular files from one folder into another. Both folders are opened
// once: the files of one folder are copied in a row, and each copy then costs
// no lookup of the folders' paths.
class FolderCopy
{
public:
    FolderCopy() = default;
    ~FolderCopy();
    FolderCopy(const FolderCopy &) = delete;
    FolderCopy &operator=(const FolderCopy &) = delete;

    // Opens the two folders; false when either cannot be opened.
    bool open(const QString &sourceFolder, const QString &targetFolder);
    bool isOpen() const { return source != NoHandle && target != NoHandle; }
    void close();
    // Copies the content and the permission bits (set-id bits never) of the
    // regular file sourceName into a new file targetName; the folders must
    // be open. Never replaces or follows an entry at targetName, and a failed
    // copy leaves nothing there.
    // The copy is not synced to disk: call syncFileSystem once after a batch
    // of copies. identity, when given, receives that of the new file (as
    // entryKind gives it).
    bool copy(const QString &sourceName, const QString &targetName, quint64 *identity = nullptr);
    // The kind of the entry name in the target folder, as entryKind.
    EntryKind targetKind(const QString &name) const;

private:
    static constexpr qintptr NoHandle = -1;
    qintptr source = NoHandle; // the system's handles of the two folders
    qintptr target = NoHandle;
    QString sourcePath; // ending with "/", for messages
    QString targetPath;
};

// Makes one folder; false when it cannot be made or already exists.
bool makeFolder(const QString &path);

// Renames from to to; fails rather than replace an existing to.
bool renameNew(const QString &from, const QString &to);

// Swaps the entries at a and b, which must both exist, in one step where the
// file system can; each keeps its kind (a file may change place with a
// folder or a link).
bool exchangeEntries(const QString &a, const QString &b);

// Removes the entry at path: a file or a link, or a folder with everything in
// it. Links are removed, never followed, and the removal never crosses into
// another mounted file system. True when nothing is left at path.
bool removeEntry(const QString &path);
// Removes each entry as removeEntry does, a long list on several threads:
// freeing a file's blocks is the kernel's work on the calling core. True when
// nothing is left at any of the paths.
bool removeEntries(const QStringList &paths);

// Replaces the file at path with content, so that path holds either its old
// content or all of the new, also after a crash; the file is synced.
bool replaceFileContent(const QString &path, const QByteArray &content);

// What the last failed call of this thread among the ones above could not
// do; as text: "copy: No space left on device /x/y".
FileFailure lastFileFailure();
QString lastFileError();

} // namespace Platform
