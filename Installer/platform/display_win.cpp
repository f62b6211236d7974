#include "platform/display.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

const char PlatformVariable[] = "QT_QPA_PLATFORM";
const char WindowlessPlatform[] = "minimal";

bool platformChosenHere = false;
bool callerChosePlatform = false;
QByteArray callersPlatform;

void choosePlatform(const QByteArray &platforms)
{
    if (!platformChosenHere) {
        callerChosePlatform = qEnvironmentVariableIsSet(PlatformVariable);
        callersPlatform = qgetenv(PlatformVariable);
        platformChosenHere = true;
    }
    qputenv(PlatformVariable, platforms);
}

} // namespace

namespace Platform {

// Every session of a Windows user has its desktop: the toolkit's windows
// platform, its default, always has somewhere to show the window.
void allowRunningWithoutDisplay()
{
}

void useWindowlessPlatform()
{
    choosePlatform(WindowlessPlatform);
}

bool isWindowlessPlatform(const QString &platformName)
{
    return platformName == QLatin1String(WindowlessPlatform);
}

void restorePlatformChoice()
{
    if (!platformChosenHere)
        return;
    if (callerChosePlatform)
        qputenv(PlatformVariable, callersPlatform);
    else
        qunsetenv(PlatformVariable);
}

} // namespace Platform
