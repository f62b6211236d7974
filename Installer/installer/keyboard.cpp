#include "installer/keyboard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Seen by the application before the focused widget: the toolkit's buttons
// take Return only when they are a dialog's default, and its check boxes
// never do.
class KeyboardSupport : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate)
            showFocusOf(watched);
        else if (event->type() == QEvent::Show)
            activateIfModal(watched);
        else if (event->type() == QEvent::KeyPress && isReturnPress(static_cast<QKeyEvent *>(event)))
            return pressFocusedButton(watched, static_cast<QKeyEvent *>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    static bool pressFocusedButton(QObject *watched, const QKeyEvent *event)
    {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        // A held key repeats; one press is one click.
        if (!event->isAutoRepeat())
            button->click();
        return true;
    }

    // The dialogs are tool windows, which Windows shows without activating
    // them: the keys would still go to the window that the dialog blocks, and
    // neither Escape nor Return would reach it. Asked once it is on screen.
    static void activateIfModal(QObject *watched)
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (window && window->isWindow() && window->isModal())
            QTimer::singleShot(0, window, [window] { window->activateWindow(); });
    }

    // A control given the focus before its window was shown (the first
    // control of a page or a box) takes it when the window becomes active,
    // after the window has been drawn: it is drawn again with its focus look.
    static void showFocusOf(QObject *watched)
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (window && window->isWindow() && window->focusWidget())
            window->focusWidget()->update();
    }
};

} // namespace

bool isReturnPress(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

void supportKeyboard(QCoreApplication &app)
{
    app.installEventFilter(new KeyboardSupport(&app));
}
