// The demo product's launcher for Windows: it shows nothing and proves that
// it started, and where, by adding a line to the file that VELA_DEMO_MARKER
// names (as the payload's script does on Linux):
//
//   started <seconds since 1970> in <its folder>
#include <windows.h>

#include <string>

namespace {

std::wstring environmentValue(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, &value[0], size));
    return value;
}

// The folder this program was started from, without a trailing separator.
std::wstring ownFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\'));
}

unsigned long long secondsSince1970()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // A FILETIME counts 100 ns steps from 1601; 1970 is 11644473600 s later.
    return ticks / 10000000ULL - 11644473600ULL;
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

bool appendLine(const std::wstring &file, const std::string &line)
{
    const HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool done = WriteFile(handle, line.data(), DWORD(line.size()), &written, nullptr) && written == line.size();
    CloseHandle(handle);
    return done;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const std::wstring marker = environmentValue(L"VELA_DEMO_MARKER");
    if (marker.empty())
        return 0;
    const std::string line = "started " + std::to_string(secondsSince1970()) + " in " + utf8(ownFolder()) + "\r\n";
    return appendLine(marker, line) ? 0 : 1;
}
