#include "platform/folder.h"

#include "platform/folder_win.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <algorithm>
#include <map>
#include <mutex>
#include <sddl.h>
#include <system_error>
#include <thread>
#include <vector>

namespace Platform {

namespace {

// The removal that takes the name away at once, of Windows 10 (1809 on),
// which the headers for Windows 7 lack.
constexpr auto FileDispositionInfoExClass = FILE_INFO_BY_HANDLE_CLASS(21);
constexpr DWORD DispositionDelete = 0x1;
constexpr DWORD DispositionPosixSemantics = 0x2;
constexpr DWORD DispositionIgnoreReadOnly = 0x10;
struct DispositionEx
{
    DWORD flags;
};

// A listing is read in pieces of this size.
constexpr int ListingBufferWords = 8 * 1024;

QString withBackslash(const QString &folder)
{
    return folder.endsWith('\\') ? folder : folder + '\\';
}

bool isLinkLike(DWORD attributes, DWORD reparseTag)
{
    // A listing may not say which reparse point it is: then it counts as a
    // link.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag));
}

// Where the entry of handle is now, as the system's calls take it.
QString heldPathOf(HANDLE handle)
{
    const QString path = finalPathOf(handle);
    return path.isEmpty() ? path : systemPath(path);
}

bool failWith(DWORD error)
{
    SetLastError(error);
    return false;
}

// Opens the folder at path, which must be one and no link, held so that it
// can be neither renamed nor removed; expected, when given, must be its
// identity.
SystemHandle holdFolder(const QString &path, const EntryIdentity *expected = nullptr)
{
    SystemHandle folder = openEntry(path, FolderAccess, ShareAllButDelete);
    EntryFacts facts;
    if (!folder.isValid() || !factsAt(folder.get(), path, facts))
        return SystemHandle();
    if (kindOf(facts) != EntryKind::Folder) {
        SetLastError(kindOf(facts) == EntryKind::Link ? LinkError : ERROR_DIRECTORY);
        return SystemHandle();
    }
    if (expected && facts.identity != *expected) {
        SetLastError(ChangedEntryError);
        return SystemHandle();
    }
    return folder;
}

struct Listed
{
    QString name;
    EntryKind kind;
};

// The entries of the folder of handle, "." and ".." left out, read through
// the handle.
bool listFolder(HANDLE folder, std::vector<Listed> &list)
{
    std::vector<quint64> buffer(ListingBufferWords);
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, request, buffer.data(), DWORD(buffer.size() * sizeof(quint64))))
            return GetLastError() == ERROR_NO_MORE_FILES;
        request = FileIdBothDirectoryInfo;
        const char *at = reinterpret_cast<const char *>(buffer.data());
        for (;;) {
            const auto *entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(at);
            const QString name = fromWide(entry->FileName, int(entry->FileNameLength / sizeof(wchar_t)));
            if (name != QLatin1String(".") && name != QLatin1String("..")) {
                // For a reparse point the listing puts its tag here.
                const bool link = isLinkLike(entry->FileAttributes, entry->EaSize);
                EntryFacts facts;
                facts.attributes = entry->FileAttributes & ~DWORD(FILE_ATTRIBUTE_REPARSE_POINT);
                list.push_back({name, link ? EntryKind::Link : kindOf(facts)});
            }
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

bool removeAt(const QString &path);

// Removes everything in the folder held by folder at path. A mount point in
// it is a link: removed, never entered.
bool removeContents(HANDLE folder, const QString &path)
{
    std::vector<Listed> list;
    bool removed = listFolder(folder, list);
    DWORD firstError = removed ? ERROR_SUCCESS : GetLastError();
    for (const Listed &entry : list) {
        if (!removeAt(withBackslash(path) + entry.name)) {
            if (removed)
                firstError = GetLastError();
            removed = false;
        }
    }
    SetLastError(firstError);
    return removed;
}

// Removes the entry at path (a system path): a file or a link, or a folder
// with everything in it, and only while it is still the entry first found
// there.
bool removeAt(const QString &path)
{
    EntryFacts facts;
    {
        const SystemHandle look = openEntry(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE);
        if (!look.isValid())
            return isMissingError(GetLastError());
        if (!factsAt(look.get(), path, facts))
            return false;
    }
    if (facts.elsewhere)
        return failWith(LinkError);
    if (kindOf(facts) == EntryKind::Folder) {
        const SystemHandle held = holdFolder(path, &facts.identity);
        if (!held.isValid() || !removeContents(held.get(), path))
            return false;
    }
    const SystemHandle entry = openEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE);
    EntryFacts now;
    if (!entry.isValid())
        return isMissingError(GetLastError());
    if (!factsAt(entry.get(), path, now))
        return false;
    if (now.elsewhere || now.identity != facts.identity)
        return failWith(ChangedEntryError);
    return removeByHandle(entry.get());
}

// Whether the entry at place is the one expected names (any entry when none
// is given), opened for a rename or removal: the handle, else none with the
// reason in GetLastError().
SystemHandle openExpected(const Place &place, const EntryIdentity *expected, EntryKind *kind = nullptr)
{
    SystemHandle entry = openEntry(place.path(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE);
    EntryFacts facts;
    if (!entry.isValid() || !factsAt(entry.get(), place.path(), facts))
        return SystemHandle();
    if (facts.elsewhere || (expected && facts.identity != *expected)) {
        SetLastError(facts.elsewhere ? LinkError : ChangedEntryError);
        return SystemHandle();
    }
    if (kind)
        *kind = kindOf(facts);
    return entry;
}

// The security identifiers this process's new entries get as owner: its
// default owner (for an elevated administrator the Administrators group)
// and its user.
std::vector<QByteArray> ownerSids()
{
    std::vector<QByteArray> sids;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return sids;
    const SystemHandle held(token);
    for (const TOKEN_INFORMATION_CLASS kind : {TokenOwner, TokenUser}) {
        DWORD size = 0;
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<quint64> buffer(size / sizeof(quint64) + 1);
        if (!GetTokenInformation(token, kind, buffer.data(), DWORD(buffer.size() * sizeof(quint64)), &size))
            continue;
        // TOKEN_OWNER and TOKEN_USER both start with the pointer to the SID.
        const PSID sid = *reinterpret_cast<PSID *>(buffer.data());
        sids.push_back(QByteArray(static_cast<const char *>(sid), int(GetLengthSid(sid))));
    }
    return sids;
}

const std::vector<QByteArray> &thisProcessOwners()
{
    static const std::vector<QByteArray> sids = ownerSids();
    return sids;
}

bool isThisProcessOwner(PSID sid)
{
    const std::vector<QByteArray> &owners = thisProcessOwners();
    return std::any_of(owners.cbegin(), owners.cend(),
                       [sid](const QByteArray &owner) { return EqualSid(PSID(owner.constData()), sid); });
}

// Whether the only ones the folder's access list lets in are this process's
// owners and the system.
bool admitsOnlyThisProcess(HANDLE folder)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor)
        != ERROR_SUCCESS)
        return false;
    // No list at all lets everyone in.
    bool only = dacl != nullptr;
    for (DWORD index = 0; only && index < dacl->AceCount; ++index) {
        void *ace = nullptr;
        if (!GetAce(dacl, index, &ace)) {
            only = false;
            break;
        }
        const auto *header = static_cast<const ACE_HEADER *>(ace);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        const PSID sid = &static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart;
        only = header->AceType == ACCESS_ALLOWED_ACE_TYPE
            && (isThisProcessOwner(sid) || IsWellKnownSid(sid, WinLocalSystemSid));
    }
    LocalFree(descriptor);
    return only;
}

// Whether the link of handle belongs to the administrators, the system or
// this process's user.
bool isTrustedLinkOwner(HANDLE link)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor)
        != ERROR_SUCCESS)
        return false;
    const bool trusted = IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid)
        || isThisProcessOwner(owner);
    LocalFree(descriptor);
    return trusted;
}

// Locks taken by Folder::lock, by the folder handle they belong to: each
// goes when its handle is closed.
std::mutex folderLocksGuard;
std::map<HANDLE, HANDLE> folderLocks;

void releaseFolderLock(HANDLE folder)
{
    const std::lock_guard<std::mutex> locked(folderLocksGuard);
    const auto lock = folderLocks.find(folder);
    if (lock == folderLocks.end())
        return;
    ReleaseSemaphore(lock->second, 1, nullptr);
    CloseHandle(lock->second);
    folderLocks.erase(lock);
}

// Writes out everything cached for the volume that holds the entry at path
// (the toolkit's form). ERROR_NOT_SUPPORTED: the path lies on no volume of
// this machine (a share).
bool flushVolume(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    std::vector<wchar_t> mountPoint(size_t(native.size()) + 2);
    wchar_t volume[MAX_PATH] = {};
    if (!GetVolumePathNameW(wideChars(native), mountPoint.data(), DWORD(mountPoint.size()))
        || !GetVolumeNameForVolumeMountPointW(mountPoint.data(), volume, MAX_PATH))
        return failWith(ERROR_NOT_SUPPORTED);
    // Without its last backslash the name is the volume, with it its root.
    QString device = fromWide(volume);
    device.chop(1);
    const SystemHandle opened(CreateFileW(wideChars(device), GENERIC_READ | GENERIC_WRITE, ShareAllButDelete, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    return opened.isValid() && FlushFileBuffers(opened.get());
}

// Writes out the file or folder at path. What cannot be opened for it is
// left to the system: a read-only file, which the installer has not written
// since it became one, and a file another handle keeps from writers (the
// record, written out by its own handle; a running program).
bool flushEntry(const QString &path)
{
    const SystemHandle entry = openEntry(path, FILE_APPEND_DATA | SYNCHRONIZE);
    if (entry.isValid())
        return FlushFileBuffers(entry.get());
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wideChars(path));
    return error == ERROR_SHARING_VIOLATION
        || (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// Writes out every file and folder in the folder held by folder at path,
// one by one, links never followed: where a volume cannot be flushed as a
// whole (a share; Wine).
bool flushTree(HANDLE folder, const QString &path)
{
    std::vector<Listed> list;
    if (!listFolder(folder, list))
        return false;
    for (const Listed &entry : list) {
        const QString at = withBackslash(path) + entry.name;
        if (entry.kind == EntryKind::Folder) {
            const SystemHandle held = holdFolder(at);
            if (!held.isValid() || !flushTree(held.get(), at))
                return false;
        } else if (entry.kind == EntryKind::File && !flushEntry(at)) {
            return false;
        }
    }
    return flushEntry(path);
}

} // namespace

// ---- what the Windows back ends share ----

bool factsOf(HANDLE handle, EntryFacts &facts)
{
    BY_HANDLE_FILE_INFORMATION info {};
    FILE_ATTRIBUTE_TAG_INFO tag {};
    if (!GetFileInformationByHandle(handle, &info)
        || !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    facts.attributes = info.dwFileAttributes;
    facts.links = info.nNumberOfLinks;
    facts.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.identity = {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    if (isLinkLike(tag.FileAttributes, tag.ReparseTag))
        facts.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    else
        facts.attributes &= ~DWORD(FILE_ATTRIBUTE_REPARSE_POINT);
    return true;
}

bool factsAt(HANDLE handle, const QString &path, EntryFacts &facts)
{
    if (!factsOf(handle, facts))
        return false;
    const QString reached = heldPathOf(handle);
    facts.elsewhere = reached.compare(path, Qt::CaseInsensitive) != 0;
    return true;
}

EntryKind kindOf(const EntryFacts &facts)
{
    if (facts.elsewhere || (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return EntryKind::Link;
    if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Folder;
    if (facts.attributes & FILE_ATTRIBUTE_DEVICE)
        return EntryKind::Other;
    return EntryKind::File;
}

bool isMissingError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

SystemHandle openEntry(const QString &path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                       SECURITY_ATTRIBUTES *security)
{
    return SystemHandle(CreateFileW(wideChars(path), access, share, security, disposition,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr));
}

bool placeOf(HANDLE base, const QString &relativePath, Place &place)
{
    place = Place();
    if (!isPlainRelativePath(relativePath))
        return failWith(ERROR_INVALID_NAME);
    EntryFacts baseFacts;
    QString folder = heldPathOf(base);
    if (folder.isEmpty() || !factsOf(base, baseFacts))
        return false;
    std::vector<SystemHandle> held;
    held.push_back(holdFolder(folder, &baseFacts.identity));
    if (!held.back().isValid())
        return false;
    QStringList names = relativePath.split('/', Qt::SkipEmptyParts);
    const QString name = names.takeLast();
    for (const QString &step : qAsConst(names)) {
        folder = withBackslash(folder) + step;
        held.push_back(holdFolder(folder));
        if (!held.back().isValid())
            return false;
    }
    place.held = std::move(held);
    place.folder = withBackslash(folder);
    place.name = name;
    return true;
}

bool renameByHandle(HANDLE handle, const QString &to)
{
    // The system's own name space: "\??\" where the Win32 form says "\\?\".
    const QString target = to.startsWith(QLatin1String("\\\\?\\")) ? QStringLiteral("\\??\\") + to.mid(4) : to;
    const DWORD nameBytes = DWORD(target.size() * sizeof(wchar_t));
    std::vector<quint64> buffer((sizeof(FILE_RENAME_INFO) + nameBytes) / sizeof(quint64) + 1);
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::copy_n(wideChars(target), target.size(), info->FileName);
    return SetFileInformationByHandle(handle, FileRenameInfo, info, DWORD(buffer.size() * sizeof(quint64)));
}

bool removeByHandle(HANDLE handle)
{
    DispositionEx now {DispositionDelete | DispositionPosixSemantics | DispositionIgnoreReadOnly};
    if (SetFileInformationByHandle(handle, FileDispositionInfoExClass, &now, sizeof now))
        return true;
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
        return false;
    // Older systems and other file systems: a read-only file is made
    // writable first, and the name goes when the last handle closes.
    FILE_BASIC_INFO basic {};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO later {TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &later, sizeof later);
}

bool isOwnedByThisProcess(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                        nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return failWith(error);
    const bool owned = isThisProcessOwner(owner);
    LocalFree(descriptor);
    return owned;
}

OwnerOnlySecurity::OwnerOnlySecurity(bool folder)
{
    const std::vector<QByteArray> &owners = thisProcessOwners();
    wchar_t *owner = nullptr;
    if (owners.empty() || !ConvertSidToStringSidW(PSID(owners.front().constData()), &owner))
        return;
    // Protected: nothing is inherited from the folder it is made in.
    const QString inherit = folder ? QStringLiteral("OICI") : QString();
    const QString sddl = QStringLiteral("D:P(A;%1;FA;;;%2)(A;%1;FA;;;SY)").arg(inherit, fromWide(owner));
    LocalFree(owner);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wideChars(sddl), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        descriptor = nullptr;
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = descriptor;
    security.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity()
{
    LocalFree(descriptor);
}

bool isPlainRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith('/'))
        return false;
    QString trimmed = path;
    if (trimmed.endsWith('/'))
        trimmed.chop(1);
    const QStringList parts = trimmed.split('/');
    // A backslash or a colon would let a name reach another folder, a drive
    // or a stream of the file.
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == "." || part == ".." || part.contains('\\') || part.contains(':');
    });
}

// ---- Handle ----

void Handle::close()
{
    if (handle != NoHandle) {
        releaseFolderLock(HANDLE(handle));
        CloseHandle(HANDLE(handle));
    }
    handle = NoHandle;
}

EntryIdentity Handle::identity() const
{
    EntryFacts facts;
    return handle != NoHandle && factsOf(HANDLE(handle), facts) ? facts.identity : EntryIdentity();
}

// ---- File ----

Result File::append(const QByteArray &content, bool toDisk)
{
    qint64 written = 0;
    while (written < content.size()) {
        // Both offsets all ones: at the end of the file, wherever it is now.
        OVERLAPPED atEnd {};
        atEnd.Offset = 0xffffffff;
        atEnd.OffsetHigh = 0xffffffff;
        DWORD done = 0;
        const DWORD piece = DWORD(qMin<qint64>(content.size() - written, 1 << 30));
        if (!WriteFile(HANDLE(handle), content.constData() + written, piece, &done, &atEnd) || done == 0)
            return failureFromLastError("write", handlePath);
        written += done;
    }
    return resultOfLastError(!toDisk || FlushFileBuffers(HANDLE(handle)), "FlushFileBuffers", handlePath);
}

qint64 File::size() const
{
    LARGE_INTEGER size {};
    return handle != NoHandle && GetFileSizeEx(HANDLE(handle), &size) ? qint64(size.QuadPart) : 0;
}

// ---- Folder ----

Folder Folder::open(const QString &path)
{
    const QString folder = path.endsWith('/') ? path : path + '/';
    // Links in the path are followed, as the caller named it.
    SystemHandle opened(CreateFileW(wideChars(systemPath(path)), FolderAccess, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EntryFacts facts;
    if (opened.isValid() && factsOf(opened.get(), facts) && kindOf(facts) != EntryKind::Folder) {
        SetLastError(ERROR_DIRECTORY);
        opened.reset();
    }
    if (!opened.isValid())
        return Folder(failureFromLastError("open", folder));
    return Folder(qintptr(opened.release()), folder);
}

Folder Folder::openFolder(const QString &relativePath) const
{
    if (relativePath.isEmpty()) {
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (!DuplicateHandle(GetCurrentProcess(), HANDLE(handle), GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return Folder(failureFromLastError("open", handlePath));
        return Folder(qintptr(copy), handlePath);
    }
    const QString path = handlePath + (relativePath.endsWith('/') ? relativePath : relativePath + '/');
    Place place;
    SystemHandle opened;
    EntryFacts facts;
    if (placeOf(HANDLE(handle), relativePath, place)) {
        opened = openEntry(place.path(), FolderAccess);
        if (opened.isValid() && factsAt(opened.get(), place.path(), facts) && kindOf(facts) != EntryKind::Folder) {
            SetLastError(kindOf(facts) == EntryKind::Link ? LinkError : ERROR_DIRECTORY);
            opened.reset();
        }
    }
    if (!opened.isValid())
        return Folder(failureFromLastError("open", path));
    return Folder(qintptr(opened.release()), path);
}

Folder Folder::makeFolder(const QString &name, bool ownerOnly) const
{
    const QString path = handlePath + name + '/';
    Place place;
    if (name.contains('/') || !placeOf(HANDLE(handle), name, place)) {
        return Folder(failureFromLastError("mkdir", path, name.contains('/') ? ERROR_INVALID_NAME : GetLastError()));
    }
    OwnerOnlySecurity ownOnly(true);
    if (ownerOnly && !ownOnly.attributes()) {
        return Folder(failureFromLastError("mkdir", path));
    }
    if (!CreateDirectoryW(wideChars(place.path()), ownerOnly ? ownOnly.attributes() : nullptr)) {
        return Folder(failureFromLastError("mkdir", path));
    }
    SystemHandle made = openEntry(place.path(), FolderAccess);
    EntryFacts facts;
    if (!made.isValid() || !factsAt(made.get(), place.path(), facts)) {
        return Folder(failureFromLastError("open", path));
    }
    // Someone else's folder, or a link, put at the name between making and
    // opening it.
    if (kindOf(facts) != EntryKind::Folder || !isOwnedByThisProcess(made.get())) {
        return Folder(failureFromLastError("mkdir", path, ERROR_ACCESS_DENIED));
    }
    return Folder(qintptr(made.release()), path);
}

EntryKind Folder::kind(const QString &relativePath, EntryIdentity *identity) const
{
    EntryFacts facts;
    if (relativePath.isEmpty()) {
        if (!factsOf(HANDLE(handle), facts))
            return EntryKind::Missing;
    } else {
        Place place;
        if (!placeOf(HANDLE(handle), relativePath, place))
            return EntryKind::Missing;
        const SystemHandle entry = openEntry(place.path(), FILE_READ_ATTRIBUTES | SYNCHRONIZE);
        if (!entry.isValid() || !factsAt(entry.get(), place.path(), facts))
            return EntryKind::Missing;
    }
    if (identity)
        *identity = facts.identity;
    return kindOf(facts);
}

Result Folder::entries(QVector<FolderEntry> &list) const
{
    std::vector<Listed> listed;
    if (!listFolder(HANDLE(handle), listed))
        return failureFromLastError("readdir", handlePath);
    // Names are UTF-16 here; a name the code page of file names cannot hold
    // comes out with "?" in it, which isDecodableName() refuses.
    for (const Listed &entry : listed)
        list.append({QFile::encodeName(entry.name), entry.kind});
    return {};
}

Result Folder::renameNew(const QString &from, const QString &to, const EntryIdentity *expected) const
{
    Place source;
    Place target;
    // A rename within one folder, the most common, holds that folder once.
    const QString toFolder = to.left(to.lastIndexOf('/') + 1);
    const bool sameFolder = isPlainRelativePath(to) && from.left(from.lastIndexOf('/') + 1) == toFolder;
    if (!placeOf(HANDLE(handle), from, source) || (!sameFolder && !placeOf(HANDLE(handle), to, target)))
        return failureFromLastError("rename", handlePath + to);
    const QString targetPath = sameFolder ? source.folder + to.mid(toFolder.size()) : target.path();
    const SystemHandle entry = openExpected(source, expected);
    return resultOfLastError(entry.isValid() && renameByHandle(entry.get(), targetPath), "rename", handlePath + to);
}

Result Folder::exchange(const QString &a, const QString &b, const EntryIdentity *expected) const
{
    Q_UNUSED(a)
    Q_UNUSED(expected)
    // Windows has no rename that swaps two entries in one step.
    return failureFromLastError("exchange", handlePath + b, ERROR_NOT_SUPPORTED);
}

RenameSupport Folder::probeRenames(const QString &probeName) const
{
    Q_UNUSED(probeName)
    // A rename that is not told to replace never does, on every file system
    // Windows writes to; none swaps in one step.
    RenameSupport support;
    support.noReplace = true;
    support.exchange = false;
    return support;
}

Result Folder::remove(const QString &relativePath) const
{
    Place place;
    if (!placeOf(HANDLE(handle), relativePath, place))
        return resultOfLastError(isMissingError(GetLastError()), "remove", handlePath + relativePath);
    return resultOfLastError(removeAt(place.path()), "remove", handlePath + relativePath);
}

Result Folder::clear() const
{
    EntryFacts facts;
    const QString path = heldPathOf(HANDLE(handle));
    if (path.isEmpty() || !factsOf(HANDLE(handle), facts))
        return failureFromLastError("remove", handlePath);
    const SystemHandle held = holdFolder(path, &facts.identity);
    return resultOfLastError(held.isValid() && removeContents(held.get(), path), "remove", handlePath);
}

Result Folder::removeEmptyFolder(const QString &name, const EntryIdentity &identity) const
{
    Place place;
    EntryKind kind = EntryKind::Missing;
    if (name.contains('/') || !placeOf(HANDLE(handle), name, place))
        return failureFromLastError("rmdir", handlePath + name, name.contains('/') ? ERROR_INVALID_NAME : GetLastError());
    const SystemHandle entry = openExpected(place, &identity, &kind);
    if (entry.isValid() && kind != EntryKind::Folder)
        return failureFromLastError("rmdir", handlePath + name, ChangedEntryError);
    return resultOfLastError(entry.isValid() && removeByHandle(entry.get()), "rmdir", handlePath + name);
}

File Folder::createFile(const QString &name) const
{
    const QString path = handlePath + name;
    Place place;
    if (name.contains('/') || !placeOf(HANDLE(handle), name, place)) {
        return File(failureFromLastError("create", path, name.contains('/') ? ERROR_INVALID_NAME : GetLastError()));
    }
    // CREATE_NEW never follows a link at the name, nor opens anything that
    // is there. Others may read it and, for its removal, delete it, but not
    // write it.
    OwnerOnlySecurity ownOnly(false);
    if (!ownOnly.attributes()) {
        return File(failureFromLastError("create", path));
    }
    SystemHandle file = openEntry(place.path(), FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, 0, ownOnly.attributes());
    if (!file.isValid())
        return File(failureFromLastError("create", path));
    return File(qintptr(file.release()), path);
}

Result Folder::removeFile(const QString &name, const EntryIdentity &identity) const
{
    Place place;
    EntryKind kind = EntryKind::Missing;
    if (name.contains('/') || !placeOf(HANDLE(handle), name, place))
        return failureFromLastError("remove", handlePath + name, name.contains('/') ? ERROR_INVALID_NAME : GetLastError());
    const SystemHandle entry = openExpected(place, &identity, &kind);
    if (entry.isValid() && kind == EntryKind::Folder)
        return failureFromLastError("remove", handlePath + name, ChangedEntryError);
    return resultOfLastError(entry.isValid() && removeByHandle(entry.get()), "remove", handlePath + name);
}

Result Folder::readOwnFile(const QString &name, qint64 maxSize, QByteArray &content, EntryIdentity *identity) const
{
    content.clear();
    if (identity)
        *identity = EntryIdentity();
    const QString path = handlePath + name;
    Place place;
    SystemHandle file;
    if (!name.contains('/') && placeOf(HANDLE(handle), name, place))
        file = openEntry(place.path(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE);
    if (!file.isValid())
        return resultOfLastError(isMissingError(GetLastError()), "read", path);
    EntryFacts facts;
    if (!factsAt(file.get(), place.path(), facts))
        return failureFromLastError("read", path);
    QString refusal;
    if (kindOf(facts) == EntryKind::Link)
        refusal = QStringLiteral("it is a link");
    else if (kindOf(facts) != EntryKind::File || GetFileType(file.get()) != FILE_TYPE_DISK)
        refusal = QStringLiteral("it is not a regular file");
    else if (!isOwnedByThisProcess(file.get()))
        refusal = QStringLiteral("it belongs to another user");
    else if (facts.links != 1)
        refusal = QStringLiteral("it has other names (hard links)");
    else if (facts.size > maxSize)
        refusal = QStringLiteral("it is larger than %1 bytes").arg(maxSize);
    if (!refusal.isEmpty())
        return Failure{"read", path, refusal};
    if (identity)
        *identity = facts.identity;
    content.resize(int(facts.size));
    qint64 total = 0;
    while (total < content.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), content.data() + total, DWORD(content.size() - total), &got, nullptr) || got == 0)
            break;
        total += got;
    }
    content.resize(int(total));
    return {};
}

bool Folder::isPrivateFolder(const QString &name) const
{
    Place place;
    if (name.contains('/') || !placeOf(HANDLE(handle), name, place))
        return false;
    const SystemHandle folder = openEntry(place.path(), FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE);
    EntryFacts facts;
    return folder.isValid() && factsAt(folder.get(), place.path(), facts) && kindOf(facts) == EntryKind::Folder
        && isOwnedByThisProcess(folder.get()) && admitsOnlyThisProcess(folder.get());
}

Result Folder::lock(bool &alreadyHeld) const
{
    alreadyHeld = false;
    {
        const std::lock_guard<std::mutex> locked(folderLocksGuard);
        if (folderLocks.count(HANDLE(handle)))
            return {};
    }
    // A folder's lock is a semaphore named by its identity, in the name space
    // of every session; the system drops it when the last process that holds
    // it ends, in any way.
    const EntryIdentity folder = identity();
    if (folder.isNull())
        return failureFromLastError("lock", handlePath);
    const QString name = QStringLiteral("Global\\InstallerFolderLock-%1-%2").arg(folder.device).arg(folder.inode);
    SystemHandle semaphore(CreateSemaphoreW(nullptr, 1, 1, wideChars(name)));
    if (!semaphore.isValid())
        return failureFromLastError("lock", handlePath);
    const DWORD waited = WaitForSingleObject(semaphore.get(), 0);
    if (waited == WAIT_TIMEOUT) {
        alreadyHeld = true;
        return {};
    }
    if (waited != WAIT_OBJECT_0)
        return failureFromLastError("lock", handlePath);
    const std::lock_guard<std::mutex> locked(folderLocksGuard);
    folderLocks[HANDLE(handle)] = semaphore.release();
    return {};
}

Result Folder::syncFileSystem(const File *written) const
{
    // Flushing the volume writes out every file and folder on it, also
    // those whose handles are closed; it takes an administrator.
    if (flushVolume(finalPathOf(HANDLE(handle))))
        return {};
    const DWORD error = GetLastError();
    if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
        return failureFromLastError("FlushFileBuffers", handlePath);
    const QString path = heldPathOf(HANDLE(handle));
    EntryFacts facts;
    const SystemHandle held = path.isEmpty() || !factsOf(HANDLE(handle), facts)
        ? SystemHandle()
        : holdFolder(path, &facts.identity);
    // The tree's flush passes over a file that its own open handle keeps
    // from other writers; that handle writes it out.
    return resultOfLastError(held.isValid() && flushTree(held.get(), path)
                                 && (!written || FlushFileBuffers(HANDLE(written->systemHandle()))),
                             "FlushFileBuffers", handlePath);
}

QString foreignLinkOnTheWay(const QString &path, quint32 user)
{
    // Windows names no user by a number: the trusted owners are the
    // administrators, the system and this process's own user.
    Q_UNUSED(user)
    // As many links as the system itself follows on one way.
    constexpr int MaxLinks = 63;
    const QString absolute = QDir::toNativeSeparators(QDir(path).absolutePath());
    QStringList pending = absolute.split('\\', Qt::SkipEmptyParts);
    // The way starts at a drive ("C:") or a share ("\\server\share").
    const bool share = absolute.startsWith(QLatin1String("\\\\"));
    if (pending.size() < (share ? 2 : 1))
        return {};
    QString current = share ? "\\\\" + pending.takeFirst() + '\\' + pending.takeFirst() : pending.takeFirst();
    int links = 0;
    while (!pending.isEmpty()) {
        const QString next = current + '\\' + pending.takeFirst();
        const SystemHandle entry = openEntry(systemPath(next), FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE);
        EntryFacts facts;
        if (!entry.isValid() || !factsAt(entry.get(), systemPath(next), facts))
            return {};
        if (kindOf(facts) != EntryKind::Link) {
            current = next;
            continue;
        }
        if (!isTrustedLinkOwner(entry.get()) || ++links > MaxLinks)
            return QDir::fromNativeSeparators(next);
        // Where the link leads, as the system follows it; the rest of the
        // way goes on from there.
        const SystemHandle target(CreateFileW(wideChars(systemPath(next)), FILE_READ_ATTRIBUTES | SYNCHRONIZE, ShareAll,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!target.isValid())
            return {};
        current = QDir::toNativeSeparators(finalPathOf(target.get()));
        if (current.endsWith('\\'))
            current.chop(1);
    }
    return {};
}

qintptr openRegularFile(const QString &path)
{
    SystemHandle file(openEntry(systemPath(path), GENERIC_READ, ShareAll));
    EntryFacts facts;
    if (!file.isValid() || !factsOf(file.get(), facts))
        return -1;
    if (kindOf(facts) != EntryKind::File || GetFileType(file.get()) != FILE_TYPE_DISK) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return qintptr(file.release());
}

// The toolkit opens a C runtime descriptor, not a system handle: the handle
// becomes one, which the file then closes with it.
bool openRegularFile(const QString &path, QFile &file)
{
    const qintptr handle = openRegularFile(path);
    if (handle < 0)
        return false;
    const int descriptor = _open_osfhandle(handle, _O_RDONLY);
    if (descriptor < 0) {
        CloseHandle(reinterpret_cast<HANDLE>(handle));
        return false;
    }
    if (file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    _close(descriptor);
    return false;
}

} // namespace Platform
