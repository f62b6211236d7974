// barewindow
//
// The least a Qt Widgets program does to show a window like the installer's:
// an empty widget of the same fixed size with the same window flags and
// transparent background, shown at once. The benchmark times its start to
// the window's map against the installer's.

#include "installer/mainwindow.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setFixedSize(MainWindow::fixedWindowSize);
    window.show();
    return app.exec();
}
