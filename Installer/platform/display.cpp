/*
 * Sets and restores the toolkit's platform choice through QT_QPA_PLATFORM, and the X11 OpenGL
 * choice through QT_XCB_GL_INTEGRATION. The first choice made here records whether the caller had
 * set the platform variable and to what, and restorePlatformChoice puts that back, so it belongs
 * after the application object has read the variable. The OpenGL choice is undone only when this
 * code made it.
 */
#include "platform/display.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

// The toolkit's platforms that show windows on this system, tried in turn.
#ifdef Q_OS_WIN
const char DisplayPlatforms[] = "windows;";
#else
const char DisplayPlatforms[] = "xcb;wayland;";
#endif

const char PlatformVariable[] = "QT_QPA_PLATFORM";
const char WindowlessPlatform[] = "minimal";
// Read by the X11 platform only.
const char GlIntegrationVariable[] = "QT_XCB_GL_INTEGRATION";

bool platformChosenHere = false;
bool callerChosePlatform = false;
QByteArray callersPlatform;
bool glChosenHere = false;

void choosePlatform(const QByteArray &platforms)
{
    // Only the first choice records the caller's value, so a second call never saves the
    // installer's own choice as the caller's.
    if (!platformChosenHere) {
        callerChosePlatform = qEnvironmentVariableIsSet(PlatformVariable);
        callersPlatform = qgetenv(PlatformVariable);
        platformChosenHere = true;
    }
    qputenv(PlatformVariable, platforms);
}

} // namespace

namespace Platform {

void allowRunningWithoutDisplay()
{
    // Off Windows this sets "xcb;wayland;minimal", so the windowless platform comes last in turn.
    if (qEnvironmentVariableIsEmpty(PlatformVariable))
        choosePlatform(QByteArray(DisplayPlatforms) + WindowlessPlatform);
}

void useWindowlessPlatform()
{
    choosePlatform(WindowlessPlatform);
}

bool isWindowlessPlatform(const QString &platformName)
{
    return platformName == QLatin1String(WindowlessPlatform);
}

void drawWithoutOpenGl()
{
    if (qEnvironmentVariableIsSet(GlIntegrationVariable))
        return;
    qputenv(GlIntegrationVariable, "none");
    glChosenHere = true;
}

void restoreOpenGlChoice()
{
    if (!glChosenHere)
        return;
    qunsetenv(GlIntegrationVariable);
    glChosenHere = false;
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
