// Runs the main window in silent mode until it ends the event loop, so a
// test can check the exit code, the log output and the terminal line from
// outside.
//   low-space  the command-line folder's drive has too little space
//   error      the worker reports a failure, then ends
//   done       the worker ends
#include "logcapture.h"

#include "installer/mainwindow.h"
#include "installer/msgbox.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(installer);
    writeLogLinesToStandardError();
    const QString mode = argc > 1 ? argv[1] : "";

    // There is nobody to answer in a silent run.
    MsgBox::setAnswerer([](MsgBox &) {
        std::fprintf(stderr, "unexpected box\n");
        std::_Exit(3);
        return 0;
    });
    MainWindow::setFreeSpaceQuery([](const QString &) { return qint64(79) * 1024 * 1024; });

    MainWindow window;
    window.commandLine.hideUi = true;
    window.commandLine.targetPath = QDir::tempPath() + "/silent/";
    if (mode == "low-space")
        QMetaObject::invokeMethod(&window, &MainWindow::installDirectly, Qt::QueuedConnection);
    if (mode == "error")
        window.onHandleErr("unpack failed", "cannot unpack: 7za.exe ended with exit code 2");
    if (mode == "error" || mode == "done")
        QMetaObject::invokeMethod(&window, &MainWindow::onProgressDone, Qt::QueuedConnection);
    if (mode != "low-space" && mode != "error" && mode != "done") {
        std::fprintf(stderr, "no run for mode \"%s\"\n", qPrintable(mode));
        return 4;
    }
    const int result = app.exec();
    std::fprintf(stderr, "failure: %s: %s\n", qPrintable(window.failureText()), qPrintable(window.failureCause()));
    return result;
}
