// An installation that fails, or is killed, leaves the machine as it was: the
// earlier installation's files, its links and its uninstall entry. Guards the
// fault where a reinstall onto a full disk removed each old file before its
// new copy existed and left a broken mix behind.

#include "enginefixture.h"
#include "installer/installtransaction.h"
#include "logcapture.h"
#include "package.h"
#include "platform/folder.h"
#include "platform/registrystore.h"
#include "processes.h"
#include "registerhelper.h"
#include "testenv.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString launcherName = QStringLiteral("CloudGameVela.exe");
const QString linkName = QString::fromUtf8(u8"维拉云端.lnk");

InstallOptions everything()
{
    InstallOptions options;
    options.desktopShortcut = true;
    options.startMenuShortcuts = true;
    options.registerProduct = true;
    return options;
}

} // namespace

class TestAllOrNothing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failedUpgradeLeavesTheEarlierInstallation_data();
    void failedUpgradeLeavesTheEarlierInstallation();
    void failedFreshInstallLeavesNothing();
    void upgradeReplacesEntriesOfTheWrongKind();
    void rollbackRestoresTheUninstallEntry_data();
    void rollbackRestoresTheUninstallEntry();
#ifdef Q_OS_UNIX
    // Runs as another user, owners and symbolic links: POSIX only.
    void rollbackRestoresLinksWithTheUsersRights_data();
    void rollbackRestoresLinksWithTheUsersRights();
#endif
    void killedUpgradeIsClearedUpByTheNextRun_data();
    void killedUpgradeIsClearedUpByTheNextRun();
    void killedWhileTakingBackASwappedUpgrade();
    void interruptedUpgradeIsTakenBack_data();
    void interruptedUpgradeIsTakenBack();
    void untrustedRecordIsNotActedOn_data();
    void untrustedRecordIsNotActedOn();

private:
    // The state a failed run must leave alone.
    struct MachineState
    {
        QStringList destination;
        QStringList home;
        QByteArray registry;
    };
    MachineState machineState() const;
    bool installVersion(int version, int extraFiles = 0);
    bool prepareVersion(int version, int extraFiles = 0);

    QString outerRoot; // of the test program's own environment, around each test's
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<QTemporaryDir> work;
    QString package;
    QString dest;
    QStringList cleanupCommands;
};

void TestAllOrNothing::init()
{
    outerRoot = TestEnvironment::current().root();
    environment = std::make_unique<TestEnvironment>();
    // Start menu and Quick Launch links are made only where the folders exist.
    createShortcutFolders(*environment);
    work = std::make_unique<QTemporaryDir>();
    package = work->path() + "/package";
    dest = work->path() + "/dest/";
}

void TestAllOrNothing::cleanup()
{
    for (const QString &command : qAsConst(cleanupCommands))
        QProcess::execute("/bin/sh", {"-c", command});
    cleanupCommands.clear();
    work.reset();
    environment.reset();
}

TestAllOrNothing::MachineState TestAllOrNothing::machineState() const
{
    return {folderFingerprint(dest), folderFingerprint(environment->home()), registryState()};
}

bool TestAllOrNothing::prepareVersion(int version, int extraFiles)
{
    const QString payload = work->path() + "/payload" + QString::number(version);
    QDir(payload).removeRecursively();
    QDir(package).removeRecursively();
    fillPayload(payload, version, extraFiles);
    return makePackage(payload, package);
}

bool TestAllOrNothing::installVersion(int version, int extraFiles)
{
    if (!prepareVersion(version, extraFiles))
        return false;
    const InstallRun run = runInstall(package, dest, everything());
    if (run.finished && run.exitCode == 0)
        return true;
    qWarning() << "install failed:" << run.log.filter(QRegularExpression("\\.cpp|false"));
    return false;
}

void TestAllOrNothing::failedUpgradeLeavesTheEarlierInstallation_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("logged");

    QTest::newRow("an old file cannot be replaced during the swap") << "immutable" << "cannot put in place";
    QTest::newRow("the registry store cannot be written") << "registry" << "cannot write HKEY_LOCAL_MACHINE";
    QTest::newRow("the launcher was started during the copy") << "launcher"
                                                               << "the launcher was started during the installation";
    // Old and new files exist side by side until the swap: the new ones do
    // not fit, and nothing of the old may be lost.
    QTest::newRow("the disk fills during the copy") << "disk full" << "No space left on device";
}

void TestAllOrNothing::failedUpgradeLeavesTheEarlierInstallation()
{
    QFETCH(QString, fault);
    QFETCH(QString, logged);

    if (fault == "disk full") {
        SKIP_WITHOUT_POSIX("small disks of a test's own (tmpfs)");
        // A small disk of the test's own in place of the destination.
        QVERIFY(QDir().mkpath(dest));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", dest}) != 0)
            QSKIP("cannot mount a small tmpfs here (needs root)");
        cleanupCommands << "umount -l '" + dest + "'";
    }
    QVERIFY(installVersion(1));
    QVERIFY(prepareVersion(2));
    std::unique_ptr<NamedProcess> launcher;
    if (fault == "immutable") {
        SKIP_WITHOUT_POSIX("immutable files (chattr +i)");
        // Renaming over an immutable file fails even for root; the files
        // before it in the swap are already in place by then.
        const QString file = dest + "docs/read me.txt";
        if (QProcess::execute("chattr", {"+i", file}) != 0)
            QSKIP("this file system has no immutable files (chattr +i)");
        cleanupCommands << "chattr -i '" + file + "'";
    } else if (fault == "registry") {
        SKIP_WITHOUT_POSIX("registry that a test may damage: it is no file there");
        QVERIFY(breakRegistryStore());
    } else if (fault == "disk full") {
        QByteArray bulk(2 * 1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < bulk.size(); ++i)
            bulk[i] = char((i * 2654435761u) >> 24);
        QVERIFY(writeFile(work->path() + "/payload2/docs/bulk.bin", bulk));
        QVERIFY(makePackage(work->path() + "/payload2", package));
    } else if (fault == "launcher") {
        launcher = std::make_unique<NamedProcess>(work->path() + "/elsewhere/" + launcherName);
        QVERIFY(launcher->isRunning());
    }
    const MachineState before = machineState();

    const InstallRun run = runInstall(package, dest, everything());
    launcher.reset();

    QVERIFY2(run.finished, qPrintable(run.lines.join('\n')));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.log.filter(logged).size() > 0, qPrintable(run.log.filter(QRegularExpression("undo|\\.cpp|false")).join('\n')));
    QVERIFY(run.hasLog("undo install"));
    const MachineState after = machineState();
    QCOMPARE(after.destination, before.destination);
    QCOMPARE(after.home, before.home);
    QCOMPARE(after.registry, before.registry);
}

// A fresh install that fails takes its files, folders and links back, and
// leaves no uninstall entry behind.
void TestAllOrNothing::failedFreshInstallLeavesNothing()
{
    SKIP_WITHOUT_POSIX("registry that a test may damage: it is no file there");
    QVERIFY(prepareVersion(2));
    QVERIFY(breakRegistryStore());
    const MachineState before = machineState();

    const InstallRun run = runInstall(package, dest, everything());

    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.hasLog("move file true"));
    QVERIFY(!QFileInfo::exists(dest));
    const MachineState after = machineState();
    QCOMPARE(after.home, before.home);
    QCOMPARE(after.registry, before.registry);
}

// Links and entries of the other kind below the destination are replaced
// inside it, never followed: a link to a folder elsewhere must not receive the
// payload's files.
void TestAllOrNothing::upgradeReplacesEntriesOfTheWrongKind()
{
    SKIP_WITHOUT_POSIX("symbolic links that a program may make");
    QVERIFY(installVersion(1));
    const QString outside = work->path() + "/outside";
    QVERIFY(writeFile(outside + "/read me.txt", "not the installer's"));
    QVERIFY(QDir(dest + "docs").removeRecursively());
    QVERIFY(QFile::link(outside, dest + "docs"));
    QVERIFY(QFile::remove(dest + "uninstaller.exe"));
    QVERIFY(QFile::link(outside + "/read me.txt", dest + "uninstaller.exe"));
    const QStringList outsideBefore = folderFingerprint(outside);
    QVERIFY(prepareVersion(2));

    const InstallRun run = runInstall(package, dest, everything());

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(folderFingerprint(outside), outsideBefore);
    QVERIFY(!QFileInfo(dest + "docs").isSymLink());
    QCOMPARE(readFile(dest + "docs/read me.txt"), QByteArray("read me v2"));
    QVERIFY(!QFileInfo(dest + "uninstaller.exe").isSymLink());
    QCOMPARE(readFile(dest + "uninstaller.exe"), QByteArray("uninstall v2"));
    QCOMPARE(readFile(dest + "turns/into-folder/inside.txt"), QByteArray("a folder in version 2"));
    QCOMPARE(readFile(dest + "turns/into-file"), QByteArray("a file in version 2"));
    QCOMPARE(leftovers(dest), QStringList());
}

void TestAllOrNothing::rollbackRestoresTheUninstallEntry_data()
{
    QTest::addColumn<bool>("registeredBefore");
    QTest::newRow("no entry before") << false;
    QTest::newRow("an earlier entry") << true;
}

void TestAllOrNothing::rollbackRestoresTheUninstallEntry()
{
    QFETCH(bool, registeredBefore);
    const QString key =
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CloudGameVela");
    if (registeredBefore)
        QVERIFY(RegisterHelper::addInstallerReg("/srv/old/", "1.0", "维拉云端", 10));
    QVector<Platform::RegistryValue> before;
    const long readBefore = Platform::readRegistryKey(key, before);
    QDir().mkpath(dest);

    InstallTransaction transaction(dest);
    QVERIFY(transaction.open());
    QVERIFY(transaction.begin());
    transaction.noteUninstallEntry();
    QVERIFY(RegisterHelper::addInstallerReg(dest, "2.0", "维拉云端", 20));
    transaction.rollback();

    QVector<Platform::RegistryValue> after;
    QCOMPARE(Platform::readRegistryKey(key, after), readBefore);
    QCOMPARE(after, before);
    QCOMPARE(leftovers(dest), QStringList());
}

#ifdef Q_OS_UNIX
void TestAllOrNothing::rollbackRestoresLinksWithTheUsersRights_data()
{
    QTest::addColumn<uint>("folderOwner"); // also the link's
    QTest::addColumn<bool>("restored");
    QTest::newRow("folder of the user's") << 65534u << true;
    QTest::newRow("folder of root's") << 0u << false;
}

// The undo of a failed run elevated for a user puts that user's links back
// with the user's rights, as they were made: in a folder the user cannot
// write, the link stays as it is now and root's stays root's. The user is
// "nobody" (PKEXEC_UID=65534), whom the system knows without a private user
// database; the link's folder stands for one the user's desktop leads to.
void TestAllOrNothing::rollbackRestoresLinksWithTheUsersRights()
{
    QFETCH(uint, folderOwner);
    QFETCH(bool, restored);
    if (geteuid() != 0)
        QSKIP("needs root, as the installer under pkexec");
    const QString folder = work->path() + "/links";
    const QString link = folder + "/" + linkName;
    const QString earlier = QStringLiteral("/earlier/CloudGameVela.exe");
    const QString owner = QString("%1:%1").arg(folderOwner);
    QVERIFY(QDir().mkpath(folder) && QFile::link(earlier, link));
    QVERIFY(changeOwner(folder, folderOwner, folderOwner) && changeOwner(link, folderOwner, folderOwner));
    openToAll(folder, outerRoot, false);
    qputenv("PKEXEC_UID", "65534");
    QDir().mkpath(dest);

    InstallTransaction transaction(dest);
    QVERIFY(transaction.open());
    QVERIFY(transaction.begin());
    transaction.noteLink(link);
    // The run's own link in its place, in the folder's hands.
    QVERIFY(QFile::remove(link) && QFile::link(dest + launcherName, link) && changeOwner(link, folderOwner, folderOwner));
    LogCapture log;
    transaction.rollback();

    QVERIFY2(log.has(QString("undo shortcut %1 \"%2\"").arg(restored ? "true" : "false", link)),
             qPrintable(log.lines().join('\n')));
    QCOMPARE(rawLinkTarget(link), restored ? earlier : dest + launcherName);
    QCOMPARE(ownerOf(link), owner);
}

#endif

void TestAllOrNothing::killedUpgradeIsClearedUpByTheNextRun_data()
{
    QTest::addColumn<QString>("killAt"); // the log line at which the run is killed
    QTest::addColumn<bool>("earlierIntact");
    QTest::addColumn<bool>("noteLost"); // the record's "swapped" is cut off, as a power cut may
    QTest::addColumn<QString>("recovery"); // what the next run does with the killed run's entries

    QTest::newRow("during the unpack") << "running 7za.exe" << true << false << QString();
    QTest::newRow("before the copy") << "move files begin" << true << false << QString();
    QTest::newRow("while staging") << "make path true" << true << false << QString();
    QTest::newRow("during the swap") << "remove existing file true" << false << false << "undo restore replaced";
    QTest::newRow("after the swap") << "move files end" << false << false << "remove replaced";
    // "swapped" is not flushed to disk: every entry in place tells the same.
    QTest::newRow("after the swap, its note lost") << "move files end" << false << true << "remove replaced";
}

// kill -9 at several points of an upgrade: the earlier launcher still works
// where the swap had not begun, and the next run clears up and succeeds. A
// swap is taken back until it is whole, and kept once it is.
void TestAllOrNothing::killedUpgradeIsClearedUpByTheNextRun()
{
    QFETCH(QString, killAt);
    QFETCH(bool, earlierIntact);
    QFETCH(bool, noteLost);
    QFETCH(QString, recovery);
    SKIP_WITHOUT_POSIX("SIGKILL to end a process at a log line");

    const int manyFiles = 3000;
    QVERIFY(installVersion(1, manyFiles));
    const MachineState before = machineState();
    QVERIFY(prepareVersion(2, manyFiles));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("INSTALLRUNNER_RAISE_AT", killAt);
    const InstallRun killed = runInstall(package, dest, everything(), environment);
    QVERIFY2(!killed.finished && killed.log.last().startsWith(killAt), qPrintable(killed.lines.join('\n')));

    const QByteArray launcher = readFile(dest + launcherName);
    QVERIFY2(launcher == "#!/bin/sh\necho v1\n" || launcher == "#!/bin/sh\necho v2\n", launcher.constData());
    if (earlierIntact) {
        QStringList destination = folderFingerprint(dest);
        for (const QString &left : leftovers(dest))
            destination.removeAll(left);
        QCOMPARE(destination, before.destination);
    }

    if (noteLost) {
        const QString record = dest + ".CloudGameVela-install.record";
        QByteArray text = readFile(record);
        QVERIFY2(text.endsWith("end\nswapped\n"), text.right(100).constData());
        text.chop(int(qstrlen("swapped\n")));
        QVERIFY(writeFile(record, text));
    }

    const InstallRun rerun = runInstall(package, dest, everything());
    QVERIFY2(rerun.exitCode == 0, qPrintable(rerun.log.filter(QRegularExpression("undo|clear|\\.cpp|false")).join('\n')));
    if (!recovery.isEmpty())
        QVERIFY2(!rerun.log.filter(recovery).isEmpty(), qPrintable(rerun.log.filter(QRegularExpression("undo|remove")).join('\n')));
    if (recovery == "remove replaced")
        QVERIFY2(rerun.log.filter(QRegularExpression("^undo")).isEmpty(), qPrintable(rerun.log.filter("undo").join('\n')));
    QCOMPARE(leftovers(dest), QStringList());
    QCOMPARE(readFile(dest + launcherName), QByteArray("#!/bin/sh\necho v2\n"));
    QCOMPARE(readFile(dest + "many/7/file2007.dat"), QByteArray("v22007"));
    QVERIFY(!QFileInfo::exists(dest + "turns/into-folder/inside.txt") || QFileInfo(dest + "turns/into-folder").isDir());
    QCOMPARE(readFile(dest + "turns/into-file"), QByteArray("a file in version 2"));
}

// The registration fails once every entry is in place, and the run is killed
// while it puts the earlier entries back: half are back, half are new. The
// next run must finish taking them back, not keep that mix as if the swap
// had been whole; here it fails at the registration too, and what is left is
// the earlier installation, byte for byte.
void TestAllOrNothing::killedWhileTakingBackASwappedUpgrade()
{
    SKIP_WITHOUT_POSIX("SIGKILL to end a process at a log line");
    QVERIFY(installVersion(1, 50));
    QVERIFY(prepareVersion(2, 50));
    QVERIFY(breakRegistryStore());
    const MachineState before = machineState();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("INSTALLRUNNER_RAISE_AT", "undo restore replaced");
    const InstallRun killed = runInstall(package, dest, everything(), environment);
    QVERIFY2(!killed.finished && killed.log.last().startsWith("undo restore replaced"),
             qPrintable(killed.lines.join('\n')));

    const InstallRun rerun = runInstall(package, dest, everything());
    QCOMPARE(rerun.exitCode, 1);
    QVERIFY2(rerun.log.filter("remove replaced").isEmpty(), qPrintable(rerun.log.filter("remove").join('\n')));
    QCOMPARE(machineState().destination, before.destination);
}

void TestAllOrNothing::interruptedUpgradeIsTakenBack_data()
{
    QTest::addColumn<QString>("at"); // the log line at which the signal arrives
    QTest::addColumn<QString>("name");

    QTest::newRow("SIGTERM while staging") << "make path true" << "SIGTERM";
    QTest::newRow("SIGINT during the swap") << "remove existing file true" << "SIGINT";
    QTest::newRow("SIGHUP before the links") << "move files end" << "SIGHUP";
}

// SIGTERM, SIGINT and SIGHUP once ended the process half-way, without a log
// line; now the run stops at its next step, takes itself back and says why.
void TestAllOrNothing::interruptedUpgradeIsTakenBack()
{
    QFETCH(QString, at);
    QFETCH(QString, name);
    SKIP_WITHOUT_POSIX("signals that ask a process to end");

    QVERIFY(installVersion(1, 200));
    const MachineState before = machineState();
    QVERIFY(prepareVersion(2, 200));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("INSTALLRUNNER_RAISE_AT", at);
    environment.insert("INSTALLRUNNER_SIGNAL", name);

    const InstallRun run = runInstall(package, dest, everything(), environment);

    QVERIFY2(run.finished, qPrintable(run.lines.join('\n')));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.log.filter(QRegularExpression("interrupted by \"" + name + "\"$")).size() == 1,
             qPrintable(run.log.join('\n')));
    QVERIFY(run.log.last().startsWith("end install") || run.log.filter("installation failed").size() == 1);
    const MachineState after = machineState();
    QCOMPARE(after.destination, before.destination);
    QCOMPARE(after.home, before.home);
    QCOMPARE(after.registry, before.registry);
}

void TestAllOrNothing::untrustedRecordIsNotActedOn_data()
{
    // What follows the first line of a record of root's in the destination;
    // ID stands for the destination's device and inode, VICTIM for a folder
    // beside it.
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("reason");
    const QByteArray current = "CloudGameVela install record 2";
    const QByteArray start = "tag 1-2\ndestination ID\n";
    QTest::newRow("an entry with ..") << current << start + "swap\nF 0 1 1 0 ../victim/file.txt\nend\n"
                                      << "line 5 is not understood";
    QTest::newRow("an absolute entry") << current << start + "swap\nF 0 1 1 0 VICTIM/file.txt\nend\n"
                                       << "line 5 is not understood";
    QTest::newRow("an entry below a link") << current << start + "swap\nD 0 1 1 0 sub/tree\nend\n"
                                           << "does not lie below the destination";
    QTest::newRow("a folder made outside the destination") << current << start + "created 1 1 VICTIM/empty\n"
                                                           << "names a folder outside the destination";
    QTest::newRow("another destination") << current << QByteArray("tag 1-2\ndestination 1 1\n")
                                         << "written for another folder";
    QTest::newRow("a record of an earlier form") << QByteArray("CloudGameVela install record 1")
                                                 << QByteArray("tag x\nswap\nF 0 0 0 ../victim/file.txt\n")
                                                 << "not a record of this installer";
    QTest::newRow("cut short outside the list") << current << QByteArray("tag 1-2\ndestina")
                                                << "ends in the middle of a line";
    QTest::newRow("a record with two names") << current << start << "other names";
}

// Records in the destination that this installer cannot have written are not
// acted on at all: recover() refuses, the reason is logged, and neither the
// folder beside the destination that an entry names nor the destination
// changes.
void TestAllOrNothing::untrustedRecordIsNotActedOn()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, lines);
    QFETCH(QString, reason);
    const QString victim = work->path() + "/victim";
    QVERIFY(writeFile(victim + "/file.txt", "kept"));
    QVERIFY(writeFile(victim + "/tree/inner.txt", "kept"));
    QVERIFY(QDir().mkpath(victim + "/empty"));
    QVERIFY(QDir().mkpath(dest));
    if (lines.contains("sub/")) {
        SKIP_WITHOUT_POSIX("symbolic links that a program may make");
        QVERIFY(QFile::link(victim, dest + "sub"));
    }
    const Platform::EntryIdentity destination = Platform::Folder::open(dest).identity();
    lines.replace("ID", QByteArray::number(destination.device) + ' ' + QByteArray::number(destination.inode));
    lines.replace("VICTIM", QFile::encodeName(victim));
    const QString record = dest + ".CloudGameVela-install.record";
    QVERIFY(writeFile(record, header + '\n' + lines));
    if (reason == "other names")
        QVERIFY(makeHardLink(record, work->path() + "/second name"));
    const QStringList victimBefore = folderFingerprint(victim);
    const QStringList destBefore = folderFingerprint(dest);
    LogCapture log;

    InstallTransaction transaction(dest);
    QVERIFY(transaction.open());
    const Platform::Result recovered = transaction.recover();

    QVERIFY(!recovered);
    QVERIFY2(recovered.failure().toString().contains("cannot trust the install record"), qPrintable(recovered.failure().toString()));
    QVERIFY2(recovered.failure().reason.contains(reason), qPrintable(recovered.failure().reason));
    QCOMPARE(folderFingerprint(victim), victimBefore);
    QCOMPARE(folderFingerprint(dest), destBefore);
}

INSTALLER_TEST_MAIN(TestAllOrNothing)
#include "tst_allornothing.moc"
