#include "platform/childprocess.h"

#include "platform/handle_win.h"
#include "platform/privileges.h"

#include <QDebug>

#include <exdisp.h>
#include <memory>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

namespace {

// The job every child of the installer is put in. Its handle is never
// inherited and never closed: when the installer ends, in whatever way, the
// system closes it and ends what is in the job.
HANDLE childrenJob()
{
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created && !SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            created = nullptr;
        }
        return created;
    }();
    return job;
}

// Where the system cannot nest jobs (before Windows 8) and the installer
// already runs in one, the child runs outside ours rather than not at all.
void enterJobAndRun(const PROCESS_INFORMATION &child)
{
    const HANDLE job = childrenJob();
    if (job)
        AssignProcessToJobObject(job, child.hProcess);
    ResumeThread(child.hThread);
}

// As this process, with its rights and environment.
Platform::Result startDetachedHere(const QString &program, const QStringList &arguments,
                                   const QString &workingFolder)
{
    if (QProcess::startDetached(program, arguments, workingFolder))
        return {};
    return Platform::failureFromLastError("start", program);
}

// An interface pointer of the shell that releases itself.
template <typename Interface>
class ComPointer
{
public:
    ComPointer() = default;
    ~ComPointer()
    {
        if (object)
            object->Release();
    }
    ComPointer(const ComPointer &) = delete;
    ComPointer &operator=(const ComPointer &) = delete;

    Interface *operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    // Where a call that hands over an interface puts it.
    Interface **out() { return &object; }
    void **outVoid() { return reinterpret_cast<void **>(&object); }

private:
    Interface *object = nullptr;
};

// A value of the shell's automation calls, cleared when it goes.
class Variant
{
public:
    Variant() { VariantInit(&value); }
    explicit Variant(const QString &text) : Variant()
    {
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(Platform::wideChars(text), UINT(text.size()));
    }
    explicit Variant(int number) : Variant()
    {
        value.vt = VT_I4;
        value.lVal = number;
    }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant &) = delete;
    Variant &operator=(const Variant &) = delete;

    VARIANT value;
};

// COM on the calling thread for as long as this lives; a thread that already
// has it in another model keeps that.
class ComApartment
{
public:
    ComApartment() : entered(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (entered)
            CoUninitialize();
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool entered;
};

// Whether a step on the way to the desktop's shell gave what it was asked
// for; some answer S_FALSE, and nothing, where there is nothing to give.
template <typename Interface>
bool gave(HRESULT result, const ComPointer<Interface> &object)
{
    return SUCCEEDED(result) && object;
}

Platform::Failure stepFailure(const char *step, const QString &program, HRESULT result)
{
    if (FAILED(result))
        return Platform::failureFromLastError(step, program, DWORD(result));
    return {step, program, QStringLiteral("the shell gave nothing back"), long(result)};
}

// Has the shell that shows the desktop start program, so that it runs as
// that shell does: with the rights of the user whose desktop it is, not with
// this process's. The way there is the desktop's folder view, whose
// automation object is the running shell's own (a new instance would run in
// this process, with its rights).
Platform::Result startThroughDesktopShell(const QString &program, const QStringList &arguments,
                                          const QString &workingFolder)
{
    const ComApartment apartment;
    ComPointer<IShellWindows> windows;
    HRESULT result =
        CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.outVoid());
    if (!gave(result, windows))
        return stepFailure("CoCreateInstance(ShellWindows)", program, result);
    Variant desktopFolder(CSIDL_DESKTOP);
    Variant noRoot;
    long desktopWindow = 0;
    ComPointer<IDispatch> desktop;
    result = windows->FindWindowSW(&desktopFolder.value, &noRoot.value, SWC_DESKTOP, &desktopWindow,
                                   SWFO_NEEDDISPATCH, desktop.out());
    if (result != S_OK || !desktop)
        return stepFailure("IShellWindows::FindWindowSW", program, result);
    ComPointer<IServiceProvider> services;
    result = desktop->QueryInterface(IID_IServiceProvider, services.outVoid());
    if (!gave(result, services))
        return stepFailure("QueryInterface(IServiceProvider)", program, result);
    ComPointer<IShellBrowser> browser;
    result = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.outVoid());
    if (!gave(result, browser))
        return stepFailure("IServiceProvider::QueryService(SID_STopLevelBrowser)", program, result);
    ComPointer<IShellView> view;
    result = browser->QueryActiveShellView(view.out());
    if (!gave(result, view))
        return stepFailure("IShellBrowser::QueryActiveShellView", program, result);
    ComPointer<IDispatch> background;
    result = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.outVoid());
    if (!gave(result, background))
        return stepFailure("IShellView::GetItemObject(SVGIO_BACKGROUND)", program, result);
    ComPointer<IShellFolderViewDual> folderView;
    result = background->QueryInterface(IID_IShellFolderViewDual, folderView.outVoid());
    if (!gave(result, folderView))
        return stepFailure("QueryInterface(IShellFolderViewDual)", program, result);
    ComPointer<IDispatch> application;
    result = folderView->get_Application(application.out());
    if (!gave(result, application))
        return stepFailure("IShellFolderViewDual::get_Application", program, result);
    ComPointer<IShellDispatch2> shell;
    result = application->QueryInterface(IID_IShellDispatch2, shell.outVoid());
    if (!gave(result, shell))
        return stepFailure("QueryInterface(IShellDispatch2)", program, result);

    const Variant file(QDir::toNativeSeparators(program));
    const Variant parameters(Platform::windowsCommandLine(arguments));
    const Variant folder(QDir::toNativeSeparators(workingFolder));
    const Variant verb(QStringLiteral("open"));
    const Variant show(SW_SHOWNORMAL);
    result = shell->ShellExecute(file.value.bstrVal, parameters.value, folder.value, verb.value, show.value);
    if (FAILED(result))
        return stepFailure("IShellDispatch2::ShellExecute", program, result);
    return {};
}

} // namespace

namespace Platform {

// The child is created suspended and without a console window; it runs once
// it is in the job, before anything else hears that it has started.
ChildProcess::ChildProcess(QObject *parent) : QProcess(parent), parentId(GetCurrentProcessId())
{
    auto child = std::make_shared<PROCESS_INFORMATION *>(nullptr);
    setCreateProcessArgumentsModifier([child](CreateProcessArguments *arguments) {
        arguments->flags |= CREATE_NO_WINDOW | CREATE_SUSPENDED;
        *child = arguments->processInformation;
    });
    connect(this, &QProcess::started, this, [child] {
        if (*child)
            enterJobAndRun(**child);
    });
}

// Windows starts a program in a folder named by its path: the path where
// the held folder is now.
void ChildProcess::confineTo(const Folder &folder)
{
    workingFolder = folder.systemHandle();
    setWorkingDirectory(finalPathOf(HANDLE(workingFolder)));
}

bool ChildProcess::canConfineWrites()
{
    return false;
}

// Called by the toolkit on POSIX systems only.
void ChildProcess::setupChildProcess()
{
}

Result startDetachedAs(const UserAccount &, const QString &program, const QStringList &arguments,
                       const QString &workingFolder)
{
    return startDetachedHere(program, arguments, workingFolder);
}

// An elevated installer belongs to the user who asked, but with an
// administrator's rights, which the launcher would inherit from it.
Result startDetachedForInvokingUser(const QString &program, const QStringList &arguments,
                                    const QString &workingFolder)
{
    if (!hasAdministratorRights())
        return startDetachedHere(program, arguments, workingFolder);
    const Result throughShell = startThroughDesktopShell(program, arguments, workingFolder);
    if (throughShell) {
        qDebug() << "started through the desktop shell" << program;
        return {};
    }
    // Not a failure of the start: the launcher still runs, as the user, but
    // with the installer's rights.
    const Failure &failure = throughShell.failure();
    qDebug() << "cannot start through the desktop shell, starting it with the installer's rights:"
             << failure.operation.constData()
             << QByteArray("0x" + QByteArray::number(quint32(failure.code), 16).rightJustified(8, '0')).constData()
             << failure.reason;
    return startDetachedHere(program, arguments, workingFolder);
}

} // namespace Platform
