#pragma once

namespace Platform {

// True when a display server is named (DISPLAY or WAYLAND_DISPLAY) or the
// caller chose a platform for the toolkit (QT_QPA_PLATFORM).
bool hasDisplay();

// Lets the application object start without a display server when none is
// there, by choosing the windowless platform; a display that is there, or a
// platform chosen by the caller, is kept.
void allowRunningWithoutDisplay();

// Chooses the toolkit's platform without a screen, input or fonts, whatever
// display is there: for a run that never shows a window.
void useWindowlessPlatform();

} // namespace Platform
