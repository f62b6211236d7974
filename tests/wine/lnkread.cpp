// lnkread LINK: prints what a shell link leads to, as the shell reads it, in
// UTF-8 on standard output:
//
//   target=<path>
//   folder=<working folder>
//   arguments=<arguments>
//
// Ends with 0, or with 1 and the reason on standard error when the link
// cannot be read.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace {

void write(DWORD stream, const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

int fail(const std::wstring &why, HRESULT result)
{
    wchar_t code[16];
    wsprintfW(code, L"0x%08lx", static_cast<unsigned long>(result));
    write(STD_ERROR_HANDLE, L"lnkread: " + why + L": " + code + L"\n");
    return 1;
}

// Reads the link at path and prints it; the shell link object is released by
// the caller.
int printLink(IShellLinkW *link, const wchar_t *path)
{
    IPersistFile *file = nullptr;
    HRESULT result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    if (FAILED(result))
        return fail(L"no IPersistFile", result);
    result = file->Load(path, STGM_READ);
    file->Release();
    if (FAILED(result))
        return fail(std::wstring(L"cannot load ") + path, result);

    wchar_t target[MAX_PATH * 4] = {};
    wchar_t folder[MAX_PATH * 4] = {};
    wchar_t arguments[MAX_PATH * 4] = {};
    if (FAILED(result = link->GetPath(target, MAX_PATH * 4, nullptr, SLGP_RAWPATH)))
        return fail(L"no target", result);
    link->GetWorkingDirectory(folder, MAX_PATH * 4);
    link->GetArguments(arguments, MAX_PATH * 4);
    write(STD_OUTPUT_HANDLE, std::wstring(L"target=") + target + L"\nfolder=" + folder + L"\narguments=" + arguments + L"\n");
    return 0;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 2)
        return fail(L"usage: lnkread LINK", E_INVALIDARG);
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result))
        return fail(L"CoInitializeEx", result);
    IShellLinkW *link = nullptr;
    result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void **>(&link));
    const int status = FAILED(result) ? fail(L"no shell link object", result) : printLink(link, arguments[1]);
    if (link)
        link->Release();
    CoUninitialize();
    LocalFree(arguments);
    return status;
}
