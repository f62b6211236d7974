#pragma once

#include <QString>
#include <QtGlobal>

// A lock that marks a running instance between the processes of one session.
// The system drops it when its holder ends in any way.
namespace Platform {

class InstanceLock
{
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock() { close(); }

    // Opens the lock called name and tries to take it; alreadyHeld tells
    // whether another process holds it. False when it cannot be opened.
    bool open(const QString &name, bool &alreadyHeld);
    // Gives the lock up (when this process held it) and closes it.
    void close();
    bool isOpen() const { return handle != NoHandle; }

private:
    static constexpr qintptr NoHandle = -1;
    qintptr handle = NoHandle; // the system's handle of the lock
};

} // namespace Platform
