/*
 * Drives the installer's message box and agreements dialog through Qt Test slots, where each _data
 * slot fills rows that its paired slot fetches before building a fresh dialog. Those slots check
 * captions, button visibility, window shape and flags, label alignment and scrolling. Tests that
 * need the modal loop first register a callback with whenModalShown, then call exec. The callback
 * gets the shown dialog and clicks a button, presses a key or closes the window, so exec can
 * return and its result be compared. Layout checks map child widgets into box coordinates after
 * show.
 */
#include "installer/agreementsdlg.h"
#include "files.h"
#include "installer/msgbox.h"
#include "testenv.h"
#include "windowtest.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

// The message box and the agreements dialog, run modally and answered
// through real button clicks and key presses.
class TestMsgBox : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void escapeIsIgnored();
    void buttons_data();
    void buttons();
    void shapes_data();
    void shapes();
    void textAlignment_data();
    void textAlignment();
    void longTextScrollsInside_data();
    void longTextScrollsInside();
    void agreementsDialog();
    void agreementsDialogClosesOnEscape();
};

void TestMsgBox::answers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    // action is either a button's object name to click or the word close. expected is exec's
    // return: OK gives 1, while Cancel and a close both give 0.
    QTest::newRow("OK pressed") << "pushButton_ok" << 1;
    QTest::newRow("Cancel pressed") << "pushButton_cancel" << 0;
    QTest::newRow("closed by the system") << "close" << 0;
}

void TestMsgBox::answers()
{
    QFETCH(QString, action);
    QFETCH(int, expected);

    MsgBox4Setup box;
    box.setText("question");
    box.setButtonText("Yes", "No");
    // The callback captures action by value because it runs later, inside exec, after this stack
    // frame has set up the box.
    whenModalShown([action](QWidget *dialog) {
        if (action == "close")
            dialog->close();
        else
            QTest::mouseClick(dialog->findChild<QPushButton *>(action), Qt::LeftButton);
    });
    QCOMPARE(box.exec(), expected);
}

void TestMsgBox::escapeIsIgnored()
{
    MsgBox4Setup box;
    box.setButtonText("Okay", "Cancel");
    bool openAfterEscape = false;
    whenModalShown([&openAfterEscape](QWidget *dialog) {
        // processEvents lets the Escape press be handled before visibility is sampled, so a box
        // that closed on Escape would read false here.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCoreApplication::processEvents();
        openAfterEscape = dialog->isVisible();
        // Only this OK click ends exec, so the test returns 1 instead of blocking forever.
        QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_ok"), Qt::LeftButton);
    });
    QCOMPARE(box.exec(), 1);
    QVERIFY(openAfterEscape);
}

void TestMsgBox::buttons_data()
{
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QString>("cancelText");
    QTest::addColumn<bool>("callSetButtonVisible");
    QTest::addColumn<bool>("okShown");
    QTest::addColumn<bool>("cancelShown");
    // An empty caption hides its button. The last row also calls setButtonVisible(true, false) and
    // expects the same outcome as an empty cancel caption.
    QTest::newRow("both captions") << "Retry" << "Cancel" << false << true << true;
    QTest::newRow("empty cancel caption hides it") << "Okay" << "" << false << true << false;
    QTest::newRow("empty ok caption hides it") << "" << "Cancel" << false << false << true;
    QTest::newRow("reselect: only the ok position")
        << "Reselect" << "" << true << true << false;
}

void TestMsgBox::buttons()
{
    QFETCH(QString, okText);
    QFETCH(QString, cancelText);
    QFETCH(bool, callSetButtonVisible);
    QFETCH(bool, okShown);
    QFETCH(bool, cancelShown);

    MsgBox4Setup box;
    box.setButtonText(okText, cancelText);
    if (callSetButtonVisible)
        box.setButtonVisible(true, false);
    // Shown first because isVisible on a child reads false while its window is hidden.
    box.show();
    auto *ok = box.findChild<QPushButton *>("pushButton_ok");
    auto *cancel = box.findChild<QPushButton *>("pushButton_cancel");
    QCOMPARE(ok->isVisible(), okShown);
    QCOMPARE(cancel->isVisible(), cancelShown);
    QCOMPARE(ok->text(), okText);
    if (okShown && !cancelShown) {
        // A single button stands centred between the two spacers.
        const int centre = ok->mapTo(&box, ok->rect().center()).x();
        // Allows 2 pixels of rounding: for the 610-pixel-wide setup box, width()/2 is 305, so the
        // button centre must lie within 303..307.
        QVERIFY2(qAbs(centre - box.width() / 2) <= 2, qPrintable(QString::number(centre)));
    }

    // A caption given later does not bring back a hidden button.
    box.setButtonText("again", "again");
    QCOMPARE(ok->isVisible(), okShown);
    QCOMPARE(cancel->isVisible(), cancelShown);
}

void TestMsgBox::shapes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("titleShown");
    QTest::addColumn<bool>("isSquare");
    QTest::addColumn<Qt::WindowFlags>("flags");
    // The setup box is a frameless tool window with no title bar. The other two are frameless
    // top-level windows with a title, told apart by size and by the is_square property on
    // widget_bg.
    QTest::newRow("setup box") << "setup" << QSize(610, 272) << false << false
                               << Qt::WindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    QTest::newRow("rectangular") << "rect" << QSize(642, 300) << true << false
                                 << Qt::WindowFlags(Qt::FramelessWindowHint | Qt::Window);
    QTest::newRow("square") << "square" << QSize(512, 350) << true << true
                            << Qt::WindowFlags(Qt::FramelessWindowHint | Qt::Window);
}

void TestMsgBox::shapes()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(bool, titleShown);
    QFETCH(bool, isSquare);
    QFETCH(Qt::WindowFlags, flags);

    // MsgBox4Setup converts to MsgBox here; otherwise the MsgBox constructor's bool picks the
    // square shape. unique_ptr deletes the box at the end of each row.
    std::unique_ptr<MsgBox> box(kind == "setup" ? new MsgBox4Setup : new MsgBox(kind == "square"));
    // A 400-character text must still leave the window at the exact size expected for its kind.
    box->setText(QString(400, 'x'));
    box->show();
    QCOMPARE(box->size(), size);
    QCOMPARE(box->windowFlags(), flags);
    QVERIFY(box->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(box->findChild<QWidget *>("widget_title")->isVisible(), titleShown);
    QVERIFY(!box->findChild<QPushButton *>("pushButton_close")->isVisible());
    // A dynamic property that was never set reads as an invalid QVariant, whose toBool is false.
    QCOMPARE(box->findChild<QWidget *>("widget_bg")->property("is_square").toBool(), isSquare);
}

void TestMsgBox::textAlignment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::Alignment>("alignment");
    // Text with markup is left aligned, plain text is centred, and both word-wrap.
    QTest::newRow("plain text is centred") << "plain question" << Qt::Alignment(Qt::AlignCenter);
    QTest::newRow("rich text is left aligned")
        << "<b>bold</b> question" << Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TestMsgBox::textAlignment()
{
    QFETCH(QString, text);
    QFETCH(Qt::Alignment, alignment);

    MsgBox4Setup box;
    box.setText(text);
    auto *label = box.findChild<QLabel *>("label");
    QCOMPARE(label->text(), text);
    QCOMPARE(label->alignment(), alignment);
    QVERIFY(label->wordWrap());
}

void TestMsgBox::longTextScrollsInside_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    // A path wraps at its separators, where the window puts zero-width spaces.
    QStringList folders;
    // Levels 0..9 give 13-character names and 10..15 give 14, so with the separators, prefix and
    // file name the path is 276 characters, which the QVERIFY below requires to be at least 235.
    for (int level = 0; level < 16; ++level)
        folders << "folder-" + QString::number(level) + "-name";
    const QString path = "/srv/" + folders.join(QString("/") + QChar(0x200B)) + "/CloudGameVelaInstaller.log";
    QVERIFY(path.size() >= 235);
    QTest::newRow("a question") << "维拉云端安装尚未完成，是否确定退出安装？" << false;
    QTest::newRow("a failure with a long log path")
        << "cannot put in place\n维拉云端 could not be installed, see the log file:\n" + path << true;
    QStringList lines;
    for (int line = 0; line < 14; ++line)
        lines << path.left(60);
    QTest::newRow("a failure longer than the box") << lines.join('\n') << true;
}

// A message keeps to the space between the header and the buttons: what
// does not fit there scrolls, from its first line on.
void TestMsgBox::longTextScrollsInside()
{
    QFETCH(QString, text);
    QFETCH(bool, scrolls);

    MsgBox4Setup box;
    // The def.css style sheet is applied so its margins and fonts shape the layout being measured.
    box.setStyleSheet(QString::fromUtf8(readFile(":/def.css")));
    box.setText(text);
    box.setButtonText("确认", QString());
    box.show();
    // Waiting for the window to be exposed lets layout and the scroll range settle before any
    // geometry is read.
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    auto *area = box.findChild<QScrollArea *>("scrollArea_text");
    auto *label = box.findChild<QLabel *>("label");
    const QRect areaInBox(area->mapTo(&box, QPoint()), area->size());
    const int buttonsTop = box.findChild<QWidget *>("pushButton_ok")->mapTo(&box, QPoint()).y();
    // The text area must start at or below y = 80 in the box and end above the top of the OK
    // button.
    QVERIFY2(areaInBox.top() >= 80 && areaInBox.bottom() < buttonsTop,
             qPrintable(QString("text %1..%2, buttons at %3").arg(areaInBox.top()).arg(areaInBox.bottom()).arg(buttonsTop)));
    QScrollBar *bar = area->verticalScrollBar();
    // A maximum above 0 means the text overflows the viewport, and a value of 0 means the view
    // starts at its first line.
    QCOMPARE(bar->maximum() > 0, scrolls);
    QCOMPARE(bar->value(), 0);
    // All of the text can be brought into view, and none is cut at the sides.
    QVERIFY(label->heightForWidth(label->width()) <= area->viewport()->height() + bar->maximum());
    QVERIFY(label->width() <= area->viewport()->width());
}

void TestMsgBox::agreementsDialog()
{
    AgreementsDlg dialog;
    QCOMPARE(dialog.size(), QSize(562, 418));
    QCOMPARE(dialog.windowFlags(), Qt::WindowFlags(Qt::FramelessWindowHint | Qt::Tool));

    // Shown as it is written, each line on a line of its own.
    const QString text = dialog.findChild<QTextBrowser *>("textBrowser")->toPlainText();
    QVERIFY(text.size() > 1000);
    // Removing '\r' makes a resource with CRLF line ends compare equal to the browser's plain
    // text, which only has '\n' breaks.
    QCOMPARE(text, QString::fromUtf8(readFile(":/agreements.txt")).remove('\r'));

    // The whole agreement can be scrolled through to its last lines. The
    // browser lays a long text out in steps after it shows, and its bar
    // grows with each (under Wine, slowly enough to be seen): the bar is
    // taken to its end until the last lines are in view.
    bool scrolledToEnd = false;
    whenModalShown([&scrolledToEnd](QWidget *shown) {
        auto *browser = shown->findChild<QTextBrowser *>("textBrowser");
        QScrollBar *bar = browser->verticalScrollBar();
        // qWaitFor retries the predicate, processing events, until it is true or 10000 ms pass.
        // Each try jumps again to the current maximum because the range keeps growing.
        scrolledToEnd = QTest::qWaitFor([browser, bar] {
            bar->setValue(bar->maximum());
            // The cursor 5 pixels above the viewport's bottom finds the block under the last
            // visible line. Reaching one of the last two blocks counts as the end.
            const QTextCursor bottom = browser->cursorForPosition(QPoint(10, browser->viewport()->height() - 5));
            return bar->maximum() > 0 && bottom.block().blockNumber() >= browser->document()->blockCount() - 2;
        }, 10000);
        // The click ends exec whether or not the wait succeeded, so a failure shows as
        // scrolledToEnd false rather than a hang.
        QTest::mouseClick(shown->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
    });
    dialog.exec();
    QVERIFY(scrolledToEnd);
    QVERIFY(!dialog.isVisible());
}

void TestMsgBox::agreementsDialogClosesOnEscape()
{
    AgreementsDlg dialog;
    // Unlike the message box, this dialog closes on Escape alone, so exec returns without any
    // button click.
    whenModalShown([](QWidget *shown) { QTest::keyClick(shown, Qt::Key_Escape); });
    dialog.exec();
    QVERIFY(!dialog.isVisible());
}

INSTALLER_TEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
