/*
 * Tests the installer's main window with its message boxes, folder chooser and free-space query
 * replaced by the test's own hooks. init makes a fresh TestEnvironment and installs the three
 * hooks. The box hook records each box into boxes and answers it from the answers queue. The
 * chooser hook logs "caption|start" with the options and returns nextFolder, and the space hook
 * returns freeBytes. Each test sets these members, drives the window by clicks, key presses or
 * direct slot calls, and then checks the recorded boxes and chooser calls and the state of the
 * widgets. cleanup removes the hooks, so a test may replace any one of them for its own run.
 */
#include "installer/finishedwnd.h"
#include "installer/mainwindow.h"
#include "files.h"
#include "installer/msgbox.h"
#include "processes.h"
#include "registerhelper.h"
#include "testenv.h"
#include "windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QStackedWidget>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// A qint64, so that products such as 10 * 1024 * MB, which is 10 GiB and above the int range, are
// computed in 64 bits.
const qint64 MB = 1024 * 1024;

// One message box as the answerer saw it. okShown and cancelShown come from isHidden, so they say
// whether the box hid a button, not whether the box was on screen yet.
struct ShownBox
{
    QString text;
    QString okText;
    bool okShown;
    bool cancelShown;
};

// A named child of the given type, or null when the window has none; the tests use the result
// directly, so the names must match the window's form.
template <typename T>
T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(name);
}

} // namespace

// The start page, the folder chooser, the free-space rule, dragging and the
// page logic of the main window. Message boxes, the folder dialog and the
// free-space figure are answered by the test.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Each _data slot fills QtTest's table, and the slot of the same name then runs once per row;
    // init and cleanup run around every one of these.
    void startPage();
    void installButtonRule_data();
    void installButtonRule();
    void chooseFolder_data();
    void chooseFolder();
    void chooserStartsFromThePathField();
    void alreadyInstalledBlocksTheChooser_data();
    void alreadyInstalledBlocksTheChooser();
    void diskSpace_data();
    void diskSpace();
    void reselectWithRegisteredProduct();
    void rootFolderIsRefused();
    void noSpaceWarningBeforeTheWindowShows();
    void iconOnceTheWindowHasPainted();
    void silentExits_data();
    void silentExits();
    void drag_data();
    void drag();
    void agreementLinkOpensTheDialog();
    void closeFromStartPage_data();
    void closeFromStartPage();
    void finishedPage();
    void finishedPageStartsTheLauncher();
    void failureShownWhenTheWorkerEnds_data();
    void failureShownWhenTheWorkerEnds();

private:
    // Each test starts without an earlier installation.
    // A fresh environment per test, so that nothing one test installs or
    // registers is seen by the next.
    std::unique_ptr<TestEnvironment> environment;
    // Every box answered during the current test, in the order shown; init empties it.
    QList<ShownBox> boxes;
    QList<int> answers; // given in order; 0 once used up
    // One "caption|start" entry per chooser call, so a test checks both how often the chooser
    // opened and at which folder.
    QStringList chooserCalls;
    // Holds only the options of the most recent chooser call.
    QFileDialog::Options chooserOptions;
    // What the chooser returns. An empty string acts as a cancelled dialog, as the "cancelled" row
    // of chooseFolder shows.
    QString nextFolder;
    // Read at every query rather than copied, so a test that sets it before building the window
    // controls what the window sees.
    qint64 freeBytes = 0;
};

void TestMainWindow::init()
{
    environment.reset(new TestEnvironment);
    boxes.clear();
    answers.clear();
    chooserCalls.clear();
    nextFolder.clear();
    // 10 GiB is far above the 80 MB the window requires, so no space warning appears unless a test
    // lowers it.
    freeBytes = 10 * 1024 * MB;
    // The label text and the button state are read before answering, so each record holds what the
    // box showed when it was answered.
    MsgBox::setAnswerer([this](MsgBox &box) {
        auto *ok = box.findChild<QPushButton *>("pushButton_ok");
        auto *cancel = box.findChild<QPushButton *>("pushButton_cancel");
        boxes << ShownBox{box.findChild<QLabel *>("label")->text(), ok->text(), !ok->isHidden(),
                          !cancel->isHidden()};
        return answers.isEmpty() ? 0 : answers.takeFirst();
    });
    MainWindow::setDirectoryChooser(
        [this](QWidget *, const QString &caption, const QString &start, QFileDialog::Options options) {
            chooserCalls << caption + "|" + start;
            chooserOptions = options;
            return nextFolder;
        });
    MainWindow::setFreeSpaceQuery([this](const QString &) { return freeBytes; });
}

// The hooks capture this and the test's members, so they are cleared before the next test can run
// and the window's own dialogs and query come back.
void TestMainWindow::cleanup()
{
    MsgBox::setAnswerer({});
    MainWindow::setDirectoryChooser({});
    MainWindow::setFreeSpaceQuery({});
    environment.reset();
}

void TestMainWindow::startPage()
{
    MainWindow window;
    // Qt::Window is masked out, leaving exactly a frameless window with a minimise button only.
    QCOMPARE(window.windowFlags() & ~Qt::Window,
             Qt::WindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint));
    QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(window.size(), QSize(678, 549));
    // Equal minimum and maximum sizes mean the 678 by 549 window cannot be resized.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(child<QCheckBox>(&window, "checkBox_agreements")->isChecked());
    QVERIFY(child<QCheckBox>(&window, "checkBox_qlb")->isChecked());
    QVERIFY(child<QCheckBox>(&window, "checkBox_shortcuts")->isChecked());

    auto *path = child<QLineEdit>(&window, "lineEdit_path");
    // The path field and the command line's target path both start from the registered install
    // location.
    QCOMPARE(path->text(), RegisterHelper::getInstallLocation());
    QCOMPARE(window.commandLine.targetPath, RegisterHelper::getInstallLocation());
    QVERIFY(path->isReadOnly());
    QCOMPARE(path->contextMenuPolicy(), Qt::NoContextMenu);
    // With the agreement ticked by default, the install button is enabled exactly when the path is
    // not empty.
    QCOMPARE(child<QPushButton>(&window, "pushButton_install")->isEnabled(), !path->text().isEmpty());
    QCOMPARE(child<QLabel>(&window, "label_agreements")->cursor().shape(), Qt::PointingHandCursor);
    // Only the start page exists before an installation begins, and page_num stays unset until a
    // later page sets it (finishedPage expects "bg_progress").
    QCOMPARE(child<QStackedWidget>(&window, "stackedWidget")->count(), 1);
    QVERIFY(!child<QWidget>(&window, "widget_bg")->property("page_num").isValid());
    QVERIFY(boxes.isEmpty());
}

void TestMainWindow::installButtonRule_data()
{
    QTest::addColumn<QString>("path");
    // A comma-separated list of steps: "click" toggles the box as a person would, "code" toggles
    // it with setChecked, and anything else changes the path.
    QTest::addColumn<QString>("agreement");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("path, ticked") << "/srv/CloudGameVela/" << "" << true;
    QTest::newRow("no path, ticked") << "" << "" << false;
    QTest::newRow("path, unticked by click") << "/srv/CloudGameVela/" << "click" << false;
    QTest::newRow("path, ticked again by click") << "/srv/CloudGameVela/" << "click,click" << true;
    QTest::newRow("no path, ticked again by click") << "" << "click,click" << false;
    // Only a person's click re-evaluates; a change in code waits for the
    // next change of the path.
    QTest::newRow("path, unticked in code") << "/srv/CloudGameVela/" << "code" << true;
    // "code" unticks without re-evaluating, and the path change then re-evaluates, sees the box
    // unticked and disables the button.
    QTest::newRow("path, unticked in code, path changes")
        << "/srv/CloudGameVela/" << "code,path" << false;
}

void TestMainWindow::installButtonRule()
{
    QFETCH(QString, path);
    QFETCH(QString, agreement);
    QFETCH(bool, enabled);

    MainWindow window;
    auto *pathField = child<QLineEdit>(&window, "lineEdit_path");
    auto *box = child<QCheckBox>(&window, "checkBox_agreements");
    // The placeholder makes the next setText a real change even when path equals the field's first
    // text, for example two empty strings, so the path's change signal is always sent.
    pathField->setText("/placeholder/");
    pathField->setText(path);
    for (const QString &step : agreement.split(',', Qt::SkipEmptyParts)) {
        if (step == "click")
            box->click();
        else if (step == "code")
            box->setChecked(!box->isChecked());
        else
            pathField->setText(path + "other/");
    }
    QCOMPARE(child<QPushButton>(&window, "pushButton_install")->isEnabled(), enabled);
}

void TestMainWindow::chooseFolder_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    // Backslashes become slashes and the product folder name is appended with a trailing slash. A
    // chosen folder whose last part already is the product folder, in any letter case, is kept as
    // is. Only the last part counts, so "/srv/CloudGameVela/x" still gets the name appended.
    QTest::newRow("product folder appended") << "/srv/games" << "/srv/games/CloudGameVela/";
    QTest::newRow("trailing slash") << "/srv/games/" << "/srv/games/CloudGameVela/";
    QTest::newRow("backslashes") << "D:\\Games" << "D:/Games/CloudGameVela/";
    QTest::newRow("drive root") << "E:\\" << "E:/CloudGameVela/";
    QTest::newRow("root folder") << "/" << "/CloudGameVela/";
    QTest::newRow("product folder in other case") << "/srv/games/cloudgamevela"
                                                  << "/srv/games/cloudgamevela/";
    QTest::newRow("product folder with slash") << "/srv/CLOUDGAMEVELA/" << "/srv/CLOUDGAMEVELA/";
    QTest::newRow("product folder further up") << "/srv/CloudGameVela/x"
                                               << "/srv/CloudGameVela/x/CloudGameVela/";
    // A cancelled chooser leaves the path field as it was.
    QTest::newRow("cancelled") << "" << "/start/CloudGameVela/";
}

void TestMainWindow::chooseFolder()
{
    QFETCH(QString, chosen);
    QFETCH(QString, path);

    MainWindow window;
    auto *pathField = child<QLineEdit>(&window, "lineEdit_path");
    pathField->setText("/start/CloudGameVela/");
    QStringList queried;
    // This replaces init's space hook for this test only, to log which paths the window asks
    // about; cleanup still clears it.
    MainWindow::setFreeSpaceQuery([&queried](const QString &p) {
        queried << p;
        return 10 * 1024 * MB;
    });

    nextFolder = chosen;
    QTest::mouseClick(child<QPushButton>(&window, "pushButton_choose_path"), Qt::LeftButton);
    QCOMPARE(chooserCalls.size(), 1);
    QCOMPARE(pathField->text(), path);
    // The free-space line follows a new folder.
    QCOMPARE(queried.contains(path), !chosen.isEmpty());
    // No box is expected, because the space hook reports 10 GiB.
    QVERIFY(boxes.isEmpty());
}

// The chooser opens at the nearest folder that exists of the one in the path
// field (the proposed product folder is usually still to be made), and, as
// a root process on the user's display, only chooses: it can neither rename,
// delete nor make a folder.
void TestMainWindow::chooserStartsFromThePathField()
{
    const QString games = environment->root() + "/games";
    QVERIFY(QDir().mkpath(games + "/CloudGameVela"));
    MainWindow window;
    auto *pathField = child<QLineEdit>(&window, "lineEdit_path");
    pathField->setText(games + "/CloudGameVela/");
    QTest::mouseClick(child<QPushButton>(&window, "pushButton_choose_path"), Qt::LeftButton);
    pathField->setText(games + "/not yet/CloudGameVela/");
    QTest::mouseClick(child<QPushButton>(&window, "pushButton_choose_path"), Qt::LeftButton);
    pathField->setText("");
    QTest::mouseClick(child<QPushButton>(&window, "pushButton_choose_path"), Qt::LeftButton);
    // The field's folder exists, so the first call starts at the field's text, slash included.
    // "not yet" is missing, so the second call falls back to its nearest existing parent, games,
    // without a slash. An empty field starts at the environment's programs folder.
    QCOMPARE(chooserCalls, QStringList({"Choose a directory|" + games + "/CloudGameVela/",
                                        "Choose a directory|" + games,
                                        "Choose a directory|" + environment->programsDir()}));
    QVERIFY(chooserOptions.testFlag(QFileDialog::ShowDirsOnly));
#ifdef Q_OS_WIN
    // Wine runs every program as an administrator.
    const bool elevated = true;
#else
    // The chooser is expected to be read-only exactly when the test runs with an effective user id
    // of root.
    const bool elevated = ::geteuid() == 0;
#endif
    QCOMPARE(chooserOptions.testFlag(QFileDialog::ReadOnly), elevated);
}

void TestMainWindow::alreadyInstalledBlocksTheChooser_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("shortened");
    // 14 letters keep the path short enough for the box's line. The second row, with two runs of
    // 60 letters, is too wide for it.
    QTest::newRow("fits") << "/srv/games/" + QString(14, 'a') + "/CloudGameVela/" << false;
    QTest::newRow("too long") << "/srv/" + QString(60, 'a') + "/middle/" + QString(60, 'z') + "/CloudGameVela/"
                              << true;
}

void TestMainWindow::alreadyInstalledBlocksTheChooser()
{
    QFETCH(QString, location);
    QFETCH(bool, shortened);
    // With the product registered, the folder button shows a box naming the install location
    // instead of opening the chooser.
    QVERIFY(RegisterHelper::addInstallerReg(location, "1.0.0.0", "维拉云端", 100));
    // The box's font as the skin gives it.
    qApp->setStyleSheet(QString::fromUtf8(readFile(":/def.css")));
    // The guard restores the plain style sheet even when a check ends the test early.
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // How wide the location is shown, against the width of the box's line.
    int shownWidth = 0;
    int lineWidth = 0;
    // This replaces init's answerer for this test. section('\n', 1) takes the text after the first
    // line break, which is the shown location, and measures its width in the label's font.
    MsgBox::setAnswerer([&](MsgBox &box) {
        auto *label = box.findChild<QLabel *>("label");
        shownWidth = label->fontMetrics().horizontalAdvance(label->text().section('\n', 1));
        lineWidth = box.findChild<QWidget *>("scrollArea_text")->contentsRect().width();
        // Only cancelShown is read from this box; the OK text and okShown are filled in without
        // looking at the box.
        boxes << ShownBox{label->text(), QString(), true, !box.findChild<QPushButton *>("pushButton_cancel")->isHidden()};
        return 0;
    });

    MainWindow window;
    auto *pathField = child<QLineEdit>(&window, "lineEdit_path");
    const QString before = pathField->text();
    QTest::mouseClick(child<QPushButton>(&window, "pushButton_choose_path"), Qt::LeftButton);

    QVERIFY(chooserCalls.isEmpty());
    QCOMPARE(boxes.size(), 1);
    const QStringList lines = boxes[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("维拉云端 is already installed on"));
    // Whole where it fits on the line, else shortened in the middle to fit it.
    if (shortened) {
        // U+2026 is the ellipsis. Keeping the start "/srv/aaa" and the end "Vela/" shows that the
        // middle was cut.
        QVERIFY2(lines[1].contains(QChar(0x2026)) && lines[1].startsWith("/srv/aaa") && lines[1].endsWith("Vela/"),
                 qPrintable(lines[1]));
    } else {
        QCOMPARE(lines[1], location);
    }
    QVERIFY2(shownWidth > 0 && shownWidth <= lineWidth, qPrintable(QString("%1 of %2").arg(shownWidth).arg(lineWidth)));
    QVERIFY(!boxes[0].cancelShown);
    // The refusal leaves the path field unchanged.
    QCOMPARE(pathField->text(), before);
}

void TestMainWindow::diskSpace_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("remain");
    QTest::addColumn<bool>("warned");
    // The free space is shown in whole GB with the fraction dropped, so 1.9 GB shows as 1GB and 80
    // MB as 0GB. A warning comes only below exactly 80 MB, and -1, a size that cannot be
    // determined, is warned about as well.
    QTest::newRow("1.9 GB") << qint64(1.9 * 1024 * MB) << "Remain:1GB" << false;
    QTest::newRow("exactly 80 MB") << 80 * MB << "Remain:0GB" << false;
    QTest::newRow("a byte under 80 MB") << 80 * MB - 1 << "Remain:0GB" << true;
    QTest::newRow("79 MB") << 79 * MB << "Remain:0GB" << true;
    QTest::newRow("cannot be determined") << qint64(-1) << "Remain:0GB" << true;
}

void TestMainWindow::diskSpace()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, remain);
    QFETCH(bool, warned);

    // Set before construction so that the window's first query sees it.
    freeBytes = bytes;
    MainWindow window;
    // Called directly because the window is never shown; noSpaceWarningBeforeTheWindowShows checks
    // that building the window alone asks nothing.
    window.updateDiskSpaceInfo();
    QCOMPARE(child<QLabel>(&window, "label_disk_storage")->text(),
             "Required:80MB" + QString(18, ' ') + remain);
    if (!warned) {
        QVERIFY(boxes.isEmpty());
        return;
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QString("The storage is insufficient, please select again."));
    QCOMPARE(boxes[0].okText, QString("Reselect"));
    QVERIFY(boxes[0].okShown && !boxes[0].cancelShown);
    // The folder chooser follows by itself.
    QTRY_COMPARE_WITH_TIMEOUT(chooserCalls.size(), 1, 10000);
}

// The warning's own click on the folder button meets the same refusal.
void TestMainWindow::reselectWithRegisteredProduct()
{
    // Two refusals in a row: the 79 MB warning comes first and is answered 0, and the chooser that
    // follows it meets the registered install. The chooser therefore never opens and a second box
    // appears.
    QVERIFY(RegisterHelper::addInstallerReg("/srv/CloudGameVela/", "1.0.0.0", "维拉云端", 100));
    freeBytes = 79 * MB;
    MainWindow window;
    window.updateDiskSpaceInfo();
    // QTRY is used because the second box comes after the first box's own event has run, not
    // within updateDiskSpaceInfo.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 2, 10000);
    QVERIFY(boxes[1].text.contains(" is already installed on\n/srv/CloudGameVela/"));
    QVERIFY(chooserCalls.isEmpty());
}

// An earlier installation registered at "/" must not lead to a copy of the
// payload into the root folder.
void TestMainWindow::rootFolderIsRefused()
{
    // Registering at "/" puts "/" in the path field, which the install button must refuse.
    QVERIFY(RegisterHelper::addInstallerReg("/", "1.0.0.0", "维拉云端", 100));
    MainWindow window;
    QCOMPARE(child<QLineEdit>(&window, "lineEdit_path")->text(), QString("/"));
    auto *pages = child<QStackedWidget>(&window, "stackedWidget");
    QWidget *startPage = pages->currentWidget();

    QTest::mouseClick(child<QPushButton>(&window, "pushButton_install"), Qt::LeftButton);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QString("The root folder cannot hold the installation, please select another folder."));
    QVERIFY(boxes[0].okShown && !boxes[0].cancelShown);
    // After the box the window stays on the start page and starts no installation.
    QCOMPARE(pages->currentWidget(), startPage);
}

// A silent run never shows the window, so it must never be asked anything.
void TestMainWindow::noSpaceWarningBeforeTheWindowShows()
{
    freeBytes = 79 * MB;
    MainWindow window;
    // Processing events lets any warning that the constructor queued run; none may appear until
    // the window is shown.
    QCoreApplication::processEvents();
    QVERIFY(boxes.isEmpty());
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 10000);
}

// The window icon waits for the first paint (it costs more than the rest of
// the window's first showing), but it must come, and only once.
void TestMainWindow::iconOnceTheWindowHasPainted()
{
    // Clearing the application icon lets the test see the moment the window sets it.
    QApplication::setWindowIcon(QIcon());
    MainWindow window;
    QCoreApplication::processEvents();
    QVERIFY(QApplication::windowIcon().isNull());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::windowIcon().isNull(), 10000);
    QVERIFY(window.windowIcon().availableSizes().contains(QSize(256, 256)));
    // An unchanged cache key after a repaint and a 50 ms wait shows that the icon was not loaded a
    // second time.
    const qint64 icon = QApplication::windowIcon().cacheKey();
    window.update();
    QTest::qWait(50);
    QCOMPARE(QApplication::windowIcon().cacheKey(), icon);
}

void TestMainWindow::silentExits_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("logged");
    // Each row runs the window helper in a mode and expects its exit code and one logged line.
    // minusOneExitCode comes from the test environment and marks a failed silent run.
    QTest::newRow("too little space for the command-line folder")
        << "low-space" << minusOneExitCode << "/silent/: 80 MB needed, 79 MB free";
    QTest::newRow("worker failed") << "error" << minusOneExitCode
                                   << "failure: unpack failed: cannot unpack: 7za.exe ended with exit code 2";
    QTest::newRow("worker done") << "done" << 0 << "installed without UI";
}

void TestMainWindow::silentExits()
{
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QFETCH(QString, logged);

    // The helper runs as a separate process with the mode as its only argument, and its standard
    // error is what is searched.
    const ProcessRun helper = runProcess(WINDOW_HELPER, {mode}, QProcessEnvironment::systemEnvironment(), QString(), 60000);
    QVERIFY(helper.finished);
    const QString &output = helper.errors;
    // The helper prints "unexpected box" if a box was raised, which a silent run must never do.
    QVERIFY2(!output.contains("unexpected box"), qPrintable(output));
    QCOMPARE(helper.exitCode, exitCode);
    QVERIFY2(output.contains(logged), qPrintable(output));
    QCOMPARE(output.contains("installed without UI"), exitCode == 0);
}

void TestMainWindow::drag_data()
{
    // Steps: kind (press, move, release), buttons held (L, R, LR or -), global x,y.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QPoint>("moved");
    // The expected move is the last global position minus the press position: pressing at 100,100
    // and ending at 140,90 gives 40,-10. The other rows expect no move when the press is at 0,0,
    // when the right button is held at any step, or when a move follows a release.
    QTest::newRow("left drag") << "press L 100,100; move L 130,110; move L 140,90" << QPoint(40, -10);
    QTest::newRow("press at the idle origin") << "press L 0,0; move L 20,20" << QPoint(0, 0);
    QTest::newRow("left and right pressed") << "press LR 100,100; move LR 130,110" << QPoint(0, 0);
    QTest::newRow("right button joins the move") << "press L 100,100; move LR 130,110" << QPoint(0, 0);
    QTest::newRow("after release") << "press L 100,100; release - 100,100; move L 150,150" << QPoint(0, 0);
    QTest::newRow("another button released") << "press L 100,100; release L 100,100; move L 110,100"
                                                  << QPoint(0, 0);
}

void TestMainWindow::drag()
{
    QFETCH(QString, steps);
    QFETCH(QPoint, moved);

    MainWindow window;
    window.move(200, 200);
    auto *title = child<QWidget>(&window, "widget_title");
    const QMap<QString, QEvent::Type> kinds = {{"press", QEvent::MouseButtonPress},
                                               {"move", QEvent::MouseMove},
                                               {"release", QEvent::MouseButtonRelease}};
    const QMap<QString, Qt::MouseButtons> held = {
        {"L", Qt::LeftButton}, {"R", Qt::RightButton}, {"LR", Qt::LeftButton | Qt::RightButton}, {"-", {}}};
    for (const QString &step : steps.split(';')) {
        const QStringList parts = step.trimmed().split(' ');
        const QStringList xy = parts[2].split(',');
        const QPointF global(xy[0].toInt(), xy[1].toInt());
        const QEvent::Type kind = kinds.value(parts[0]);
        // Press and release report the left button as the one that changed and moves report none,
        // while the held column supplies the buttons down during each event.
        const Qt::MouseButton button = kind == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(kind, QPointF(5, 5), global, button, held.value(parts[1]), Qt::NoModifier);
        // sendEvent delivers each event to the title bar at once, so the window has moved before
        // the next step.
        QCoreApplication::sendEvent(title, &event);
    }
    QCOMPARE(window.pos(), QPoint(200, 200) + moved);
}

void TestMainWindow::agreementLinkOpensTheDialog()
{
    MainWindow window;
    window.move(100, 50);
    QString shownClass;
    QPoint shownCentre;
    // Closing the dialog from inside its exec() lets mousePress return so the checks can run.
    whenModalShown([&](QWidget *dialog) {
        shownClass = dialog->metaObject()->className();
        shownCentre = dialog->geometry().center();
        dialog->close();
    });
    auto *link = child<QLabel>(&window, "label_agreements");
    QTest::mousePress(link, Qt::LeftButton);
    QCOMPARE(shownClass, QString("AgreementsDlg"));
    // The dialog's centre must be within 2 pixels (Manhattan distance) of the centre of the window
    // on screen.
    QVERIFY2((shownCentre - window.mapToGlobal(window.rect().center())).manhattanLength() <= 2,
             qPrintable(QString("%1,%2").arg(shownCentre.x()).arg(shownCentre.y())));
}

void TestMainWindow::closeFromStartPage_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stillOpen");
    // An answer of 1 confirms quitting and closes the window; 0 keeps it open.
    QTest::newRow("quit") << 1 << false;
    QTest::newRow("cancel") << 0 << true;
}

void TestMainWindow::closeFromStartPage()
{
    QFETCH(int, answer);
    QFETCH(bool, stillOpen);

    MainWindow window;
    window.show();
    // Queued before the click, because the quit box is answered from inside the click.
    answers << answer;
    QTest::mouseClick(child<QPushButton>(&window, "pushButton_close"), Qt::LeftButton);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QString("维拉云端 is not installed, are you sure to quit?"));
    QVERIFY(boxes[0].okShown && boxes[0].cancelShown);
    QCOMPARE(window.isVisible(), stillOpen);
}

void TestMainWindow::finishedPage()
{
    MainWindow window;
    window.show();
    // Calling onProgressDone directly switches to the finished page without a real installation.
    // With no error reported, the start button is shown.
    window.onProgressDone();
    auto *stack = child<QStackedWidget>(&window, "stackedWidget");
    auto *finished = qobject_cast<FinishedWnd *>(stack->currentWidget());
    QVERIFY(finished);
    QCOMPARE(child<QWidget>(&window, "widget_bg")->property("page_num").toString(), QString("bg_progress"));
    QVERIFY(child<QPushButton>(&window, "pushButton_close")->isEnabled());
    QVERIFY(child<QPushButton>(finished, "pushButton_start")->isVisible());
    QVERIFY(boxes.isEmpty());

    QTest::mouseClick(child<QPushButton>(finished, "pushButton_done"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
}

void TestMainWindow::finishedPageStartsTheLauncher()
{
    // The temporary folder is removed when the test ends.
    QTemporaryDir games;
    const QString installDir = games.path() + "/CloudGameVela/";
    QDir().mkpath(installDir);
    QVERIFY(QFile::copy(LAUNCHER_BIN, installDir + "CloudGameVela.exe"));
    // Under Wine the desktop shell starts the launcher with the shell's own
    // environment, taken from the test's when the shell started: the suite
    // names the marker there, and it is used as it stands.
    const bool markerGiven = qEnvironmentVariableIsSet("VELA_DEMO_MARKER");
    const QString marker = markerGiven ? qEnvironmentVariable("VELA_DEMO_MARKER") : games.path() + "/launched";
    QFile::remove(marker);
    // Set in the test's own environment so that the started launcher finds the marker path.
    qputenv("VELA_DEMO_MARKER", marker.toLocal8Bit());

    MainWindow window;
    window.show();
    nextFolder = games.path();
    // The chooser hook returns the games folder, and the window appends the product folder to it,
    // giving installDir as the target.
    QTest::mouseClick(child<QPushButton>(&window, "pushButton_choose_path"), Qt::LeftButton);
    window.onProgressDone();
    auto *finished = child<FinishedWnd>(&window, "FinishedWnd");
    QTest::mouseClick(child<QPushButton>(finished, "pushButton_start"), Qt::LeftButton);
    // The variable is unset only when this test set it, leaving a marker given by the suite in
    // place.
    if (!markerGiven)
        qunsetenv("VELA_DEMO_MARKER");

    QVERIFY(!window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 30000);
    // The canonical path resolves links in the temporary path, and native separators match how a
    // path is written under Wine.
    QVERIFY(readFile(marker).contains(QDir::toNativeSeparators(QDir(installDir).canonicalPath()).toUtf8()));
}

void TestMainWindow::failureShownWhenTheWorkerEnds_data()
{
    QTest::addColumn<QString>("error");
    QTest::newRow("unpacking failed") << "Failed to unpack package.";
    // The box once showed only the log file's path, so the user never
    // learnt what could be mended without reading the log.
    QTest::newRow("read-only package folder")
            << "The package folder /media/cdrom is read-only: copy the package to a writable folder.";
}

// The worker's words first, then where the log is.
void TestMainWindow::failureShownWhenTheWorkerEnds()
{
    QFETCH(QString, error);

    MainWindow window;
    window.show();
    // The worker's error is only kept at this point; no box appears until the progress ends.
    window.onHandleErr(error);
    QVERIFY(boxes.isEmpty());
    QCOMPARE(child<QPushButton>(&window, "pushButton_install")->text(), QString());

    window.onProgressDone();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains("CloudGameVelaInstaller.log"), qPrintable(boxes[0].text));
    // The text may wrap at a path's separators (zero-width spaces).
    QCOMPARE(QString(boxes[0].text).remove(QChar(0x200B)).split('\n'),
             QStringList({error, "维拉云端 could not be installed, see the log file:",
                          QDir::toNativeSeparators(environment->logFile())}));
    QVERIFY(boxes[0].okShown && !boxes[0].cancelShown);
    auto *finished = child<FinishedWnd>(&window, "FinishedWnd");
    QVERIFY(finished->isVisible());
    // After a failure the finished page stays visible without its start button.
    QVERIFY(!child<QPushButton>(finished, "pushButton_start")->isVisible());
}

INSTALLER_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
