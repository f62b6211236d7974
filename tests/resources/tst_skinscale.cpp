#include "pixels.h"
#include "testenv.h"

#include "installer/application.h"
#include "installer/mainwindow.h"
#include "windowtest.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProgressBar>

#include <memory>

namespace {

// `bitmap` drawn over a backdrop of one colour, device pixel for device pixel.
QImage over(QImage bitmap, QRgb backdrop)
{
    bitmap.setDevicePixelRatio(1);
    QImage image(bitmap.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(backdrop));
    QPainter(&image).drawImage(0, 0, bitmap);
    return image;
}

// How far two colours are apart in the channel where they differ most.
int channelDelta(QRgb p, QRgb q)
{
    return qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))), qAbs(qBlue(p) - qBlue(q)));
}

// The share of pixels that differ between two grabs of one control by more
// than a faint shade in some colour channel.
qreal changedShare(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x)
            changed += channelDelta(left.pixel(x, y), right.pixel(x, y)) > 60;
    }
    return qreal(changed) / (left.width() * left.height());
}

// What a grab of a text control shows of its text: the share of the text's
// pixels in the link's hue (green and blue well above red; plain text is
// grey or white), and whether a line runs under the text's whole width.
struct TextLook
{
    qreal linkHued = 0;
    bool underlined = false;
};

TextLook textLook(const QImage &grab)
{
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    const QRgb backdrop = image.pixel(0, 0);
    QRect ink;
    int inked = 0;
    int hued = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (channelDelta(p, backdrop) <= 60)
                continue;
            ink |= QRect(x, y, 1, 1);
            ++inked;
            hued += qGreen(p) - qRed(p) > 30 && qBlue(p) - qRed(p) > 30;
        }
    }
    TextLook look;
    if (inked == 0)
        return look;
    look.linkHued = qreal(hued) / inked;
    for (int y = ink.top(); y <= ink.bottom() && !look.underlined; ++y) {
        int run = 0;
        for (int x = ink.left(); x <= ink.right(); ++x)
            run += channelDelta(image.pixel(x, y), backdrop) > 60;
        look.underlined = run >= ink.width() * 9 / 10;
    }
    return look;
}

} // namespace

// The skin as the installer shows it, at the scale the test runs with (ctest
// runs it at scale 1 and with QT_SCALE_FACTOR=2): every kind of styled bitmap
// in the main window shows, pixel for pixel, the one painted for that scale.
// An enlarged 1x bitmap, or a 2x one drawn at twice its size, fails.
class TestSkinScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlShowsBitmapOfItsScale_data();
    void controlShowsBitmapOfItsScale();
    void focusIsVisible_data();
    void focusIsVisible();
    void focusedLinkStaysALink_data();
    void focusedLinkStaysALink();

private:
    QString suffix; // of the bitmaps painted for this scale
};

void TestSkinScale::initTestCase()
{
    setupApplication(*qApp);
    const qreal scale = qApp->devicePixelRatio();
    QVERIFY2(scale == 1 || scale == 2, "the skin has bitmaps for scales 1 and 2");
    suffix = scale == 2 ? "@2x" : "";
}

void TestSkinScale::controlShowsBitmapOfItsScale_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("bitmap");

    // Background images of a window and of buttons, and "image" properties of
    // a button and of a check box's indicator.
    QTest::newRow("window background") << "widget_bg" << "bg_start";
    QTest::newRow("install button") << "pushButton_install" << "install";
    QTest::newRow("folder button") << "pushButton_choose_path" << "path_chooser";
    QTest::newRow("close button") << "pushButton_close" << "close";
    QTest::newRow("check box") << "checkBox_agreements" << "checked";
}

void TestSkinScale::controlShowsBitmapOfItsScale()
{
    QFETCH(QString, control);
    QFETCH(QString, bitmap);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *shown = window.findChild<QWidget *>(control);
    QVERIFY(shown);
    // The look at rest: the window gives its first control the focus.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    if (control == "widget_bg") {
        for (QWidget *child : shown->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->hide();
    }
    const QImage expected(":/pix/" + bitmap + suffix + ".png");
    QVERIFY(!expected.isNull());
    // A grab shows the control over a plain backdrop, which its corner shows:
    // no bitmap covers its own corner pixel.
    const QImage grab = shown->grab().toImage();
    QCOMPARE(fewestMismatches(grab, over(expected, grab.pixel(0, 0)), grab.rect(), 0), 0);
}

void TestSkinScale::focusIsVisible_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    const QList<QStringList> controls = {
        {"MainWindow", "pushButton_install"}, {"MainWindow", "pushButton_choose_path"},
        {"MainWindow", "pushButton_min"},     {"MainWindow", "pushButton_close"},
        {"MainWindow", "checkBox_agreements"}, {"MainWindow", "lineEdit_path"},
        {"MainWindow", "label_agreements"},   {"ProgressWnd", "progressBar"},
        {"FinishedWnd", "pushButton_start"},  {"FinishedWnd", "pushButton_done"},
        {"MsgBox", "pushButton_ok"},          {"MsgBox", "pushButton_cancel"},
        {"AgreementsDlg", "pushButton"},
    };
    for (const QStringList &row : controls)
        QTest::addRow("%s %s", qPrintable(row[0]), qPrintable(row[1])) << row[0] << row[1];
}

// Every skinned control shows where the keyboard is, clearly: a good part of
// it changes when it takes the focus. The focused looks are kept as
// screenshots (focus-<control>.png, with @2x at scale 2).
void TestSkinScale::focusIsVisible()
{
    QFETCH(QString, window);
    QFETCH(QString, control);

    std::unique_ptr<QWidget> shown(createWindow(window));
    QVERIFY(showActive(shown.get()));
    auto *widget = shown->findChild<QWidget *>(control);
    QVERIFY(widget && widget->isVisible());
    // A moving bar would change without the focus.
    if (auto *bar = qobject_cast<QProgressBar *>(widget))
        QTRY_COMPARE(bar->value(), 8000);
    widget->setFocus();
    QVERIFY(widget->hasFocus());
    const QImage focused = widget->grab().toImage();
    widget->clearFocus();
    QVERIFY(!widget->hasFocus());
    const QImage unfocused = widget->grab().toImage();

    const QString folder = BINARY_DIR "/screenshots";
    QDir().mkpath(folder);
    focused.save(folder + "/focus-" + control + suffix + ".png");
    const qreal share = changedShare(focused, unfocused);
    QVERIFY2(share >= 0.05, qPrintable(QString("%1% of the control changes").arg(share * 100, 0, 'f', 1)));
}

void TestSkinScale::focusedLinkStaysALink_data()
{
    QTest::addColumn<bool>("focused");
    QTest::newRow("at rest") << false;
    QTest::newRow("focused") << true;
}

// The agreement link keeps the link's colour when it takes the focus, beside
// the box's white text, and gains an underline; a focus look that turned it
// white made a keyboard user see the link vanish, not the focus arrive.
void TestSkinScale::focusedLinkStaysALink()
{
    QFETCH(bool, focused);

    MainWindow window;
    QVERIFY(showActive(&window));
    auto *link = window.findChild<QWidget *>("label_agreements");
    QVERIFY(link);
    if (focused)
        link->setFocus();
    else if (QWidget *first = QApplication::focusWidget())
        first->clearFocus();
    QCOMPARE(link->hasFocus(), focused);

    // The link as the window shows it, over the skin's background.
    const TextLook look = textLook(window.grab(QRect(link->mapTo(&window, QPoint()), link->size())).toImage());
    QVERIFY2(look.linkHued >= 0.5,
             qPrintable(QString("%1% of the text in the link's hue").arg(look.linkHued * 100, 0, 'f', 1)));
    QCOMPARE(look.underlined, focused);
}

INSTALLER_TEST_MAIN(TestSkinScale)
#include "tst_skinscale.moc"
