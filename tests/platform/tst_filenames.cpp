// Names the installer cannot hold as text, found among real files and
// folders made with raw byte names.

#include "platform/filenames.h"
#include "platformtest.h"
#include "testenv.h"

#include <QDir>
#include <QtTest>

class TestFileNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void undecodableNames_data();
    void undecodableNames();
    void onlyTheFolderItself();
    void unreadableFolder();

private:
    // Makes an entry below folder under exactly these bytes: a folder when
    // the name ends with "/", else a file.
    bool make(const QByteArray &rawName);

    QString folder;
};

void TestFileNames::init()
{
    folder = freshTestFolder();
    QVERIFY(QFileInfo(folder).isDir());
}

// The toolkit's own removal goes by text names and would leave these behind.
void TestFileNames::cleanup()
{
    QVERIFY(removeTree(folder));
}

bool TestFileNames::make(const QByteArray &rawName)
{
    return rawName.endsWith('/') ? makeRawFolder(folder, rawName.chopped(1)) : writeRawFile(folder, rawName, {});
}

void TestFileNames::undecodableNames_data()
{
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("UTF-8 names only")
            << QList<QByteArray>{"readme.txt", "使用说明/", "读我.txt", "cloud render/", ".hidden"}
            << QStringList();
    QTest::newRow("Latin-1 file name")
            << QList<QByteArray>{"caf\xe9.txt", "café.txt"} << QStringList{"caf\\xe9.txt"};
    QTest::newRow("GBK folder name")
            << QList<QByteArray>{"\xd6\xd0\xce\xc4/", "中文/"} << QStringList{"\\xd6\\xd0\\xce\\xc4"};
    QTest::newRow("bad bytes among characters")
            << QList<QByteArray>{"说明\xff\xfe版.txt"} << QStringList{"说明\\xff\\xfe版.txt"};
    QTest::newRow("truncated character at the end")
            << QList<QByteArray>{"abc\xe4\xbd"} << QStringList{"abc\\xe4\\xbd"};
    // Decodes, but not back into the same bytes.
    QTest::newRow("overlong slash") << QList<QByteArray>{"a\xc0\xaf" "b"} << QStringList{"a\\xc0\\xafb"};
    QTest::newRow("encoded surrogate") << QList<QByteArray>{"\xed\xa0\x80x"} << QStringList{"\\xed\\xa0\\x80x"};
    // A control character is written as a byte, so a log line stays whole.
    QTest::newRow("control character beside a bad byte")
            << QList<QByteArray>{"line\nbreak\xff"} << QStringList{"line\\x0abreak\\xff"};
    QTest::newRow("several, sorted")
            << QList<QByteArray>{"z\xff", "ok.txt", "a\xfe/", "m\xe9.txt"}
            << QStringList{"a\\xfe", "m\\xe9.txt", "z\\xff"};
}

void TestFileNames::undecodableNames()
{
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QStringList, expected);

    for (const QByteArray &entry : entries)
        QVERIFY2(make(entry), entry.toPercentEncoding().constData());

    QCOMPARE(Platform::undecodableNames(folder), expected);
}

// One folder is listed, not what its sub-folders hold.
void TestFileNames::onlyTheFolderItself()
{
    QVERIFY(make("good/"));
    QVERIFY(make("good/bad\xff"));
    QVERIFY(make("bad\xfe/"));
    QVERIFY(make("bad\xfe/worse\xff"));

    QCOMPARE(Platform::undecodableNames(folder), QStringList{"bad\\xfe"});
    QCOMPARE(Platform::undecodableNames(folder + "/good"), QStringList{"bad\\xff"});
}

void TestFileNames::unreadableFolder()
{
    Platform::Failure failure;
    QCOMPARE(Platform::undecodableNames(folder + "/missing", &failure), QStringList());
    QCOMPARE(failure.operation, QByteArray("opendir"));
    QCOMPARE(failure.object, folder + "/missing");
    QVERIFY(!failure.reason.isEmpty());
}

INSTALLER_TEST_MAIN(TestFileNames)
#include "tst_filenames.moc"
