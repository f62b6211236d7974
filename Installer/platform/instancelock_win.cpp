#include "platform/instancelock.h"

#include "platform/handle_win.h"

namespace Platform {

namespace {

// The global namespace holds one object of a name for the whole machine, so
// a start in another user's session meets the same lock: two installations
// into the one programs folder and the one registry entry never run side by
// side. Only an administrator or a service may make objects there, so an
// ordinary user cannot take the name before the installer does.
const char GlobalNamespace[] = "Global\\";

// Whether the mutex called name exists though this process may not open it
// (another user's instance made it), as against a process that may not make
// one in the global namespace at all.
bool existsOutOfReach(const QString &name)
{
    const SystemHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, wideChars(name)));
    return mutex.isValid() || GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace

// The mutex is made unowned and never waited on: that it exists is the lock,
// and the system removes it with the last handle, however its holder ends.
// The handle is not inherited, so the archiver or the launcher started by
// the installer never keeps it alive after the installer has ended.
InstanceLock::State InstanceLock::open(const QString &name)
{
    close();
    why = {};
    if (name.isEmpty() || name.contains(QLatin1Char('\\'))) {
        why = {"use", name, QStringLiteral("not a lock name")};
        return State::Unusable;
    }
    const QString fullName = QLatin1String(GlobalNamespace) + name;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wideChars(fullName));
    const DWORD error = GetLastError();
    if (mutex && error != ERROR_ALREADY_EXISTS) {
        handle = reinterpret_cast<qintptr>(mutex);
        return State::Taken;
    }
    if (mutex)
        CloseHandle(mutex);
    if (error == ERROR_ALREADY_EXISTS || (error == ERROR_ACCESS_DENIED && existsOutOfReach(fullName)))
        return State::HeldElsewhere;
    why = failureFromLastError("CreateMutexW", fullName, error);
    return State::Unusable;
}

void InstanceLock::close()
{
    if (handle != NoHandle)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = NoHandle;
}

} // namespace Platform
