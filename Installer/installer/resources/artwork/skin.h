#pragma once

#include <QColor>
#include <QSize>
#include <QString>

// What the bitmaps share with the windows: the size of the main window and of
// the controls they fill, and the colours the style sheet paints around them.
// The main window's form and the style sheet hold these; the generator reads
// them from there, so that each number is written down once.
struct Skin {
    QSize mainWindow;     // MainWindow's geometry in its form
    QSize closeButton;    // #pushButton_close's width, square
    QSize minimiseButton; // #pushButton_min's width, square
    QSize backButton;     // #pushButton_back's width, square
    QSize installButton;  // #pushButton_install's width and height
    QSize pathChooser;    // pushButton_choose_path's fixed size in the form

    QColor teal;       // the progress bar's fill: the skin's accent
    QColor tealDeep;   // the finished page's buttons
    QColor tealBright; // the install path's text
    QColor tealMuted;  // the finished page's button text
    QColor edge;       // the install path field's border
};

// Reads the skin from the style sheet and the main window's form. Returns an
// empty text on success, else what could not be read.
QString loadSkin(const QString &styleSheetPath, const QString &formPath);

// The skin loadSkin() read.
const Skin &skin();
