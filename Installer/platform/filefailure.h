#pragma once

#include <QByteArray>
#include <QString>

class QDebug;

namespace Platform {

// What a file operation of the platform layer could not do. The layer
// reports it and leaves the logging to its caller, whose log line then names
// the caller's place.
struct FileFailure
{
    QByteArray operation; // the system call or step: "copy", "open", "syncfs"
    QByteArray reason;    // the system's text for the error
    QString path;

    bool isEmpty() const { return operation.isEmpty(); }
    // "copy: No space left on device /x/y"
    QString toString() const;
};

// The failure for operation on path, with the reason errno holds now.
FileFailure failureFromErrno(const char *operation, const QString &path);

// What the last failed file operation of the platform layer on this thread
// could not do; as text: "copy: No space left on device /x/y".
FileFailure lastFileFailure();
QString lastFileError();
// Makes failure this thread's last one; for the layer's back ends.
void setLastFileFailure(const FileFailure &failure);

} // namespace Platform

// In a log line: copy No space left on device "/x/y".
QDebug operator<<(QDebug debug, const Platform::FileFailure &failure);
