#include "logcapture.h"

#include <QMutexLocker>

namespace {
LogCapture *activeCapture = nullptr;
}

LogCapture::LogCapture() : outer(activeCapture)
{
    activeCapture = this;
    previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
    activeCapture = outer;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex);
    return captured;
}

QStringList LogCapture::criticalLines() const
{
    QMutexLocker lock(&mutex);
    return criticals;
}

QStringList LogCapture::linesStartingWith(const QString &text) const
{
    QStringList found;
    for (const QString &line : lines()) {
        if (line.startsWith(text))
            found << line;
    }
    return found;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    LogCapture *capture = activeCapture;
    QMutexLocker lock(&capture->mutex);
    capture->captured << message;
    if (type == QtCriticalMsg)
        capture->criticals << message;
}
