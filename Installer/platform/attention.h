#pragma once

#include <QtGlobal>

namespace Platform {

// Has the system mark the top-level window whose system handle is window
// (its taskbar entry, and its caption, flash) until the user brings it to
// the front. False where the system has no such mark of its own and leaves
// it to the window manager, which the toolkit asks.
bool flashUntilInFront(quintptr window);

} // namespace Platform
