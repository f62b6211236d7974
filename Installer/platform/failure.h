#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

class QDebug;

namespace Platform {

// What an operation of the platform layer could not do: the operation (the
// system call or step), the object it acted on and the system's error. The
// layer returns it to its caller, which carries it up to where the run
// decides what the failure means, and is logged there once.
struct Failure
{
    QByteArray operation; // a verb, or the system call: "copy", "open", "syncfs"
    QString object;       // a path, a registry key, the name of a lock
    QString reason;       // the system's text for the error
    long code = 0;        // errno or GetLastError(); 0 when the layer itself refused

    bool isEmpty() const { return operation.isEmpty(); }
    // "cannot open /x/y: No such file or directory"
    QString toString() const;
};

// The failure of operation on object, with the reason errno holds now.
Failure failureFromErrno(const char *operation, const QString &object);

// Whether an operation was done, and when it was not, why. It tests as true
// when done, so that "if (!folder.remove(name))" reads as before.
class [[nodiscard]] Result
{
public:
    Result() = default;
    Result(Failure failure) : why(std::move(failure)) {}

    explicit operator bool() const { return why.isEmpty(); }
    const Failure &failure() const { return why; }

private:
    Failure why;
};

// Done, or the failure of operation on object with the reason errno holds
// now: for "return resultOf(::fsync(fd) == 0, "fsync", path)".
inline Result resultOf(bool done, const char *operation, const QString &object)
{
    if (done)
        return {};
    return failureFromErrno(operation, object);
}

} // namespace Platform

// In a log line: copy No space left on device "/x/y".
QDebug operator<<(QDebug debug, const Platform::Failure &failure);
