#include "testenv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

const QString sourceDir = SOURCE_DIR "/Installer/installer";

// Copies a source of the skin into `folder`, without what `removed` matches.
bool copyWithout(const QString &source, const QString &removed, const QString &folder)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(in.readAll());
    const int length = text.size();
    text.remove(QRegularExpression(removed, QRegularExpression::DotMatchesEverythingOption));
    if (!removed.isEmpty() && text.size() == length)
        return false;
    QFile out(folder + "/" + QFileInfo(source).fileName());
    return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) >= 0;
}

} // namespace

// The artwork generator paints the skin from the style sheet and the main
// window's form; it stops the build, saying why, rather than paint bitmaps
// that do not match the windows: without its font, or when a size or colour
// it reads is not there.
class TestArtwork : public QObject
{
    Q_OBJECT

private slots:
    void paintsOrRefuses_data();
    void paintsOrRefuses();
};

void TestArtwork::paintsOrRefuses_data()
{
    QTest::addColumn<QString>("styleSheetCut"); // a pattern removed from def.css
    QTest::addColumn<QString>("formCut");       // a pattern removed from mainwindow.ui
    QTest::addColumn<bool>("fontless");         // fontconfig finds no font at all
    QTest::addColumn<QString>("error");         // empty: it paints

    QTest::newRow("sources intact") << "" << "" << false << "";
    QTest::newRow("no font") << "" << "" << true
                             << "the captions' font \"WenQuanYi Micro Hei\" is not installed";
    QTest::newRow("no widths") << R"(\bwidth:[^;]*;)" << "" << false
                               << "def.css gives \"#pushButton_close\" no width in px";
    QTest::newRow("no progress bar fill") << R"(QProgressBar::chunk\s*\{[^}]*\})" << "" << false
                                          << "def.css gives \"QProgressBar::chunk\" no colour";
    QTest::newRow("no window geometry") << "" << R"(<property name="geometry">.*?</property>)" << false
                                        << "mainwindow.ui gives MainWindow no geometry";
}

void TestArtwork::paintsOrRefuses()
{
    QFETCH(QString, styleSheetCut);
    QFETCH(QString, formCut);
    QFETCH(bool, fontless);
    QFETCH(QString, error);

    const QTemporaryDir temporary;
    const QString folder = temporary.path();
    QVERIFY(copyWithout(sourceDir + "/resources/def.css", styleSheetCut, folder));
    QVERIFY(copyWithout(sourceDir + "/mainwindow.ui", formCut, folder));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (fontless) {
        QFile config(folder + "/fonts.conf");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + folder.toUtf8()
                     + "/fontcache</cachedir></fontconfig>\n");
        environment.insert("FONTCONFIG_FILE", config.fileName());
    }

    QProcess painter;
    painter.setProcessEnvironment(environment);
    const QString out = folder + "/artwork";
    painter.start(SKIN_ARTWORK, {out, folder + "/def.css", folder + "/mainwindow.ui"});
    QVERIFY(painter.waitForFinished(120000));
    const QString messages = QString::fromUtf8(painter.readAllStandardError());
    if (error.isEmpty()) {
        QVERIFY2(painter.exitCode() == 0, qPrintable(messages));
        QVERIFY(QFileInfo::exists(out + "/pix/bg_start@2x.png"));
    } else {
        QCOMPARE(painter.exitCode(), 1);
        QVERIFY2(messages.contains("skin-artwork: " + error), qPrintable(messages));
        QVERIFY(!QFileInfo::exists(out + "/artwork.qrc"));
    }
}

INSTALLER_TEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
