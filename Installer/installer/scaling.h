#pragma once

class QSize;
class QWidget;

// Before the application object exists: the windows follow the screen's
// density, fractional ones (1.25, 1.5) at their own scale instead of rounded
// to the next whole one.
void followScreenDensity();

// Once the application object exists and before any window: the scale of
// the primary screen, in the quarter steps desktops offer (125 %, 150 %,
// never below 100 %), so that a resolution a little off 96 dpi, such as a
// screen's physical one reported where the user chose none, blurs nothing;
// and where a window of windowSize would not fit the work area at that scale
// (a 2x desktop on a 1080-line screen), just small enough to fit it.
void fitScaleToScreen(const QSize &windowSize);

// Moves window to the centre of its screen's work area, inside it.
void placeInWorkArea(QWidget *window);
