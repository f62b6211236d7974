#include "logcapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
// Messages may come from the code's own threads: the active capture and what
// it holds change under this lock only.
QMutex captureLock;
LogCapture *activeCapture = nullptr;
}

LogCapture::LogCapture()
{
    QMutexLocker lock(&captureLock);
    outer = activeCapture;
    activeCapture = this;
    previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&captureLock);
    qInstallMessageHandler(previous);
    activeCapture = outer;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&captureLock);
    return captured;
}

QStringList LogCapture::criticalLines() const
{
    QMutexLocker lock(&captureLock);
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
    QMutexLocker lock(&captureLock);
    if (!activeCapture)
        return;
    activeCapture->captured << message;
    if (type == QtCriticalMsg)
        activeCapture->criticals << message;
}
