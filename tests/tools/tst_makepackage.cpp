// tools/make-package as a product team runs it: which payloads it refuses or
// warns about, and that it names every entry concerned.

#include "files.h"
#include "package.h"
#include "platform/filecopy.h"
#include "testenv.h"

#include <QDir>
#include <QtTest>

#include <unistd.h>

class TestMakePackage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusedPayloads_data();
    void refusedPayloads();
    void acceptedPayloads_data();
    void acceptedPayloads();

private:
    // Adds entries to the payload, each "file NAME", "folder NAME" or
    // "link NAME TARGET", the names as raw bytes.
    bool addEntries(const QList<QByteArray> &entries);
    // Adds entries, then runs make-package on the payload.
    ProcessRun pack(const QList<QByteArray> &entries);

    QString payload;
    QString package;
};

void TestMakePackage::init()
{
    const QString root = freshTestFolder();
    payload = root + "/payload";
    package = root + "/package";
    QVERIFY(QDir().mkpath(payload));
    // What every payload holds; the Chinese names are valid UTF-8.
    QVERIFY(addEntries({"file CloudGameVela.exe", "folder docs", "file docs/readme.txt", "folder 使用说明",
                        "file 使用说明/读我.txt"}));
}

// The toolkit's own removal goes by text names and would leave the
// undecodable ones behind.
void TestMakePackage::cleanup()
{
    QVERIFY(Platform::removeEntry(QFileInfo(payload).absolutePath()));
}

bool TestMakePackage::addEntries(const QList<QByteArray> &entries)
{
    for (const QByteArray &entry : entries) {
        const QList<QByteArray> words = entry.split(' ');
        const QByteArray path = QFile::encodeName(payload) + '/' + words.value(1);
        bool made = false;
        if (words[0] == "file")
            made = writeRawFile(payload, words.value(1), "x\n");
        else if (words[0] == "folder")
            made = makeRawFolder(payload, words.value(1));
        else if (words[0] == "link")
            made = ::symlink(words.value(2).constData(), path.constData()) == 0;
        if (!made) {
            qWarning() << "cannot make" << entry;
            return false;
        }
    }
    return true;
}

ProcessRun TestMakePackage::pack(const QList<QByteArray> &entries)
{
    if (!addEntries(entries))
        return {};
    return runMakePackage(payload, package);
}

void TestMakePackage::refusedPayloads_data()
{
    QTest::addColumn<QList<QByteArray>>("entries");
    // Lines of the standard error: each entry is named on one of its own.
    QTest::addColumn<QStringList>("named");

    // The installer reproduces no link: a link to a file becomes a copy, a
    // link to a folder is skipped with everything below it, a dangling or
    // absolute link is lost.
    QTest::newRow("link to a file") << QList<QByteArray>{"link docs/manual.txt readme.txt"}
                                    << QStringList{"  docs/manual.txt"};
    QTest::newRow("link to a folder") << QList<QByteArray>{"link help docs"} << QStringList{"  help"};
    QTest::newRow("dangling link") << QList<QByteArray>{"link gone missing.txt"} << QStringList{"  gone"};
    QTest::newRow("absolute link") << QList<QByteArray>{"link docs/hosts /etc/hosts"}
                                   << QStringList{"  docs/hosts"};
    QTest::newRow("hidden link") << QList<QByteArray>{"link .config docs"} << QStringList{"  .config"};
    // Names the installer cannot hold as text, shown the same in any locale.
    QTest::newRow("Latin-1 file name") << QList<QByteArray>{"file docs/caf\xe9.txt"}
                                       << QStringList{"  docs/caf\\xe9.txt"};
    // The folder is named, not each file in it.
    QTest::newRow("GBK folder name")
            << QList<QByteArray>{"folder \xd6\xd0\xce\xc4", "file \xd6\xd0\xce\xc4/readme.txt"}
            << QStringList{"  \\xd6\\xd0\\xce\\xc4"};
    QTest::newRow("bad bytes among Chinese characters") << QList<QByteArray>{"file 使用说明/说\xff明.txt"}
                                                        << QStringList{"  使用说明/说\\xff明.txt"};
    // One run names every problem.
    QTest::newRow("links and names together")
            << QList<QByteArray>{"link help docs", "file \xe9t\xe9.txt", "link docs/z.txt readme.txt"}
            << QStringList{"  docs/z.txt", "  help", "  \\xe9t\\xe9.txt"};
    QTest::newRow("reserved name at the top") << QList<QByteArray>{"file 7za.exe"}
                                              << QStringList{"make-package: the payload must not hold '7za.exe' at "
                                                             "its top level (it would overwrite the package's own "
                                                             "file)"};
}

void TestMakePackage::refusedPayloads()
{
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QStringList, named);

    const ProcessRun run = pack(entries);
    QCOMPARE(run.exitCode, 1);
    for (const QString &line : named)
        QVERIFY2(run.errors.split('\n').contains(line), qPrintable(line + " missing in:\n" + run.errors));
    // Valid names are not among them, nor the files of a refused folder.
    QVERIFY2(!run.errors.contains("readme.txt\n") && !run.errors.contains("读我"), qPrintable(run.errors));
    QVERIFY(!QFileInfo::exists(package + "/vela.7z"));
}

void TestMakePackage::acceptedPayloads_data()
{
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("plain files and folders") << QList<QByteArray>{} << QStringList{};
    QTest::newRow("hidden entries and empty folders")
            << QList<QByteArray>{"file .env", "folder docs/.cache", "file docs/.cache/a", "folder logs"}
            << QStringList{"make-package: warning: hidden files and folders, which the installer does not install:",
                           "  .env", "  docs/.cache",
                           "make-package: warning: empty folders, which the installer does not install:",
                           "  logs"};
}

void TestMakePackage::acceptedPayloads()
{
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QStringList, warnings);

    const ProcessRun run = pack(entries);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errors.split('\n', Qt::SkipEmptyParts), warnings);
    for (const char *file : {"installer", "7za.exe", "vela.7z"})
        QVERIFY(QFileInfo(package + "/" + file).isFile());
}

INSTALLER_TEST_MAIN(TestMakePackage)
#include "tst_makepackage.moc"
