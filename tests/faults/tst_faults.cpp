// Faults met by the real installer, started as a child process from real
// packages made by tools/make-package: damaged packages, destinations it must
// not or cannot use, broken registry stores, a running launcher, a second
// instance, a kill halfway, planted links and hostile files. Each row checks
// the exit code, the log line that explains it, the destination, the registry
// store and the shortcuts; cleanup() checks that nothing outside the test's
// own folders changed.

#include "faultrun.h"
#include "files.h"
#include "package.h"
#include "testenv.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <memory>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString launcherName = QStringLiteral("CloudGameVela.exe");
const QString linkName = QString::fromUtf8(u8"维拉云端.lnk");
const int exitFailure = 255;   // exit(-1) as the parent sees it
const int exitKilled = 128 + 9; // SIGKILL, as the shell reports it

enum class Damage { CorruptArchive, TruncatedArchive, MissingArchive, MissingArchiver, ArchiverNotExecutable };
enum class StoreFault { Garbage, Folder, ReadOnly, Empty };
enum class Phase { Unpack, Copy };
// How the first of two installs at the same time is started.
enum class FirstStart { SameSession, OtherRuntimeFolder, SquattedRuntimeRoot };

template <typename T>
void putLittleEndian(QByteArray &bytes, int offset, T value)
{
    const T stored = qToLittleEndian(value);
    bytes.replace(offset, int(sizeof stored), reinterpret_cast<const char *>(&stored), int(sizeof stored));
}

QByteArray dosHeader(quint32 peOffset)
{
    QByteArray header(64, '\0');
    header[0] = 'M';
    header[1] = 'Z';
    putLittleEndian<quint32>(header, 0x3C, peOffset);
    return header;
}

// A PE32+ header that claims 65535 sections and a resource directory at the
// very end of the address space, with nothing behind it.
QByteArray outOfRangePe()
{
    QByteArray coff(20, '\0');
    putLittleEndian<quint16>(coff, 0, 0x8664);             // machine
    putLittleEndian<quint16>(coff, 2, 0xFFFF);             // sections
    putLittleEndian<quint16>(coff, 16, 0xF0);              // optional header size
    QByteArray optional(0xF0, '\0');
    putLittleEndian<quint16>(optional, 0, 0x20B);          // PE32+
    putLittleEndian<quint32>(optional, 108, 0xFFFFFFFF);   // directory count
    putLittleEndian<quint32>(optional, 128, 0xFFFFFFF0);   // resource address
    putLittleEndian<quint32>(optional, 132, 0xFFFFFFFF);   // resource size
    return dosHeader(64) + QByteArray("PE\0\0", 4) + coff + optional;
}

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

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(StoreFault)
Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(FirstStart)

// Skips a row that needs root and private namespaces where they are not to
// be had.
#define REQUIRE_NAMESPACES()                                                                            \
    do {                                                                                                \
        if (!namespaces)                                                                                \
            QSKIP("needs root and private mount and process namespaces (unshare, mount); not available"); \
    } while (false)

// Compares a run's exit code; on a mismatch the installer's log says why.
#define COMPARE_EXIT(actual, expected)                                                        \
    do {                                                                                      \
        const int runExit = (actual);                                                       \
        if (runExit != int(expected))                                                       \
            qWarning("exit code %d; the installer's log:\n%s", runExit, qPrintable(log())); \
        QCOMPARE(runExit, int(expected));                                                   \
    } while (false)

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void damagedPackage_data();
    void damagedPackage();
    void ownFolderDestination_data();
    void ownFolderDestination();
    void unwritableDestination_data();
    void unwritableDestination();
    void rootDestination_data();
    void rootDestination();
    void registryStore_data();
    void registryStore();
    void launcherRunning_data();
    void launcherRunning();
    void secondInstance_data();
    void secondInstance();
    void killedMidInstall_data();
    void killedMidInstall();
    void killedArchiverEnds();
    void plantedLogLink_data();
    void plantedLogLink();
    void foreignFilesBesideThePackage();
    void payloadInstalledAsPacked();
    void hostileLauncher_data();
    void hostileLauncher();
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
    void packaging_data();
    void packaging();
    void wrongKindsBelowTheDestination();
    void linksBesideThePackage();
    void ownFolderNameInOtherLetterCase();
    void requestToEnd_data();
    void requestToEnd();
    void failedRunEndsWithItsCause();
    void finalCause_data();
    void finalCause();
    void undecodableNames_data();
    void undecodableNames();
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

private:
    QString root() const { return environment->root(); }
    QString packageDir() const { return root() + "/package"; }
    // An empty folder to install into, made for each row.
    QString destDir() const { return root() + "/dest"; }
    QString storeFile() const { return environment->registryRoot() + "/HKEY_LOCAL_MACHINE.reg"; }
    QString log() const { return readLog(*environment); }
    QStringList shortcutPaths() const;
    QStringList demoFiles() const { return fileFingerprints(SOURCE_DIR "/demo/payload"); }

    bool copyDemoPackage() const;
    // Packs payload into the package's vela.7z with its archiver alone, past
    // what make-package refuses.
    QString packWithTheArchiver(const QString &payload) const;
    // A payload with a launcher, an uninstaller and a big data file.
    QString writeBulkyPayload(const QString &folder, int mebibytes) const;
    // A silent install from the package. Where namespaces are to be had it
    // sees only its own processes, so that a launcher running elsewhere on
    // the machine cannot stop it; machineProcesses lets it see them all.
    std::unique_ptr<InstallerProcess> silentInstall(const QString &dest, const QStringList &more = {},
                                                    bool machineProcesses = false) const;
    // Sets run up to start as firstStart asks; returns the file its log ends in.
    QString prepareFirstStart(InstallerProcess &run, FirstStart firstStart) const;
    // Kills the package's installer (and a tracer it runs under) and waits
    // until it is gone; false when there was no one installer to kill.
    bool killInstaller(InstallerProcess &run) const;

    // Each returns what is wrong, or an empty text.
    QString leftNothing(const QString &dest) const;
    QString installedInto(const QString &dest, const QStringList &files) const;
    QString filesIn(const QString &dest, const QStringList &files) const;
    QString shortcutsTo(const QString &dest) const;

    // A folder below the row's own that the user nobody may write to.
    QString sharedFolder(const QString &name) const;
    // Runs script with /bin/sh as nobody; false when it fails.
    bool shellAsNobody(const QString &script) const;
    // A folder of root's that a hostile run must leave as it is: a file, a
    // tree, an empty folder and a file that looks like a record.
    QString makeVictim() const;
    // Holds the installer's tracer at the when-th rename for seconds.
    void holdAtRename(InstallerProcess &run, int when, int seconds) const;

    std::unique_ptr<TestEnvironment> environment;
    QStringList machineBefore;
    QString outerRoot;
    QString pristinePackage;
    bool namespaces = false;
    bool tracing = false;
};

void TestFaults::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root: the installer started by anyone else only starts itself again through pkexec");
    outerRoot = TestEnvironment::current().root();
    pristinePackage = outerRoot + "/pristine-package";
    VERIFY_NOTHING_WRONG(makePackage(pristinePackage));
    namespaces = canUseNamespaces(outerRoot + "/namespace-probe");
    tracing = runProcess("strace", {"-f", "-qq", "-o", "/dev/null", "true"}).succeeded();
}

void TestFaults::init()
{
    environment.reset(new TestEnvironment);
    createShortcutFolders(*environment);
    QVERIFY(QDir().mkpath(destDir()));
    machineBefore = machineSnapshot();
}

void TestFaults::cleanup()
{
    // Whatever a row left running from its folders: installers held at a
    // gate, archivers, launchers.
    killProcesses(processesInside(root()));
    QTRY_VERIFY_WITH_TIMEOUT(processesInside(root()).isEmpty(), 10000);
    const QStringList machineAfter = machineSnapshot();
    // Names that are not text are beyond the temporary folder's own removal.
    QProcess::execute("rm", {"-rf", "--one-file-system", "--", root()});
    environment.reset();
    QCOMPARE(machineAfter, machineBefore);
}

QStringList TestFaults::shortcutPaths() const
{
    return {environment->desktopDir() + "/" + linkName, environment->startMenuDir() + "/" + linkName,
            environment->quickLaunchDir() + "/" + linkName};
}

bool TestFaults::copyDemoPackage() const
{
    return runProcess("cp", {"-a", pristinePackage, packageDir()}).succeeded();
}

QString TestFaults::packWithTheArchiver(const QString &payload) const
{
    QFile::remove(packageDir() + "/vela.7z");
    const ProcessRun run = runProcess(packageDir() + "/7za.exe", {"a", "-t7z", "-bd", "-y", packageDir() + "/vela.7z", "."},
                                      QProcessEnvironment::systemEnvironment(), payload);
    return run.succeeded() ? QString() : "the archiver failed: " + run.errors + run.output;
}

QString TestFaults::writeBulkyPayload(const QString &folder, int mebibytes) const
{
    // Zeros: a big file that packs small, unpacks fast and sits sparse in the payload.
    const QString blob = folder + "/data/blob.bin";
    if (!writeExecutable(folder + "/" + launcherName, "#!/bin/sh\necho started\n")
        || !writeFile(folder + "/uninstaller.exe", "#!/bin/sh\nexit 0\n") || !writeFile(blob, QByteArray())
        || !QFile::resize(blob, qint64(mebibytes) * 1024 * 1024))
        return "cannot write the payload in " + folder;
    return {};
}

std::unique_ptr<InstallerProcess> TestFaults::silentInstall(const QString &dest, const QStringList &more,
                                                             bool machineProcesses) const
{
    auto run = std::make_unique<InstallerProcess>(packageDir() + "/installer", QStringList{"-u", "-d", dest} + more);
    run->setWorkingDirectory(root());
    if (namespaces && !machineProcesses)
        run->isolate();
    return run;
}

bool TestFaults::killInstaller(InstallerProcess &run) const
{
    const QString installer = packageDir() + "/installer";
    const QList<qint64> installers = processesRunning(installer);
    if (installers.size() != 1)
        return false;
    const qint64 parent = parentOf(installers.first());
    killProcesses(installers);
    for (int waited = 0; waited < 200 && !processesRunning(installer).isEmpty(); ++waited)
        QTest::qWait(50);
    // A tracer may hold on to its delayed call after its tracee is gone.
    if (run.hasPrefix())
        killProcesses({parent});
    return processesRunning(installer).isEmpty();
}

QString TestFaults::leftNothing(const QString &dest) const
{
    const QStringList inDest = folderFingerprint(dest);
    if (!inDest.isEmpty())
        return "the destination holds: " + inDest.join(", ");
    const QString location = registeredLocation(storeFile());
    if (!location.isNull())
        return "registered at " + location;
    const QStringList shortcuts = findShortcuts(*environment);
    if (!shortcuts.isEmpty())
        return "shortcuts made: " + shortcuts.join(", ");
    return {};
}

QString TestFaults::filesIn(const QString &dest, const QStringList &files) const
{
    const QStringList found = fileFingerprints(dest);
    if (found == files)
        return {};
    return "the destination holds\n    " + found.join("\n    ") + "\n  instead of\n    " + files.join("\n    ");
}

QString TestFaults::shortcutsTo(const QString &dest) const
{
    const QString launcher = dest + "/" + launcherName;
    for (const QString &shortcut : shortcutPaths()) {
        const QString target = rawLinkTarget(shortcut);
        if (target != launcher)
            return shortcut + " leads to \"" + target + "\", not to " + launcher;
    }
    return {};
}

// dest holds exactly files, the store names dest and every shortcut leads to
// its launcher.
QString TestFaults::installedInto(const QString &dest, const QStringList &files) const
{
    QString error = filesIn(dest, files);
    if (!error.isEmpty())
        return error;
    const QString location = registeredLocation(storeFile());
    if (location != dest + "/")
        return "registered at \"" + location + "\", not at " + dest + "/";
    return shortcutsTo(dest);
}

QString TestFaults::sharedFolder(const QString &name) const
{
    const QString folder = root() + "/" + name;
    QDir().mkpath(folder);
    openToAll(folder, outerRoot, true);
    return folder;
}

bool TestFaults::shellAsNobody(const QString &script) const
{
    const ProcessRun run = ::runAsNobody("/bin/sh", {"-c", script}, QProcessEnvironment::systemEnvironment(), "/");
    if (!run.succeeded())
        qWarning("as nobody: %s: %s", qPrintable(script), qPrintable(run.errors));
    return run.succeeded();
}

QString TestFaults::makeVictim() const
{
    const QString victim = root() + "/victim";
    writeFile(victim + "/file.txt", "root's own file");
    writeFile(victim + "/tree/inner.txt", "root's own tree");
    writeFile(victim + "/root-record", "CloudGameVela install record 1\ntag x\nswap\nF 0 0 0 ../victim/file.txt\n");
    QDir().mkpath(victim + "/empty");
    openToAll(victim, outerRoot, false);
    return victim;
}

void TestFaults::holdAtRename(InstallerProcess &run, int when, int seconds) const
{
    // A leak check cannot run in a traced process (sanitizer builds).
    QProcessEnvironment traced = QProcessEnvironment::systemEnvironment();
    traced.insert("LSAN_OPTIONS", traced.value("LSAN_OPTIONS") + ":detect_leaks=0");
    run.setEnvironment(traced);
    run.setPrefix({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                   QString("inject=renameat2:delay_enter=%1s:when=%2").arg(seconds).arg(when)});
}

// ---- silent install from a damaged package ----

void TestFaults::damagedPackage_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("logged");
    const QString unpackFailed = "void Unpacker::onFinished()";
    QTest::newRow("corrupt archive") << Damage::CorruptArchive << unpackFailed;
    QTest::newRow("truncated archive") << Damage::TruncatedArchive << unpackFailed;
    QTest::newRow("missing archive") << Damage::MissingArchive << unpackFailed;
    QTest::newRow("missing archiver") << Damage::MissingArchiver << "cannot start";
    QTest::newRow("archiver not executable") << Damage::ArchiverNotExecutable << "cannot start";
}

void TestFaults::damagedPackage()
{
    QFETCH(Damage, damage);
    QFETCH(QString, logged);
    QVERIFY(copyDemoPackage());
    const QString archive = packageDir() + "/vela.7z";
    const QString archiver = packageDir() + "/7za.exe";
    QFile file(archive);
    switch (damage) {
    case Damage::CorruptArchive:
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(file.size() / 2));
        QCOMPARE(file.write(QByteArray(64, 'X')), qint64(64));
        file.close();
        break;
    case Damage::TruncatedArchive:
        QVERIFY(file.resize(file.size() / 2));
        break;
    case Damage::MissingArchive:
        QVERIFY(file.remove());
        break;
    case Damage::MissingArchiver:
        QVERIFY(QFile::remove(archiver));
        break;
    case Damage::ArchiverNotExecutable:
        QVERIFY(QFile::setPermissions(archiver, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    }

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), logged), qPrintable(log()));
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
}

// ---- destinations it must not or cannot use ----

void TestFaults::ownFolderDestination_data()
{
    QTest::addColumn<QString>("destination"); // below the test's folder
    QTest::addColumn<bool>("linkToPackage");
    QTest::newRow("the package folder") << "package" << false;
    QTest::newRow("a folder inside the package") << "package/inner folder" << false;
    QTest::newRow("a link to the package folder") << "package link" << true;
}

// Copying the package folder into itself would delete every file before
// copying it; a folder inside it is removed with it after the install.
void TestFaults::ownFolderDestination()
{
    QFETCH(QString, destination);
    QFETCH(bool, linkToPackage);
    QVERIFY(copyDemoPackage());
    const QString dest = root() + "/" + destination;
    QVERIFY(linkToPackage ? QFile::link(packageDir(), dest) : QDir().mkpath(dest));
    const QStringList packageBefore = folderFingerprint(packageDir());

    auto run = silentInstall(dest);
    COMPARE_EXIT(run->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "destination is the installer's own folder"), qPrintable(log()));
    QCOMPARE(folderFingerprint(packageDir()), packageBefore);
    QVERIFY(registeredLocation(storeFile()).isNull());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

void TestFaults::unwritableDestination_data()
{
    QTest::addColumn<int>("tmpfsMiB"); // 0: a read-only mount of the folder instead
    QTest::addColumn<int>("payloadMiB");
    QTest::addColumn<QString>("logged");
    // Refused before a file is staged: the install record cannot be written.
    QTest::newRow("read-only mount") << 0 << 1 << "Read-only file system";
    // Below the 80 MiB the installer asks for: refused before anything is done.
    QTest::newRow("too little free space (2 MiB tmpfs)") << 2 << 3 << "MainWindow::warnInsufficientSpace";
    // The payload is unpacked inside the destination, so the disk fills
    // while it is unpacked, before a file is put in place.
    QTest::newRow("disk full during the unpack (81 MiB tmpfs)") << 81 << 90 << "No space left on device";
}

// The destination lives in a private mount namespace; what it holds when the
// installer has ended is listed there, with each file's size.
void TestFaults::unwritableDestination()
{
    REQUIRE_NAMESPACES();
    QFETCH(int, tmpfsMiB);
    QFETCH(int, payloadMiB);
    QFETCH(QString, logged);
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
    QVERIFY2(hasCriticalLine(log(), logged), qPrintable(log()));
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

void TestFaults::rootDestination_data()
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
void TestFaults::rootDestination()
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

void TestFaults::registryStore_data()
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
void TestFaults::registryStore()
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
    QVERIFY2(hasCriticalLine(log(), "RegisterHelper::addInstallerReg"), qPrintable(log()));
    QCOMPARE(folderFingerprint(environment->registryRoot()), storeBefore);
    QVERIFY2(log().contains("undo install"), qPrintable(log()));
    QCOMPARE(folderFingerprint(destDir()), QStringList());
    QCOMPARE(findShortcuts(*environment), QStringList());
}

// ---- other processes ----

void TestFaults::launcherRunning_data()
{
    QTest::addColumn<bool>("script");
    QTest::newRow("a copy of sleep named CloudGameVela.exe") << false;
    QTest::newRow("script run by /bin/sh") << true;
}

void TestFaults::launcherRunning()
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
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
}

void TestFaults::secondInstance_data()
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

QString TestFaults::prepareFirstStart(InstallerProcess &run, FirstStart firstStart) const
{
    QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
    switch (firstStart) {
    case FirstStart::SameSession:
        break;
    case FirstStart::OtherRuntimeFolder: {
        const QString runtime = root() + "/other-session";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        session.insert("XDG_RUNTIME_DIR", runtime);
        break;
    }
    case FirstStart::SquattedRuntimeRoot: {
        // pkexec clears XDG_RUNTIME_DIR and TMPDIR: the run's temporary folder
        // is /tmp, a fresh one in its namespace, with the test's folder bound
        // back in. There nobody makes runtime-root first; the run's log is
        // copied out when it ends.
        session.remove("XDG_RUNTIME_DIR");
        session.remove("TMPDIR");
        run.setEnvironment(session);
        const QString log = root() + "/first-run.log";
        const QString squat = (asNobody() + QStringList{"mkdir", "-m", "0700", "/tmp/runtime-root"}).join(' ');
        run.usePrivateMounts(QString("exec 3<%1\nmount -t tmpfs -o mode=1777 tmpfs /tmp\nmkdir -p %1\n"
                                     "mount --no-canonicalize --bind /proc/self/fd/3 %1\n%2")
                                 .arg(shellQuoted(root()), squat),
                             "cp /tmp/CloudGameVelaInstaller.log " + shellQuoted(log));
        return log;
    }
    }
    run.setEnvironment(session);
    return environment->logFile();
}

// The first install is held at its archiver while a second one starts.
void TestFaults::secondInstance()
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
    if (exitCodeChecked)
        COMPARE_EXIT(secondExit, exitFailure);

    QVERIFY(QFile::remove(gate));
    COMPARE_EXIT(firstRun->finish(), 0);
    VERIFY_NOTHING_WRONG(installedInto(first, demoFiles()));
    const QString firstLines = QString::fromUtf8(readFile(firstLog));
    QVERIFY2(firstLines.contains("running dir:") && !firstLines.contains("cannot open the instance lock"),
             qPrintable(firstLines));
}

// ---- killed halfway ----

void TestFaults::killedMidInstall_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::newRow("during the unpack") << Phase::Unpack;
    QTest::newRow("during the copy") << Phase::Copy;
}

// A kill -9 halfway leaves its log, its instance lock and maybe a half-filled
// destination behind; a second run must still make a whole installation. The
// unpack is held by a gate in front of the archiver; the copy by a tracer
// that holds the first file moved to its staged name.
void TestFaults::killedMidInstall()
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
void TestFaults::killedArchiverEnds()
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

// ---- installs that succeed despite what they meet ----

void TestFaults::plantedLogLink_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("symbolic link") << false;
    QTest::newRow("hard link") << true;
}

// Someone plants the log's name as a link to a file of theirs; the elevated
// installer must not write through it.
void TestFaults::plantedLogLink()
{
    QFETCH(bool, hardLink);
    QVERIFY(copyDemoPackage());
    const QString victim = root() + "/victim.txt";
    const QByteArray content = "a file the installer's log must never reach\n";
    QVERIFY(writeFile(victim, content));
    const QByteArray logPath = QFile::encodeName(environment->logFile());
    const QByteArray victimPath = QFile::encodeName(victim);
    QCOMPARE(hardLink ? ::link(victimPath.constData(), logPath.constData())
                      : ::symlink(victimPath.constData(), logPath.constData()),
             0);

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    QCOMPARE(readFile(victim), content);
    const QFileInfo logInfo(environment->logFile());
    QVERIFY(!logInfo.isSymLink() && logInfo.isFile());
    QVERIFY2(log().contains("installed without UI"), qPrintable(log()));
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
}

// A package unpacked into a Downloads folder, beside the user's own files and
// folders, private (0600), open to all (0666) and set-user-id (4777) among
// them, some of them another user's. Only the payload is installed; the
// package folder is left exactly as it was.
void TestFaults::foreignFilesBesideThePackage()
{
    QVERIFY(copyDemoPackage());
    const QList<QPair<QString, int>> foreign = {{QString::fromUtf8(u8"我的笔记.txt"), 0644},
                                                {"bank.txt", 0600},
                                                {"shared.txt", 0666},
                                                {"tool", 04777},
                                                {"photos/holiday.jpg", 0644}};
    for (const auto &file : foreign) {
        const QString path = packageDir() + "/" + file.first;
        QVERIFY(writeFile(path, "the user's own " + file.first.toUtf8()));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(file.second)), 0);
    }
    QCOMPARE(::chown(QFile::encodeName(packageDir() + "/shared.txt").constData(), 65534, 65534), 0);
    const QStringList packageBefore = folderFingerprint(packageDir()) + fileFingerprints(packageDir());

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    QCOMPARE(folderFingerprint(packageDir()) + fileFingerprints(packageDir()), packageBefore);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
}

// Payload entries named like the package's own files in other letter case
// are the payload's; whatever modes the archive carries, nothing installed
// is writable by group or others, and no set-id bit arrives.
void TestFaults::payloadInstalledAsPacked()
{
    const QString payload = root() + "/payload";
    QVERIFY(writeExecutable(payload + "/" + launcherName, "#!/bin/sh\necho started\n"));
    const QList<QPair<QString, int>> files = {
        {"INSTALLER", 0755}, {"7ZA.EXE", 0755}, {"Vela.7z", 0644}, {"open.txt", 0666},
        {"setuid-tool", 04777}, {"open folder/inside.txt", 0644}};
    for (const auto &file : files) {
        const QString path = payload + "/" + file.first;
        QVERIFY(writeFile(path, file.first.toUtf8()));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(file.second)), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(payload + "/open folder").constData(), 0777), 0);
    VERIFY_NOTHING_WRONG(packPayload(payload, packageDir()));

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    for (const auto &file : files)
        QCOMPARE(readFile(destDir() + "/" + file.first), file.first.toUtf8());
    QCOMPARE(modeOf(destDir() + "/open.txt"), QString("0644"));
    QCOMPARE(modeOf(destDir() + "/setuid-tool"), QString("0755"));
    QCOMPARE(modeOf(destDir() + "/open folder"), QString("0755"));
    QCOMPARE(modeOf(destDir() + "/INSTALLER"), QString("0755"));
}

void TestFaults::hostileLauncher_data()
{
    QTest::addColumn<QByteArray>("launcher");
    QTest::newRow("PE offset past the end") << dosHeader(0x7FFFFFF0);
    QTest::newRow("PE header cut short") << dosHeader(64) + QByteArray("PE\0\0\x64\x86\x01", 7);
    QTest::newRow("sections and resources out of range") << outOfRangePe();
}

// The launcher's version is read from its PE header for the uninstall entry;
// a hostile header costs the version, not the installation.
void TestFaults::hostileLauncher()
{
    QFETCH(QByteArray, launcher);
    const QString payload = root() + "/payload";
    QVERIFY(writeFile(payload + "/" + launcherName, launcher));
    QVERIFY(writeFile(payload + "/uninstaller.exe", "#!/bin/sh\nexit 0\n"));
    VERIFY_NOTHING_WRONG(packPayload(payload, packageDir()));

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    QVERIFY2(hasCriticalLine(log(), "getAppVersion"), qPrintable(log()));
    VERIFY_NOTHING_WRONG(installedInto(destDir(), fileFingerprints(payload)));
    QVERIFY(!readFile(storeFile()).contains("DisplayVersion"));
}

// ---- how it is started ----

// A relative folder means the caller's working folder; what is recorded
// (uninstall entry, shortcuts) must still lead there from anywhere.
void TestFaults::relativeDestination()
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

void TestFaults::unprivilegedStart_data()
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
void TestFaults::unprivilegedStart()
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

void TestFaults::noDisplay_data()
{
    QTest::addColumn<QStringList>("arguments"); // "DEST" stands for the destination
    QTest::newRow("interactive start") << QStringList();
    QTest::newRow("unknown option beside -u") << QStringList{"-u", "-d", "DEST", "--bogus"};
}

// Where no display is there, a start that would open the window ends with
// the failure exit code and says why in the log, rather than aborting.
void TestFaults::noDisplay()
{
    QFETCH(QStringList, arguments);
    QVERIFY(copyDemoPackage());
    arguments.replaceInStrings("DEST", destDir());

    InstallerProcess run(packageDir() + "/installer", arguments);
    run.setWorkingDirectory(root());
    run.setEnvironment(headlessEnvironment());
    COMPARE_EXIT(run.run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), "no display"), qPrintable(log() + run.output()));
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
}

void TestFaults::silentRunWithoutUsableDisplay_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("DISPLAY names no server") << "DISPLAY" << ":4321";
    QTest::newRow("QT_QPA_PLATFORM names no plugin") << "QT_QPA_PLATFORM" << "nonesuch";
}

// A silent install shows no window, so a display that is not there (a stale
// DISPLAY in an ssh session, a platform the machine lacks) must not stop it;
// the toolkit used to abort before the log existed.
void TestFaults::silentRunWithoutUsableDisplay()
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

void TestFaults::staleShortcuts_data()
{
    QTest::addColumn<bool>("firstUnregistered");
    QTest::newRow("entry removed between the installs") << false;
    QTest::newRow("first install with -r") << true;
}

// Installed into one folder, then into another with no uninstall entry to
// point at the first: every shortcut must lead to the second.
void TestFaults::staleShortcuts()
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

void TestFaults::linksWithTheRightsOfTheUserWhoAsked_data()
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
void TestFaults::linksWithTheRightsOfTheUserWhoAsked()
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

// ---- packaging ----

void TestFaults::packaging_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("refused");
    // Unpacked beside the installer, these would replace the package's own files.
    QTest::newRow("7za.exe at the top") << "7za.exe" << false << true;
    QTest::newRow("vela.7z at the top") << "vela.7z" << false << true;
    QTest::newRow("installer at the top") << "installer" << false << true;
    // Never copied by the installer: packed, but worth a warning.
    QTest::newRow("hidden file") << ".settings" << false << false;
    QTest::newRow("empty folder") << "downloads" << true << false;
}

void TestFaults::packaging()
{
    QFETCH(QString, entry);
    QFETCH(bool, folder);
    QFETCH(bool, refused);
    const QString payload = root() + "/payload";
    QVERIFY(writeFile(payload + "/" + launcherName, "#!/bin/sh\necho started\n"));
    QVERIFY(writeFile(payload + "/uninstaller.exe", "#!/bin/sh\nexit 0\n"));
    QVERIFY(folder ? QDir().mkpath(payload + "/" + entry) : writeFile(payload + "/" + entry, "payload's own\n"));

    const ProcessRun run = runMakePackage(payload, packageDir());
    if (refused) {
        QVERIFY2(run.exitCode != 0, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(entry), qPrintable(run.errors));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errors.contains("warning", Qt::CaseInsensitive) && run.errors.contains(entry), qPrintable(run.errors));
    for (const char *file : {"installer", "7za.exe", "vela.7z"})
        QVERIFY(QFileInfo(packageDir() + "/" + file).isFile());
}

// ---- links, kinds and names ----

// What stands below the destination is replaced inside it, never written
// through: a folder link to a folder elsewhere (root once deleted and wrote
// files there), a file link, a file where the payload has a folder and a
// folder where it has a file.
void TestFaults::wrongKindsBelowTheDestination()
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
void TestFaults::linksBesideThePackage()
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
void TestFaults::ownFolderNameInOtherLetterCase()
{
    QVERIFY(copyDemoPackage());
    const QString dest = root() + "/PACKAGE";
    QVERIFY(QDir().mkpath(dest));

    auto run = silentInstall(dest);
    COMPARE_EXIT(run->run(), 0);
    VERIFY_NOTHING_WRONG(installedInto(dest, demoFiles()));
}

// ---- requests to end ----

void TestFaults::requestToEnd_data()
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
void TestFaults::requestToEnd()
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

// The log keeps one older generation: in a long run that fails late, the
// line of the first failure is rotated away by the lines that take the run
// back. The run must still end with a line that says why it failed: here the
// registration, after 20,000 files are in place, on a read-only store.
void TestFaults::failedRunEndsWithItsCause()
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

void TestFaults::finalCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause"); // in the last line of the run
    QTest::newRow("damaged registry store") << "store" << "registry: the store cannot be read as a registry";
    QTest::newRow("read-only destination") << "read-only" << "create: Read-only file system";
    QTest::newRow("disk full") << "full" << "No space left on device";
}

// The last line of a failed run names the failure that happened first, with
// the system's words for it: never an empty cause (a failed registration once
// ended with ":  ").
void TestFaults::finalCause()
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

// ---- names ----

void TestFaults::undecodableNames_data()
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
void TestFaults::undecodableNames()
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

// ---- what another user puts where root acts ----

void TestFaults::plantedRecord_data()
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
void TestFaults::plantedRecord()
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
    QVERIFY2(hasCriticalLine(log(), "install record not trusted"), qPrintable(log()));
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
void TestFaults::stagedFolderSwappedForALink()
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
void TestFaults::recordLinkedDuringTheSwap()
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
void TestFaults::twoRunsIntoOneFolder()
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
    QVERIFY2(hasCriticalLine(log(), "another installation is using the destination"), qPrintable(log()));

    QVERIFY(QFile::remove(gate));
    COMPARE_EXIT(first->finish(), 0);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
    QCOMPARE(folderFingerprint(destDir()).filter(".CloudGameVela-"), QStringList());
}

// -i asks to delete the uninstaller after installing. When the upgrade then
// fails (here its registration), the earlier installation comes back whole,
// its uninstaller included.
void TestFaults::uninstallerKeptWhenTheUpgradeFails()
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
    QVERIFY2(hasCriticalLine(log(), "RegisterHelper::addInstallerReg"), qPrintable(log()));
    QCOMPARE(folderFingerprint(destDir()), installed);
    QVERIFY(!log().contains("rm uninstaller.exe"));
}

// A link planted in the package folder under the name of a payload folder
// once had the archiver, as root, write the payload where it led.
void TestFaults::linkInThePackageUnderAPayloadName()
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
void TestFaults::noArchiverFromPath()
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

void TestFaults::destinationThroughALink_data()
{
    QTest::addColumn<bool>("nobodysLink");
    QTest::newRow("a link of root's is followed") << false;
    QTest::newRow("a link of another user's is not") << true;
}

// The destination is named through a link in a folder that another user may
// write. A link of root's is the administrator's choice; one of another
// user's could lead root's installation anywhere, /etc included.
void TestFaults::destinationThroughALink()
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
    QVERIFY2(hasCriticalLine(log(), "cannot open the destination"), qPrintable(log()));
    QVERIFY2(log().contains("a link of another user's"), qPrintable(log()));
    QCOMPARE(folderEntries(target), QStringList());
}

INSTALLER_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
