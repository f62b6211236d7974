#include "platform/childprocess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace Platform {

ChildProcess::ChildProcess(QObject *parent) : QProcess(parent), parentId(::getpid())
{
}

// Runs in the child between fork and exec: only async-signal-safe calls. The
// signal comes when the thread that started the child ends, which for the
// installer is the worker thread, alive until the archiver has finished.
void ChildProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the request took effect.
    if (::getppid() != pid_t(parentId))
        ::_exit(127);
}

} // namespace Platform
