/*
 * Checks the installer's progress page, its gliding progress bar and the finished page. Bar values
 * change gradually, so checks on them use QTRY_ macros that poll for up to 10000 ms. The progress
 * page's bar runs from 0 to 10000, so a fraction p lands at p × 10000. Two static helpers find the
 * bar and the percent label by object name on any page. The finished-page tests read which button
 * was chosen from sigClose through a QSignalSpy.
 */
#include "installer/aniprogressbar.h"
#include "installer/finishedwnd.h"
#include "installer/progresswnd.h"
#include "testenv.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

// The progress page with its gliding bar, and the finished page.
class TestPages : public QObject
{
    Q_OBJECT

private slots:
    void progressStartsAtEightyPercent();
    void percentValue_data();
    void percentValue();
    void secondReportGlidesOnFromWhereTheBarIs();
    void progressTextLeavesThePageAlone();
    void indicatorFollowsTheFilledEnd_data();
    void indicatorFollowsTheFilledEnd();
    void indicatorHiddenInBusyMode();
    void finishedChoice_data();
    void finishedChoice();
    void finishedWithoutLauncher();

private:
    static AniProgressBar *bar(QWidget *page) { return page->findChild<AniProgressBar *>("progressBar"); }
    static QString percentText(QWidget *page) { return page->findChild<QLabel *>("label_percent")->text(); }
};

void TestPages::progressStartsAtEightyPercent()
{
    ProgressWnd page;
    // The label is set at once while the bar glides, so the text is compared directly but the bar
    // value is polled until it reaches 8000.
    QCOMPARE(percentText(&page), QString("80%"));
    QCOMPARE(bar(&page)->maximum(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(bar(&page)->value(), 8000, 10000);
}

void TestPages::percentValue_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<QString>("text");
    QTest::newRow("unpacked") << 0.3 << 3000 << "30%";
    QTest::newRow("done") << 1.0 << 10000 << "100%";
    QTest::newRow("start") << 0.0 << 0 << "0%";
    // The bar value is truncated: 0.12345678 × 10000 = 1234.5678 gives 1234, not 1235. The label
    // keeps six significant digits: 12.345678 gives 12.3457%.
    QTest::newRow("six significant digits") << 0.12345678 << 1234 << "12.3457%";
}

void TestPages::percentValue()
{
    QFETCH(double, percent);
    QFETCH(int, barValue);
    QFETCH(QString, text);

    ProgressWnd page;
    page.updatePercentValue(percent);
    QCOMPARE(percentText(&page), text);
    if (barValue == 0)
        QCOMPARE(bar(&page)->value(), 0); // a move to 0 does not glide
    QTRY_COMPARE_WITH_TIMEOUT(bar(&page)->value(), barValue, 10000);
}

// Guards against restarting each glide from a fixed start: the bar must never
// jump back when a report comes while it still moves.
void TestPages::secondReportGlidesOnFromWhereTheBarIs()
{
    ProgressWnd page;
    page.updatePercentValue(0.0);
    page.updatePercentValue(0.3);
    QTRY_VERIFY_WITH_TIMEOUT(bar(&page)->value() > 0, 10000);
    // Still below 3000 here, so the next report arrives while the first glide is in progress.
    QVERIFY(bar(&page)->value() < 3000);

    // reached is the bar's position when the 0.6 report comes. The connection is made only after
    // it is read, so only later values are recorded.
    const int reached = bar(&page)->value();
    QList<int> values;
    connect(bar(&page), &QProgressBar::valueChanged, [&values](int v) { values << v; });
    page.updatePercentValue(0.6);
    QTRY_COMPARE_WITH_TIMEOUT(bar(&page)->value(), 6000, 10000);
    for (int v : values)
        QVERIFY2(v >= reached, qPrintable(QString("%1 < %2").arg(v).arg(reached)));
}

void TestPages::progressTextLeavesThePageAlone()
{
    ProgressWnd page;
    const QString before = page.findChild<QLabel *>("label")->text();
    // updateText changes neither the main label nor the percent label, which keeps its starting
    // 80%.
    page.updateText("copying files");
    QCOMPARE(page.findChild<QLabel *>("label")->text(), before);
    QCOMPARE(percentText(&page), QString("80%"));
}

void TestPages::indicatorFollowsTheFilledEnd_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("half") << 5000;
    QTest::newRow("full") << 10000;
    // With a 1000-pixel bar and a 10-pixel indicator, the spacer width is value / 10000 × 1000 −
    // 5, floored at 0: 5000 gives 495, 10000 gives 995, and 1 gives int(−4.9) = −4, so 0.
    QTest::newRow("near zero stays at the left edge") << 1;
}

void TestPages::indicatorFollowsTheFilledEnd()
{
    QFETCH(int, value);

    QWidget page;
    auto *progressBar = new AniProgressBar(&page);
    progressBar->setRange(0, 10000);
    progressBar->setGeometry(0, 0, 1000, 6);
    page.show();
    auto *indicator = progressBar->findChild<QLabel *>("ProgressBarIndicator");
    QLabel *spacer = nullptr;
    // Any label other than the indicator is taken as the spacer; if there are several, the last
    // one found wins.
    for (QLabel *label : progressBar->findChildren<QLabel *>())
        if (label != indicator)
            spacer = label;
    QVERIFY(indicator && spacer);
    // The fixed 10-pixel width is what makes the 5-pixel half-width in the expected spacer width.
    indicator->setFixedWidth(10);

    progressBar->setValue(value);
    QTRY_COMPARE_WITH_TIMEOUT(progressBar->value(), value, 10000);
    QVERIFY(indicator->isVisible());
    QCOMPARE(spacer->minimumWidth(), qMax(0, int(double(value) / 10000 * 1000 - 5)));
}

void TestPages::indicatorHiddenInBusyMode()
{
    AniProgressBar progressBar;
    progressBar.show();
    auto *indicator = progressBar.findChild<QLabel *>("ProgressBarIndicator");
    progressBar.setRange(0, 0);
    // A range of 0..0 is Qt's busy mode, and the qualified call goes straight to
    // QProgressBar::setValue, bypassing AniProgressBar's own setValue.
    progressBar.QProgressBar::setValue(0);
    QVERIFY(!indicator->isVisible());
    progressBar.setRange(0, 100);
    progressBar.setValue(50);
    // Back in a normal range, the indicator reappears; this is polled like the other bar changes.
    QTRY_VERIFY_WITH_TIMEOUT(indicator->isVisible(), 10000);
}

void TestPages::finishedChoice_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("startsLauncher");
    QTest::newRow("start") << "pushButton_start" << true;
    QTest::newRow("done") << "pushButton_done" << false;
}

void TestPages::finishedChoice()
{
    QFETCH(QString, button);
    QFETCH(bool, startsLauncher);

    FinishedWnd page;
    page.show();
    // sigClose carries one bool: true when start is clicked and false for done, emitted exactly
    // once per click.
    QSignalSpy closed(&page, &FinishedWnd::sigClose);
    QTest::mouseClick(page.findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toBool(), startsLauncher);
}

void TestPages::finishedWithoutLauncher()
{
    FinishedWnd page;
    page.show();
    // With setInstalled(false), start is hidden while done stays visible, leaving done as the only
    // way out.
    page.setInstalled(false);
    QVERIFY(!page.findChild<QPushButton *>("pushButton_start")->isVisible());
    QVERIFY(page.findChild<QPushButton *>("pushButton_done")->isVisible());
}

INSTALLER_TEST_MAIN(TestPages)
#include "tst_pages.moc"
