#include "platform/filecopy.h"

#include "platform/filenames.h"
#include "platform/folder_win.h"

#include <QFile>

#include <aclapi.h>
#include <vector>

namespace {

// A file is copied in pieces of this size.
constexpr DWORD CopyBufferBytes = 1024 * 1024;

bool copyContent(HANDLE from, HANDLE to)
{
    std::vector<char> buffer(CopyBufferBytes);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), CopyBufferBytes, &got, nullptr))
            return false;
        if (got == 0)
            return true;
        DWORD written = 0;
        for (DWORD at = 0; at < got; at += written) {
            if (!WriteFile(to, buffer.data() + at, got - at, &written, nullptr) || written == 0)
                return false;
        }
    }
}

// What an installed file is allowed: the access list its new folder passes
// on, never one it brought from where it was unpacked (a moved file keeps
// its own list otherwise).
bool inheritFromFolder(const QString &path)
{
    ACL empty {};
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION))
        return false;
    const DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t *>(Platform::wideChars(path)), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, &empty, nullptr);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}


} // namespace

namespace Platform {

namespace {

// Whether the tree of the open folder holds just what a transfer file by file
// would install, the way FolderCopy::transferFolder() describes. Every handle
// it opens is closed again: a folder with an open entry below it cannot be
// renamed.
bool isWholeTree(const Folder &folder, int depth)
{
    QVector<FolderEntry> entries;
    if (depth > FolderCopy::WholeFolderDepth || !folder.entries(entries) || entries.isEmpty())
        return false;
    for (const FolderEntry &entry : qAsConst(entries)) {
        if (entry.rawName.startsWith('.') || !isDecodableName(entry.rawName))
            return false;
        const QString name = QFile::decodeName(entry.rawName);
        if (entry.kind == EntryKind::Folder) {
            if (!isWholeTree(folder.openFolder(name), depth + 1))
                return false;
            continue;
        }
        Place place;
        EntryFacts facts;
        if (entry.kind != EntryKind::File || !placeOf(HANDLE(folder.systemHandle()), name, place))
            return false;
        const SystemHandle file = openEntry(place.path(), FILE_READ_ATTRIBUTES);
        if (!file.isValid() || !factsAt(file.get(), place.path(), facts) || kindOf(facts) != EntryKind::File
            || facts.links != 1)
            return false;
    }
    return true;
}

// Copies the open regular file from into the new file at place; identity
// receives the new file's.
bool copyInto(const Place &place, HANDLE from, EntryIdentity &identity)
{
    // CREATE_NEW never follows a link at the name, nor replaces anything
    // there.
    const SystemHandle to = openEntry(place.path(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                      CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!to.isValid())
        return false;
    EntryFacts facts;
    if (copyContent(from, to.get()) && factsOf(to.get(), facts)) {
        identity = facts.identity;
        return true;
    }
    const DWORD error = GetLastError();
    removeByHandle(to.get());
    SetLastError(error);
    return false;
}

// Moves the open regular file from (opened with DELETE) to the new name at
// place. ERROR_NOT_SAME_DEVICE: the folders are on two volumes. A file that
// cannot take its new folder's access list does not stay there: the folder
// it came from is thrown away all the same.
bool moveInto(const Place &place, HANDLE from)
{
    if (!renameByHandle(from, place.path()))
        return false;
    if (inheritFromFolder(place.path()))
        return true;
    const DWORD error = GetLastError();
    removeByHandle(from);
    SetLastError(error);
    return false;
}

} // namespace

Result FolderCopy::transfer(const QString &sourceName, const QString &targetName, EntryIdentity *identity)
{
    Place from;
    Place to;
    if (!placeOf(HANDLE(source.systemHandle()), sourceName, from))
        return failureFromLastError("open", source.path() + sourceName);
    // Never through a link, and never a device: only a regular file is read.
    const DWORD moveAccess = mode == Mode::Move ? DELETE : 0;
    const SystemHandle file = openEntry(from.path(), GENERIC_READ | moveAccess, ShareAll, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN);
    EntryFacts facts;
    if (!file.isValid() || !factsAt(file.get(), from.path(), facts))
        return failureFromLastError("open", source.path() + sourceName);
    if (kindOf(facts) != EntryKind::File || GetFileType(file.get()) != FILE_TYPE_DISK)
        return failureFromLastError("open", source.path() + sourceName, ERROR_INVALID_PARAMETER);
    if (!placeOf(HANDLE(target.systemHandle()), targetName, to))
        return failureFromLastError("copy", target.path() + targetName);
    // A file with other names would take them into the installation.
    if (mode == Mode::Move && facts.links == 1) {
        if (moveInto(to, file.get())) {
            if (identity)
                *identity = facts.identity;
            return {};
        }
        if (GetLastError() != ERROR_NOT_SAME_DEVICE)
            return failureFromLastError("move", target.path() + targetName);
    }
    EntryIdentity copied;
    if (!copyInto(to, file.get(), copied))
        return failureFromLastError("copy", target.path() + targetName);
    if (identity)
        *identity = copied;
    return {};
}

Result FolderCopy::transferFolder(const QString &sourceName, const QString &targetName, bool &moved,
                                  EntryIdentity *identity)
{
    moved = false;
    Place from;
    Place to;
    if (mode != Mode::Move || !isWholeTree(source.openFolder(sourceName), 0)
        || !placeOf(HANDLE(source.systemHandle()), sourceName, from)
        || !placeOf(HANDLE(target.systemHandle()), targetName, to))
        return {};
    const SystemHandle tree = openEntry(from.path(), FolderAccess | DELETE);
    EntryFacts facts;
    if (!tree.isValid() || !factsAt(tree.get(), from.path(), facts) || kindOf(facts) != EntryKind::Folder
        || !renameByHandle(tree.get(), to.path()))
        return {};
    // The tree takes the access list its new folder passes on, down to its
    // last file, instead of the one it was unpacked under. Where it cannot,
    // it goes back for the way file by file.
    if (!inheritFromFolder(to.path())) {
        if (!renameByHandle(tree.get(), from.path()))
            return failureFromLastError("move", target.path() + targetName);
        return {};
    }
    moved = true;
    if (identity)
        *identity = facts.identity;
    return {};
}

} // namespace Platform
