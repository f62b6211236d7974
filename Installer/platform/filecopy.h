#pragma once

#include "platform/failure.h"
#include "platform/folder.h"

#include <QString>

namespace Platform {

// Copies or moves regular files from one open folder into another. The
// files of one folder are handled in a row, and each then costs no lookup of
// the folders.
class FolderCopy
{
public:
    enum class Mode {
        Copy,
        // Moves each file where both folders are on one file system and the
        // file has no other name, and copies it otherwise: for a source
        // folder that is the caller's alone and is thrown away afterwards.
        Move,
    };

    static constexpr int WholeFolderDepth = 32;

    explicit FolderCopy(Mode mode = Mode::Copy) : mode(mode) {}
    FolderCopy(const FolderCopy &) = delete;
    FolderCopy &operator=(const FolderCopy &) = delete;

    // Takes the two folders; fails with the failure of the first that is
    // not open.
    Result open(Folder source, Folder target);
    bool isOpen() const { return source.isOpen() && target.isOpen(); }
    void close();
    // Copies (or moves) the content and the permission bits of the regular
    // file sourceName into a new file targetName; the folders must be open.
    // Write permission for group and others and set-id bits never arrive:
    // what an elevated installer writes is changed by its owner only. Never
    // replaces or follows an entry at targetName, and a failed transfer
    // leaves nothing there. Nothing is synced to disk: sync the file system
    // once after a batch. identity, when given, receives that of the new file.
    Result transfer(const QString &sourceName, const QString &targetName, EntryIdentity *identity = nullptr);
    // Moves the folder sourceName whole to the new name targetName, where
    // the mode is Move, both folders are on one file system and its tree
    // holds just what transfer() would install file by file: visible
    // regular files of this process's user with no other name, in visible
    // folders of that user that each hold something. Its files arrive as
    // transfer() leaves them, its folders as Folder::makeFolder() makes them.
    // A tree deeper than WholeFolderDepth folders stays too: the way file
    // by file holds one folder open at a time. moved tells whether it went;
    // when it did not, the tree is where it was for the way file by file.
    // identity, when given, receives the folder's.
    Result transferFolder(const QString &sourceName, const QString &targetName, bool &moved,
                          EntryIdentity *identity = nullptr);
    // The kind of the entry name in the target folder, as Folder::kind.
    EntryKind targetKind(const QString &name) const { return target.kind(name); }
    const Folder &targetFolder() const { return target; }

private:
    Mode mode;
    Folder source;
    Folder target;
};

} // namespace Platform
