// tools/make-package as a product team runs it: which payloads it refuses or
// warns about, and that it names every entry concerned.

#include "files.h"
#include "package.h"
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
    void payloads_data();
    void payloads();

private:
    // Adds entries to the payload, each "file NAME", "folder NAME" or
    // "link NAME TARGET", the names as raw bytes; "remove NAME" takes a file
    // of the common payload away.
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
    QVERIFY(removeTree(QFileInfo(payload).absolutePath()));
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
        else if (words[0] == "remove")
            made = ::unlink(path.constData()) == 0;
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

void TestMakePackage::payloads_data()
{
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<bool>("accepted");
    // Lines of the standard error: each entry concerned is named on one of
    // its own. An accepted payload gets these lines and no others.
    QTest::addColumn<QStringList>("named");
    const auto refused = [](const char *tag, const QList<QByteArray> &entries, const QStringList &named) {
        QTest::newRow(tag) << entries << false << named;
    };
    const auto accepted = [](const char *tag, const QList<QByteArray> &entries, const QStringList &warnings) {
        QTest::newRow(tag) << entries << true << warnings;
    };

    // The installer reproduces no link: a link to a file becomes a copy, a
    // link to a folder is skipped with everything below it, a dangling or
    // absolute link is lost.
    refused("link to a file", {"link docs/manual.txt readme.txt"}, {"  docs/manual.txt"});
    refused("link to a folder", {"link help docs"}, {"  help"});
    refused("dangling link", {"link gone missing.txt"}, {"  gone"});
    refused("absolute link", {"link docs/hosts /etc/hosts"}, {"  docs/hosts"});
    refused("hidden link", {"link .config docs"}, {"  .config"});
    // Names the installer cannot hold as text, shown the same in any locale.
    refused("Latin-1 file name", {"file docs/caf\xe9.txt"}, {"  docs/caf\\xe9.txt"});
    // The folder is named, not each file in it.
    refused("GBK folder name", {"folder \xd6\xd0\xce\xc4", "file \xd6\xd0\xce\xc4/readme.txt"},
            {"  \\xd6\\xd0\\xce\\xc4"});
    refused("bad bytes among Chinese characters", {"file 使用说明/说\xff明.txt"}, {"  使用说明/说\\xff明.txt"});
    // One run names every problem.
    refused("links and names together", {"link help docs", "file \xe9t\xe9.txt", "link docs/z.txt readme.txt"},
            {"  docs/z.txt", "  help", "  \\xe9t\\xe9.txt"});
    // The installer's shortcuts lead to the launcher; without it an
    // installation succeeded and left them leading to nothing.
    const QStringList noLauncher = {"make-package: the payload must hold the launcher 'CloudGameVela.exe' as a "
                                    "regular file (not a link or a folder) at its top level (the installer's "
                                    "shortcuts lead to it)"};
    refused("no launcher", {"remove CloudGameVela.exe"}, noLauncher);
    refused("launcher only in a subfolder", {"remove CloudGameVela.exe", "file docs/CloudGameVela.exe"}, noLauncher);
    refused("launcher is a folder", {"remove CloudGameVela.exe", "folder CloudGameVela.exe", "file CloudGameVela.exe/a"},
            noLauncher);
    refused("launcher is a link", {"remove CloudGameVela.exe", "file launcher.bin", "link CloudGameVela.exe launcher.bin"},
            noLauncher);
    refused("reserved name at the top", {"file 7za.exe"},
            {"make-package: the payload must not hold '7za.exe' at its top level (it would overwrite the "
             "package's own file)"});

    // On a disk that ignores letter case one installed file overwrote the
    // other, and the installation ended with success.
    refused("names that differ only in letter case",
            {"file README", "file readme", "folder Data", "file Data/same.txt", "folder data", "file data/same.txt",
             "folder DOCS", "file DOCS/Manual.txt", "file docs/MANUAL.txt", "file Guide", "folder guide",
             "file guide/index.html"},
            {"  DOCS/Manual.txt and docs/MANUAL.txt", "  Data/same.txt and data/same.txt", "  README and readme",
             "  guide and Guide"});

    accepted("plain files and folders", {}, {});
    // One folder there, holding the files of both.
    accepted("folders that differ only in letter case", {"folder Help", "file Help/a.txt", "folder help", "file help/b.txt", "file 使用说明/读我2.txt"},
             {});
    accepted("hidden entries and empty folders",
             {"file .env", "folder docs/.cache", "file docs/.cache/a", "folder logs"},
             {"make-package: warning: hidden files and folders, which the installer does not install:", "  .env",
              "  docs/.cache", "make-package: warning: empty folders, which the installer does not install:",
              "  logs"});
}

void TestMakePackage::payloads()
{
    QFETCH(QList<QByteArray>, entries);
    QFETCH(bool, accepted);
    QFETCH(QStringList, named);

    const ProcessRun run = pack(entries);
    QCOMPARE(run.exitCode, accepted ? 0 : 1);
    const QStringList lines = run.errors.split('\n', Qt::SkipEmptyParts);
    for (const QString &line : named)
        QVERIFY2(lines.contains(line), qPrintable(line + " missing in:\n" + run.errors));
    // Valid names are not among them, nor the files of a refused folder.
    QVERIFY2(!run.errors.contains("readme.txt\n") && !run.errors.contains("读我"), qPrintable(run.errors));
    QCOMPARE(QFileInfo::exists(package + "/vela.7z"), accepted);
    if (!accepted)
        return;
    QCOMPARE(lines, named);
    for (const char *file : {"installer", "7za.exe", "vela.7z"})
        QVERIFY(QFileInfo(package + "/" + file).isFile());
}

INSTALLER_TEST_MAIN(TestMakePackage)
#include "tst_makepackage.moc"
