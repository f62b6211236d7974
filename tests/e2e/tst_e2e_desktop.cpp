#include "e2esession.h"
#include "files.h"
#include "testenv.h"

#include <QFile>
#include <QThread>

#include <cmath>

// The installer on a desktop: a window manager (openbox) with a taskbar, the
// keyboard alone, and screens of several sizes and densities.
class TestDesktop : public QObject, private E2EFixture
{
    Q_OBJECT

private slots:
    void cleanup();

    void keyboardOnlyInstall();
    void windowFitsTheWorkArea_data();
    void windowFitsTheWorkArea();
    void attentionWhenDoneMinimised();

private:
    // The main window once it has the keyboard focus; empty when it does
    // not get it.
    QString focusedMainWindow(const InstallerRun &run);
    // Presses keys on whatever has the focus, as a person at the keyboard.
    void press(const QStringList &keys) { display->run("xdotool", QStringList{"key", "--delay", "100"} + keys); }
    bool waitForGone(const InstallerRun &run, const QString &window);
};

void TestDesktop::cleanup()
{
    tearDown();
}

QString TestDesktop::focusedMainWindow(const InstallerRun &run)
{
    const QString window = run.waitForOtherWindow({});
    if (window.isEmpty())
        return {};
    if (!QTest::qWaitFor([&] { return display->focusedWindow() == window; }, 30000))
        return {};
    // The start page is up: its free-space line has been checked.
    QThread::msleep(500);
    return window;
}

bool TestDesktop::waitForGone(const InstallerRun &run, const QString &window)
{
    return QTest::qWaitFor([&] { return !run.visibleWindows().contains(window); }, 30000);
}

// From the first key to the installed product without a pointer: the
// agreement read and closed, the install started and finished with Tab,
// Return and Escape. Every dialog belongs to the main window.
void TestDesktop::keyboardOnlyInstall()
{
    VERIFY_NOTHING_WRONG(setUp(QSize(1280, 1024), Desktop::WindowManager));
    InstallerRun run(*display, packageDir());
    const QString window = focusedMainWindow(run);
    QVERIFY2(!window.isEmpty(), qPrintable(run.output()));
    saveScreenshot(display->grab(window), "keyboard-start");

    // The focus starts on the install button; one step back is the link.
    press({"shift+Tab", "Return"});
    const QString agreement = run.waitForOtherWindow({window});
    QVERIFY(!agreement.isEmpty());
    QCOMPARE(display->geometry(agreement).size(), agreementsSize);
    QVERIFY2(display->property(agreement, "WM_TRANSIENT_FOR").endsWith(QString::number(window.toULong(), 16)),
             qPrintable(display->property(agreement, "WM_TRANSIENT_FOR")));
    saveScreenshot(display->grab(agreement), "keyboard-agreement");
    press({"Escape"});
    QVERIFY(waitForGone(run, agreement));

    // Forward to the install button again, and install.
    press({"Tab", "Return"});
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(environment->programsDir() + "/CloudGameVela/CloudGameVela.exe"); },
                             120000),
             qPrintable(run.output()));
    // The finished page offers the launcher first; Done is one step back.
    QThread::msleep(1500);
    saveScreenshot(display->grab(window), "keyboard-finished");
    press({"shift+Tab", "Return"});
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(fileFingerprints(environment->programsDir() + "/CloudGameVela"),
             fileFingerprints(SOURCE_DIR "/demo/payload"));
}

void TestDesktop::windowFitsTheWorkArea_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("dpi");
    for (const QSize &screen : {QSize(1280, 1024), QSize(1920, 1080)}) {
        for (int dpi : {96, 144, 192})
            QTest::addRow("%dx%d at %d dpi", screen.width(), screen.height(), dpi) << screen << dpi;
    }
}

// The window takes the scale of the screen's density, fractional ones
// included, as far as the work area holds it, and opens inside the work area.
void TestDesktop::windowFitsTheWorkArea()
{
    QFETCH(QSize, screen);
    QFETCH(int, dpi);

    VERIFY_NOTHING_WRONG(setUp(screen, Desktop::WindowManager, dpi));
    InstallerRun run(*display, packageDir());
    const QString window = focusedMainWindow(run);
    QVERIFY2(!window.isEmpty(), qPrintable(run.output()));
    const QRect shown = display->geometry(window);
    const QRect area = display->workArea();
    saveScreenshot(display->grab(window), QString("scale-%1x%2-%3dpi").arg(screen.width()).arg(screen.height()).arg(dpi));

    const QString where = QString("window %1,%2 %3x%4 in work area %5,%6 %7x%8")
                              .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                              .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    QVERIFY2(area.contains(shown), qPrintable(where));
    const qreal scale = dpi / 96.0;
    const QSize full(qRound(mainWindowSize.width() * scale), qRound(mainWindowSize.height() * scale));
    if (area.width() >= full.width() && area.height() >= full.height()) {
        QVERIFY2(qAbs(shown.width() - full.width()) <= 1 && qAbs(shown.height() - full.height()) <= 1,
                 qPrintable(where));
    } else {
        // Scaled down just enough: it fills the work area in its tighter
        // direction to within a few percent.
        const qreal filled = qMax(qreal(shown.width()) / area.width(), qreal(shown.height()) / area.height());
        QVERIFY2(filled >= 0.95, qPrintable(where));
        QVERIFY2(std::abs(qreal(shown.width()) / shown.height() - qreal(mainWindowSize.width()) / mainWindowSize.height()) < 0.01,
                 qPrintable(where));
    }
}

// An install that ends while the window is minimised asks for the user's
// attention, and leaves the window where the user put it.
void TestDesktop::attentionWhenDoneMinimised()
{
    VERIFY_NOTHING_WRONG(setUp(QSize(1280, 1024), Desktop::WindowManager));
    const QString gate = environment->root() + "/gate";
    QVERIFY(gateArchiver(packageDir(), gate));
    InstallerRun run(*display, packageDir());
    const QString window = focusedMainWindow(run);
    QVERIFY2(!window.isEmpty(), qPrintable(run.output()));

    press({"Return"});
    QVERIFY(QTest::qWaitFor([] { return archiverStarted(); }, 30000));
    display->run("xdotool", {"windowminimize", "--sync", window});
    QVERIFY(!display->property(window, "_NET_WM_STATE").contains("_NET_WM_STATE_DEMANDS_ATTENTION"));
    QVERIFY(QFile::remove(gate));

    QVERIFY2(QTest::qWaitFor([&] {
                 return display->property(window, "_NET_WM_STATE").contains("_NET_WM_STATE_DEMANDS_ATTENTION");
             }, 120000),
             qPrintable(display->property(window, "_NET_WM_STATE")));
    QVERIFY(display->property(window, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"));
}

INSTALLER_TEST_MAIN(TestDesktop)
#include "tst_e2e_desktop.moc"
