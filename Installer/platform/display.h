#pragma once

#include <QString>

namespace Platform {

// For a start that may show a window: the toolkit tries the display
// server's platforms in turn and, where none is there or none answers (no
// DISPLAY, a stale one, a Wayland session without the plugin), takes the
// windowless platform instead of aborting, so that start-up reaches the log
// and can refuse the window there. A platform the caller chose is kept.
void allowRunningWithoutDisplay();

// Chooses the toolkit's platform without a screen, input or fonts, whatever
// display is there: for a run that never shows a window.
void useWindowlessPlatform();

// True when the toolkit runs on the windowless platform (by the choices
// above, or the caller's): no window can be shown.
bool isWindowlessPlatform(const QString &platformName);

// The windows are drawn by the processor alone, which the X11 platform
// otherwise only decides after loading the system's OpenGL driver to choose
// each window's visual: with a software driver, the largest part of a
// window's first showing. A caller's choice is kept. The platform reads the
// choice when it makes its first window; restoreOpenGlChoice gives it back
// after that.
void drawWithoutOpenGl();
void restoreOpenGlChoice();

// Gives the environment back the caller's choice of platform, once the
// application object has made its own: programs the installer starts (the
// launcher) must not inherit the installer's.
void restorePlatformChoice();

} // namespace Platform
