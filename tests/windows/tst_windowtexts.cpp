/*
 * Checks that the installer's windows show English source texts by default and Chinese texts once
 * the translation catalogue is installed. Each data row is tagged "en" or "zh". init() installs
 * the catalogue only for "zh" rows, and cleanup() drops it again. texts() builds a window by class
 * name and compares one named widget's text. questions() captures the quit confirmation through
 * the MsgBox answerer hook instead of showing it. A fixed free-space query keeps the disk-space
 * label predictable.
 */
#include "testenv.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QTextBrowser>

// Every window's texts: English source texts without the catalogue, the
// Chinese ones with it, looked up in the class's own context.
class TestWindowTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void texts_data();
    void texts();
    void questions_data();
    void questions();
    void toolkitTextsInChinese();

private:
    std::unique_ptr<CatalogueScope> catalogue;
    static QString textOf(QWidget *widget);
};

void TestWindowTexts::initTestCase()
{
    // 20 << 30 bytes is 20 GiB, which is why label_disk_storage expects "Remain:20GB" below.
    MainWindow::setFreeSpaceQuery([](const QString &) { return qint64(20) << 30; });
}

void TestWindowTexts::cleanupTestCase()
{
    // Empty functions clear the static hooks that this test object set.
    MainWindow::setFreeSpaceQuery({});
    MsgBox::setAnswerer({});
}

// Rows tagged "zh" run with the catalogue installed.
void TestWindowTexts::init()
{
    // Only the tag's prefix is checked, so "zh quit" in questions() also runs with the catalogue.
    if (!QByteArray(QTest::currentDataTag()).startsWith("zh"))
        return;
    // The catalogue stays installed for the whole test function, until cleanup() resets it.
    catalogue.reset(new CatalogueScope);
    QVERIFY(catalogue->isLoaded());
}

void TestWindowTexts::cleanup()
{
    // For "en" rows the pointer is already empty and this does nothing.
    catalogue.reset();
}

// Every row names either a label or a button, so only these two widget kinds are read.
QString TestWindowTexts::textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return qobject_cast<QAbstractButton *>(widget)->text();
}

void TestWindowTexts::texts_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("text");
    // Each row holds the class, the object name, the English text and the Chinese text. The disk
    // row keeps 18 spaces between the required and remaining parts in both languages.
    const QList<QStringList> texts = {
        {"MainWindow", "label_path_indicator", "Install Path:", "安装路径："},
        {"MainWindow", "checkBox_qlb", "Add to the Start menu", "添加到“开始菜单”"},
        {"MainWindow", "checkBox_shortcuts", "Generate shortcuts", "生成快捷方式"},
        {"MainWindow", "checkBox_agreements", "I accept", "我已阅读并认可"},
        {"MainWindow", "label_agreements", "agreement", "用户协议"},
        {"MainWindow", "label_disk_storage", "Required:80MB" + QString(18, ' ') + "Remain:20GB",
         "所需空间：80MB" + QString(18, ' ') + "剩余空间：20GB"},
        {"ProgressWnd", "label", "Installing", "正在安装..."},
        {"FinishedWnd", "pushButton_start", "Start", "打开启动器"},
        {"FinishedWnd", "pushButton_done", "Done", "完成"},
        {"MsgBox", "label_title", "Information", "温馨提示"},
        {"MsgBox", "pushButton_ok", "Okay", "确认"},
        {"MsgBox", "pushButton_cancel", "Cancel", "取消"},
        {"AgreementsDlg", "pushButton", "Okay", "我知道了"},
    };
    // Every row is emitted twice. For example, "en MainWindow checkBox_qlb" expects "Add to the
    // Start menu", and "zh MainWindow checkBox_qlb" expects "添加到“开始菜单”".
    for (bool chinese : {false, true}) {
        for (const QStringList &row : texts) {
            QTest::addRow("%s %s %s", chinese ? "zh" : "en", qPrintable(row[0]), qPrintable(row[1]))
                << row[0] << row[1] << row[chinese ? 3 : 2];
        }
    }
}

void TestWindowTexts::texts()
{
    QFETCH(QString, className);
    QFETCH(QString, objectName);
    QFETCH(QString, text);

    std::unique_ptr<QWidget> window(createWindow(className));
    auto *widget = window->findChild<QWidget *>(objectName);
    QVERIFY(widget);
    QCOMPARE(textOf(widget), text);
}

void TestWindowTexts::questions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QString>("cancelText");
    QTest::newRow("en quit") << "维拉云端 is not installed, are you sure to quit?" << "Quit" << "Cancel";
    QTest::newRow("zh quit") << "维拉云端安装尚未完成，是否确定退出安装？" << "退出" << "取消";
}

// The display name stays untranslated in front of the translated question.
void TestWindowTexts::questions()
{
    QFETCH(QString, text);
    QFETCH(QString, okText);
    QFETCH(QString, cancelText);

    QStringList shown;
    // The box is never shown. The answerer records the question label and both button texts in
    // order, then returns 0 as its answer.
    MsgBox::setAnswerer([&shown](MsgBox &box) {
        shown << box.findChild<QLabel *>("label")->text()
              << box.findChild<QAbstractButton *>("pushButton_ok")->text()
              << box.findChild<QAbstractButton *>("pushButton_cancel")->text();
        return 0;
    });
    MainWindow window;
    window.show();
    // Clicking close on a freshly shown main window raises the quit question that the answerer
    // records.
    QTest::mouseClick(window.findChild<QAbstractButton *>("pushButton_close"), Qt::LeftButton);
    QCOMPARE(shown, QStringList({text, okText, cancelText}));
}

// The toolkit's own windows and menus speak the window's language too: the
// folder chooser as the start page opens it, and the agreement's context menu.
void TestWindowTexts::toolkitTextsInChinese()
{
    CatalogueScope catalogue;
    QVERIFY(catalogue.isLoaded());

    QFileDialog chooser(nullptr, "选择目录", QDir::homePath());
    // Without DontUseNativeDialog there would be no Qt child widgets to inspect.
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    QStringList shown;
    for (QAbstractButton *button : chooser.findChild<QDialogButtonBox *>()->buttons())
        shown << button->text();
    for (QLabel *label : chooser.findChildren<QLabel *>())
        shown << label->text();
    // The dump of every collected text goes into the failure message, which shows what was
    // actually found.
    for (const char *text : {"选择(&C)", "取消", "查找范围：", "目录："})
        QVERIFY2(shown.contains(text), qPrintable(shown.join('|')));

    AgreementsDlg agreement;
    std::unique_ptr<QMenu> menu(agreement.findChild<QTextBrowser *>("textBrowser")->createStandardContextMenu());
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << action->text().section('\t', 0, 0);
    QVERIFY2(entries.contains("复制(&C)") && entries.contains("全选"), qPrintable(entries.join('|')));
}

INSTALLER_TEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
