// All or nothing on each file system a player installs to: real file systems
// made from images (ext4, btrfs, xfs on loop devices, NTFS through ntfs-3g as
// Debian mounts it) and a tmpfs, mounted in this test's own mount namespace.
// On each a fresh install, an upgrade, an upgrade that fills the disk, and an
// upgrade killed during the swap and run again.

#include "enginefixture.h"
#include "package.h"
#include "processes.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

enum class FileSystem { Tmpfs, Ext4, Btrfs, Xfs, Ntfs, NtfsWindowsNames };
enum class Case { Fresh, Upgrade, DiskFull, KilledInTheSwap, KilledAtAnUnlink };

struct FileSystemKind
{
    QString name;
    QString tool;      // what makes or mounts it, to look for
    int mebibytes;     // the smallest size the tool accepts, and room to spare
    bool keepsModes;   // permission bits as given (ntfs-3g without a user map: 0777)
    bool keepsCase = true; // names in other letter case are other names
};

FileSystemKind kindOf(FileSystem fileSystem)
{
    switch (fileSystem) {
    case FileSystem::Tmpfs:
        return {"tmpfs", "mount", 160, true};
    case FileSystem::Ext4:
        return {"ext4", "mkfs.ext4", 160, true};
    case FileSystem::Btrfs:
        return {"btrfs", "mkfs.btrfs", 160, true};
    case FileSystem::Xfs:
        return {"xfs", "mkfs.xfs", 320, true};
    case FileSystem::Ntfs:
        return {"ntfs", "ntfs-3g", 160, false};
    case FileSystem::NtfsWindowsNames:
        // As Windows sees names: letter case ignored, ":", "?" and the like refused.
        return {"ntfs with Windows names", "lowntfs-3g", 160, false, false};
    }
    return {};
}

// The files below folder as the comparison of this test sees them: path and
// content, the permission bits where the file system keeps them, the path in
// small letters where it ignores letter case.
QStringList contentOf(const QString &folder, const FileSystemKind &kind)
{
    QStringList files = fileFingerprints(folder);
    if (!kind.keepsModes)
        files.replaceInStrings(QRegularExpression(" [0-7]{4}$"), QString());
    if (!kind.keepsCase) {
        for (QString &file : files)
            file = file.section(' ', 0, 0).toLower() + ' ' + file.section(' ', 1);
        files.sort();
    }
    return files;
}

// What an upgrade from one payload to another leaves: the new files, and of
// the earlier ones those that nothing of the new one replaces, neither
// itself nor a folder or file on its way.
QStringList upgraded(const QStringList &earlier, const QStringList &later)
{
    const auto pathOf = [](const QString &entry) { return entry.section(' ', 0, 0); };
    QStringList result = later;
    for (const QString &entry : earlier) {
        const QString path = pathOf(entry);
        const bool replaced = std::any_of(later.cbegin(), later.cend(), [&](const QString &newer) {
            const QString other = pathOf(newer);
            return other == path || other.startsWith(path + '/') || path.startsWith(other + '/');
        });
        if (!replaced)
            result << entry;
    }
    result.sort();
    return result;
}

} // namespace

Q_DECLARE_METATYPE(FileSystem)
Q_DECLARE_METATYPE(Case)

class TestFileSystems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void allOrNothing_data();
    void allOrNothing();
    void payloadsAFileSystemCannotHold_data();
    void payloadsAFileSystemCannotHold();
    void pathAtTheSystemsLimit();

private:
    // Makes a file system of kind at mountPoint; an empty text when it is
    // there, else what went wrong.
    QString mount(FileSystem fileSystem);
    InstallRun install(int version, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    std::unique_ptr<QTemporaryDir> work;
    QString mountPoint;
    QString dest;
    QString payloads[4]; // by version; 3: version 2 and more than the disk holds
};

void TestFileSystems::initTestCase()
{
    if (!privateMounts())
        QSKIP("needs root and a mount namespace of its own (unshare, mount)");
    work = std::make_unique<QTemporaryDir>();
    for (int version : {1, 2, 3}) {
        payloads[version] = work->path() + QString("/payload%1").arg(version);
        fillPayload(payloads[version], qMin(version, 2), 40);
        // Zeros pack to nearly nothing, but fill the disk as they are unpacked.
        const QString blob = payloads[version] + "/data/blob.bin";
        if (version == 3)
            QVERIFY(writeFile(blob, QByteArray()) && QFile::resize(blob, 400LL * 1024 * 1024));
        QVERIFY(makePackage(payloads[version], work->path() + QString("/package%1").arg(version)));
    }
    mountPoint = work->path() + "/mounted";
    dest = mountPoint + "/CloudGameVela/";
}

void TestFileSystems::cleanup()
{
    if (!mountPoint.isEmpty())
        runProcess("umount", {mountPoint});
    QFile::remove(work->path() + "/image");
}

QString TestFileSystems::mount(FileSystem fileSystem)
{
    const FileSystemKind kind = kindOf(fileSystem);
    if (runProcess("sh", {"-c", "command -v " + kind.tool}).exitCode != 0)
        return "no " + kind.tool;
    QDir().mkpath(mountPoint);
    const QString size = QString::number(kind.mebibytes) + "m";
    if (fileSystem == FileSystem::Tmpfs) {
        const ProcessRun run = runProcess("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", mountPoint});
        return run.succeeded() ? QString() : run.errors;
    }
    const QString image = work->path() + "/image";
    QFile::remove(image);
    if (!QFile(image).open(QIODevice::WriteOnly) || !QFile::resize(image, qint64(kind.mebibytes) * 1024 * 1024))
        return "cannot make the image";
    const QMap<FileSystem, QStringList> make = {{FileSystem::Ext4, {"mkfs.ext4", "-q", "-F", image}},
                                                {FileSystem::Btrfs, {"mkfs.btrfs", "-q", image}},
                                                {FileSystem::Xfs, {"mkfs.xfs", "-q", image}},
                                                {FileSystem::Ntfs, {"mkntfs", "-F", "-q", "-f", image}},
                                                {FileSystem::NtfsWindowsNames, {"mkntfs", "-F", "-q", "-f", image}}};
    QStringList command = make.value(fileSystem);
    ProcessRun run = runProcess(command.takeFirst(), command);
    if (!run.succeeded())
        return "mkfs: " + run.errors;
    if (fileSystem == FileSystem::Ntfs)
        run = runProcess("ntfs-3g", {image, mountPoint});
    else if (fileSystem == FileSystem::NtfsWindowsNames)
        run = runProcess("lowntfs-3g", {"-o", "ignore_case,windows_names", image, mountPoint});
    else
        run = runProcess("mount", {"-o", "loop", image, mountPoint});
    return run.succeeded() ? QString() : "mount: " + run.errors;
}

InstallRun TestFileSystems::install(int version, const QProcessEnvironment &environment)
{
    return runInstall(work->path() + QString("/package%1").arg(version), dest, InstallOptions(), environment);
}

void TestFileSystems::allOrNothing_data()
{
    QTest::addColumn<FileSystem>("fileSystem");
    QTest::addColumn<Case>("kase");
    const QMap<Case, QString> cases = {{Case::Fresh, "fresh install"},
                                       {Case::Upgrade, "upgrade"},
                                       {Case::DiskFull, "upgrade onto a full disk"},
                                       {Case::KilledInTheSwap, "upgrade killed in the swap, run again"},
                                       {Case::KilledAtAnUnlink, "upgrade killed at its first unlink in a folder, run again"}};
    for (FileSystem fileSystem : {FileSystem::Tmpfs, FileSystem::Ext4, FileSystem::Btrfs, FileSystem::Xfs,
                                  FileSystem::Ntfs}) {
        for (auto kase = cases.cbegin(); kase != cases.cend(); ++kase)
            QTest::newRow(qPrintable(kindOf(fileSystem).name + ", " + kase.value())) << fileSystem << kase.key();
    }
}

void TestFileSystems::allOrNothing()
{
    QFETCH(FileSystem, fileSystem);
    QFETCH(Case, kase);
    const QString mounted = mount(fileSystem);
    if (!mounted.isEmpty())
        QSKIP(qPrintable(kindOf(fileSystem).name + " cannot be mounted here: " + mounted));
    const FileSystemKind kind = kindOf(fileSystem);
    const QStringList first = contentOf(payloads[1], kind);
    const QStringList second = upgraded(first, contentOf(payloads[2], kind));

    InstallRun run = install(1);
    QVERIFY2(run.exitCode == 0, qPrintable(run.log.join('\n')));
    QCOMPARE(contentOf(dest, kind), first);
    if (kase == Case::Fresh)
        return;

    if (kase == Case::DiskFull) {
        run = install(3);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.log.filter("installation failed").value(0).contains("No space left on device"),
                 qPrintable(run.log.join('\n')));
        QCOMPARE(contentOf(dest, kind), first);
        QCOMPARE(leftovers(dest), QStringList());
        return;
    }
    if (kase == Case::KilledInTheSwap) {
        QProcessEnvironment killed = QProcessEnvironment::systemEnvironment();
        killed.insert("INSTALLRUNNER_RAISE_AT", "remove existing file true");
        run = install(2, killed);
        QVERIFY2(!run.finished && run.log.last().startsWith("remove existing file true"),
                 qPrintable(run.lines.join('\n')));
    }
    if (kase == Case::KilledAtAnUnlink) {
        // Where the file system cannot swap, the first unlink in docs/ is the
        // one that ends moving "read me.txt" aside: the file had its hidden
        // name as well as its own, and the hidden one was left for good.
        // Elsewhere it falls in the commit. The call never happens.
        if (runProcess("sh", {"-c", "command -v strace"}).exitCode != 0)
            QSKIP("needs strace to stop the run at a system call");
        InstallOptions traced;
        traced.tracer = QStringList{"strace", "-f", "-qq", "-o", "/dev/null", "-P", dest + "docs", "-e", "trace=unlinkat",
                         "-e", "inject=unlinkat:error=EINTR:signal=SIGKILL:when=1"};
        run = runInstall(work->path() + "/package2", dest, traced);
        QVERIFY2(!run.finished && !run.hasLog("end install"), qPrintable(run.lines.join('\n')));
    }
    run = install(2);
    QVERIFY2(run.exitCode == 0, qPrintable(run.log.join('\n')));
    QCOMPARE(contentOf(dest, kind), second);
    QVERIFY2(leftovers(dest).isEmpty(), qPrintable(leftovers(dest).join('\n') + "\n" + run.log.filter(QRegularExpression("undo|clear|remove|false")).join('\n')));
}

void TestFileSystems::payloadsAFileSystemCannotHold_data()
{
    QTest::addColumn<FileSystem>("fileSystem");
    QTest::addColumn<QStringList>("names"); // files of the payload beside the launcher
    QTest::addColumn<bool>("installs");
    // One folder there: both files arrive in it.
    QTest::newRow("ntfs: one folder in two letter cases") << FileSystem::NtfsWindowsNames
                                                         << QStringList{"Docs/a.txt", "docs/b.txt"} << true;
    // One file overwrote the other there, and the run ended with 0. Refused
    // on every disk: the product is a Windows program.
    for (FileSystem fileSystem : {FileSystem::NtfsWindowsNames, FileSystem::Tmpfs}) {
        const QString name = kindOf(fileSystem).name;
        QTest::newRow(qPrintable(name + ": two files in two letter cases"))
                << fileSystem << QStringList{"README", "readme"} << false;
        QTest::newRow(qPrintable(name + ": one file in two letter cases of its folder"))
                << fileSystem << QStringList{"Data/same.txt", "data/same.txt"} << false;
    }
    QTest::newRow("ntfs: a name Windows refuses") << FileSystem::NtfsWindowsNames << QStringList{"what?.txt"} << false;
    QTest::newRow("ntfs: names Windows takes") << FileSystem::NtfsWindowsNames
                                              << QStringList{"Extras/a.txt", QString::fromUtf8(u8"文档/说明.txt")} << true;
}

// Upgrading an installation with what the file system cannot hold fails with
// the earlier installation as it was; what it can hold arrives whole.
void TestFileSystems::payloadsAFileSystemCannotHold()
{
    QFETCH(FileSystem, fileSystem);
    QFETCH(QStringList, names);
    QFETCH(bool, installs);
    const QString mounted = mount(fileSystem);
    if (!mounted.isEmpty())
        QSKIP(qPrintable(kindOf(fileSystem).name + " cannot be mounted here: " + mounted));
    const QString payload = work->path() + "/payload-special";
    removeTree(payload);
    fillPayload(payload, 2);
    QVERIFY(makePackage(payload, work->path() + "/package-special"));
    // Past what make-package refuses.
    for (const QString &name : names)
        QVERIFY(writeFile(payload + "/" + name, name.toUtf8()));
    VERIFY_NOTHING_WRONG(repackPayload(payload, work->path() + "/package-special"));
    QVERIFY(install(1).exitCode == 0);
    const FileSystemKind kind = kindOf(fileSystem);
    const QStringList before = contentOf(dest, kind);

    const InstallRun run = runInstall(work->path() + "/package-special", dest);

    // lowntfs-3g on some kernels gives a new folder the number of one just
    // removed, and the kernel then takes it for the removed one: whatever is
    // made inside it fails with ENOENT. The run must still fail truthfully
    // and lose nothing; the names themselves cannot be tried on that driver.
    if (installs && run.exitCode == 1 && fileSystem == FileSystem::NtfsWindowsNames
        && !run.log.filter("errno=2 : No such file or directory").isEmpty()) {
        QVERIFY(!run.log.filter("installation failed").isEmpty());
        QCOMPARE(contentOf(dest, kind), before);
        QCOMPARE(leftovers(dest), QStringList());
        QSKIP("lowntfs-3g lost a folder the archiver had just made (a fault of the driver on this kernel); "
              "the earlier installation is intact");
    }
    QVERIFY2(run.exitCode == (installs ? 0 : 1), qPrintable(run.log.filter(QRegularExpression("\\.cpp|false|make path")).join('\n') + "\n" + contentOf(dest, kind).join('\n')));
    QCOMPARE(contentOf(dest, kind), installs ? upgraded(before, contentOf(payload, kind)) : before);
    QCOMPARE(leftovers(dest), QStringList());
    if (!installs)
        QVERIFY2(!run.log.filter("installation failed").value(0).isEmpty(), qPrintable(run.log.join('\n')));
    // Both names, in the order the archive lists them.
    if (names.size() == 2 && names.at(0).toLower() == names.at(1).toLower()) {
        const QString clash = run.log.filter("the package holds names that differ only in letter case").value(0);
        QVERIFY2(clash.contains(names.at(0) + " and " + names.at(1)),
                 qPrintable(run.log.join('\n')));
    }
}

// An upgrade replaces a file whose installed path is 4,094 bytes long, one
// short of the system's limit for a path. Every step works below a folder's
// handle, so the longer staged name beside the file is no obstacle, and
// nothing is left behind. Such paths are reached with a shell's relative
// paths: the toolkit's absolute ones are too long.
void TestFileSystems::pathAtTheSystemsLimit()
{
    const QString mounted = mount(FileSystem::Ext4);
    if (!mounted.isEmpty())
        QSKIP(qPrintable("ext4 cannot be mounted here: " + mounted));
    const int length = 4094 - int(dest.size());
    QString deep;
    while (length - deep.size() > 255)
        deep += QString(200, QChar('d')) + '/';
    deep += QString(length - deep.size(), QChar('f'));
    QVERIFY(QDir().mkpath(dest));

    for (const char *content : {"one", "two"}) {
        const QString payload = work->path() + "/payload-deep";
        removeTree(payload);
        fillPayload(payload, 2);
        QVERIFY(runProcess("sh", {"-c", "cd \"$0\" && mkdir -p \"${1%/*}\" && printf %s \"$2\" > \"$1\"", payload, deep,
                                  content})
                    .succeeded());
        QVERIFY(removeTree(work->path() + "/package-deep"));
        QVERIFY(makePackage(payload, work->path() + "/package-deep"));
        const InstallRun run = runInstall(work->path() + "/package-deep", dest);
        QVERIFY2(run.exitCode == 0, qPrintable(run.log.filter(QRegularExpression("\\.cpp|false")).join('\n')));
        const ProcessRun installed = runProcess("sh", {"-c", "cd \"$0\" && cat \"$1\"", dest, deep});
        QCOMPARE(installed.output, QString(content));
    }
    const ProcessRun left = runProcess("sh", {"-c", "cd \"$0\" && find . -name '.CloudGameVela-*'", dest});
    QVERIFY(left.succeeded());
    QCOMPARE(left.output, QString());
}

INSTALLER_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestFileSystems)
#include "tst_filesystems.moc"
