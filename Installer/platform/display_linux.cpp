/*
 * Falls back to the offscreen platform only when the environment names no platform and no X11 or
 * Wayland display, while the windowless choice replaces any setting.
 */
#include "display.h"

#include <QByteArray>
#include <QtGlobal>

namespace Platform {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void allowRunningWithoutDisplay()
{
    if (!hasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void useWindowlessPlatform()
{
    qputenv("QT_QPA_PLATFORM", "minimal");
}

} // namespace Platform
