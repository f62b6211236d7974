#pragma once

#include "platform/failure.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

namespace Platform {

enum class EntryKind { Missing, Folder, File, Link, Other };

// Tells an entry apart from every other one on the machine, also after a
// rename.
struct EntryIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    bool isNull() const { return device == 0 && inode == 0; }
    bool operator==(const EntryIdentity &other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const EntryIdentity &other) const { return !(*this == other); }
};

// One entry of a folder listing, under its name as the file system holds it.
struct FolderEntry
{
    QByteArray rawName;
    EntryKind kind;
};

// True when path is a relative path of plain names ("a/b/c"): not absolute,
// no empty, "." or ".." parts. A trailing "/" is allowed.
bool isPlainRelativePath(const QString &path);

// What a file system lets a rename do.
struct RenameSupport
{
    // Fail rather than replace an entry at the new name; without it a new
    // name is given by a hard link and an unlink, or by a plain rename once
    // the name is free.
    bool noReplace = true;
    // Swap two entries in one step; without it exchange() fails.
    bool exchange = true;
};

// A handle of the system's on a file or folder, closed when the object goes;
// what File and Folder share.
class Handle
{
public:
    ~Handle();
    Handle(Handle &&other) noexcept;
    Handle &operator=(Handle &&other) noexcept;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    bool isOpen() const { return handle != NoHandle; }
    // Why the call that returned this handle could not open it; empty for
    // an open handle or one that was never asked for.
    const Failure &failure() const { return why; }
    void close();
    EntryIdentity identity() const;
    // The system's handle, for other parts of the platform layer.
    qintptr systemHandle() const { return handle; }

protected:
    static constexpr qintptr NoHandle = -1;
    Handle() = default;
    Handle(qintptr handle, const QString &path) : handle(handle), handlePath(path) {}
    explicit Handle(Failure failure) : why(std::move(failure)) {}

    qintptr handle = NoHandle;
    QString handlePath; // for messages, never to reach the entry
    Failure why;
};

// A file opened for appending, written through its handle only.
class File : public Handle
{
public:
    File() = default;
    // Adds content at the end and, unless told otherwise, writes it to disk.
    Result append(const QByteArray &content, bool toDisk = true);
    qint64 size() const;

private:
    friend class Folder;
    using Handle::Handle;
};

// A folder opened once and then used through its handle. Every relative path
// given to it is resolved beneath it, one name at a time, without following
// any link: what another user renames, swaps or links below the folder while
// it is used can make a call fail, never make it act outside the folder.
// A call that fails returns why: in its Result, or, for a handle it
// returns, in the handle's failure().
class Folder : public Handle
{
public:
    Folder() = default;
    // A folder that is not open, for the failure that kept it closed.
    explicit Folder(Failure failure) : Handle(std::move(failure)) {}

    // Opens the folder at path; links in path itself are followed, as the
    // caller named it.
    static Folder open(const QString &path);
    // Opens relativePath beneath this folder (an empty path: this folder).
    Folder openFolder(const QString &relativePath) const;
    // Makes the folder name (one plain name) in this folder and opens it,
    // for its owner alone to enter when ownerOnly is true. Fails when
    // anything is there already, and when what it opens is not a folder of
    // this process's user.
    Folder makeFolder(const QString &name, bool ownerOnly = false) const;

    // As given to open(), with the relative path of openFolder() appended,
    // ending with "/": for messages, never to reach the folder.
    const QString &path() const { return handlePath; }

    // The kind of the entry at relativePath itself (a link is never
    // followed); identity, when given, receives the entry's.
    EntryKind kind(const QString &relativePath, EntryIdentity *identity = nullptr) const;
    // The entries of this folder, "." and ".." left out, unsorted.
    Result entries(QVector<FolderEntry> &list) const;

    // Renames from to to, both below this folder; fails rather than replace
    // an existing to, and, when expected is given, unless from is still the
    // entry it names.
    Result renameNew(const QString &from, const QString &to, const EntryIdentity *expected = nullptr) const;
    // Swaps the entries at a and b below this folder, which must both exist,
    // in one step; each keeps its kind. When expected is given, only while a
    // is the entry it names. Fails where the file system cannot swap in one
    // step (see probeRenames()).
    Result exchange(const QString &a, const QString &b, const EntryIdentity *expected = nullptr) const;
    // Tries out, with entries called probeName-a, -b and -c made and removed
    // again in this folder, what its file system lets a rename do, and keeps
    // the answer for every later rename on it.
    RenameSupport probeRenames(const QString &probeName) const;
    // Removes the entry at relativePath: a file or a link, or a folder with
    // everything in it. Links are removed, never followed, and the removal
    // never crosses into another mounted file system. Done when nothing is
    // left there.
    Result remove(const QString &relativePath) const;
    // Removes everything in this folder, as remove() does for each entry.
    Result clear() const;
    // Removes the folder name (one plain name) when it is empty and is the
    // folder identity names.
    Result removeEmptyFolder(const QString &name, const EntryIdentity &identity) const;

    // Creates the file name (one plain name), which must not exist, for
    // writing by this process's user only; never through a link.
    File createFile(const QString &name) const;
    // Removes the entry name (one plain name) when it is the one identity
    // names.
    Result removeFile(const QString &name, const EntryIdentity &identity) const;
    // Reads the file name (one plain name), at most maxSize bytes, when it is
    // a regular file of this process's user with no other name; never through
    // a link, never waiting on a pipe or a device. Fails when something else
    // is there. When nothing is there, it is done with content empty and
    // identity, when given, null; else identity receives the file's.
    Result readOwnFile(const QString &name, qint64 maxSize, QByteArray &content,
                       EntryIdentity *identity = nullptr) const;
    // Whether name (one plain name) is a folder of this process's user that
    // no one else may enter.
    bool isPrivateFolder(const QString &name) const;

    // Locks the folder against every other process that locks it, for as long
    // as it is open; alreadyHeld tells whether another process holds it.
    Result lock(bool &alreadyHeld) const;
    // Writes everything cached for the file system that holds the folder to
    // disk, with what was appended through written (a file below the folder
    // that is still open) when given: where the file system is written out
    // entry by entry, only the file's own handle reaches it.
    Result syncFileSystem(const File *written = nullptr) const;

private:
    using Handle::Handle;
};

// The first link on the way to path, as the system follows links, that
// belongs neither to the administrator nor to user; empty when there is none.
// A name that does not exist ends the way.
QString foreignLinkOnTheWay(const QString &path, quint32 user);

// Opens the regular file at path for reading, never through a link at its
// last name and never waiting on a pipe or a device: the system's handle, or
// -1 when path is no such file.
qintptr openRegularFile(const QString &path);
// The same file opened read-only in file, which closes it; false when path
// is no such file.
bool openRegularFile(const QString &path, QFile &file);

// Removes each entry below base as Folder::remove does, a long list on
// several threads: freeing a file's blocks is the kernel's work on the calling
// core. Done when nothing is left at any of the paths.
Result removeEntries(const Folder &base, const QStringList &relativePaths);

} // namespace Platform
