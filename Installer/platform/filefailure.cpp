/*
 * Turns failed file operations into FileFailure values and keeps each thread's latest one: back
 * ends record it with setLastFileFailure, and callers read it back as a value or as one line of
 * text.
 */
#include "platform/filefailure.h"

#include <QDebug>

#include <cerrno>
#include <cstring>

namespace Platform {

QString FileFailure::toString() const
{
    return QString::fromLocal8Bit(operation) + ": " + QString::fromLocal8Bit(reason) + ' ' + path;
}

FileFailure failureFromErrno(const char *operation, const QString &path)
{
    // strerror reads errno at the moment of the call, so this must come before anything else that
    // could change errno.
    return {operation, std::strerror(errno), path};
}

namespace {
// One per thread, so failures on other threads never overwrite what this thread reports.
thread_local FileFailure lastFailure;
}

FileFailure lastFileFailure()
{
    return lastFailure;
}

QString lastFileError()
{
    return lastFailure.toString();
}

void setLastFileFailure(const FileFailure &failure)
{
    lastFailure = failure;
}

} // namespace Platform

QDebug operator<<(QDebug debug, const Platform::FileFailure &failure)
{
    return debug << failure.operation.constData() << failure.reason.constData() << failure.path;
}
