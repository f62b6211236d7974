// The file version read from the version resource of real PE files, made at
// test time from the small resource scripts in fixtures/ by the mingw-w64
// resource compiler and linker, 32- and 64-bit.
#include "platformtest.h"
#include "testenv.h"
#include "utilities.h"

#include <QDir>

namespace {

// Both PE widths each fixture is built for; every versionResource row tag ends with one of these
// words, and the test reads the architecture back from it.
const QStringList Architectures = {"i686", "x86_64"};

// Runs a tool and prints its errors before reporting failure, so a missing or failing mingw-w64
// tool shows why in the test output.
bool run(const QString &program, const QStringList &arguments)
{
    const ProcessRun run = runProcess(program, arguments);
    if (!run.succeeded())
        qWarning() << program << arguments << run.errors;
    return run.succeeded();
}

} // namespace

class TestFileVersion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionResource_data();
    void versionResource();
    void notAVersionedFile_data();
    void notAVersionedFile();
    void truncatedCopies_data();
    void truncatedCopies();
    void damagedBytes_data();
    void damagedBytes();

private:
    // Path of a built fixture: name "us_english" and architecture "i686" give folder +
    // "/us_english-i686.dll".
    QString fixture(const QString &name, const QString &architecture) const
    {
        return folder + "/" + name + "-" + architecture + ".dll";
    }
    QByteArray fixtureBytes(const QString &name, const QString &architecture) const
    {
        return readFile(fixture(name, architecture));
    }

    QString folder;
};

void TestFileVersion::initTestCase()
{
    // Every script in FIXTURE_DIR is compiled for each architecture, so adding an .rc file adds a
    // fixture with no change here.
    folder = QDir::tempPath() + "/pe";
    QVERIFY(QDir().mkpath(folder));
    const QStringList scripts = QDir(FIXTURE_DIR).entryList({"*.rc"}, QDir::Files);
    QVERIFY(!scripts.isEmpty());
    for (const QString &script : scripts) {
        for (const QString &architecture : Architectures) {
            const QString object = folder + "/" + QFileInfo(script).baseName() + "-" + architecture + ".o";
            // "--preprocessor=cat" passes the script through unchanged, so no C preprocessor is
            // needed.
            QVERIFY2(run(architecture + "-w64-mingw32-windres",
                         {"--preprocessor=cat", QString(FIXTURE_DIR) + "/" + script, "-O", "coff", "-o", object}),
                     "the mingw-w64 binutils are needed (binutils-mingw-w64-i686, binutils-mingw-w64-x86-64)");
            // "-e 0" links a DLL with no entry point; only its resource section is read by the
            // tests.
            QVERIFY(run(architecture + "-w64-mingw32-ld",
                        {"--dll", "-e", "0", "-o", fixture(QFileInfo(script).baseName(), architecture), object}));
        }
    }
}

void TestFileVersion::versionResource_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("failure"); // what the critical line says
    for (const QString &architecture : Architectures) {
        // Makes tags such as "us_english i686", one row per fixture and architecture.
        const auto row = [&](const char *name, const char *expected, const char *failure) {
            QTest::addRow("%s %s", name, qPrintable(architecture)) << name << expected << failure;
        };
        row("us_english", "1.2.3.4", "");
        row("first_translation", "8.0.4", "");
        // The spaces are expected back, so the version string must not be trimmed.
        row("padded_version", "  2.5.0 ", "");
        row("blank_version", "", "the FileVersion is blank in");
        row("no_file_version", "", "no FileVersion for the first translation");
        row("no_translation", "", "no translation table in the version resource of");
        row("no_version_resource", "", "no version resource in");
    }
}

void TestFileVersion::versionResource()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, failure);
    // section(' ', -1) takes the last word of the tag, e.g. "i686" from "padded_version i686".
    const QString architecture = QString(QTest::currentDataTag()).section(' ', -1);
    LogCapture log;
    QCOMPARE(Utilities::getAppVersion(fixture(name, architecture)), expected);
    // A successful read logs nothing; a failed one logs exactly one line, which is critical and
    // names the function, the reason and the fixture.
    QCOMPARE(log.lines().size(), expected.isEmpty() ? 1 : 0);
    QCOMPARE(log.criticalLines().size(), expected.isEmpty() ? 1 : 0);
    if (expected.isEmpty()) {
        const QString line = log.criticalLines().first();
        QVERIFY2(line.contains("getAppVersion") && line.contains(failure) && line.contains(name), qPrintable(line));
    }
}

void TestFileVersion::notAVersionedFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing file") << QDir::tempPath() + "/missing.exe" << QByteArray();
    QTest::newRow("empty file") << QDir::tempPath() + "/empty.exe" << QByteArray("");
    QTest::newRow("text file") << QDir::tempPath() + "/text.exe" << QByteArray("MZ but nothing more\n");
    QTest::newRow("folder") << QDir::tempPath() << QByteArray();
    // The installer's own binary is not a PE file on this platform, so it must fail like any other
    // non-PE file.
    QTest::newRow("this platform's executable") << QString(INSTALLER_BIN) << QByteArray();
}

void TestFileVersion::notAVersionedFile()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    // A null content leaves the path as it is (missing, a folder or the binary); an empty but
    // non-null one writes an empty file.
    if (!content.isNull())
        QVERIFY(writeFile(path, content));
    LogCapture log;
    QCOMPARE(Utilities::getAppVersion(path), QString());
    QCOMPARE(log.criticalLines().size(), 1);
}

void TestFileVersion::truncatedCopies_data()
{
    QTest::addColumn<QString>("architecture");
    for (const QString &architecture : Architectures)
        QTest::newRow(qPrintable(architecture)) << architecture;
}

// Every shorter copy either still holds the whole resource or fails cleanly;
// nothing is read beyond the end of the file.
void TestFileVersion::truncatedCopies()
{
    QFETCH(QString, architecture);
    const QByteArray whole = fixtureBytes("us_english", architecture);
    // Makes sure the loop below cuts into a file with headers, directories and the resource to cut
    // through.
    QVERIFY(whole.size() > 1024);
    const QString copy = folder + "/truncated.dll";
    int readable = 0;
    // Every length from 0 to one byte short of the whole is tried, so each structure boundary is
    // cut at least once.
    for (int length = 0; length < whole.size(); ++length) {
        QVERIFY(writeFile(copy, whole.left(length)));
        LogCapture log;
        const QString version = Utilities::getAppVersion(copy);
        QVERIFY2(version.isEmpty() || version == "1.2.3.4", qPrintable(QString::number(length)));
        QCOMPARE(log.criticalLines().size(), version.isEmpty() ? 1 : 0);
        readable += version.isEmpty() ? 0 : 1;
    }
    // Only the padding after the resource may go without losing the version.
    QVERIFY(readable < whole.size() / 2);
}

void TestFileVersion::damagedBytes_data()
{
    QTest::addColumn<QString>("architecture");
    QTest::addColumn<int>("damage");
    for (const QString &architecture : Architectures) {
        QTest::addRow("%s, byte set to 0xFF", qPrintable(architecture)) << architecture << 0xFF;
        QTest::addRow("%s, byte set to 0x80", qPrintable(architecture)) << architecture << 0x80;
        QTest::addRow("%s, byte cleared", qPrintable(architecture)) << architecture << 0x00;
    }
}

// Any single damaged byte, in a header, a resource directory, an offset or a
// length, gives some result and at most one critical line, never a crash.
void TestFileVersion::damagedBytes()
{
    QFETCH(QString, architecture);
    QFETCH(int, damage);
    const QByteArray whole = fixtureBytes("us_english", architecture);
    const QString copy = folder + "/damaged.dll";
    int failures = 0;
    for (int position = 0; position < whole.size(); ++position) {
        // Each position damages a fresh copy of the whole file, so only one byte differs from the
        // fixture at a time.
        QByteArray damaged = whole;
        damaged[position] = char(damage);
        QVERIFY(writeFile(copy, damaged));
        LogCapture log;
        const QString version = Utilities::getAppVersion(copy);
        QCOMPARE(log.criticalLines().size(), version.isEmpty() ? 1 : 0);
        failures += version.isEmpty() ? 1 : 0;
    }
    // At least one damaged byte must make the read fail, which shows the damage reaches the parsed
    // structures.
    QVERIFY(failures > 0);
}

INSTALLER_TEST_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
