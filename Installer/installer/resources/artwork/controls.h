#pragma once

class QPainter;

// Focus is the look at rest with a ring that shows where the keyboard is.
enum class ButtonState { Normal, Hover, Pressed, Disabled, Focus };

// Control bitmaps, each painted on a prepared canvas of the control's size:
// the title buttons' and the back button's square of their style-sheet width,
// the install button's and the folder button's size, a 16 px check box
// indicator.
void closeButton(QPainter &painter, ButtonState state);
void minimiseButton(QPainter &painter, ButtonState state);
void backButton(QPainter &painter, ButtonState state);
void installButton(QPainter &painter, ButtonState state);
void pathChooserButton(QPainter &painter, ButtonState state);
void checkBoxIndicator(QPainter &painter, bool checked, bool focused = false);
