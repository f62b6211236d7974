// The unpacker's verdict on the archiver's output, with stand-in archivers
// named 7za.exe (writeStandInArchiver()) in the package folder; which
// archiver it runs, and where that one may write.

#include "archiver.h"
#include "enginefixture.h"
#include "installer/unpacker.h"
#include "logcapture.h"
#include "package.h"
#include "platform/childprocess.h"
#include "platform/folder.h"
#include "platform/paths.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Whether two of the paths, or of the folders above them, differ in letter
// case alone.
bool hasNamesInTwoLetterCases(const QStringList &paths)
{
    // Maps each case-folded prefix to the first spelling seen for it. For {"Data/a.txt",
    // "data/b.txt"}, "Data" is stored under "data"; then "data" looks up "Data", the spellings
    // differ, and the function returns true.
    QHash<QString, QString> seen; // folded, as written
    for (const QString &path : paths) {
        const QStringList parts = path.split('/', Qt::SkipEmptyParts);
        // Checks every leading run of parts, so each folder above a file is compared as well as
        // the whole path.
        for (int count = 1; count <= parts.size(); ++count) {
            const QString prefix = parts.mid(0, count).join('/');
            // Falls back to the prefix itself, so a prefix seen for the first time always equals
            // its own lookup.
            const QString written = seen.value(prefix.toCaseFolded(), prefix);
            if (written != prefix)
                return true;
            seen.insert(prefix.toCaseFolded(), prefix);
        }
    }
    return false;
}

} // namespace

class TestUnpacker : public QObject
{
    Q_OBJECT

private:
    // Runs one unpacker of the package in folder into its subfolder "out";
    // returns "done" or "error: " and the text.
    QString runUnpacker(const QString &folder);

    // Made in init() and dropped in cleanup(), so each test function only counts the critical
    // lines of its own runs.
    std::unique_ptr<LogCapture> log;
    // Set by runUnpacker after any single answer, success or failure. Tests read it only after an
    // error result.
    QString failure; // of the last run that failed, as the worker logs it

private slots:
    void init();
    void cleanup();
    void successMarker_data();
    void successMarker();
    void archiverThatCannotStart_data();
    void archiverThatCannotStart();
    void onlyThePackagesArchiverRuns_data();
    void onlyThePackagesArchiverRuns();
    void archiverWritesOnlyBelowItsFolder();
    void namesThatDifferOnlyInLetterCase_data();
    void namesThatDifferOnlyInLetterCase();
};

void TestUnpacker::init()
{
    log = std::make_unique<LogCapture>();
}

void TestUnpacker::cleanup()
{
    log.reset();
}

// Creates "out", hands the unpacker the package folder and an opened output folder, and watches
// both signals. The other return strings ("no output folder", "no answer", "more than one answer")
// never equal "done" or "error: …", so a comparison shows which way the run went wrong.
QString TestUnpacker::runUnpacker(const QString &folder)
{
    if (!QDir().mkpath(folder + "/out"))
        return "no output folder";
    const Platform::Folder output = Platform::Folder::open(folder + "/out");
    Unpacker unpacker;
    unpacker.setPackageFolder(folder);
    unpacker.setOutputFolder(output);
    QSignalSpy done(&unpacker, &Unpacker::sigDone);
    QSignalSpy error(&unpacker, &Unpacker::sigErr);
    unpacker.start();
    // qWaitFor runs the event loop so queued signals arrive. The 60-second cap turns a hung
    // archiver into a failed comparison instead of a stuck test.
    if (!QTest::qWaitFor([&] { return done.count() + error.count() > 0; }, 60000))
        return "no answer";
    // Both signals, or one of them twice, is its own failure: the unpacker must answer exactly
    // once.
    if (done.count() + error.count() != 1)
        return "more than one answer";
    failure = unpacker.failure().toString();
    if (!error.isEmpty())
        return "error: " + error.first().first().toString();
    return "done";
}

// The rows expect the marker to count only as a whole line: a "\n" before it, a "\n" after it, and
// the exact letter case.
void TestUnpacker::successMarker_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("success");

    QTest::newRow("marker at the end") << QByteArray("\nExtracting archive: vela.7z\n\nEverything is Ok\n") << 0 << true;
    QTest::newRow("marker followed by text") << QByteArray("x\nEverything is Ok\n\nSize: 3\n") << 0 << true;
    QTest::newRow("marker in the middle of other lines") << QByteArray("a\nEverything is Ok\nb\nc\n") << 0 << true;
    // When the marker is present, a non-zero exit code still counts as success.
    QTest::newRow("non-zero exit with marker") << QByteArray("\nEverything is Ok\n") << 2 << true;
    // Without a newline before it, the marker at offset 0 is not accepted.
    QTest::newRow("words at the very start") << QByteArray("Everything is Ok\n") << 0 << false;
    QTest::newRow("words without the final delimiter") << QByteArray("\nEverything is Ok") << 0 << false;
    QTest::newRow("words inside a line") << QByteArray("\nNot Everything is Ok\n") << 0 << false;
    QTest::newRow("other letter case") << QByteArray("\nEverything is OK\n") << 0 << false;
    // Only "\n" delimits the marker line; "\r" does not.
    QTest::newRow("carriage returns instead") << QByteArray("\rEverything is Ok\r") << 0 << false;
    QTest::newRow("empty output") << QByteArray() << 0 << false;
    QTest::newRow("errors only") << QByteArray("\nERROR: Data Error : a.txt\n") << 2 << false;
}

void TestUnpacker::successMarker()
{
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(bool, success);

    QTemporaryDir folder;
    QVERIFY(writeStandInArchiver(folder.path() + "/7za.exe", output, exitCode));

    const QString result = runUnpacker(folder.path());

    if (success) {
        QCOMPARE(result, QString("done"));
        QVERIFY(log->criticalLines().isEmpty());
    } else {
        QCOMPARE(result, QString("error: Failed to unpack package."));
        QCOMPARE(log->criticalLines().size(), 1);
        // The critical line carries the archiver's output as a quoted text.
        QString quoted;
        // QDebug prints a QString in quotes with control characters escaped, and adds a trailing
        // space that trimmed() removes. This reproduces how the critical line embeds the output.
        QDebug(&quoted) << QString::fromLocal8Bit(output);
        quoted = quoted.trimmed();
        QVERIFY2(log->criticalLines().first().contains(quoted), qPrintable(log->criticalLines().first()));
    }
}

void TestUnpacker::archiverThatCannotStart_data()
{
    QTest::addColumn<QString>("archiver");

    QTest::newRow("missing") << "missing";
    QTest::newRow("not executable") << "not executable";
    QTest::newRow("a folder of that name") << "folder";
}

// For the "missing" row nothing is written, so no 7za.exe exists in the folder. Every row expects
// the failure text to name the path it could not start.
void TestUnpacker::archiverThatCannotStart()
{
    QFETCH(QString, archiver);

    QTemporaryDir folder;
    const QString path = folder.path() + "/7za.exe";
    if (archiver == "not executable") {
        SKIP_WITHOUT_POSIX("execute permission: a program runs by its name");
        QVERIFY(writeStandInArchiver(path, "\nEverything is Ok\n", 0));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    } else if (archiver == "folder") {
        // A folder named 7za.exe exists at the path but cannot be run.
        QVERIFY(QDir().mkpath(path));
    }

    QCOMPARE(runUnpacker(folder.path()), QString("error: Failed to unpack package."));
    QVERIFY2(failure.startsWith("cannot start " + path + ": "), qPrintable(failure));
}

void TestUnpacker::onlyThePackagesArchiverRuns_data()
{
    QTest::addColumn<QString>("inPackage");
    QTest::newRow("none in the package, one on PATH") << "none";
    QTest::newRow("a link in the package to one elsewhere") << "link";
}

// An archiver found anywhere else than as a file of the package would run as
// root: a stand-in that says all went well must not be reached.
void TestUnpacker::onlyThePackagesArchiverRuns()
{
    QFETCH(QString, inPackage);
    const QString root = freshTestFolder();
    const QString elsewhere = root + "/bin/7za.exe";
    QVERIFY(writeStandInArchiver(elsewhere, "\nEverything is Ok\n", 0));
    QVERIFY(QDir().mkpath(root + "/package"));
    if (inPackage == "link") {
        SKIP_WITHOUT_POSIX("symbolic links that a program may make");
        QVERIFY(QFile::link(elsewhere, root + "/package/7za.exe"));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(root + "/bin")) + QDir::listSeparator().toLatin1() + path);

    const QString result = runUnpacker(root + "/package");

    // PATH is restored before the comparisons, so a failing check cannot leave it changed for
    // later tests.
    qputenv("PATH", path);
    QCOMPARE(result, QString("error: Failed to unpack package."));
    QVERIFY(!standInArchiverRan(elsewhere));
    QVERIFY2(failure.startsWith("cannot start "), qPrintable(failure));
}

// The archiver starts in its output folder and cannot write anywhere else,
// whatever a link there or the archive itself says.
void TestUnpacker::archiverWritesOnlyBelowItsFolder()
{
    if (!Platform::ChildProcess::canConfineWrites())
        QSKIP("the kernel cannot hold a process's writes to a folder (no Landlock)");
    const QString root = freshTestFolder();
    const QString outside = root + "/outside";
    QVERIFY(QDir().mkpath(outside));
    // The script writes inside.txt in its working folder, links out-link to the outside folder,
    // writes through that link, writes straight into the outside folder, and then prints the
    // marker.
    QVERIFY(writeExecutable(root + "/package/7za.exe",
                            "#!/bin/sh\necho inside > inside.txt\nln -s " + outside.toUtf8()
                                + " out-link\necho escaped > out-link/escaped.txt\necho escaped > "
                                + outside.toUtf8() + "/direct.txt\nprintf '\\nEverything is Ok\\n'\n"));

    // The marker is still printed after the blocked writes fail, so the unpacker reports "done".
    QCOMPARE(runUnpacker(root + "/package"), QString("done"));

    // inside.txt lands in package/out, which shows that the archiver's working folder is the
    // output folder.
    QCOMPARE(readFile(root + "/package/out/inside.txt"), QByteArray("inside\n"));
    // Both the write through the link and the direct write must have been refused.
    QCOMPARE(folderEntries(outside), QStringList());
}

void TestUnpacker::namesThatDifferOnlyInLetterCase_data()
{
    // Entries are written under the payload beside CloudGameVela.exe, with mkpath for a trailing
    // "/" and a one-byte file otherwise.
    QTest::addColumn<QStringList>("entries"); // beside the launcher; "/" at the end: an empty folder
    QTest::addColumn<QStringList>("clash");   // the two names, in either order

    QTest::newRow("two files") << QStringList{"README", "readme"} << QStringList{"README", "readme"};
    QTest::newRow("one file in folders of two letter cases")
            << QStringList{"Data/same.txt", "data/same.txt"} << QStringList{"Data/same.txt", "data/same.txt"};
    QTest::newRow("a file and a folder") << QStringList{"Guide", "guide/index.html"} << QStringList{"Guide", "guide"};
    // The expected clash is compared after sorting, so it is given in code-point order: "LOGS"
    // before "logs".
    QTest::newRow("a file and an empty folder") << QStringList{"logs/", "LOGS"} << QStringList{"LOGS", "logs"};
    // The clash here is with the launcher, which every payload in this test already holds.
    QTest::newRow("a file and the launcher") << QStringList{"cloudgamevela.EXE"}
                                             << QStringList{"CloudGameVela.exe", "cloudgamevela.EXE"};
    // Folders merge on such a disk, and nothing is lost.
    QTest::newRow("folders of two letter cases") << QStringList{"Data/a.txt", "data/b.txt", "DATA/"} << QStringList();
    // Such a disk compares letter by letter: "ß" is not "ss".
    QTest::newRow("a letter that folds to two") << QStringList{QString::fromUtf8(u8"straße"), "STRASSE"} << QStringList();
    QTest::newRow("names of one letter case") << QStringList{"docs/a.txt", "docs/b.txt"} << QStringList();
}

// What the package's archiver lists, folders told from files, and which two
// names would land at one path on a disk that ignores letter case.
void TestUnpacker::namesThatDifferOnlyInLetterCase()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, clash);
    // The launcher's name is included, so the "cloudgamevela.EXE" row is skipped too where names
    // ignore case. Rows in one letter case still run everywhere.
    if (namesIgnoreLetterCase() && hasNamesInTwoLetterCases(entries + QStringList{"CloudGameVela.exe"}))
        QSKIP("Windows's file names ignore letter case: one folder cannot hold names in two");
    const QString root = freshTestFolder();
    const QString payload = root + "/payload";
    QVERIFY(writeFile(payload + "/CloudGameVela.exe", "#!/bin/sh\n"));
    QVERIFY(makePackage(payload, root + "/package"));
    for (const QString &entry : qAsConst(entries))
        QVERIFY(entry.endsWith('/') ? QDir().mkpath(payload + "/" + entry) : writeFile(payload + "/" + entry, "x"));
    VERIFY_NOTHING_WRONG(repackPayload(payload, root + "/package"));

    QVector<Archiver::Entry> listed;
    // Reads the listing back from the package's own archive, with each entry marked as folder or
    // file.
    const Platform::Result result = Archiver(root + "/package").listPayload(listed);
    QVERIFY2(result, qPrintable(result.failure().toString()));
    QStringList files;
    QStringList folders;
    for (const Archiver::Entry &entry : qAsConst(listed))
        (entry.isFolder ? folders : files) << entry.path;
    for (const QString &entry : qAsConst(entries)) {
        // Folder rows drop their trailing "/" to match the listed path.
        const QString path = entry.endsWith('/') ? entry.chopped(1) : entry;
        QVERIFY2((entry.endsWith('/') ? folders : files).contains(path), qPrintable(path));
    }
    // For "a file and a folder", the files {"Guide", "guide/index.html"} and the folders {"guide"}
    // give {"Guide", "guide"}.
    QStringList found = Paths::caseClash(files, folders);
    found.sort();
    QCOMPARE(found, clash);
}

INSTALLER_TEST_MAIN(TestUnpacker)
#include "tst_unpacker.moc"
