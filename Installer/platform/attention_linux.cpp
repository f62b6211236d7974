#include "platform/attention.h"

namespace Platform {

// Under X11 and Wayland the mark is a request to the window manager, made
// through the toolkit's own connection to the display.
bool flashUntilInFront(quintptr)
{
    return false;
}

} // namespace Platform
