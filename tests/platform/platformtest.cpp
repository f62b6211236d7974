#include "platformtest.h"

#include <QDir>
#include <QFileInfo>

namespace {
LogCapture *activeCapture = nullptr;
}

LogCapture::LogCapture()
{
    activeCapture = this;
    previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
    activeCapture = nullptr;
}

QStringList LogCapture::linesStartingWith(const QString &text) const
{
    QStringList found;
    for (const QString &line : captured) {
        if (line.startsWith(text))
            found << line;
    }
    return found;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    activeCapture->captured << message;
    if (type == QtCriticalMsg)
        activeCapture->criticals << message;
}

QString helperPath()
{
    return QStringLiteral(PLATFORM_HELPER);
}

bool copyExecutable(const QString &source, const QString &destination)
{
    QFile::remove(destination);
    return QFile::copy(source, destination)
        && QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                  | QFile::ExeOther);
}
