#pragma once

// What the Windows back ends of folders and file copies share: entries
// reached below a folder's handle without following a junction or a symbolic
// link, what a handle tells of its entry, and renames and removals made
// through the handle of the very entry that was checked.

#include "platform/folder.h"
#include "platform/handle_win.h"

#include <QString>

#include <vector>

namespace Platform {

// A folder on the way to an entry is held with this sharing while the entry
// is used: others may read and write in it, but no one can rename or remove
// it, so a path through it keeps leading to the same place.
constexpr DWORD ShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Reading a folder's listing is what makes a held folder count for sharing.
constexpr DWORD FolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

// The reason given when an entry is not the one a caller expected there.
constexpr DWORD ChangedEntryError = ERROR_FILE_INVALID;
// The reason given when a junction or symbolic link stands where a name is
// resolved.
// (ERROR_STOPPED_ON_SYMLINK, which the headers for Windows 7 lack.)
constexpr DWORD LinkError = 681;

// What a handle tells of its entry.
struct EntryFacts
{
    DWORD attributes = 0;
    DWORD links = 0;
    qint64 size = 0;
    EntryIdentity identity;
    // The handle reached another entry than the path it was opened by names:
    // a link that was followed although the open said not to (Wine does so
    // for a Unix symbolic link). Such an entry is a Link that is never acted
    // on, since anything done through the handle happens where it leads.
    bool elsewhere = false;
};

bool factsOf(HANDLE handle, EntryFacts &facts);
// factsOf for a handle opened by path, with elsewhere set where it reached
// another entry.
bool factsAt(HANDLE handle, const QString &path, EntryFacts &facts);
// A junction, a symbolic link or a mount point is a Link; other reparse
// points (deduplicated or cloud files) are what they hold.
EntryKind kindOf(const EntryFacts &facts);
bool isMissingError(DWORD error);

// Opens the entry at path (a system path) itself: a link there is opened as
// the link, never followed.
SystemHandle openEntry(const QString &path, DWORD access, DWORD share = ShareAll, DWORD disposition = OPEN_EXISTING,
                       DWORD flags = 0, SECURITY_ATTRIBUTES *security = nullptr);

// The folder that holds the last name of a relative path beneath a folder's
// handle. The folder and every folder on the way to it are held until the
// place goes, and none of them is a link.
struct Place
{
    std::vector<SystemHandle> held;
    QString folder; // system path, ending with "\"
    QString name;

    bool isValid() const { return !held.empty(); }
    QString path() const { return folder + name; }
};

// False, with the reason in GetLastError(), when relativePath is not plain or
// does not lead beneath base without a link.
bool placeOf(HANDLE base, const QString &relativePath, Place &place);

// Gives the entry of handle (opened with DELETE) the new system path to;
// never replaces what is there.
bool renameByHandle(HANDLE handle, const QString &to);
// Removes the entry of handle (opened with DELETE and FILE_WRITE_ATTRIBUTES):
// its name goes at once where the file system can, else when the last
// handle on it closes. A read-only file goes too.
bool removeByHandle(HANDLE handle);

// Whether the security descriptor's owner is this process's user or the
// owner it gives what it creates (the Administrators group, elevated).
bool isOwnedByThisProcess(HANDLE handle);
// For a new entry that only this process's owner (and the system) may use.
class OwnerOnlySecurity
{
public:
    explicit OwnerOnlySecurity(bool folder);
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity &) = delete;
    OwnerOnlySecurity &operator=(const OwnerOnlySecurity &) = delete;

    SECURITY_ATTRIBUTES *attributes() { return descriptor ? &security : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES security {};
};

} // namespace Platform
