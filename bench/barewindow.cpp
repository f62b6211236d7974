// barewindow [--run PROGRAM ARGUMENTS...]
//
// The least a Qt Widgets program does to show a window like the installer's:
// an empty widget of the same fixed size with the same window flags and
// transparent background, shown at once. The benchmark times its start to
// the window's map against the installer's.
//
// With --run it is the least such a program does in a silent installation:
// the same application and widget on the windowless platform, never shown,
// and PROGRAM run to its end; it exits with PROGRAM's exit code. The
// benchmark sets it beside the installer's silent run of the launcher alone.

#include "installer/mainwindow.h"

#include <QApplication>
#include <QProcess>
#include <QWidget>

int main(int argc, char *argv[])
{
    const bool silent = argc > 2 && qstrcmp(argv[1], "--run") == 0;
    if (silent)
        qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setFixedSize(MainWindow::fixedWindowSize);
    if (silent) {
        QStringList arguments = QCoreApplication::arguments().mid(3);
        return QProcess::execute(QString::fromLocal8Bit(argv[2]), arguments);
    }
    window.show();
    return app.exec();
}
