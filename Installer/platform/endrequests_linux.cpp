/*
 * Catches the end signals with a handler that records the signal in an atomic and writes a byte to
 * a non-blocking pipe. A socket notifier on the read end drains every byte and then calls
 * onRequest once on the event loop. Several signals before the loop runs thus give one call, with
 * the last signal stored.
 */
#include "platform/endrequests.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int CaughtSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> pendingSignal{0};
int wakeUp[2] = {-1, -1};

// Only async-signal-safe calls: an atomic store and a write to a pipe that
// wakes the event loop.
void onSignal(int signal)
{
    const int savedErrno = errno;
    pendingSignal.store(signal);
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

namespace Platform {

void catchEndRequests(const std::function<void(int signal)> &onRequest)
{
    // When the pipe cannot be made, no handler is installed and the signals end the process as
    // before.
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest] {
        char byte = 0;
        while (::read(wakeUp[0], &byte, 1) == 1) {
        }
        onRequest(pendingSignal.load());
    });
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that these signals interrupt are restarted where the system can, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : CaughtSignals)
        ::sigaction(signal, &action, nullptr);
}

int pendingEndRequest()
{
    return pendingSignal.load();
}

void endBySignal(int signal)
{
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

QString signalName(int signal)
{
    return QStringLiteral("SIG") + QString::fromLatin1(sigabbrev_np(signal));
}

} // namespace Platform
