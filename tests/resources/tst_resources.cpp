#include "files.h"
#include "logcapture.h"
#include "processes.h"
#include "testenv.h"
#include "windowtest.h"

#include "installer/appfont.h"
#include "installer/deferredicon.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImageReader>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCodec>
#include <QVBoxLayout>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

namespace {

// The style sheet without its rules for sub-controls ("::chunk",
// "::indicator", a scroll bar's handle and arrows): what a widget would look like if only
// the widget itself were skinned.
QString withoutSubControlRules(QString css)
{
    css.remove(QRegularExpression(R"(/\*.*?\*/)", QRegularExpression::DotMatchesEverythingOption));
    return css.remove(QRegularExpression(R"([^{}]*::[^{}]*\{[^}]*\})"));
}

// Puts sheet in place of the application's style sheet for the life of the
// object: the widgets made meanwhile get sheet's look.
class StyleSheetScope
{
public:
    explicit StyleSheetScope(const QString &sheet) : saved(qApp->styleSheet()) { qApp->setStyleSheet(sheet); }
    ~StyleSheetScope() { qApp->setStyleSheet(saved); }

private:
    const QString saved;
};

// The child objectName of one of the installer's windows, the window shown
// as a user sees it. setup prepares the child: "unchecked" unticks a check
// box, "settled" waits until a progress bar has glided to its first value.
struct ShownWidget
{
    std::unique_ptr<QWidget> window;
    QWidget *widget = nullptr;
    bool ready = false; // found, shown and set up

    ShownWidget(const QString &windowClass, const QString &objectName, const QString &setup = QString())
        : window(createWindow(windowClass))
    {
        widget = window->findChild<QWidget *>(objectName);
        if (!widget)
            return;
        if (setup == "unchecked")
            qobject_cast<QCheckBox *>(widget)->setChecked(false);
        window->show();
        ready = QTest::qWaitForWindowExposed(window.get());
        if (ready && setup == "settled") {
            auto *bar = qobject_cast<QProgressBar *>(widget);
            ready = QTest::qWaitFor([bar] { return bar->value() == 8000; }, 10000);
        }
    }

    QImage look() const { return widget ? widget->grab().toImage() : QImage(); }
    // The colour its text is drawn in.
    QColor textColour() const
    {
        const bool textArea = qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractScrollArea *>(widget);
        return widget->palette().color(textArea ? QPalette::Text : widget->foregroundRole());
    }
};

// How a widget looks when the application has sheet as its style sheet.
struct Look
{
    bool ready = false;
    QImage image;
    QColor text;
};

Look lookUnder(const QString &sheet, const QString &windowClass, const QString &objectName, const QString &setup)
{
    // Taken before the scope ends: the sheet put back restyles every widget.
    const StyleSheetScope scope(sheet);
    const ShownWidget shown(windowClass, objectName, setup);
    if (!shown.ready)
        return {};
    return {true, shown.look(), shown.textColour()};
}

// Pixels where `expected` is opaque but `shown` differs from it (beyond
// rounding); -1 when `expected` has no opaque pixel or the sizes differ.
int mismatchedOpaquePixels(const QImage &shownImage, const QImage &expectedImage)
{
    const QImage shown = shownImage.convertToFormat(QImage::Format_ARGB32);
    const QImage expected = expectedImage.convertToFormat(QImage::Format_ARGB32);
    if (shown.size() != expected.size())
        return -1;
    int opaque = 0;
    int mismatched = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            if (qAlpha(want) != 255)
                continue;
            ++opaque;
            const QRgb got = shown.pixel(x, y);
            if (qAbs(qRed(got) - qRed(want)) > 2 || qAbs(qGreen(got) - qGreen(want)) > 2
                || qAbs(qBlue(got) - qBlue(want)) > 2)
                ++mismatched;
        }
    }
    return opaque == 0 ? -1 : mismatched;
}

// Whether image stands somewhere in shown, its opaque pixels unchanged.
bool showsImage(const QImage &shown, const QImage &image)
{
    for (int y = 0; y + image.height() <= shown.height(); ++y) {
        for (int x = 0; x + image.width() <= shown.width(); ++x) {
            if (mismatchedOpaquePixels(shown.copy(QRect(QPoint(x, y), image.size())), image) == 0)
                return true;
        }
    }
    return false;
}

// The widgets a style rule selects on, nested as the main window nests them.
struct MainWindowSkeleton {
    QWidget window;
    QWidget *background;
    QWidget *bottom;

    MainWindowSkeleton()
    {
        window.setObjectName("MainWindow");
        background = new QWidget(&window);
        background->setObjectName("widget_bg");
        background->setFixedSize(678, 549);
        bottom = new QWidget(background);
        bottom->setObjectName("widget_btm");
        bottom->move(0, 100);
        auto *choosePath = new QPushButton(background);
        choosePath->setObjectName("pushButton_choose_path");
        auto *install = new QPushButton(bottom);
        install->setObjectName("pushButton_install");
        window.resize(678, 549);
    }
};

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void resourceAtItsSize_data();
    void resourceAtItsSize();
    void iconHoldsEverySize();

    void styleSheetParsesCleanly();
    void skinReachesWidget_data();
    void skinReachesWidget();
    void skinShowsState_data();
    void skinShowsState();
    void checkBoxShowsStateImage_data();
    void checkBoxShowsStateImage();
    void styleSheetImagesExist();
    void backgroundFollowsPageProperty_data();
    void backgroundFollowsPageProperty();
    void buttonShowsStateImage_data();
    void buttonShowsStateImage();

    void titleButtonShowsOnlyItsImage_data();
    void titleButtonShowsOnlyItsImage();
    void agreementScrollBarIsSkinned();

#ifdef Q_OS_UNIX
    // lupdate is the build machine's program; the Linux build runs this.
    void everySourceTextIsTranslated();
#endif

    void agreementFormat();

    void chineseRendersInTheApplicationFont();

    void cleanupTestCase();

private:
    QString styleSheet;
    QTranslator translator;
};

void TestResources::initTestCase()
{
    styleSheet = QString::fromUtf8(readFile(":/def.css"));
    QVERIFY(!styleSheet.isEmpty());
    QVERIFY(translator.load("://zh_CN.qm"));
    QCoreApplication::installTranslator(&translator);
    // Set once, before any widget exists, as the application does.
    qApp->setStyleSheet(styleSheet);
    // The real windows are shown below: nothing may wait for an answer.
    MainWindow::setFreeSpaceQuery([](const QString &) { return qint64(20) << 30; });
    MsgBox::setAnswerer([](MsgBox &) { return 0; });
}

void TestResources::cleanupTestCase()
{
    MainWindow::setFreeSpaceQuery({});
    MsgBox::setAnswerer({});
}

void TestResources::resourceAtItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size"); // invalid for resources that are not images

    QTest::newRow("style sheet") << ":/def.css" << QSize();
    QTest::newRow("catalogue") << "://zh_CN.qm" << QSize();
    QTest::newRow("agreement") << ":/agreements.txt" << QSize();
    QTest::newRow("icon") << "://app.ico" << QSize(16, 16);

    const QSize window(678, 549);
    const QList<QPair<QString, QSize>> images = {
        {"bg_start", window},         {"bg_progress", window},
        {"bg_msgbox", {610, 272}},    {"bg_agreements", {562, 418}},
        {"close", {14, 14}},          {"close_hover", {14, 14}},
        {"close_pressed", {14, 14}},  {"min", {14, 14}},
        {"min_hover", {14, 14}},      {"min_pressed", {14, 14}},
        {"install", {120, 38}},       {"install_hover", {120, 38}},
        {"install_pressed", {120, 38}}, {"install_disabled", {120, 38}},
        {"path_chooser", {45, 30}},   {"path_chooser_hover", {45, 30}},
        {"path_chooser_pressed", {45, 30}}, {"checked", {16, 16}},
        {"unchecked", {16, 16}},      {"back", {32, 32}},
        {"back_hover", {32, 32}},
    };
    // Each bitmap also comes at twice the size, for screens of twice the density.
    for (const auto &image : images) {
        QTest::newRow(qPrintable(image.first)) << "://pix/" + image.first + ".png" << image.second;
        QTest::newRow(qPrintable(image.first + "@2x"))
            << "://pix/" + image.first + "@2x.png" << image.second * 2;
    }
}

void TestResources::resourceAtItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QVERIFY2(!readFile(path).isEmpty(), qPrintable(path));
    if (!size.isValid())
        return;
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
}

void TestResources::iconHoldsEverySize()
{
    QImageReader reader("://app.ico");
    QList<int> sizes;
    do {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), image.height());
        QCOMPARE(image.depth(), 32);
        QVERIFY(image.hasAlphaChannel());
        sizes << image.width();
    } while (reader.jumpToNextImage());
    QCOMPARE(sizes, QList<int>({16, 24, 32, 48, 64, 96, 128, 192, 256}));
    QCOMPARE(QIcon("://app.ico").availableSizes().size(), sizes.size());

    // The window icon, read on first use, shows the same sizes and pixels.
    const QIcon windowIcon = deferredIcon("://app.ico");
    QVERIFY(!windowIcon.isNull());
    QCOMPARE(windowIcon.availableSizes(), QIcon("://app.ico").availableSizes());
    for (const int size : {16, 48, 256})
        QCOMPARE(windowIcon.pixmap(size).toImage(), QIcon("://app.ico").pixmap(size).toImage());
}

void TestResources::styleSheetParsesCleanly()
{
    // The style sheet is parsed when the first widget is polished.
    LogCapture log;
    MainWindowSkeleton skeleton;
    skeleton.window.grab();
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestResources::skinReachesWidget_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("text"); // the skin gives its text a colour of its own
    // The skin draws its sub-controls: a check mark, a filled bar, a scroll bar.
    QTest::addColumn<bool>("subControls");

    const auto row = [](const char *window, const char *widget, const char *setup, bool text, bool subControls) {
        QTest::addRow("%s %s%s%s", window, widget, *setup ? " " : "", setup)
            << window << widget << setup << text << subControls;
    };
    row("MainWindow", "widget_bg", "", false, false);
    row("MainWindow", "pushButton_close", "", false, false);
    row("MainWindow", "pushButton_min", "", false, false);
    row("MainWindow", "label_path_indicator", "", true, false);
    row("MainWindow", "lineEdit_path", "", true, false);
    row("MainWindow", "pushButton_choose_path", "", false, false);
    row("MainWindow", "label_disk_storage", "", true, false);
    row("MainWindow", "checkBox_qlb", "", true, true);
    row("MainWindow", "checkBox_shortcuts", "unchecked", true, true);
    row("MainWindow", "label_agreements", "", true, false);
    row("MainWindow", "pushButton_install", "", false, false);
    row("ProgressWnd", "label", "", true, false);
    row("ProgressWnd", "label_percent", "", true, false);
    row("ProgressWnd", "progressBar", "settled", false, true);
    row("FinishedWnd", "pushButton_start", "", true, false);
    row("FinishedWnd", "pushButton_done", "", true, false);
    row("MsgBox", "widget_bg", "", false, false);
    row("MsgBox", "label_title", "", true, false);
    row("MsgBox", "label", "", true, false);
    row("MsgBox", "pushButton_ok", "", true, false);
    row("MsgBox", "pushButton_cancel", "", true, false);
    row("AgreementsDlg", "widget_bg", "", false, false);
    row("AgreementsDlg", "textBrowser", "", true, true);
    row("AgreementsDlg", "pushButton", "", true, false);
}

// Each widget the skin is meant for looks otherwise than the widget style
// alone would draw it: the style sheet reaches it in the real window, under
// the object names the windows give their widgets.
void TestResources::skinReachesWidget()
{
    QFETCH(QString, window);
    QFETCH(QString, widget);
    QFETCH(QString, setup);
    QFETCH(bool, text);
    QFETCH(bool, subControls);

    const Look skinned = lookUnder(styleSheet, window, widget, setup);
    QVERIFY2(skinned.ready, "no such widget in the window, or it did not show");
    const Look plain = lookUnder(QString(), window, widget, setup);
    QVERIFY(plain.ready);
    QVERIFY2(skinned.image != plain.image, "looks as without the style sheet");
    if (text)
        QVERIFY2(skinned.text != plain.text, qPrintable(skinned.text.name()));
    if (subControls) {
        const Look widgetOnly = lookUnder(withoutSubControlRules(styleSheet), window, widget, setup);
        QVERIFY(widgetOnly.ready);
        QVERIFY2(skinned.image != widgetOnly.image, "its sub-controls look as the widget style draws them");
    }
}

void TestResources::skinShowsState_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("state");

    // The install and folder buttons: buttonShowsStateImage.
    for (const char *state : {"hover", "pressed"}) {
        QTest::addRow("close, %s", state) << "MainWindow" << "pushButton_close" << state;
        QTest::addRow("minimise, %s", state) << "MainWindow" << "pushButton_min" << state;
        QTest::addRow("finished page, %s", state) << "FinishedWnd" << "pushButton_done" << state;
        QTest::addRow("message box, %s", state) << "MsgBox" << "pushButton_ok" << state;
    }
}

// A skinned button tells the pointer over it and a press apart from its
// resting look.
void TestResources::skinShowsState()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, state);

    const ShownWidget shown(window, button);
    QVERIFY(shown.ready);
    // At rest with the pointer elsewhere in the window.
    QTest::mouseMove(shown.window.get(), QPoint(1, 1));
    QTRY_VERIFY(!shown.widget->underMouse());
    const QImage resting = shown.look();
    if (state == "hover") {
        QTest::mouseMove(shown.widget, shown.widget->rect().center());
        QTRY_VERIFY(shown.widget->underMouse());
    } else {
        qobject_cast<QAbstractButton *>(shown.widget)->setDown(true);
    }
    QVERIFY2(shown.look() != resting, "looks as at rest");
}

void TestResources::checkBoxShowsStateImage_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("otherImage");
    QTest::newRow("ticked") << true << "checked" << "unchecked";
    QTest::newRow("unticked") << false << "unchecked" << "checked";
}

void TestResources::checkBoxShowsStateImage()
{
    QFETCH(bool, checked);
    QFETCH(QString, image);
    QFETCH(QString, otherImage);

    const ShownWidget shown("MainWindow", "checkBox_agreements", checked ? "" : "unchecked");
    QVERIFY(shown.ready);
    const QImage look = shown.look();
    QVERIFY(showsImage(look, QImage("://pix/" + image + ".png")));
    QVERIFY(!showsImage(look, QImage("://pix/" + otherImage + ".png")));
}

void TestResources::styleSheetImagesExist()
{
    QRegularExpressionMatchIterator url = QRegularExpression(R"(url\(([^)]+)\))").globalMatch(styleSheet);
    int count = 0;
    while (url.hasNext()) {
        const QString path = url.next().captured(1);
        QVERIFY2(QImageReader(path).canRead(), qPrintable(path));
        ++count;
    }
    QVERIFY(count > 0);
}

void TestResources::backgroundFollowsPageProperty_data()
{
    QTest::addColumn<QVariant>("pageNum");
    QTest::addColumn<QString>("image");

    QTest::newRow("property absent") << QVariant() << "://pix/bg_start.png";
    QTest::newRow("start page") << QVariant("page_startup") << "://pix/bg_start.png";
    QTest::newRow("progress page") << QVariant("bg_progress") << "://pix/bg_progress.png";
    QTest::newRow("unknown value") << QVariant("page_other") << "://pix/bg_start.png";
}

void TestResources::backgroundFollowsPageProperty()
{
    QFETCH(QVariant, pageNum);
    QFETCH(QString, image);

    MainWindowSkeleton skeleton;
    for (QWidget *child : skeleton.background->findChildren<QWidget *>())
        child->hide();
    skeleton.background->ensurePolished();
    // Set after the first polish, as the window does when it switches pages.
    if (pageNum.isValid()) {
        skeleton.background->setProperty("page_num", pageNum);
        skeleton.background->style()->unpolish(skeleton.background);
        skeleton.background->style()->polish(skeleton.background);
    }
    const QImage shown = skeleton.background->grab().toImage();
    QCOMPARE(mismatchedOpaquePixels(shown, QImage(image)), 0);
}

void TestResources::buttonShowsStateImage_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("image");

    const QSize install(120, 38);
    QTest::newRow("install") << "pushButton_install" << install << "normal" << "install";
    QTest::newRow("install hover") << "pushButton_install" << install << "hover" << "install_hover";
    QTest::newRow("install pressed") << "pushButton_install" << install << "pressed" << "install_pressed";
    QTest::newRow("install disabled") << "pushButton_install" << install << "disabled" << "install_disabled";
    const QSize chooser(45, 30);
    QTest::newRow("folder") << "pushButton_choose_path" << chooser << "normal" << "path_chooser";
    QTest::newRow("folder hover") << "pushButton_choose_path" << chooser << "hover" << "path_chooser_hover";
    QTest::newRow("folder pressed") << "pushButton_choose_path" << chooser << "pressed" << "path_chooser_pressed";
}

void TestResources::buttonShowsStateImage()
{
    QFETCH(QString, button);
    QFETCH(QSize, size);
    QFETCH(QString, state);
    QFETCH(QString, image);

    MainWindowSkeleton skeleton;
    auto *shownButton = skeleton.window.findChild<QPushButton *>(button);
    shownButton->setFixedSize(size);
    if (state == "hover") {
        // The hover look needs a real pointer over the button. A window that
        // is activated as it shows (under Wine) gives its first control the
        // keyboard focus, whose ring is not part of the hover look.
        skeleton.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&skeleton.window));
        shownButton->clearFocus();
        QTest::mouseMove(shownButton, shownButton->rect().center());
        QTRY_VERIFY(shownButton->underMouse());
    } else if (state == "pressed") {
        shownButton->setDown(true);
    } else if (state == "disabled") {
        shownButton->setEnabled(false);
    }
    const QImage shown = shownButton->grab().toImage();
    QCOMPARE(mismatchedOpaquePixels(shown, QImage("://pix/" + image + ".png")), 0);
    // Every state must be told apart from the resting look ("install" for
    // "install_hover").
    if (state != "normal") {
        const QString resting = image.left(image.lastIndexOf('_'));
        QVERIFY(mismatchedOpaquePixels(shown, QImage("://pix/" + resting + ".png")) > 0);
    }
}

void TestResources::titleButtonShowsOnlyItsImage_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("close") << "pushButton_close";
    QTest::newRow("minimise") << "pushButton_min";
}

void TestResources::titleButtonShowsOnlyItsImage()
{
    QFETCH(QString, button);

    QWidget title;
    QPalette red = title.palette();
    red.setColor(QPalette::Window, QColor(200, 40, 40));
    title.setPalette(red);
    title.setAutoFillBackground(true);
    auto *shownButton = new QPushButton(&title);
    shownButton->setObjectName(button);
    shownButton->ensurePolished();
    shownButton->setGeometry(QRect(QPoint(10, 10), shownButton->sizeHint()));
    title.resize(60, 60);
    const QImage shown = title.grab().toImage();

    // Outside the 14 px glyph the title area must show through: no frame.
    const QPoint corner = shownButton->geometry().topLeft() + QPoint(1, 1);
    QCOMPARE(QColor(shown.pixel(corner)), QColor(200, 40, 40));
    QCOMPARE(shownButton->width(), 14);
}

void TestResources::agreementScrollBarIsSkinned()
{
    // Built in the order a designer form builds it: the browser gets its
    // object name only after its scroll bars exist.
    QWidget dialog;
    dialog.setObjectName("AgreementsDlg");
    auto *background = new QWidget(&dialog);
    background->setObjectName("widget_bg");
    auto *layout = new QVBoxLayout(background);
    auto *browser = new QTextBrowser(background);
    browser->setObjectName("textBrowser");
    layout->addWidget(browser);
    browser->setText(QString("line\n").repeated(200));
    background->resize(300, 200);
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QScrollBar *bar = browser->verticalScrollBar();
    const QImage shown = bar->grab().toImage();

    QCOMPARE(bar->width(), 9);
    QCOMPARE(QColor(shown.pixel(4, shown.height() - 2)), QColor(73, 88, 92));
    QCOMPARE(QColor(shown.pixel(4, 2)), QColor(80, 183, 177));
}

#ifdef Q_OS_UNIX
// Every text the sources mark for translation, as lupdate finds it in the
// windows' code and forms, has a translation in the compiled catalogue that
// keeps its placeholders: a user never meets an English text, or a message
// without the folder it is about.
void TestResources::everySourceTextIsTranslated()
{
    const QString extracted = TestEnvironment::current().tempDir() + "/sources.ts";
    const ProcessRun lupdate = runProcess(LUPDATE, {"-silent", "-no-obsolete", "-locations", "none",
                                                    SOURCE_DIR "/Installer", "-ts", extracted});
    QVERIFY2(lupdate.succeeded(), qPrintable(lupdate.errors));

    QXmlStreamReader ts(readFile(extracted));
    QString context;
    QString source;
    QString comment;
    int messages = 0;
    while (!ts.atEnd()) {
        ts.readNext();
        if (ts.isStartElement() && ts.name() == QLatin1String("message"))
            comment.clear();
        else if (ts.isStartElement() && ts.name() == QLatin1String("name"))
            context = ts.readElementText();
        else if (ts.isStartElement() && ts.name() == QLatin1String("source"))
            source = ts.readElementText();
        else if (ts.isStartElement() && ts.name() == QLatin1String("comment"))
            comment = ts.readElementText();
        if (!ts.isEndElement() || ts.name() != QLatin1String("message"))
            continue;
        ++messages;
        const QString where = context + " \"" + source + "\"";
        const QString translation = translator.translate(qPrintable(context), qPrintable(source),
                                                         comment.isEmpty() ? nullptr : qPrintable(comment));
        QVERIFY2(!translation.isEmpty(), qPrintable(where + " has no translation"));
        QRegularExpressionMatchIterator placeholders = QRegularExpression("%\\d").globalMatch(source);
        while (placeholders.hasNext())
            QVERIFY2(translation.contains(placeholders.next().captured()), qPrintable(where + ": " + translation));
    }
    QVERIFY2(!ts.hasError(), qPrintable(ts.errorString()));
    QVERIFY(messages > 0);
}
#endif

void TestResources::agreementFormat()
{
    const QByteArray text = readFile(":/agreements.txt");

    QVERIFY(!text.isEmpty());
    QVERIFY2(!text.startsWith("\xEF\xBB\xBF"), "starts with a byte-order mark");
    // Windows line ends throughout, as the agreement is delivered: every
    // line, the last one included, ends with CR LF, and no CR or LF stands
    // alone.
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(text.count('\n'), text.count("\r\n"));
    QCOMPARE(text.count('\r'), text.count("\r\n"));

    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(text.constData(), text.size(), &state);
    QCOMPARE(state.invalidChars, 0);
    QVERIFY(decoded.contains(QStringLiteral("维拉云端")));
}

void TestResources::chineseRendersInTheApplicationFont()
{
    // The family's name as the system lists it: a Windows program (under
    // Wine in a Chinese locale) sees the Chinese one.
    const QStringList families = QFontDatabase().families();
    const QStringList cjkNames = {"WenQuanYi Micro Hei", QStringLiteral(u"文泉驿微米黑")};
    const auto cjkFamily = std::find_if(cjkNames.cbegin(), cjkNames.cend(),
                                        [&families](const QString &name) { return families.contains(name); });
    if (cjkFamily == cjkNames.cend())
        QSKIP("the CJK font (Debian package fonts-wqy-microhei) is not installed");

    addFontSubstitutes();
    const QFont font("Microsoft Yahei", 9);
    QCOMPARE(QFontInfo(font).family(), *cjkFamily);
    QVERIFY(QFontMetrics(font).inFont(QChar(0x5b89))); // 安
}

INSTALLER_TEST_MAIN(TestResources)
#include "tst_resources.moc"
