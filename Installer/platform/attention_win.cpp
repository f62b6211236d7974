#include "platform/attention.h"

#include <windows.h>

namespace Platform {

// The toolkit's alert flashes the taskbar entry a few times only; this one
// goes on, caption and entry, until the window comes to the front.
bool flashUntilInFront(quintptr window)
{
    FLASHWINFO flash {};
    flash.cbSize = sizeof flash;
    flash.hwnd = reinterpret_cast<HWND>(window);
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    // The return value is whether the window was drawn active before, not
    // whether the call worked.
    FlashWindowEx(&flash);
    return true;
}

} // namespace Platform
