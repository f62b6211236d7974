#include "installer/keyboard.h"
#include "installer/linklabel.h"
#include "testenv.h"
#include "windowtest.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// A window of the installer as a keyboard user meets it: main (the start
// page), main-unticked (the start page without the agreement ticked),
// finished and finished-failed (the finished page inside the main window),
// box (a question with two buttons) or agreements.
std::unique_ptr<QWidget> openWindow(const QString &kind)
{
    std::unique_ptr<QWidget> window;
    if (kind.startsWith("main") || kind.startsWith("finished")) {
        auto *main = new MainWindow;
        window.reset(main);
        if (kind == "main-unticked")
            main->findChild<QCheckBox *>("checkBox_agreements")->click();
        if (kind == "finished-failed")
            main->onHandleErr("failed");
        if (kind.startsWith("finished"))
            main->onProgressDone();
    } else if (kind == "box") {
        auto *box = new MsgBox4Setup;
        box->setText("question");
        box->setButtonText("Yes", "No");
        window.reset(box);
    } else {
        window.reset(new AgreementsDlg);
    }
    if (!showActive(window.get()))
        return {};
    // A box takes its first focus when it runs.
    if (auto *box = qobject_cast<MsgBox *>(window.get()))
        box->findChild<QPushButton *>("pushButton_ok")->setFocus();
    return window;
}

QString focusedName()
{
    QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
}

} // namespace

// The windows by keyboard and to assistive technology: Return and Enter press
// what Space presses, where the focus starts and where Tab takes it on each
// page, the agreement reached without a mouse, and the names a screen reader
// reads out.
class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void returnPresses_data();
    void returnPresses();
    void firstFocusAndTabOrder_data();
    void firstFocusAndTabOrder();
    void agreementByKeyboard_data();
    void agreementByKeyboard();
    void agreementIsALinkWithAnAction();
    void accessibleNames_data();
    void accessibleNames();

private:
    std::unique_ptr<CatalogueScope> catalogue;
};

void TestKeyboard::initTestCase()
{
    supportKeyboard(*qApp);
    MainWindow::setFreeSpaceQuery([](const QString &) { return qint64(20) << 30; });
    MainWindow::setDirectoryChooser([](QWidget *, const QString &, const QString &, QFileDialog::Options) {
        return QString();
    });
    // Every question is answered No: the quit box keeps the window, the
    // refused folder box ends.
    MsgBox::setAnswerer([](MsgBox &) { return 0; });
}

void TestKeyboard::cleanupTestCase()
{
    MainWindow::setFreeSpaceQuery({});
    MainWindow::setDirectoryChooser({});
    MsgBox::setAnswerer({});
}

void TestKeyboard::returnPresses_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    const QList<QStringList> controls = {
        {"main", "pushButton_install"},   {"main", "pushButton_choose_path"}, {"main", "pushButton_close"},
        {"main", "pushButton_min"},       {"main", "checkBox_agreements"},    {"main", "checkBox_shortcuts"},
        {"finished", "pushButton_start"}, {"finished", "pushButton_done"},    {"box", "pushButton_ok"},
        {"box", "pushButton_cancel"},     {"agreements", "pushButton"},
    };
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        for (const QStringList &row : controls) {
            QTest::addRow("%s %s %s", key == Qt::Key_Return ? "Return" : "Enter", qPrintable(row[0]),
                          qPrintable(row[1]))
                << row[0] << row[1] << key;
        }
    }
}

// One press is one click, wherever the focused control is.
void TestKeyboard::returnPresses()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, key);

    std::unique_ptr<QWidget> shown = openWindow(window);
    QVERIFY(shown);
    // Install into the root folder is refused with a box: the press is seen,
    // nothing is installed.
    if (auto *path = shown->findChild<QLineEdit *>("lineEdit_path"))
        path->setText("/");
    auto *button = shown->findChild<QAbstractButton *>(control);
    QVERIFY(button);
    button->setFocus();
    QVERIFY(button->hasFocus());
    const bool wasChecked = button->isChecked();
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(clicks.count(), 1);
    if (button->isCheckable())
        QCOMPARE(button->isChecked(), !wasChecked);
}

void TestKeyboard::firstFocusAndTabOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("tabs");
    // From the first focus, Tab by Tab round to it again.
    const QStringList startPage = {"pushButton_min",         "pushButton_close",  "lineEdit_path",
                                   "pushButton_choose_path", "checkBox_qlb",      "checkBox_shortcuts",
                                   "checkBox_agreements",    "label_agreements",  "pushButton_install"};
    QTest::newRow("start page") << "main" << QStringList(startPage.mid(8) + startPage.mid(0, 8));
    QTest::newRow("start page, agreement not ticked")
        << "main-unticked" << QStringList(startPage.mid(6, 2) + startPage.mid(0, 6));
    QTest::newRow("finished page")
        << "finished" << QStringList{"pushButton_start", "pushButton_min", "pushButton_close", "pushButton_done"};
    QTest::newRow("finished page after a failure")
        << "finished-failed" << QStringList{"pushButton_done", "pushButton_min", "pushButton_close"};
    QTest::newRow("question") << "box" << QStringList{"pushButton_ok", "pushButton_cancel"};
    QTest::newRow("agreement") << "agreements" << QStringList{"textBrowser", "pushButton"};
}

// The focus starts on what a user needs first, never on a title button, and
// Tab goes through the controls in their order on the screen.
void TestKeyboard::firstFocusAndTabOrder()
{
    QFETCH(QString, window);
    QFETCH(QStringList, tabs);

    std::unique_ptr<QWidget> shown = openWindow(window);
    QVERIFY(shown);
    QStringList visited{focusedName()};
    for (int tab = 1; tab < tabs.size() + 1; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedName();
    }
    QCOMPARE(visited.join(' '), QStringList(tabs + tabs.mid(0, 1)).join(' '));
}

void TestKeyboard::agreementByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// The link opens the agreement from the keyboard, and Escape closes it.
void TestKeyboard::agreementByKeyboard()
{
    QFETCH(int, key);

    std::unique_ptr<QWidget> window = openWindow("main");
    QVERIFY(window);
    auto *link = window->findChild<QLabel *>("label_agreements");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), link);

    QString shown;
    bool closedByEscape = false;
    whenModalShown([&](QWidget *dialog) {
        shown = dialog->metaObject()->className();
        QTest::keyClick(dialog, Qt::Key_Escape);
        closedByEscape = !dialog->isVisible();
    });
    QTest::keyClick(link, Qt::Key(key));
    QCOMPARE(shown, QString("AgreementsDlg"));
    QVERIFY(closedByEscape);
}

// To assistive technology the link is a link that can be pressed, and the
// press opens the agreement.
void TestKeyboard::agreementIsALinkWithAnAction()
{
    MainWindow window;
    auto *link = window.findChild<LinkLabel *>("label_agreements");
    QVERIFY(link);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(link);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Link);
    QVERIFY(accessible->state().focusable);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    QString shown;
    whenModalShown([&shown](QWidget *dialog) {
        shown = dialog->metaObject()->className();
        dialog->close();
    });
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(shown, QString("AgreementsDlg"));
}

void TestKeyboard::accessibleNames_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    const QList<QStringList> rows = {
        {"MainWindow", "", "维拉云端安装程序", ""},
        {"MainWindow", "pushButton_min", "最小化", ""},
        {"MainWindow", "pushButton_close", "关闭", ""},
        {"MainWindow", "lineEdit_path", "安装路径：", ""},
        {"MainWindow", "pushButton_choose_path", "选择安装目录", ""},
        {"MainWindow", "checkBox_agreements", "我已阅读并认可", ""},
        {"MainWindow", "label_agreements", "用户协议", "打开用户协议"},
        {"MainWindow", "pushButton_install", "立即安装", ""},
        {"ProgressWnd", "progressBar", "安装进度", ""},
        {"FinishedWnd", "pushButton_start", "打开启动器", ""},
        // Nothing else on the finished page says how the installation ended.
        {"finished", "FinishedWnd", "安装完成", ""},
        {"finished-failed", "FinishedWnd", "安装失败", ""},
        {"AgreementsDlg", "", "用户协议", ""},
        {"AgreementsDlg", "textBrowser", "用户协议全文", ""},
        {"AgreementsDlg", "pushButton", "我知道了", ""},
    };
    for (const QStringList &row : rows)
        QTest::addRow("%s %s", qPrintable(row[0]), qPrintable(row[1])) << row[0] << row[1] << row[2] << row[3];
}

// Every control and window has a name in the window's language. A window
// named by its kind (lower case) is opened as a keyboard user meets it.
void TestKeyboard::accessibleNames()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);

    CatalogueScope catalogue;
    QVERIFY(catalogue.isLoaded());
    std::unique_ptr<QWidget> top = window[0].isLower() ? openWindow(window)
                                                       : std::unique_ptr<QWidget>(createWindow(window));
    QVERIFY(top);
    QWidget *widget = control.isEmpty() ? top.get() : top->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);
}

INSTALLER_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
