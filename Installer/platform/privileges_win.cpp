#include "platform/privileges.h"

#include "platform/handle_win.h"

#include <QDir>

#include <shellapi.h>

namespace {

const char NotElevatedVariable[] = "INSTALLER_TEST_NOT_ELEVATED";

// The copy started with administrator rights has them: the test's request
// to be told otherwise stays with this process.
class WithoutNotElevatedRequest
{
public:
    WithoutNotElevatedRequest()
        : value(qgetenv(NotElevatedVariable)), wasSet(qEnvironmentVariableIsSet(NotElevatedVariable))
    {
        qunsetenv(NotElevatedVariable);
    }
    ~WithoutNotElevatedRequest()
    {
        if (wasSet)
            qputenv(NotElevatedVariable, value);
    }
    WithoutNotElevatedRequest(const WithoutNotElevatedRequest &) = delete;
    WithoutNotElevatedRequest &operator=(const WithoutNotElevatedRequest &) = delete;

private:
    QByteArray value;
    bool wasSet;
};

int waitForExitCode(HANDLE process)
{
    DWORD code = 0;
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code))
        return -1;
    // A copy that ends with -1 (a failed silent run) must not read as one
    // that could not be started; a parent on a POSIX system sees 255 too.
    return int(code) == -1 ? 255 : int(code);
}

} // namespace

namespace Platform {

// Tests run as an administrator under Wine; the variable lets them walk the
// way of an unelevated start.
bool hasAdministratorRights()
{
    if (qgetenv(NotElevatedVariable) == "1")
        return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    const SystemHandle tokenHandle(token);
    TOKEN_ELEVATION elevation {};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)
        && elevation.TokenIsElevated != 0;
}

QString runningExecutablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], DWORD(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return QDir::fromNativeSeparators(fromWide(buffer.data(), int(length)));
        buffer.resize(buffer.size() * 2);
    }
}

// The shell shows the system's prompt; a refused prompt fails the start
// (ERROR_CANCELLED), as any other failure to start does.
int startElevated(const QString &program, const QStringList &arguments, bool wait)
{
    const QString file = QDir::toNativeSeparators(program);
    const QString parameters = windowsCommandLine(arguments);
    SHELLEXECUTEINFOW request {};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"runas";
    request.lpFile = wideChars(file);
    request.lpParameters = wideChars(parameters);
    request.nShow = SW_SHOWNORMAL;
    {
        const WithoutNotElevatedRequest elevatedCopy;
        if (!ShellExecuteExW(&request))
            return -1;
    }
    const SystemHandle process(request.hProcess);
    if (!wait)
        return 0;
    return process.isValid() ? waitForExitCode(process.get()) : -1;
}

} // namespace Platform
