#pragma once

class QWidget;

// Asks for the user's attention to window when it is minimised or not in
// front: the system (on Windows) or the window manager marks it, its taskbar
// entry flashes, until the user brings it up. A window in front is left
// alone.
void askForAttention(QWidget *window);
