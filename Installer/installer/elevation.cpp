#include "installer/elevation.h"

#include "installer/commandlinehandler.h"
#include "platform/privileges.h"

#include <QDebug>

namespace {

Platform::InstanceLock instanceMutex;

} // namespace

bool isElevated()
{
    return Platform::hasAdministratorRights();
}

// A silent caller learns the elevated copy's result, so it waits for it; an
// interactive start hands over to the copy's window and ends at once. The
// elevated copy starts in another working folder, so a relative -d is made
// absolute here. Only the copy's own success is success: pkexec's codes for a
// dismissed or refused authorisation (126, 127) are failures like any other.
bool ensureAdmin(int argc, char *argv[], int &exitCode)
{
    exitCode = 0;
    if (isElevated())
        return true;
    const QStringList arguments = CommandLineHandler::withAbsoluteTarget(CommandLineHandler::argumentsOf(argc, argv));
    CommandLineHandler commandLine;
    commandLine.parse(arguments);
    const int result = relaunchElevated(arguments.mid(1), commandLine.hideUi);
    if (commandLine.hideUi)
        exitCode = result == 0 ? 0 : -1;
    return false;
}

int relaunchElevated(const QStringList &arguments, bool wait)
{
    if (isElevated())
        return 0;
    const QString executable = Platform::runningExecutablePath();
    const int result = executable.isEmpty() ? -1 : Platform::startElevated(executable, arguments, wait);
    if (result == -1)
        qCritical() << "cannot start elevated" << executable;
    return result;
}

Platform::InstanceLock::State takeInstanceMutex(const QString &name)
{
    const Platform::InstanceLock::State state = instanceMutex.open(name);
    if (state == Platform::InstanceLock::State::Unusable)
        qCritical() << "cannot open the instance lock" << instanceLockProblem();
    return state;
}

QString instanceLockProblem()
{
    const Platform::Failure &failure = instanceMutex.failure();
    return failure.object + ": " + failure.reason;
}

void releaseInstanceMutex()
{
    instanceMutex.close();
}
