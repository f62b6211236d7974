#pragma once

// What the Windows back ends share: wide strings and command lines for the
// system's calls, a handle that closes itself, and the system's error as a
// failure of the platform layer.

#include "platform/failure.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <string>
#include <windows.h>

namespace Platform {

// The text as the wide-character calls take it; valid while text lives.
inline const wchar_t *wideChars(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

inline QString fromWide(const wchar_t *text, int length = -1)
{
    return length < 0 ? QString::fromWCharArray(text) : QString::fromWCharArray(text, length);
}

// path with backslashes, as Windows reads it; an absolute path also with the
// "\\?\" prefix, so that a path past MAX_PATH still reaches its file.
inline QString systemPath(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    while (native.size() > 3 && native.endsWith(QLatin1Char('\\')))
        native.chop(1);
    if (native.size() >= 3 && native.at(1) == QLatin1Char(':') && native.at(2) == QLatin1Char('\\'))
        return QStringLiteral("\\\\?\\") + native;
    return native;
}

// Where the file or folder open at handle is now, links resolved, in the
// toolkit's form ("C:/a/b", "//server/share/a"); empty when the system
// cannot tell.
inline QString finalPathOf(HANDLE handle)
{
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, &buffer[0], DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = GetFinalPathNameByHandleW(handle, &buffer[0], DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= buffer.size())
        return {};
    QString path = fromWide(buffer.data(), int(length));
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\")))
        path = QStringLiteral("\\\\") + path.mid(8);
    else if (path.startsWith(QLatin1String("\\\\?\\")))
        path = path.mid(4);
    return QDir::fromNativeSeparators(path);
}

// One argument as the C runtime of the started program splits its command
// line again: quoted when it holds a space, a tab or a quote (or is empty),
// each quote escaped, and backslashes doubled where they come before a quote.
inline QString quotedArgument(const QString &argument)
{
    const bool plain = !argument.isEmpty() && !argument.contains(QLatin1Char(' '))
        && !argument.contains(QLatin1Char('\t')) && !argument.contains(QLatin1Char('"'));
    if (plain)
        return argument;
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        quoted += QString(c == QLatin1Char('"') ? 2 * backslashes + 1 : backslashes, QLatin1Char('\\'));
        quoted += c;
        backslashes = 0;
    }
    return quoted + QString(2 * backslashes, QLatin1Char('\\')) + QLatin1Char('"');
}

// The arguments as one command line, for the calls that take them so.
inline QString windowsCommandLine(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted << quotedArgument(argument);
    return quoted.join(QLatin1Char(' '));
}

// The system's text for a Windows error code, in English where the system
// has it, without the line end Windows puts after it.
inline QByteArray systemErrorText(DWORD error)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? fromWide(buffer, int(length)).trimmed() : QString();
    LocalFree(buffer);
    // A status of COM (an HRESULT) reads in hex, as the system's headers
    // and documents name it.
    if (text.isEmpty())
        text = error > 0xffff ? QStringLiteral("error 0x%1").arg(error, 8, 16, QLatin1Char('0'))
                              : QStringLiteral("error %1").arg(error);
    return text.toUtf8();
}

// The failure for operation on path, with the reason the system gave
// (GetLastError() unless error is named).
inline Failure failureFromLastError(const char *operation, const QString &path, DWORD error = GetLastError())
{
    return {operation, path, QString::fromUtf8(systemErrorText(error)), long(error)};
}

// Done, or the failure of operation on path with the error the system
// reports now: for "return resultOfLastError(CloseHandle(h), ...)". The error
// is read only after done has been evaluated.
inline Result resultOfLastError(bool done, const char *operation, const QString &path)
{
    if (done)
        return {};
    return failureFromLastError(operation, path);
}

// A kernel handle that closes itself.
class SystemHandle
{
public:
    explicit SystemHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle(handle) {}
    ~SystemHandle() { reset(); }
    SystemHandle(SystemHandle &&other) noexcept : handle(other.release()) {}
    SystemHandle &operator=(SystemHandle &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    SystemHandle(const SystemHandle &) = delete;
    SystemHandle &operator=(const SystemHandle &) = delete;

    HANDLE get() const { return handle; }
    bool isValid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    HANDLE release()
    {
        HANDLE released = handle;
        handle = INVALID_HANDLE_VALUE;
        return released;
    }
    void reset(HANDLE other = INVALID_HANDLE_VALUE)
    {
        if (isValid())
            CloseHandle(handle);
        handle = other;
    }

private:
    HANDLE handle;
};

} // namespace Platform
