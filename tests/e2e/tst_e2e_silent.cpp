/*
 * Runs the packaged installer silently, with -u and a -d target folder, and checks what it leaves
 * behind: exit code, files in the target, shortcut count, registration, whether the uninstaller is
 * kept, and log lines. Each test gets a fresh environment from setUp in init and tearDown in
 * cleanup. runWatched polls the X server's visible windows until the installer exits, so any
 * window caught along the way fails the test. withoutADisplay skips InstallerRun and starts the
 * binary directly with a headless environment.
 */
#include "e2esession.h"
#include "registerhelper.h"
#include "testenv.h"

// Silent installs from a real package on a real X server: the exit code, the
// installed result, and that no window is ever mapped.
class TestSilentInstall : public QObject, private E2EFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void silentInstall_data();
    void silentInstall();
    void launcherRunning();
    void withoutADisplay();

private:
    // Runs until the end, watching for windows all along; returns the
    // windows seen.
    QStringList runWatched(InstallerRun &run);

};

void TestSilentInstall::init()
{
    VERIFY_NOTHING_WRONG(setUp());
}

void TestSilentInstall::cleanup()
{
    tearDown();
}

QStringList TestSilentInstall::runWatched(InstallerRun &run)
{
    QStringList seen;
    // The loop ends once waitForExit(100) returns true. Each pass appends every window visible at
    // that moment, so one window can appear many times, and the result is empty only if none was
    // ever caught.
    while (!run.waitForExit(100))
        seen << run.visibleWindows();
    return seen;
}

void TestSilentInstall::silentInstall_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("shortcuts");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("uninstallerKept");
    // Each option row switches off exactly one effect against the defaults row: -s takes the
    // shortcut count from 3 to 0, -r drops registration, and -i removes the uninstaller.
    QTest::newRow("defaults") << QStringList() << 3 << true << true;
    QTest::newRow("-s: no shortcuts") << QStringList({"-s"}) << 0 << true << true;
    QTest::newRow("-r: not registered") << QStringList({"-r"}) << 3 << false << true;
    QTest::newRow("-i: uninstaller removed") << QStringList({"-i"}) << 3 << true << false;
}

void TestSilentInstall::silentInstall()
{
    QFETCH(QStringList, options);
    QFETCH(int, shortcuts);
    QFETCH(bool, registered);
    QFETCH(bool, uninstallerKept);

    // The command-line folder itself receives the files; no product folder.
    const QString target = environment->root() + "/silent target";
    QVERIFY(QDir().mkpath(target));
    InstallerRun run(*display, packageDir(), QStringList({"-u", "-d", target}) + options);
    // Comparing with an empty list fails on any seen window and prints the windows in the failure
    // message.
    QCOMPARE(runWatched(run), QStringList());
    QCOMPARE(run.exitCode(), 0);

    QVERIFY(QFileInfo(target + "/CloudGameVela.exe").isExecutable());
    QVERIFY(QFileInfo::exists(target + "/docs/使用说明/读我.txt"));
    QVERIFY(!QFileInfo::exists(target + "/CloudGameVela"));
    QCOMPARE(QFileInfo::exists(target + "/uninstaller.exe"), uninstallerKept);
    QCOMPARE(findShortcuts(*environment).size(), shortcuts);
    QCOMPARE(!RegisterHelper::getRegisteredInstallLocation().isEmpty(), registered);
    QVERIFY(readLog(*environment).contains("installed without UI"));
}

void TestSilentInstall::launcherRunning()
{
    NamedProcess launcher(environment->root() + "/running/CloudGameVela.exe");
    QVERIFY(launcher.isRunning());

    const QString target = environment->root() + "/target";
    QVERIFY(QDir().mkpath(target));
    InstallerRun run(*display, packageDir(), {"-u", "-d", target});
    QCOMPARE(runWatched(run), QStringList());
    launcher.stop();
    // The installer has already exited while the launcher was still running, so it gave up with
    // 255 and wrote nothing to the target.
    QCOMPARE(run.exitCode(), 255);
    QVERIFY(!QFileInfo::exists(target + "/CloudGameVela.exe"));
    QVERIFY(readLog(*environment).contains("is running, instance count"));
}

// A server or a provisioning script has no display; a silent install must not
// need one.
void TestSilentInstall::withoutADisplay()
{
    const QString target = environment->root() + "/headless";
    QVERIFY(QDir().mkpath(target));
    // finished stays false if the 120000 ms timeout ends the run first.
    const ProcessRun run = runProcess(packageDir() + "/installer", {"-u", "-d", target}, headlessEnvironment(),
                                      QString(), 120000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(target + "/CloudGameVela.exe").isExecutable());
    QVERIFY(readLog(*environment).contains("installed without UI"));
}

INSTALLER_TEST_MAIN(TestSilentInstall)
#include "tst_e2e_silent.moc"
