// What another user (nobody) puts where root acts: planted recovery records,
// a staged tree swapped for a link, the record linked during the swap, two
// runs into one folder, a destination named through a link, a link in the
// package under a payload name, and an archiver on PATH.
// Each row checks the exit code, the log line that explains it, the
// destination, the registry store and the shortcuts; the fixture checks that
// nothing outside the test's own folders changed.

#include "faultfixture.h"

class TestFaultsHostile : public FaultFixture
{
    Q_OBJECT

private slots:
    void plantedRecord_data();
    void plantedRecord();
    void stagedFolderSwappedForALink();
    void recordLinkedDuringTheSwap();
    void twoRunsIntoOneFolder();
    void uninstallerKeptWhenTheUpgradeFails();
    void linkInThePackageUnderAPayloadName();
    void noArchiverFromPath();
    void destinationThroughALink_data();
    void destinationThroughALink();
};

// ---- what another user puts where root acts ----

void TestFaultsHostile::plantedRecord_data()
{
    QTest::addColumn<QString>("planting"); // shell commands as nobody; DEST, VICTIM, RECORD stand for paths
    QTest::addColumn<QString>("reason");   // in the critical line
    // Records in the form the installer acted on before it checked them.
    const QString header = "printf 'CloudGameVela install record 1\\ntag x\\n";
    QTest::newRow("an entry with ..") << header + "swap\\nF 0 0 0 ../victim/file.txt\\n' > RECORD"
                                      << "it belongs to another user";
    QTest::newRow("an absolute folder") << header + "created VICTIM/empty\\n' > RECORD"
                                        << "it belongs to another user";
    QTest::newRow("an entry below the user's link")
        << "ln -s VICTIM DEST/sub && " + header + "swap\\nD 0 0 0 sub/tree\\n' > RECORD"
        << "it belongs to another user";
    QTest::newRow("the record as a link to a file of root's") << "ln -s VICTIM/root-record RECORD"
                                                              << "it is a link";
    QTest::newRow("the record as a pipe") << "mkfifo RECORD" << "it is not a regular file";
    QTest::newRow("the record of another destination") << "mv OTHER/.CloudGameVela-install.record RECORD"
                                                       << "it was written for another folder";
}

// Another user who may write the destination plants a recovery record. Root
// must not act on any of it: the run fails before it writes anything, says
// why, and whatever the record names outside the destination stays.
void TestFaultsHostile::plantedRecord()
{
    QFETCH(QString, planting);
    QFETCH(QString, reason);
    QVERIFY(copyDemoPackage());
    const QString victim = makeVictim();
    const QString dest = sharedFolder("shared/dest");
    const QString other = sharedFolder("shared/other");
    if (planting.contains("OTHER")) {
        // A run into the other folder, killed while it unpacks, leaves a
        // record of root's there.
        const QString gate = root() + "/gate";
        QVERIFY(gateArchiver(packageDir(), gate));
        auto killed = silentInstall(other);
        QVERIFY(killed->start());
        QTRY_VERIFY_WITH_TIMEOUT(archiverStarted(), 60000);
        QVERIFY(killInstaller(*killed));
        killProcesses(processesRunning(packageDir() + "/7za.exe"));
        QVERIFY(QFile::remove(packageDir() + "/7za.exe"));
        QVERIFY(QFile::rename(root() + "/7za.real", packageDir() + "/7za.exe"));
        QVERIFY(QFile::exists(other + "/.CloudGameVela-install.record"));
    }
    planting.replace("DEST", shellQuoted(dest)).replace("VICTIM", shellQuoted(victim)).replace("OTHER", shellQuoted(other));
    planting.replace("RECORD", shellQuoted(dest + "/.CloudGameVela-install.record"));
    QVERIFY(shellAsNobody(planting));
    const QStringList victimBefore = folderFingerprint(victim);
    const QStringList destBefore = folderFingerprint(dest);

    auto run = silentInstall(dest);
    COMPARE_EXIT(run->run(60000), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "cannot trust the install record"), qPrintable(log()));
    QVERIFY2(log().contains(reason), qPrintable(log()));
    QCOMPARE(folderFingerprint(victim), victimBefore);
    QCOMPARE(folderFingerprint(dest), destBefore);
    QVERIFY(!log().contains("running 7za.exe"));
    QVERIFY(registeredLocation(storeFile()).isNull());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

// While root stages a new folder tree under its hidden name, the other user
// renames it away and puts a link to a folder of root's at that name. Root
// goes on in the tree it made, wherever that now is, and puts nothing in
// place that it did not make: the run fails and the folder behind the link
// stays as it was. The tracer holds the run after the first file moved into
// the first new tree.
void TestFaultsHostile::stagedFolderSwappedForALink()
{
    if (!tracing)
        QSKIP("needs strace (with ptrace allowed) to hold the staging");
    QVERIFY(copyDemoPackage());
    const QString victim = makeVictim();
    const QString dest = sharedFolder("shared/dest");
    const QStringList victimBefore = folderFingerprint(victim);
    auto run = silentInstall(dest);
    // Two renames try out the file system; then the three files at the
    // payload's top move, then the first file of the first new folder.
    holdAtRename(*run, 7, 4);
    QVERIFY(run->start());
    // The first staged tree, once something is in it.
    const auto stagedTree = [&dest] {
        for (const QString &name : folderEntries(dest)) {
            const QString path = dest + "/" + name;
            if (name.startsWith(".CloudGameVela-new-") && kindOf(path) == "dir" && !folderEntries(path).isEmpty())
                return name;
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!stagedTree().isEmpty(), 60000);
    const QString staged = stagedTree();
    QVERIFY(shellAsNobody(QString("mv %1 %2 && ln -s %3 %1")
                         .arg(shellQuoted(dest + "/" + staged), shellQuoted(dest + "/stolen"), shellQuoted(victim))));

    COMPARE_EXIT(run->finish(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "cannot put in place"), qPrintable(log()));
    QCOMPARE(folderFingerprint(victim), victimBefore);
    QVERIFY(registeredLocation(storeFile()).isNull());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

// During the swap the other user moves the record away and links its name
// to a file of root's. The record is written through the run's own handle:
// the file behind the link is never written.
void TestFaultsHostile::recordLinkedDuringTheSwap()
{
    if (!tracing)
        QSKIP("needs strace (with ptrace allowed) to hold the swap");
    QVERIFY(copyDemoPackage());
    const QString victim = makeVictim();
    const QString dest = sharedFolder("shared/dest");
    const QStringList victimBefore = folderFingerprint(victim);
    auto run = silentInstall(dest);
    // Two renames try out the file system, seven files are moved to their
    // staged names; the tenth rename is the swap's first.
    holdAtRename(*run, 10, 4);
    QVERIFY(run->start());
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("sync true"), 60000);
    const QString record = dest + "/.CloudGameVela-install.record";
    QVERIFY(shellAsNobody(QString("mv %1 %2 && ln -s %3 %1")
                         .arg(shellQuoted(record), shellQuoted(dest + "/moved"), shellQuoted(victim + "/root-record"))));

    const int exited = run->finish();
    QCOMPARE(folderFingerprint(victim), victimBefore);
    QVERIFY2(exited == 0 || exited == exitFailure, qPrintable(log()));
    QVERIFY2(!readFile(dest + "/moved").isEmpty(), "the run's record was written through its own handle");
}

// Two runs that do not share an instance lock (other runtime folders, other
// lock folders) into one destination: the second is refused while the first
// holds the destination, and the first completes as if alone.
void TestFaultsHostile::twoRunsIntoOneFolder()
{
    QVERIFY(copyDemoPackage());
    const QString gate = root() + "/gate";
    QVERIFY(gateArchiver(packageDir(), gate));
    auto first = silentInstall(destDir());
    QVERIFY(first->start());
    QTRY_VERIFY_WITH_TIMEOUT(archiverStarted(), 60000);

    QProcessEnvironment elsewhere = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"XDG_RUNTIME_DIR", "INSTALLER_RUN_DIR"}) {
        const QString folder = root() + "/other-" + variable;
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        elsewhere.insert(variable, folder);
    }
    auto second = silentInstall(destDir());
    second->setEnvironment(elsewhere);
    COMPARE_EXIT(second->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "another installation is using the folder"), qPrintable(log()));

    QVERIFY(QFile::remove(gate));
    COMPARE_EXIT(first->finish(), 0);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
    QCOMPARE(folderFingerprint(destDir()).filter(".CloudGameVela-"), QStringList());
}

// -i asks to delete the uninstaller after installing. When the upgrade then
// fails (here its registration), the earlier installation comes back whole,
// its uninstaller included.
void TestFaultsHostile::uninstallerKeptWhenTheUpgradeFails()
{
    QVERIFY(copyDemoPackage());
    COMPARE_EXIT(silentInstall(destDir())->run(), 0);
    const QStringList installed = folderFingerprint(destDir());
    const QString payload = root() + "/payload";
    QVERIFY(writeExecutable(payload + "/" + launcherName, "#!/bin/sh\necho version 2\n"));
    QVERIFY(writeFile(payload + "/uninstaller.exe", "uninstaller of version 2"));
    VERIFY_NOTHING_WRONG(packPayload(payload, packageDir()));
    QVERIFY(writeFile(storeFile(), "this is no registry export\n"));

    COMPARE_EXIT(silentInstall(destDir(), {"-i"})->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "cannot write HKEY_LOCAL_MACHINE"), qPrintable(log()));
    QCOMPARE(folderFingerprint(destDir()), installed);
    QVERIFY(!log().contains("rm uninstaller.exe"));
}

// A link planted in the package folder under the name of a payload folder
// once had the archiver, as root, write the payload where it led.
void TestFaultsHostile::linkInThePackageUnderAPayloadName()
{
    QVERIFY(copyDemoPackage());
    const QString victim = makeVictim();
    openToAll(packageDir(), outerRoot, true);
    QVERIFY(shellAsNobody("ln -s " + shellQuoted(victim) + " " + shellQuoted(packageDir() + "/docs")));
    const QStringList victimBefore = folderFingerprint(victim);

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    QCOMPARE(folderFingerprint(victim), victimBefore);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
}

// Without the package's own archiver the run fails: one found on PATH would
// run as root.
void TestFaultsHostile::noArchiverFromPath()
{
    QVERIFY(copyDemoPackage());
    QVERIFY(QFile::remove(packageDir() + "/7za.exe"));
    QVERIFY(writeExecutable(root() + "/bin/7za.exe", "#!/bin/sh\nprintf '\\nEverything is Ok\\n'\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", root() + "/bin:" + environment.value("PATH"));

    auto run = silentInstall(destDir());
    run->setEnvironment(environment);
    COMPARE_EXIT(run->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "cannot start"), qPrintable(log()));
    QVERIFY(!log().contains("running 7za.exe"));
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
}

void TestFaultsHostile::destinationThroughALink_data()
{
    QTest::addColumn<bool>("nobodysLink");
    QTest::newRow("a link of root's is followed") << false;
    QTest::newRow("a link of another user's is not") << true;
}

// The destination is named through a link in a folder that another user may
// write. A link of root's is the administrator's choice; one of another
// user's could lead root's installation anywhere, /etc included.
void TestFaultsHostile::destinationThroughALink()
{
    QFETCH(bool, nobodysLink);
    QVERIFY(copyDemoPackage());
    const QString target = root() + "/target";
    QVERIFY(QDir().mkpath(target));
    openToAll(target, outerRoot, false);
    const QString link = sharedFolder("shared") + "/games";
    if (nobodysLink)
        QVERIFY(shellAsNobody("ln -s " + shellQuoted(target) + " " + shellQuoted(link)));
    else
        QVERIFY(QFile::link(target, link));

    auto run = silentInstall(link);
    if (!nobodysLink) {
        COMPARE_EXIT(run->run(), 0);
        VERIFY_NOTHING_WRONG(filesIn(target, demoFiles()));
        return;
    }
    COMPARE_EXIT(run->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "cannot open " + link), qPrintable(log()));
    QVERIFY2(log().contains("a link of another user's"), qPrintable(log()));
    QCOMPARE(folderEntries(target), QStringList());
}

FAULT_TEST_MAIN(TestFaultsHostile)
#include "tst_faults_hostile.moc"
