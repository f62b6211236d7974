#include "logcapture.h"

#include "installer/install.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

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

// Each message as the installer's log holds it: a critical line begins with
// its origin.
void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &rawMessage)
{
    const QString message = logLineText(type, context, rawMessage);
    QMutexLocker lock(&captureLock);
    if (!activeCapture)
        return;
    activeCapture->captured << message;
    if (type == QtCriticalMsg)
        activeCapture->criticals << message;
}

void writeLogLinesToStandardError()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(logLineText(type, context, message)));
    });
}
