#pragma once

class QPainter;

// Window backgrounds, each painted over the whole of a prepared canvas of the
// window's size: a dark rounded panel with a soft shadow, laid out around
// where the window places its controls.
void startBackground(QPainter &painter);      // main window, start page
void progressBackground(QPainter &painter);   // main window, progress and finished pages
void messageBoxBackground(QPainter &painter); // message box
void agreementsBackground(QPainter &painter); // agreements dialog
