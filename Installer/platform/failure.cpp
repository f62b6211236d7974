/*
 * Formats a Failure as "cannot <operation> <object>: <reason>", leaving the object out when it is
 * empty, and for a log line.
 */
#include "platform/failure.h"

#include <QDebug>

#include <cerrno>
#include <cstring>

namespace Platform {

QString Failure::toString() const
{
    QString text = "cannot " + QString::fromLatin1(operation);
    if (!object.isEmpty())
        text += ' ' + object;
    return text + ": " + reason;
}

Failure failureFromErrno(const char *operation, const QString &object)
{
    // errno is copied first, before any call here can change it.
    const int error = errno;
    return {operation, object, QString::fromLocal8Bit(std::strerror(error)), error};
}

} // namespace Platform

QDebug operator<<(QDebug debug, const Platform::Failure &failure)
{
    return debug << failure.operation.constData() << failure.reason.toUtf8().constData() << failure.object;
}
