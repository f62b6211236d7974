// Stands in for the archiver: run as PATH, it leaves PATH.ran beside itself,
// writes the bytes of PATH.out to its standard output and ends with the
// number in PATH.code. A Windows program, as the package's archiver is one.
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

std::string readBeside(const std::wstring &path)
{
    std::string content;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

} // namespace

int main()
{
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return 99;
    const std::wstring self(module, length);
    const HANDLE mark = CreateFileW((self + L".ran").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (mark != INVALID_HANDLE_VALUE)
        CloseHandle(mark);
    const std::string output = readBeside(self + L".out");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), DWORD(output.size()), &written, nullptr);
    return std::atoi(readBeside(self + L".code").c_str());
}
