#include "platform/endrequests.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <csignal>
#include <windows.h>

namespace {

// Not in this system's <signal.h>: the number POSIX gives it.
const int HangUpSignal = 1;

struct Request
{
    DWORD event;
    int signal;
    const char *name;
};

// A closed console is a hung-up terminal; a session that ends asks its
// programs to end.
const Request Requests[] = {
    {CTRL_C_EVENT, SIGINT, "SIGINT"},           {CTRL_BREAK_EVENT, SIGBREAK, "SIGBREAK"},
    {CTRL_CLOSE_EVENT, HangUpSignal, "SIGHUP"}, {CTRL_LOGOFF_EVENT, SIGTERM, "SIGTERM"},
    {CTRL_SHUTDOWN_EVENT, SIGTERM, "SIGTERM"},
};

std::atomic<int> pendingSignal{0};
// Lives on the thread that catches the requests; the requests are queued to it.
std::atomic<QObject *> receiver{nullptr};
std::function<void(int signal)> requestHandler;

const Request *requestFor(DWORD event)
{
    for (const Request &request : Requests) {
        if (request.event == event)
            return &request;
    }
    return nullptr;
}

// Runs on a thread the system starts for the request. Once it returns from
// a closed console or an ending session, the system ends the process: it
// waits instead, so that an installation has the time the system gives to
// take itself back, and the process ends its own way.
BOOL WINAPI onControl(DWORD event)
{
    const Request *request = requestFor(event);
    QObject *target = receiver.load();
    if (!request || !target)
        return FALSE;
    pendingSignal.store(request->signal);
    QMetaObject::invokeMethod(target, [] { requestHandler(pendingSignal.load()); }, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

namespace Platform {

void catchEndRequests(const std::function<void(int signal)> &onRequest)
{
    requestHandler = onRequest;
    auto *target = new QObject(QCoreApplication::instance());
    QObject::connect(target, &QObject::destroyed, [] { receiver.store(nullptr); });
    receiver.store(target);
    SetConsoleCtrlHandler(onControl, TRUE);
}

int pendingEndRequest()
{
    return pendingSignal.load();
}

// The code the system's own handler ends a process with on these requests.
void endBySignal(int)
{
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

QString signalName(int signal)
{
    for (const Request &request : Requests) {
        if (request.signal == signal)
            return QString::fromLatin1(request.name);
    }
    return QStringLiteral("signal %1").arg(signal);
}

} // namespace Platform
