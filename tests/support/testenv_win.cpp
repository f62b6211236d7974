#include "testenv.h"

#include <QDir>

#include <windows.h>

namespace {

const wchar_t ShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t UninstallParentKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t ProductName[] = L"CloudGameVela";
// Where an environment keeps the uninstall entry it found, by its folder's name.
const QString SavedEntriesKey = QStringLiteral("Software\\CloudGameVela tests\\");
const QString UninstallEntry = QStringLiteral("uninstall entry");

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// The value as written (unexpanded); a null text when there is none.
QString readShellFolder(const QString &name)
{
    wchar_t value[MAX_PATH * 2];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, ShellFoldersKey, wide(name), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, value, &size)
        != ERROR_SUCCESS)
        return QString();
    return QString::fromWCharArray(value);
}

void writeShellFolder(const QString &name, const QString &value)
{
    if (value.isNull()) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, ShellFoldersKey, wide(name));
        return;
    }
    RegSetKeyValueW(HKEY_CURRENT_USER, ShellFoldersKey, wide(name), REG_EXPAND_SZ, wide(value),
                    DWORD((value.size() + 1) * sizeof(wchar_t)));
}

// Copies the key from below fromRoot to below toRoot (in the 64-bit view of
// the machine's keys, where the installer writes its entry); false when
// there is nothing to copy.
bool copyKey(HKEY fromRoot, const QString &from, HKEY toRoot, const QString &to)
{
    HKEY source = nullptr;
    if (RegOpenKeyExW(fromRoot, wide(from), 0, KEY_READ | KEY_WOW64_64KEY, &source) != ERROR_SUCCESS)
        return false;
    HKEY target = nullptr;
    bool copied = false;
    if (RegCreateKeyExW(toRoot, wide(to), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &target, nullptr)
        == ERROR_SUCCESS) {
        copied = RegCopyTreeW(source, nullptr, target) == ERROR_SUCCESS;
        RegCloseKey(target);
    }
    RegCloseKey(source);
    return copied;
}

void removeUninstallEntry()
{
    HKEY parent = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallParentKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &parent)
        != ERROR_SUCCESS)
        return;
    RegDeleteTreeW(parent, ProductName);
    RegCloseKey(parent);
}

QString uninstallKey()
{
    return QString::fromWCharArray(UninstallParentKey) + '\\' + QString::fromWCharArray(ProductName);
}

} // namespace

bool posixSystem()
{
    return false;
}

// The installer puts its links where the user's shell folders say and its
// uninstall entry into the machine's registry: the shell folders are pointed
// at this environment's, as they lie on Linux, and the machine's entry is
// kept aside, so that each environment starts without one.
void TestEnvironment::redirectSystemState()
{
    const QList<QPair<QString, QString>> folders = {
        {"Desktop", desktopDir()}, {"Start Menu", dataHome() + "/applications"}, {"AppData", dataHome()}};
    for (const auto &folder : folders) {
        savedSystemState.append({folder.first, readShellFolder(folder.first)});
        writeShellFolder(folder.first, QDir::toNativeSeparators(folder.second));
    }
    const QString saved = SavedEntriesKey + QDir(root()).dirName();
    const bool kept = copyKey(HKEY_LOCAL_MACHINE, uninstallKey(), HKEY_CURRENT_USER, saved);
    savedSystemState.append({UninstallEntry, kept ? saved : QString()});
    removeUninstallEntry();
}

void TestEnvironment::restoreSystemState()
{
    for (const auto &item : qAsConst(savedSystemState)) {
        if (item.first != UninstallEntry) {
            writeShellFolder(item.first, item.second);
            continue;
        }
        removeUninstallEntry();
        if (!item.second.isNull()) {
            copyKey(HKEY_CURRENT_USER, item.second, HKEY_LOCAL_MACHINE, uninstallKey());
            RegDeleteTreeW(HKEY_CURRENT_USER, wide(item.second));
        }
    }
    savedSystemState.clear();
}

// Windows has no mount namespaces: the rows that mount are the Linux suites'
// alone, and the temporary folder stays the one TestEnvironment names.

bool enterPrivateMountNamespace()
{
    return false;
}

bool privateMounts()
{
    return false;
}

PrivateTemporaryFolder::PrivateTemporaryFolder() = default;

PrivateTemporaryFolder::~PrivateTemporaryFolder() = default;
