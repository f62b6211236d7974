#include "platform/logfile.h"

#include "platform/handle_win.h"

namespace Platform {

namespace {

// Writes at this offset go to the end of the file, whoever else appends.
const DWORD EndOfFile = 0xFFFFFFFF;

QString describeLastError(const char *what, const QString &path, DWORD error = GetLastError())
{
    return QLatin1String(what) + ' ' + path + ": " + QString::fromUtf8(systemErrorText(error));
}

// A log file must be a plain file on a disk with no other names, so that
// writing to it cannot reach a file that someone linked to or a device.
bool isPlainFile(HANDLE file, QString &error)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
        error = "log file is not a regular file";
        return false;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = "log file is a folder or a link";
        return false;
    }
    if (info.nNumberOfLinks != 1) {
        error = "log file has other names (hard links)";
        return false;
    }
    return true;
}

bool truncateFile(HANDLE file)
{
    LARGE_INTEGER start {};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

} // namespace

LogFile::~LogFile()
{
    close();
}

// A new file takes the access list of its folder, the user's own temporary
// folder. Others may read the log and append to it (a second instance
// writes its lines into the first one's file), but nobody may delete or
// rename it while it is open: that is how a second instance sees that it is
// in use. A link at path is opened as itself and refused, never followed.
bool LogFile::open(const QString &path, bool truncate)
{
    close();
    const DWORD access = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    SystemHandle file(CreateFileW(wideChars(systemPath(path)), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.isValid()) {
        lastError = describeLastError("cannot open log file", path);
        return false;
    }
    if (!isPlainFile(file.get(), lastError))
        return false;
    if (truncate && !truncateFile(file.get())) {
        lastError = describeLastError("cannot truncate log file", path);
        return false;
    }
    handle = reinterpret_cast<qintptr>(file.release());
    lastError.clear();
    return true;
}

void LogFile::close()
{
    if (handle != NoHandle)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = NoHandle;
}

bool LogFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        OVERLAPPED atEnd {};
        atEnd.Offset = EndOfFile;
        atEnd.OffsetHigh = EndOfFile;
        const DWORD chunk = DWORD(qMin<std::size_t>(size, MAXDWORD));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle), data, chunk, &written, &atEnd)) {
            lastError = "cannot write log file: " + QString::fromUtf8(systemErrorText(GetLastError()));
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

std::size_t LogFile::size() const
{
    LARGE_INTEGER fileSize {};
    if (handle == NoHandle || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &fileSize))
        return 0;
    return static_cast<std::size_t>(fileSize.QuadPart);
}

// A log file open in another instance refuses the deletion (that instance
// shares no deletion), and it is kept. A link at path is removed as a link:
// neither deletion follows it.
void removeLogFileUnlessInUse(const QString &path)
{
    const QString name = systemPath(path);
    const DWORD attributes = GetFileAttributesW(wideChars(name));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    const bool folderLink = (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (folderLink)
        RemoveDirectoryW(wideChars(name));
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW(wideChars(name));
}

bool renameFile(const QString &from, const QString &to)
{
    return MoveFileExW(wideChars(systemPath(from)), wideChars(systemPath(to)), MOVEFILE_REPLACE_EXISTING);
}

} // namespace Platform
