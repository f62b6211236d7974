#include "platform/specialfolders.h"

#include "platform/handle_win.h"

#include <QDir>
#include <QFileInfo>

#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

const wchar_t ProfileListKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The shell's folder csidl of the user the installer runs as, with "/"
// separators; empty when the shell names none. An elevated run is the same
// user as the one who asked for it, so these are that user's folders.
QString shellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return QDir::fromNativeSeparators(Platform::fromWide(path));
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isSameFolder(const QString &canonicalFolder, const QString &path)
{
    const QString other = canonical(path);
    return !other.isEmpty() && canonicalFolder.compare(other, Qt::CaseInsensitive) == 0;
}

// The text of a REG_EXPAND_SZ value, its variables expanded.
QString expanded(const QString &text)
{
    const DWORD length = ExpandEnvironmentStringsW(Platform::wideChars(text), nullptr, 0);
    std::vector<wchar_t> buffer(length + 1);
    if (length == 0 || ExpandEnvironmentStringsW(Platform::wideChars(text), buffer.data(), length + 1) == 0)
        return {};
    return Platform::fromWide(buffer.data());
}

// The profile folder of every account that has one on this machine, as the
// system lists them (the accounts' home folders).
QStringList profileFolders()
{
    HKEY list = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProfileListKey, 0, KEY_READ | KEY_WOW64_64KEY, &list) != ERROR_SUCCESS)
        return {};
    QStringList folders;
    wchar_t sid[256];
    for (DWORD index = 0;; ++index) {
        DWORD sidLength = DWORD(std::size(sid));
        if (RegEnumKeyExW(list, index, sid, &sidLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t path[MAX_PATH * 2] = {};
        DWORD size = sizeof path - sizeof(wchar_t);
        if (RegGetValueW(list, sid, L"ProfileImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                         path, &size)
            == ERROR_SUCCESS)
            folders << expanded(Platform::fromWide(path));
    }
    RegCloseKey(list);
    return folders;
}

} // namespace

namespace Platform {

QString programFilesFolder()
{
    const QString folder = qEnvironmentVariable("INSTALLER_PROGRAMS_DIR");
    return folder.isEmpty() ? shellFolder(CSIDL_PROGRAM_FILES) : folder;
}

// The Windows folder's own "Temp", which TMP and TEMP do not move.
QString systemTemporaryFolder()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return QDir::fromNativeSeparators(fromWide(windows, int(length))) + QStringLiteral("/Temp");
}

QString desktopFolder()
{
    return shellFolder(CSIDL_DESKTOPDIRECTORY);
}

QString startMenuFolder()
{
    return shellFolder(CSIDL_STARTMENU);
}

QString applicationDataFolder()
{
    return shellFolder(CSIDL_APPDATA);
}

// Paths on Windows differ in letter case only by how they were typed.
bool isUserHomeFolder(const QString &folder)
{
    if (isSameFolder(folder, QDir::homePath()) || isSameFolder(folder, shellFolder(CSIDL_PROFILE)))
        return true;
    const QStringList profiles = profileFolders();
    return std::any_of(profiles.begin(), profiles.end(),
                       [&folder](const QString &profile) { return isSameFolder(folder, profile); });
}

// The installer is the user it makes links for: they are theirs already.
bool handLinkToUser(const QString &)
{
    return true;
}

} // namespace Platform
