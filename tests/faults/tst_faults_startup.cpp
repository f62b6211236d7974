// Faults in how the installer is started and what else runs: relative
// destinations, starts without rights through pkexec and sudo, no display,
// stale menu links, the links of the user who asked, a running launcher and
// a second instance.
// Each row checks the exit code, the log line that explains it, the
// destination, the registry store and the shortcuts; the fixture checks that
// nothing outside the test's own folders changed.

#include "faultfixture.h"

namespace {

// The value given to -d in an argument list, in any of the forms the parser
// takes.
QString targetArgument(const QStringList &words)
{
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (word == "-d" && i + 1 < words.size())
            return words.at(i + 1);
        if (word.startsWith("-d="))
            return word.mid(3);
        if (word.startsWith("-d") && word.size() > 2)
            return word.mid(2);
    }
    return {};
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

class TestFaultsStartup : public FaultFixture
{
    Q_OBJECT

private slots:
    void relativeDestination();
    void unprivilegedStart_data();
    void unprivilegedStart();
    void noDisplay_data();
    void noDisplay();
    void silentRunWithoutUsableDisplay_data();
    void silentRunWithoutUsableDisplay();
    void staleShortcuts_data();
    void staleShortcuts();
    void linksWithTheRightsOfTheUserWhoAsked_data();
    void linksWithTheRightsOfTheUserWhoAsked();
    void launcherRunning_data();
    void launcherRunning();
    void secondInstance_data();
    void secondInstance();
};

// ---- how it is started ----

// A relative folder means the caller's working folder; what is recorded
// (uninstall entry, shortcuts) must still lead there from anywhere.
void TestFaultsStartup::relativeDestination()
{
    QVERIFY(copyDemoPackage());
    const QString work = root() + "/work";
    const QString dest = work + "/rel/dest";
    QVERIFY(QDir().mkpath(dest));

    auto run = silentInstall("rel/dest");
    run->setWorkingDirectory(work);
    COMPARE_EXIT(run->run(), 0);
    VERIFY_NOTHING_WRONG(installedInto(dest, demoFiles()));
}

void TestFaultsStartup::unprivilegedStart_data()
{
    QTest::addColumn<int>("pkexecExit");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("pkexec refused (126)") << 126 << exitFailure;
    QTest::newRow("pkexec not found (127)") << 127 << exitFailure;
    QTest::newRow("elevated copy succeeded (0)") << 0 << 0;
}

// Started as "nobody" from a package folder nobody may list, with a stand-in
// pkexec first on PATH that records its arguments and ends with a chosen
// code. The elevated copy starts in another working folder, so the folder it
// is handed must be absolute.
void TestFaultsStartup::unprivilegedStart()
{
    if (::geteuid() != 0)
        QSKIP("needs root to start the installer as nobody");
    QFETCH(int, pkexecExit);
    QFETCH(int, exitCode);
    QVERIFY(copyDemoPackage());
    const QString work = root() + "/work";
    const QString dest = work + "/rel/dest";
    const PkexecStandIn pkexec(root() + "/pkexec", outerRoot);
    QVERIFY(pkexec.isReady());
    QVERIFY(QDir().mkpath(dest));
    openToAll(packageDir() + "/installer", outerRoot, false);
    openToAll(dest, outerRoot, false);
    QVERIFY(QFile::setPermissions(packageDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ExeGroup | QFile::ExeOther));

    QProcessEnvironment user = pkexec.environment(pkexecExit);
    for (const char *name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"})
        user.remove(name);
    const ProcessRun run = runAsNobody(packageDir() + "/installer", {"-u", "-d", "rel/dest"}, user, work);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(withoutTrailingSlash(targetArgument(pkexec.recordedArguments())), dest);
    QVERIFY(!QFileInfo::exists(environment->logFile()));
    VERIFY_NOTHING_WRONG(leftNothing(dest));
}

void TestFaultsStartup::noDisplay_data()
{
    QTest::addColumn<QStringList>("arguments"); // "DEST" stands for the destination
    QTest::newRow("interactive start") << QStringList();
    QTest::newRow("unknown option beside -u") << QStringList{"-u", "-d", "DEST", "--bogus"};
}

// Where no display is there, a start that would open the window ends with
// the failure exit code and says why in the log, rather than aborting.
void TestFaultsStartup::noDisplay()
{
    QFETCH(QStringList, arguments);
    QVERIFY(copyDemoPackage());
    arguments.replaceInStrings("DEST", destDir());

    InstallerProcess run(packageDir() + "/installer", arguments);
    run.setWorkingDirectory(root());
    run.setEnvironment(headlessEnvironment());
    COMPARE_EXIT(run.run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "no display"), qPrintable(log() + run.output()));
    // Said on the terminal, without the toolkit's complaints about its plugins.
    VERIFY_NOTHING_WRONG(terminalWrong(run, "no display: the installer window needs a desktop session; "
                                            "to install without a window, start it with -u -d FOLDER"));
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
}

void TestFaultsStartup::silentRunWithoutUsableDisplay_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("DISPLAY names no server") << "DISPLAY" << ":4321";
    QTest::newRow("QT_QPA_PLATFORM names no plugin") << "QT_QPA_PLATFORM" << "nonesuch";
}

// A silent install shows no window, so a display that is not there (a stale
// DISPLAY in an ssh session, a platform the machine lacks) must not stop it;
// the toolkit used to abort before the log existed.
void TestFaultsStartup::silentRunWithoutUsableDisplay()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QVERIFY(copyDemoPackage());
    QProcessEnvironment environment = headlessEnvironment();
    environment.insert(variable, value);

    auto run = silentInstall(destDir());
    run->setEnvironment(environment);
    COMPARE_EXIT(run->run(), 0);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
}

void TestFaultsStartup::staleShortcuts_data()
{
    QTest::addColumn<bool>("firstUnregistered");
    QTest::newRow("entry removed between the installs") << false;
    QTest::newRow("first install with -r") << true;
}

// Installed into one folder, then into another with no uninstall entry to
// point at the first: every shortcut must lead to the second.
void TestFaultsStartup::staleShortcuts()
{
    QFETCH(bool, firstUnregistered);
    QVERIFY(copyDemoPackage());
    const QString first = root() + "/first";
    const QString second = root() + "/second";
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
    auto firstRun = silentInstall(first, firstUnregistered ? QStringList{"-r"} : QStringList());
    COMPARE_EXIT(firstRun->run(), 0);
    if (!firstUnregistered)
        QVERIFY(QFile::remove(storeFile()));

    auto secondRun = silentInstall(second);
    COMPARE_EXIT(secondRun->run(), 0);
    QVERIFY2(log().contains("creating Start Menu true"), qPrintable(log()));
    VERIFY_NOTHING_WRONG(installedInto(second, demoFiles()));
}

void TestFaultsStartup::linksWithTheRightsOfTheUserWhoAsked_data()
{
    QTest::addColumn<QString>("variable"); // that names the user who asked
    QTest::newRow("pkexec") << "PKEXEC_UID";
    QTest::newRow("sudo") << "SUDO_UID";
}

// An installation elevated for a user makes that user's links with the
// user's rights: a desktop that leads into a folder of root's gets no link,
// and root's file of the link's name there stays, while the user's own menu
// folders get theirs; the run succeeds. The user is "backup", whose home (a
// folder of root's) is the row's own folder in a private mount namespace,
// so the machine's user database serves as it is.
void TestFaultsStartup::linksWithTheRightsOfTheUserWhoAsked()
{
    REQUIRE_NAMESPACES();
    QFETCH(QString, variable);
    const passwd *user = getpwnam("backup");
    if (!user || !QFileInfo(QFile::decodeName(user->pw_dir)).isDir())
        QSKIP("needs the user backup with a home folder");
    const QString home = QFile::decodeName(user->pw_dir);
    const QString owner = QString("%1:%2").arg(user->pw_uid).arg(user->pw_gid);
    QVERIFY(copyDemoPackage());
    const QString homeHere = root() + "/user-home";
    const QStringList menus = {homeHere + "/.local/share/applications/Programs",
                               homeHere + "/.local/share/Microsoft/Internet Explorer/Quick Launch"};
    for (const QString &menu : menus)
        QVERIFY(QDir().mkpath(menu));
    const QString rootFolder = root() + "/root-owned";
    const QString rootFile = rootFolder + "/" + linkName;
    QVERIFY(writeFile(rootFile, "root's own"));
    QVERIFY(QFile::link(rootFolder, homeHere + "/Desktop"));
    QVERIFY(changeTreeOwner(homeHere, user->pw_uid, user->pw_gid));
    openToAll(rootFolder, outerRoot, false);

    auto run = silentInstall(destDir());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variable, QString::number(user->pw_uid));
    run->setEnvironment(environment);
    run->usePrivateMounts("mount --bind " + shellQuoted(homeHere) + " " + shellQuoted(home));
    COMPARE_EXIT(run->run(), 0);

    QVERIFY2(hasCriticalLine(log(), "shortcut not made in \"" + home + "/Desktop\" \"Permission denied\""),
             qPrintable(log()));
    QCOMPARE(folderEntries(rootFolder), QStringList{linkName});
    QCOMPARE(readFile(rootFile), QByteArray("root's own"));
    QCOMPARE(ownerOf(rootFile), QString("0:0"));
    for (const QString &menu : menus) {
        QCOMPARE(rawLinkTarget(menu + "/" + linkName), destDir() + "/" + launcherName);
        QCOMPARE(ownerOf(menu + "/" + linkName), owner);
    }
    VERIFY_NOTHING_WRONG(filesIn(destDir(), demoFiles()));
}

// ---- other processes ----

void TestFaultsStartup::launcherRunning_data()
{
    QTest::addColumn<bool>("script");
    QTest::newRow("a copy of sleep named CloudGameVela.exe") << false;
    QTest::newRow("script run by /bin/sh") << true;
}

void TestFaultsStartup::launcherRunning()
{
    QFETCH(bool, script);
    QVERIFY(copyDemoPackage());
    const QString fake = root() + "/running/" + launcherName;
    QProcess launcher;
    if (script) {
        // The shell stays, so the launcher's name is only in its command line.
        QVERIFY(writeFile(fake, "while :; do sleep 1; done\n"));
        launcher.start("/bin/sh", {fake});
    } else {
        QDir().mkpath(QFileInfo(fake).path());
        QVERIFY(QFile::copy("/bin/sleep", fake));
        launcher.start(fake, {"600"});
    }
    QVERIFY(launcher.waitForStarted());

    auto run = silentInstall(destDir(), {}, true);
    const int exitCode = run->run();
    launcher.kill();
    launcher.waitForFinished();
    COMPARE_EXIT(exitCode, exitFailure);
    QVERIFY2(log().contains("is running, instance count"), qPrintable(log()));
    // Once a critical line without text.
    QVERIFY2(lastCriticalLine(log()).contains("the launcher is running \"CloudGameVela.exe\" instances"),
             qPrintable(log()));
    VERIFY_NOTHING_WRONG(terminalWrong(*run, QString::fromUtf8(u8"CloudGameVela.exe 正在运行: 请关闭后重试")));
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
}

void TestFaultsStartup::secondInstance_data()
{
    QTest::addColumn<FirstStart>("firstStart");
    QTest::addColumn<bool>("exitCodeChecked");
    QTest::newRow("refused while the first unpacks") << FirstStart::SameSession << false;
    QTest::newRow("second instance fails") << FirstStart::SameSession << true;
    // One lock for the machine, whatever session a run belongs to.
    QTest::newRow("two runs with different runtime folders") << FirstStart::OtherRuntimeFolder << true;
    // The first run starts as pkexec starts it, after another user has made
    // the folder the toolkit would take as its runtime folder; the run then
    // once went on without any lock.
    QTest::newRow("a squatted /tmp/runtime-root") << FirstStart::SquattedRuntimeRoot << true;
}


// The first install is held at its archiver while a second one starts.
void TestFaultsStartup::secondInstance()
{
    QFETCH(FirstStart, firstStart);
    QFETCH(bool, exitCodeChecked);
    if (firstStart == FirstStart::SquattedRuntimeRoot)
        REQUIRE_NAMESPACES();
    QVERIFY(copyDemoPackage());
    const QString gate = root() + "/gate";
    QVERIFY(gateArchiver(packageDir(), gate));
    const QString first = root() + "/first";
    const QString second = root() + "/second";
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));

    auto firstRun = silentInstall(first);
    const QString firstLog = prepareFirstStart(*firstRun, firstStart);
    QVERIFY(firstRun->start());
    // The first run may log into a /tmp of its own: its gate shows it waits.
    QTRY_VERIFY_WITH_TIMEOUT(!processesRunning(packageDir() + "/7za.exe").isEmpty() || !firstRun->isRunning(), 60000);
    if (!firstRun->isRunning() && firstRun->finish() == InstallerProcess::SetupRefused)
        QSKIP(qPrintable("the private /tmp was refused: " + firstRun->output()));
    auto secondRun = silentInstall(second);
    const int secondExit = secondRun->run();
    QVERIFY2(log().contains("duplicate instance"), qPrintable(log()));
    QCOMPARE(folderFingerprint(second), QStringList());
    if (exitCodeChecked) {
        COMPARE_EXIT(secondExit, exitFailure);
        VERIFY_NOTHING_WRONG(terminalWrong(*secondRun, "another installer is running: wait for it to end"));
    }

    QVERIFY(QFile::remove(gate));
    COMPARE_EXIT(firstRun->finish(), 0);
    VERIFY_NOTHING_WRONG(installedInto(first, demoFiles()));
    const QString firstLines = QString::fromUtf8(readFile(firstLog));
    QVERIFY2(firstLines.contains("running dir:") && !firstLines.contains("cannot open the instance lock"),
             qPrintable(firstLines));
}

FAULT_TEST_MAIN(TestFaultsStartup)
#include "tst_faults_startup.moc"
