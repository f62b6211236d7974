#include "platform/detachedremoval.h"

#include "platform/handle_win.h"

#include <QFileInfo>

#include <string>

namespace {

// rmdir /s removes a junction or a link inside the folder as itself, never
// what it points to. Delayed expansion stays off, so that "!" in the path is
// only a character; "&" and "^" are characters between the quotes.
const char RemovalCommand[] = "cmd.exe /V:OFF /C ping 127.0.0.1 -n %1 > nul & rmdir /s /q \"%2\"";

// cmd expands %NAME% in its command line even between quotes: a path with
// "%" could name another folder ("setup%ERRORLEVEL%" is "setup0").
bool isSafeInCommand(const QString &path)
{
    return !path.contains(QLatin1Char('%'));
}

QString systemFolder()
{
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Platform::fromWide(buffer, int(length)) : QString();
}

bool identityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION &info)
{
    return GetFileInformationByHandle(handle, &info);
}

// Whether path, taken as it is (a link or junction there is not followed),
// is the folder open at held.
bool isStillAt(HANDLE held, const QString &path)
{
    const Platform::SystemHandle there(CreateFileW(Platform::wideChars(Platform::systemPath(path)),
                                                   FILE_READ_ATTRIBUTES,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING,
                                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION heldInfo {};
    BY_HANDLE_FILE_INFORMATION thereInfo {};
    return there.isValid() && identityOf(held, heldInfo) && identityOf(there.get(), thereInfo)
        && heldInfo.dwVolumeSerialNumber == thereInfo.dwVolumeSerialNumber
        && heldInfo.nFileIndexHigh == thereInfo.nFileIndexHigh && heldInfo.nFileIndexLow == thereInfo.nFileIndexLow;
}

// All the interpreter gets: the system's own programs first on its way.
std::wstring removalEnvironment(const QString &system)
{
    wchar_t windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const QString root = length < MAX_PATH ? Platform::fromWide(windows, int(length)) : QString();
    std::wstring block;
    const QStringList variables = {QStringLiteral("SystemRoot=") + root, QStringLiteral("PATH=") + system};
    for (const QString &variable : variables)
        block += variable.toStdWString() + L'\0';
    return block + L'\0';
}

// Without a window, and started in the system's folder: an interpreter whose
// working folder is the one to remove could not remove it.
bool startHidden(const QString &commandLine)
{
    const QString system = systemFolder();
    if (system.isEmpty())
        return false;
    const QString interpreter = system + QStringLiteral("\\cmd.exe");
    std::wstring line = commandLine.toStdWString();
    std::wstring environment = removalEnvironment(system);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started {};
    if (!CreateProcessW(Platform::wideChars(interpreter), &line[0], nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, &environment[0],
                        Platform::wideChars(system), &startup, &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

} // namespace

namespace Platform {

HeldFolder::HeldFolder(const QString &path) : folder(Folder::open(path))
{
    name = QFileInfo(currentPath()).fileName();
}

// Windows has no path through a handle: the path where the held folder is
// now is the nearest to it.
QString HeldFolder::accessPath() const
{
    return currentPath();
}

QString HeldFolder::currentPath() const
{
    return isOpen() ? finalPathOf(HANDLE(folder.systemHandle())) : QString();
}

// A folder without a name is the root of a drive, never removed. ping -n
// takes seconds - 1 seconds: its echoes go out one second apart.
bool HeldFolder::startDelayedRemoval(quint16 seconds, QString &command) const
{
    const QString path = QDir::toNativeSeparators(currentPath());
    command = QString::fromLatin1(RemovalCommand).arg(QString::number(qMax(1, int(seconds))), path);
    if (!isOpen() || name.isEmpty() || !isSafeInCommand(path) || !isStillAt(HANDLE(folder.systemHandle()), path))
        return false;
    return startHidden(command);
}

} // namespace Platform
