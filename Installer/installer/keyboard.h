#pragma once

class QCoreApplication;
class QKeyEvent;

// For every window: Return and Enter press the focused button or tick the
// focused box, as Space does (people press Return; Escape keeps what each
// window does with it), and the focused control shows its focus as soon as
// its window is active.
void supportKeyboard(QCoreApplication &app);

// Whether the key event is a press of Return or Enter (also on the keypad)
// without other modifiers.
bool isReturnPress(const QKeyEvent *event);
