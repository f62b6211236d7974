#include "testenv.h"

#include <windows.h>

void TestEnvironment::forgetMachineWideEntries()
{
    // Both views that the installer reads an earlier installation from.
    for (const wchar_t *uninstall : {L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                     L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstall, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            continue;
        const LSTATUS removed = RegDeleteTreeW(key, L"CloudGameVela");
        RegCloseKey(key);
        if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND)
            qFatal("cannot remove the product's uninstall entry from the registry (error %ld)", long(removed));
    }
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
