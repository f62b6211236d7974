#include "installer/commandlinehandler.h"
#include "installer/application.h"
#include "installer/elevation.h"
#include "installer/install.h"
#include "installer/mainwindow.h"
#include "installer/scaling.h"
#include "platform/detachedremoval.h"
#include "platform/display.h"
#include "platform/endrequests.h"
#include "platform/filenames.h"
#include "platform/fontwarmup.h"
#include "platform/permissions.h"
#include "utilities.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char *argv[])
{
    // Before anything is created: the caller's setting would otherwise decide
    // who may change or run the installed product.
    Platform::useStandardCreationPermissions();
    Platform::useUnicodeFileNames();

    int notElevatedExit = 0;
    if (!ensureAdmin(argc, argv, notElevatedExit)) {
        qDebug() << "return for admin rights";
        return notElevatedExit;
    }

    // A silent install shows no window, so it must also run where no display
    // is there (a server, a provisioning script): it gets the toolkit's
    // platform without a screen or fonts, which needs no display server and
    // starts in a fraction of the time. An interactive start falls back to
    // that platform where no display answers, rather than abort in the
    // toolkit before the log exists, and is refused below.
    const bool silentRun = CommandLineHandler::asksForSilentRun(CommandLineHandler::argumentsOf(argc, argv));
    if (silentRun) {
        Platform::useWindowlessPlatform();
    } else {
        Platform::allowRunningWithoutDisplay();
        Platform::drawWithoutOpenGl();
    }
    Platform::FontWarmUp fontWarmUp(!silentRun);

    followScreenDensity();
    holdToolkitMessages();
    QApplication app(argc, argv);
    // Held from the start, so that the removal at the end reaches the folder
    // the installer was started from, whatever is renamed or linked along its
    // path meanwhile.
    const Platform::HeldFolder packageFolder(QCoreApplication::applicationDirPath());
    Platform::restorePlatformChoice();
    Q_INIT_RESOURCE(installer);
    setupApplication(app, silentRun ? Skin::None : Skin::Applied);

    CommandLineHandler handler;
    if (!checkArguments(QCoreApplication::arguments(), handler)) {
        reportOnTerminal(QStringLiteral("invalid command line"),
                         QStringLiteral("-u needs -d FOLDER, an existing folder that is not the root folder"));
        return -1;
    }
    if (!handler.hideUi && Platform::isWindowlessPlatform(QGuiApplication::platformName())) {
        qCritical() << "no display: the installer window cannot be shown";
        reportOnTerminal(QStringLiteral("no display"),
                         QStringLiteral("the installer window needs a desktop session; "
                                        "to install without a window, start it with -u -d FOLDER"));
        return -1;
    }
    if (!handler.hideUi)
        loadToolkitCatalogue(app);

    qDebug() << "running dir:" << QCoreApplication::applicationDirPath();

    // A silent caller must learn that nothing was installed. Without a usable
    // guard a second instance could not see this one, so the installer does
    // not run at all; the critical line says why.
    switch (takeInstanceMutex("VelaIninstallMutex")) {
    case Platform::InstanceLock::State::Taken:
        break;
    case Platform::InstanceLock::State::HeldElsewhere:
        qDebug() << "duplicate instance";
        if (!handler.hideUi)
            return 0;
        reportOnTerminal(QStringLiteral("another installer is running"), QStringLiteral("wait for it to end"));
        return -1;
    case Platform::InstanceLock::State::Unusable:
        reportOnTerminal(QStringLiteral("cannot tell whether another installer is running"),
                         "its lock cannot be used: " + instanceLockProblem());
        return -1;
    }

    if (!handler.hideUi)
        fitScaleToScreen(MainWindow::fixedWindowSize);
    fontWarmUp.wait();
    MainWindow window;
    window.commandLine = handler;
    // Between installations a request to end the process ends it as before;
    // during one, the worker stops at its next step and takes it back.
    Platform::catchEndRequests([&window](int signal) {
        if (!window.isInstalling())
            Platform::endBySignal(signal);
    });
    if (handler.hideUi) {
        // Inside the event loop, which the run ends with its exit code.
        QMetaObject::invokeMethod(&window, &MainWindow::installDirectly, Qt::QueuedConnection);
    } else {
        placeInWorkArea(&window);
        window.show();
        Platform::restoreOpenGlChoice();
    }

    const int result = app.exec();

    releaseInstanceMutex();
    // A silent run leaves its package to its caller; after a failed
    // installation the user tries again from the same package.
    if (handler.hideUi) {
        if (result != 0)
            reportOnTerminal(window.failureText(), window.failureCause());
    } else if (window.installationFailed()) {
        qDebug() << "package folder kept, the installation failed:" << packageFolder.currentPath();
    } else {
        rmOpeningFolder(packageFolder, 3);
    }
    shutdownLogging();
    return result;
}
