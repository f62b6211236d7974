// Runs that end before their time: kill -9 during the unpack or the copy and
// a rerun, an archiver that must end with the installer, SIGTERM, SIGINT and
// SIGHUP, and the cause a failed run ends with.
// Each row checks the exit code, the log line that explains it, the
// destination, the registry store and the shortcuts; the fixture checks that
// nothing outside the test's own folders changed.

#include "faultfixture.h"

class TestFaultsEnds : public FaultFixture
{
    Q_OBJECT

private slots:
    void killedMidInstall_data();
    void killedMidInstall();
    void killedArchiverEnds();
    void requestToEnd_data();
    void requestToEnd();
    void requestAfterTheSwap_data();
    void requestAfterTheSwap();
    void failedRunEndsWithItsCause();
    void finalCause_data();
    void finalCause();
};

// ---- killed halfway ----

void TestFaultsEnds::killedMidInstall_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::newRow("during the unpack") << Phase::Unpack;
    QTest::newRow("during the copy") << Phase::Copy;
}

// A kill -9 halfway leaves its log, its instance lock and maybe a half-filled
// destination behind; a second run must still make a whole installation. The
// unpack is held by a gate in front of the archiver; the copy by a tracer
// that holds the first file moved to its staged name.
void TestFaultsEnds::killedMidInstall()
{
    QFETCH(Phase, phase);
    if (phase == Phase::Copy && !tracing)
        QSKIP("needs strace (with ptrace allowed) to hold the copy");
    QVERIFY(copyDemoPackage());
    const QString gate = root() + "/gate";
    auto run = silentInstall(destDir());
    if (phase == Phase::Unpack) {
        QVERIFY(gateArchiver(packageDir(), gate));
        QVERIFY(run->start());
        QTRY_VERIFY_WITH_TIMEOUT(archiverStarted(), 60000);
    } else {
        run->setPrefix({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2",
                        "-e", "inject=renameat2:delay_enter=600s:when=3+"});
        QVERIFY(run->start());
        // The files are staged under hidden names before any is put in place.
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("move files begin"), 60000);
    }
    QVERIFY(killInstaller(*run));
    COMPARE_EXIT(run->finish(), exitKilled);
    const QString killedLog = log();
    if (phase == Phase::Unpack)
        QVERIFY2(!killedLog.contains("done 7za.exe"), qPrintable(killedLog));
    else
        QVERIFY2(killedLog.contains("move files begin") && !killedLog.contains("move files end"), qPrintable(killedLog));
    QVERIFY(registeredLocation(storeFile()).isNull());
    QCOMPARE(findShortcuts(*environment), QStringList());

    // Outside a process namespace the held gate outlives the installer; it
    // must not unpack into the rerun.
    killProcesses(processesRunning(packageDir() + "/7za.exe"));
    QTRY_VERIFY_WITH_TIMEOUT(processesRunning(packageDir() + "/7za.exe").isEmpty(), 10000);
    if (phase == Phase::Unpack) {
        QVERIFY(QFile::remove(packageDir() + "/7za.exe"));
        QVERIFY(QFile::rename(root() + "/7za.real", packageDir() + "/7za.exe"));
    }

    auto rerun = silentInstall(destDir());
    COMPARE_EXIT(rerun->run(), 0);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
    // The rerun cleared up what the killed run had staged.
    QCOMPARE(folderFingerprint(destDir()).filter(".CloudGameVela-"), QStringList());
}

// The archiver reads its archive from a pipe nobody writes to, so it is
// certainly still running when the installer is killed; it must not outlive
// the installer and go on unpacking on its own. In a process namespace the
// shell that leads it waits, keeping the namespace and so what was left in it
// alive, until the test has looked.
void TestFaultsEnds::killedArchiverEnds()
{
    QVERIFY(copyDemoPackage());
    const QString archive = packageDir() + "/vela.7z";
    const QString archiver = packageDir() + "/7za.exe";
    QVERIFY(QFile::remove(archive));
    QCOMPARE(::mkfifo(QFile::encodeName(archive).constData(), 0600), 0);
    const QString looked = root() + "/looked";

    auto run = silentInstall(destDir());
    if (namespaces)
        run->usePrivateMounts(QString(), "while [ ! -e " + shellQuoted(looked) + " ]; do sleep 0.05; done");
    QVERIFY(run->start());
    QTRY_VERIFY_WITH_TIMEOUT(!processesRunning(archiver).isEmpty() && log().contains("running 7za.exe"), 60000);
    QVERIFY(killInstaller(*run));
    // A liveness wait: the archiver is given time to end, nothing is timed.
    QTRY_VERIFY2_WITH_TIMEOUT(processesRunning(archiver).isEmpty(),
                              "the archiver still runs after the installer was killed", 10000);
    QVERIFY(writeFile(looked, QByteArray()));
    COMPARE_EXIT(run->finish(), exitKilled);
    // The killed run's record and the folder it unpacked into are all that
    // is left, for the next run to clear up.
    QStringList left = folderEntries(destDir());
    left.replaceInStrings(QRegularExpression("-payload-.*"), "-payload-");
    QCOMPARE(left, QStringList({".CloudGameVela-install.record", ".CloudGameVela-payload-"}));
    QVERIFY(registeredLocation(storeFile()).isNull());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

// ---- requests to end ----

void TestFaultsEnds::requestToEnd_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("installing");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGTERM during the unpack") << int(SIGTERM) << "SIGTERM" << true << exitFailure;
    QTest::newRow("SIGINT during the unpack") << int(SIGINT) << "SIGINT" << true << exitFailure;
    QTest::newRow("SIGHUP during the unpack") << int(SIGHUP) << "SIGHUP" << true << exitFailure;
    // With nothing to take back the request ends the process as before.
    QTest::newRow("SIGTERM on the start page") << int(SIGTERM) << "SIGTERM" << false << 128 + SIGTERM;
}

// These once ended a silent install half-way with no line in the log.
void TestFaultsEnds::requestToEnd()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(bool, installing);
    QFETCH(int, exitCode);
    QVERIFY(copyDemoPackage());
    const QString gate = root() + "/gate";
    QVERIFY(gateArchiver(packageDir(), gate));

    std::unique_ptr<InstallerProcess> run;
    if (installing) {
        run = silentInstall(destDir());
    } else {
        run = std::make_unique<InstallerProcess>(packageDir() + "/installer", QStringList());
        run->setWorkingDirectory(root());
    }
    QVERIFY(run->start());
    if (installing)
        QTRY_VERIFY_WITH_TIMEOUT(archiverStarted(), 60000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("running dir:"), 60000);
    const QList<qint64> installers = processesRunning(packageDir() + "/installer");
    QCOMPARE(installers.size(), 1);
    QCOMPARE(::kill(pid_t(installers.first()), signal), 0);

    COMPARE_EXIT(run->finish(), exitCode);
    if (installing) {
        QVERIFY2(hasCriticalLine(log(), "interrupted by \"" + name + "\""), qPrintable(log()));
        QVERIFY2(hasCriticalLine(log(), "installation failed"), qPrintable(log()));
    }
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
    QTRY_VERIFY_WITH_TIMEOUT(processesRunning(packageDir() + "/7za.exe").isEmpty(), 10000);
}

void TestFaultsEnds::requestAfterTheSwap_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << "SIGTERM";
    QTest::newRow("SIGINT") << "SIGINT";
    QTest::newRow("SIGHUP") << "SIGHUP";
}

// A request that came while the links were made, after the swap, was
// ignored without a word. The new version is whole by then: the run
// finishes it, ends with 0 and says that the request came. The tracer sends
// the signal as the first link is made.
void TestFaultsEnds::requestAfterTheSwap()
{
    QFETCH(QString, name);
    if (!tracing)
        QSKIP("needs strace (with ptrace allowed) to send the signal while the links are made");
    QVERIFY(copyDemoPackage());
    auto run = silentInstall(destDir());
    run->setPrefix({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=symlink,symlinkat", "-e",
                    "inject=symlink,symlinkat:signal=" + name + ":when=1"});

    COMPARE_EXIT(run->run(), 0);
    QVERIFY2(log().contains("request to end \"" + name + "\" came after the files were in place: the installation "
                            "is finished"),
             qPrintable(log()));
    QVERIFY2(!log().contains("undo"), qPrintable(log()));
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
}

// The log keeps one older generation: in a long run that fails late, the
// line of the first failure is rotated away by the lines that take the run
// back. The run must still end with a line that says why it failed: here the
// registration, after 20,000 files are in place, on a read-only store.
void TestFaultsEnds::failedRunEndsWithItsCause()
{
    REQUIRE_NAMESPACES();
    const QString payload = root() + "/payload";
    QVERIFY(writeExecutable(payload + "/" + launcherName, "#!/bin/sh\necho started\n"));
    for (int i = 0; i < 20000; ++i)
        QVERIFY(writeFile(payload + QString("/file%1.txt").arg(i), QByteArray::number(i)));
    VERIFY_NOTHING_WRONG(packPayload(payload, packageDir()));
    QVERIFY(writeFile(storeFile(), "Windows Registry Editor Version 5.00\r\n"));

    auto run = silentInstall(destDir());
    run->usePrivateMounts("mount --bind " + shellQuoted(storeFile()) + " " + shellQuoted(storeFile())
                          + "\nmount -o remount,bind,ro " + shellQuoted(storeFile()));
    const int exited = run->run();
    if (exited == InstallerProcess::SetupRefused)
        QSKIP(qPrintable("the mount was refused: " + run->output()));
    COMPARE_EXIT(exited, exitFailure);
    const QString rotated = environment->tempDir() + "/CloudGameVelaInstaller.1.log";
    QVERIFY2(QFileInfo::exists(rotated), "the log has rotated");
    // After the last line that takes the run back comes the reason. The
    // rotation may fall between them, so both generations are read.
    QFile older(rotated);
    QVERIFY(older.open(QIODevice::ReadOnly));
    const QStringList lines = QString(QString::fromUtf8(older.readAll()) + log()).split("\r\n");
    int lastUndo = -1;
    int reason = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains("undo "))
            lastUndo = i;
        if (lines.at(i).contains("installation failed") && lines.at(i).contains("registry: the store cannot be written"))
            reason = i;
    }
    QVERIFY2(lastUndo >= 0, "the run was taken back");
    QVERIFY2(reason > lastUndo, qPrintable(lines.mid(qMax(0, lines.size() - 8)).join('\n')));
    QCOMPARE(folderFingerprint(destDir()), QStringList());
}

void TestFaultsEnds::finalCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause"); // in the last line of the run
    QTest::newRow("damaged registry store") << "store" << "registry: the store cannot be read as a registry";
    QTest::newRow("read-only destination") << "read-only" << "install.record: Read-only file system";
    QTest::newRow("disk full") << "full" << "No space left on device";
}

// The last line of a failed run names the failure that happened first, with
// the system's words for it: never an empty cause (a failed registration once
// ended with ":  ").
void TestFaultsEnds::finalCause()
{
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    auto run = silentInstall(destDir());
    if (fault == "store") {
        QVERIFY(copyDemoPackage());
        QVERIFY(writeFile(storeFile(), "this is no registry export\n"));
    } else {
        REQUIRE_NAMESPACES();
        const QString payload = root() + "/payload";
        VERIFY_NOTHING_WRONG(writeBulkyPayload(payload, fault == "full" ? 90 : 1));
        VERIFY_NOTHING_WRONG(packPayload(payload, packageDir()));
        const QString quoted = shellQuoted(destDir());
        run->usePrivateMounts(fault == "full" ? "mount -t tmpfs -o size=81m tmpfs " + quoted
                                              : QString("mount --bind %1 %1\nmount -o remount,bind,ro %1").arg(quoted));
    }
    const int exited = run->run();
    if (exited == InstallerProcess::SetupRefused)
        QSKIP(qPrintable("the mount was refused: " + run->output()));
    COMPARE_EXIT(exited, exitFailure);
    const QStringList last = log().split("\r\n").filter("installation failed");
    QCOMPARE(last.size(), 1);
    QVERIFY2(last.first().contains(cause), qPrintable(last.first()));
    QVERIFY2(!last.first().contains("\":  \""), qPrintable(last.first()));
}

FAULT_TEST_MAIN(TestFaultsEnds)
#include "tst_faults_ends.moc"
