#include "pixels.h"
#include "testenv.h"

#include "installer/application.h"
#include "installer/mainwindow.h"

#include <QImage>
#include <QPainter>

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

INSTALLER_TEST_MAIN(TestSkinScale)
#include "tst_skinscale.moc"
