// Faults met in the destination and the registry store: folders the installer
// must not or cannot use (its own, the root folder, read-only or full ones),
// entries of the wrong kind and names in other letter case below it, names
// that are not text, and registry stores that are broken, empty or read-only.
// Each row checks the exit code, the log line that explains it, the
// destination, the registry store and the shortcuts; the fixture checks that
// nothing outside the test's own folders changed.

#include "faultfixture.h"

class TestFaultsDestination : public FaultFixture
{
    Q_OBJECT

private slots:
    void ownFolderDestination_data();
    void ownFolderDestination();
    void unwritableDestination_data();
    void unwritableDestination();
    void rootDestination_data();
    void rootDestination();
    void registryStore_data();
    void registryStore();
    void wrongKindsBelowTheDestination();
    void linksBesideThePackage();
    void ownFolderNameInOtherLetterCase();
    void undecodableNames_data();
    void undecodableNames();
};

// ---- destinations it must not or cannot use ----

void TestFaultsDestination::ownFolderDestination_data()
{
    QTest::addColumn<QString>("destination"); // below the test's folder
    QTest::addColumn<bool>("linkToPackage");
    QTest::newRow("the package folder") << "package" << false;
    QTest::newRow("a folder inside the package") << "package/inner folder" << false;
    QTest::newRow("a link to the package folder") << "package link" << true;
}

// Copying the package folder into itself would delete every file before
// copying it; a folder inside it is removed with it after the install.
void TestFaultsDestination::ownFolderDestination()
{
    QFETCH(QString, destination);
    QFETCH(bool, linkToPackage);
    QVERIFY(copyDemoPackage());
    const QString dest = root() + "/" + destination;
    QVERIFY(linkToPackage ? QFile::link(packageDir(), dest) : QDir().mkpath(dest));
    const QStringList packageBefore = folderFingerprint(packageDir());

    auto run = silentInstall(dest);
    COMPARE_EXIT(run->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "it lies in the package folder"), qPrintable(log()));
    QCOMPARE(folderFingerprint(packageDir()), packageBefore);
    QVERIFY(registeredLocation(storeFile()).isNull());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

void TestFaultsDestination::unwritableDestination_data()
{
    QTest::addColumn<int>("tmpfsMiB"); // 0: a read-only mount of the folder instead
    QTest::addColumn<int>("payloadMiB");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("last"); // the log's last critical line
    QTest::addColumn<QString>("said"); // on the terminal
    // Refused before a file is staged: the install record cannot be written.
    QTest::newRow("read-only mount") << 0 << 1 << "Read-only file system" << false << "Read-only file system";
    // Below the 80 MiB the installer asks for: refused before anything is
    // done, once with a critical line that had no text.
    QTest::newRow("too little free space (2 MiB tmpfs)")
            << 2 << 3 << "not enough disk space" << true << "80 MB needed, 2 MB free";
    // The payload is unpacked inside the destination, so the disk fills
    // while it is unpacked, before a file is put in place.
    QTest::newRow("disk full during the unpack (81 MiB tmpfs)")
            << 81 << 90 << "No space left on device" << false << "No space left on device";
}

// The destination lives in a private mount namespace; what it holds when the
// installer has ended is listed there, with each file's size.
void TestFaultsDestination::unwritableDestination()
{
    REQUIRE_NAMESPACES();
    QFETCH(int, tmpfsMiB);
    QFETCH(int, payloadMiB);
    QFETCH(QString, logged);
    QFETCH(bool, last);
    QFETCH(QString, said);
    const QString payload = root() + "/payload";
    VERIFY_NOTHING_WRONG(writeBulkyPayload(payload, payloadMiB));
    VERIFY_NOTHING_WRONG(packPayload(payload, packageDir()));
    const QString listing = root() + "/dest-listing";

    auto run = silentInstall(destDir());
    const QString quotedDest = shellQuoted(destDir());
    const QString mount = tmpfsMiB > 0
        ? QString("mount -t tmpfs -o size=%1m tmpfs %2").arg(tmpfsMiB).arg(quotedDest)
        : QString("mount --bind %1 %1\nmount -o remount,bind,ro %1").arg(quotedDest);
    run->usePrivateMounts(mount, "find " + quotedDest + " -mindepth 1 -printf '%P %s\\n' > " + shellQuoted(listing));
    const int exitCode = run->run();
    if (exitCode == InstallerProcess::SetupRefused)
        QSKIP(qPrintable("the mount was refused: " + run->output()));
    COMPARE_EXIT(exitCode, exitFailure);
    QVERIFY2(last ? lastCriticalLine(log()).contains(logged) : hasCriticalLine(log(), logged), qPrintable(log()));
    VERIFY_NOTHING_WRONG(terminalWrong(*run, said));
    QVERIFY2(!log().contains("move file true"), "no file was put in place");
    // Nothing is left half-written under its own name: what is there is whole.
    const QStringList left = QString::fromUtf8(readFile(listing)).split('\n', Qt::SkipEmptyParts);
    for (const QString &entry : left) {
        const QString name = entry.section(' ', 0, -2);
        const QFileInfo source(payload + "/" + name);
        QVERIFY2(source.isDir() || entry == name + " " + QString::number(source.size()), qPrintable(entry));
    }
    QVERIFY2(!left.join('\n').contains("data/blob.bin "), qPrintable(left.join(", ")));
    QVERIFY(registeredLocation(storeFile()).isNull());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

void TestFaultsDestination::rootDestination_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("logged");
    const QString rootFolder = "CommandLine Error: target path is the root folder";
    QTest::newRow("empty -d") << "" << "CommandLine Error: no ui and no target path";
    QTest::newRow("-d backslash") << "\\" << rootFolder;
    QTest::newRow("-d /") << "/" << rootFolder;
    QTest::newRow("-d /tmp/..") << "/tmp/.." << rootFolder;
}

// Each of these names the root folder. The run cannot harm the machine even
// if the refusal regresses: / is read-only in its private mount namespace
// (only the test's folder is bound back writable), and the archiver is a
// stand-in that unpacks nothing.
void TestFaultsDestination::rootDestination()
{
    REQUIRE_NAMESPACES();
    QFETCH(QString, target);
    QFETCH(QString, logged);
    QVERIFY(copyDemoPackage());
    const QString archiver = packageDir() + "/7za.exe";
    QVERIFY(QFile::remove(archiver));
    QVERIFY(writeExecutable(archiver, "#!/bin/sh\nexit 1\n"));
    const QStringList rootBefore = rootListing();

    auto run = silentInstall(target);
    run->usePrivateMounts("mount --bind " + shellQuoted(root()) + " " + shellQuoted(root())
                          + "\nmount -o remount,bind,ro /\n"
                            "awk '$5 == \"/\" { o = $6 } END { exit o !~ /^ro/ }' /proc/self/mountinfo");
    const int exitCode = run->run();
    if (exitCode == InstallerProcess::SetupRefused)
        QSKIP(qPrintable("/ could not be made read-only for the run: " + run->output()));
    QCOMPARE(rootListing(), rootBefore);
    COMPARE_EXIT(exitCode, exitFailure);
    QVERIFY2(hasCriticalLine(log(), logged), qPrintable(log()));
    QVERIFY2(!archiverStarted(), "the install went on to unpack");
    QVERIFY(registeredLocation(storeFile()).isNull());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

// ---- the registry store ----

void TestFaultsDestination::registryStore_data()
{
    QTest::addColumn<StoreFault>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("registered");
    QTest::newRow("garbage text") << StoreFault::Garbage << exitFailure << false;
    QTest::newRow("a folder in its place") << StoreFault::Folder << exitFailure << false;
    QTest::newRow("read-only mount") << StoreFault::ReadOnly << exitFailure << false;
    QTest::newRow("empty file") << StoreFault::Empty << 0 << true;
}

// A store that cannot be written keeps its bytes: the failure is reported,
// never repaired by overwriting. Registration comes last; its failure takes
// the files and shortcuts already in place back.
void TestFaultsDestination::registryStore()
{
    QFETCH(StoreFault, fault);
    QFETCH(int, exitCode);
    QFETCH(bool, registered);
    if (fault == StoreFault::ReadOnly)
        REQUIRE_NAMESPACES();
    QVERIFY(copyDemoPackage());
    auto run = silentInstall(destDir());
    switch (fault) {
    case StoreFault::Garbage:
        QVERIFY(writeFile(storeFile(), "this is no registry export\n\x01\x02 [half a key\n"));
        break;
    case StoreFault::Folder:
        QVERIFY(QDir().mkpath(storeFile()));
        break;
    case StoreFault::ReadOnly:
        QVERIFY(writeFile(storeFile(), "Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Another Product]\r\n\"Name\"=\"kept\"\r\n"));
        run->usePrivateMounts("mount --bind " + shellQuoted(storeFile()) + " " + shellQuoted(storeFile())
                              + "\nmount -o remount,bind,ro " + shellQuoted(storeFile()));
        break;
    case StoreFault::Empty:
        QVERIFY(writeFile(storeFile(), QByteArray()));
        break;
    }
    const QStringList storeBefore = folderFingerprint(environment->registryRoot());

    const int exited = run->run();
    if (exited == InstallerProcess::SetupRefused)
        QSKIP(qPrintable("the mount was refused: " + run->output()));
    COMPARE_EXIT(exited, exitCode);
    if (registered) {
        VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
        return;
    }
    QVERIFY2(hasCriticalLine(log(), "cannot write HKEY_LOCAL_MACHINE"), qPrintable(log()));
    QCOMPARE(folderFingerprint(environment->registryRoot()), storeBefore);
    QVERIFY2(log().contains("undo install"), qPrintable(log()));
    QCOMPARE(folderFingerprint(destDir()), QStringList());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

// ---- links, kinds and names ----

// What stands below the destination is replaced inside it, never written
// through: a folder link to a folder elsewhere (root once deleted and wrote
// files there), a file link, a file where the payload has a folder and a
// folder where it has a file.
void TestFaultsDestination::wrongKindsBelowTheDestination()
{
    QVERIFY(copyDemoPackage());
    const QString outside = root() + "/outside";
    QVERIFY(writeFile(outside + "/readme.txt", "the user's own"));
    QVERIFY(writeFile(outside + "/uninstaller.exe", "the user's own"));
    QVERIFY(QDir().mkpath(destDir() + "/version.txt/inside"));
    QVERIFY(QFile::link(outside, destDir() + "/docs"));
    QVERIFY(QFile::link(outside + "/uninstaller.exe", destDir() + "/uninstaller.exe"));
    QVERIFY(writeFile(destDir() + "/plugins", "a file where a folder belongs"));
    const QStringList outsideBefore = folderFingerprint(outside);

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    QCOMPARE(folderFingerprint(outside), outsideBefore);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
    QVERIFY(!QFileInfo(destDir() + "/docs").isSymLink());
    QCOMPARE(folderFingerprint(destDir()).filter(".CloudGameVela-"), QStringList());
}

// Links beside the package (to a folder, to the whole machine, to a device
// that never ends) are never followed: nothing beside the package is read.
void TestFaultsDestination::linksBesideThePackage()
{
    QVERIFY(copyDemoPackage());
    const QString outside = root() + "/elsewhere";
    QVERIFY(writeFile(outside + "/private.txt", "not for the destination"));
    QVERIFY(QFile::link(outside, packageDir() + "/data"));
    QVERIFY(QFile::link("/", packageDir() + "/machine"));
    QVERIFY(QFile::link("/dev/zero", packageDir() + "/zeros"));

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
    QVERIFY2(!log().contains(packageDir() + "/data") && !log().contains(packageDir() + "/machine"),
             qPrintable(log()));
}

// On this file system a folder named like the package in other letter case
// is another folder; the guard once refused it.
void TestFaultsDestination::ownFolderNameInOtherLetterCase()
{
    QVERIFY(copyDemoPackage());
    const QString dest = root() + "/PACKAGE";
    QVERIFY(QDir().mkpath(dest));

    auto run = silentInstall(dest);
    COMPARE_EXIT(run->run(), 0);
    VERIFY_NOTHING_WRONG(installedInto(dest, demoFiles()));
}

// ---- names ----

void TestFaultsDestination::undecodableNames_data()
{
    QTest::addColumn<QByteArray>("name"); // below the package folder, raw bytes
    QTest::addColumn<QString>("shown");
    // Quoted in the log, so each backslash shows doubled.
    QTest::newRow("Latin-1 file name") << QByteArray("caf\xe9.txt") << "caf\\\\xe9.txt";
    // "\xca\xb9" happens to be valid UTF-8; the rest of the name is not.
    QTest::newRow("folder named in GBK") << QByteArray("\xca\xb9\xd3\xc3/readme.txt") << "\\\\xd3\\\\xc3";
}

// A name that is not UTF-8 was once left out silently while the run reported
// success; now the run fails naming it, and takes itself back. make-package
// refuses such names, so the archive is packed with the archiver itself.
void TestFaultsDestination::undecodableNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QVERIFY(copyDemoPackage());
    const QString payload = root() + "/payload";
    QVERIFY(runProcess("cp", {"-a", SOURCE_DIR "/demo/payload", payload}).succeeded());
    const int slash = name.indexOf('/');
    if (slash > 0)
        QVERIFY(makeRawFolder(payload, name.left(slash)));
    QVERIFY(writeRawFile(payload, name, "text"));
    VERIFY_NOTHING_WRONG(packWithTheArchiver(payload));

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "name is not valid text"), qPrintable(log()));
    QVERIFY2(log().contains(shown), qPrintable(log()));
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
}

FAULT_TEST_MAIN(TestFaultsDestination)
#include "tst_faults_destination.moc"
