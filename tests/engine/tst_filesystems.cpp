// All or nothing on each file system a player installs to: real file systems
// made from images (ext4, btrfs, xfs on loop devices, NTFS through ntfs-3g as
// Debian mounts it) and a tmpfs, mounted in this test's own mount namespace.
// On each a fresh install, an upgrade, an upgrade that fills the disk, and an
// upgrade killed during the swap and run again.

#include "enginefixture.h"
#include "processes.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

enum class FileSystem { Tmpfs, Ext4, Btrfs, Xfs, Ntfs };
enum class Case { Fresh, Upgrade, DiskFull, KilledInTheSwap };

struct FileSystemKind
{
    QString name;
    QString tool;      // what makes or mounts it, to look for
    int mebibytes;     // the smallest size the tool accepts, and room to spare
    bool keepsModes;   // permission bits as given (ntfs-3g without a user map: 0777)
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
    }
    return {};
}

// The files below folder as the comparison of this test sees them: path and
// content, and the permission bits where the file system keeps them.
QStringList contentOf(const QString &folder, bool withModes)
{
    QStringList files = fileFingerprints(folder);
    if (!withModes)
        files.replaceInStrings(QRegularExpression(" [0-7]{4}$"), QString());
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
                                                {FileSystem::Ntfs, {"mkntfs", "-F", "-q", "-f", image}}};
    QStringList command = make.value(fileSystem);
    ProcessRun run = runProcess(command.takeFirst(), command);
    if (!run.succeeded())
        return "mkfs: " + run.errors;
    run = fileSystem == FileSystem::Ntfs ? runProcess("ntfs-3g", {image, mountPoint})
                                         : runProcess("mount", {"-o", "loop", image, mountPoint});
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
                                       {Case::KilledInTheSwap, "upgrade killed in the swap, run again"}};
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
    const bool modes = kindOf(fileSystem).keepsModes;
    const QStringList first = contentOf(payloads[1], modes);
    const QStringList second = upgraded(first, contentOf(payloads[2], modes));

    InstallRun run = install(1);
    QVERIFY2(run.exitCode == 0, qPrintable(run.log.join('\n')));
    QCOMPARE(contentOf(dest, modes), first);
    if (kase == Case::Fresh)
        return;

    if (kase == Case::DiskFull) {
        run = install(3);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.log.filter("installation failed").value(0).contains("No space left on device"),
                 qPrintable(run.log.join('\n')));
        QCOMPARE(contentOf(dest, modes), first);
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
    run = install(2);
    QVERIFY2(run.exitCode == 0, qPrintable(run.log.join('\n')));
    QCOMPARE(contentOf(dest, modes), second);
    QVERIFY2(leftovers(dest).isEmpty(), qPrintable(leftovers(dest).join('\n') + "\n" + run.log.filter(QRegularExpression("undo|clear|remove|false")).join('\n')));
}

INSTALLER_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestFileSystems)
#include "tst_filesystems.moc"
