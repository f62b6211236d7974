#pragma once

#include "platform/failure.h"

#include <QString>
#include <QtGlobal>

// A lock that marks a running instance for the whole machine, whichever user
// session or elevation tool started it. The system drops it when its holder
// ends in any way.
namespace Platform {

class InstanceLock
{
public:
    enum class State {
        Taken,         // this process holds the lock now
        HeldElsewhere, // another process holds it
        Unusable,      // it cannot be opened or taken; failure() says why
    };

    InstanceLock() = default;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock() { close(); }

    // Opens the lock called name and tries to take it, without waiting.
    State open(const QString &name);
    // Gives the lock up (when this process held it) and closes it.
    void close();
    bool isOpen() const { return handle != NoHandle; }
    const Failure &failure() const { return why; }

private:
    static constexpr qintptr NoHandle = -1;
    qintptr handle = NoHandle; // the system's handle of the lock
    Failure why;
};

} // namespace Platform
