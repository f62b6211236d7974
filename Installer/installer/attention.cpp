#include "installer/attention.h"

#include "platform/attention.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

void askForAttention(QWidget *window)
{
    if (window->isActiveWindow() && !window->isMinimized())
        return;
    if (Platform::flashUntilInFront(quintptr(window->winId())))
        return;
    // The toolkit's own alert does nothing for a window it still counts as
    // active, which a minimised window stays where the window manager gives
    // the focus to no other; the platform window marks it either way.
    QWindow *handle = window->windowHandle();
    if (handle && handle->handle())
        handle->handle()->setAlertState(true);
}
