// The single-instance lock between real processes, and the start without
// administrator rights, which hands over to an elevated copy through pkexec.
#include "platformtest.h"
#include "testenv.h"

#include <QDir>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LockName = QStringLiteral("VelaIninstallMutex");

// A helper process that holds (or fails to take) the instance lock.
class LockHolder
{
public:
    explicit LockHolder(const QStringList &extra = {},
                        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(environment);
        process.start(helperPath(), QStringList{"lock", LockName} + extra);
        process.waitForStarted();
    }
    ~LockHolder()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            process.kill();
        process.waitForFinished();
    }
    // The next line the helper prints.
    QString nextLine()
    {
        while (!process.canReadLine() && process.waitForReadyRead(30000)) {
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    void send(const QByteArray &line) { process.write(line + "\n"); }

    QProcess process;
};

// What stands at the instance lock's folder or file before a start.
enum class Planted { Nothing, NoParent, FolderLink, OpenFolder, ForeignFolder, LockFifo, LockLink };

// Plants what a row asks for at folder (the lock's folder) and its lock file;
// a link leads into elsewhere.
bool plant(Planted planted, const QString &folder, const QString &elsewhere)
{
    const QByteArray lockFile = QFile::encodeName(folder + "/" + LockName + ".lock");
    const struct passwd *nobody = ::getpwnam("nobody");
    switch (planted) {
    case Planted::Nothing:
    case Planted::NoParent:
        return true;
    case Planted::FolderLink:
        return QFile::link(elsewhere, folder);
    case Planted::OpenFolder:
        return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0;
    case Planted::ForeignFolder:
        return nobody && QDir().mkpath(folder)
            && ::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
    case Planted::LockFifo:
        return QDir().mkpath(folder) && ::mkfifo(lockFile.constData(), 0600) == 0;
    case Planted::LockLink:
        return QDir().mkpath(folder) && QFile::link(elsewhere + "/victim", QFile::decodeName(lockFile));
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Planted)

class TestInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondInstanceFindsTheLock();
    void lockIsFreeAfterRelease();
    void lockEndsWithAKilledHolder();
    void lockFolder_data();
    void lockFolder();
    void unprivilegedStart_data();
    void unprivilegedStart();
};

// One lock for the machine: a start without a session's runtime folder, as
// pkexec starts it, finds it too.
void TestInstance::secondInstanceFindsTheLock()
{
    LockHolder first;
    QCOMPARE(first.nextLine(), QString("acquired"));
    QProcessEnvironment elevated = QProcessEnvironment::systemEnvironment();
    elevated.remove("XDG_RUNTIME_DIR");
    LockHolder second({}, elevated);
    QCOMPARE(second.nextLine(), QString("duplicate"));
    QVERIFY(QFileInfo::exists(TestEnvironment::current().runDir() + "/VelaIninstallMutex.lock"));
}

void TestInstance::lockIsFreeAfterRelease()
{
    LockHolder first;
    QCOMPARE(first.nextLine(), QString("acquired"));
    first.send("release");
    QCOMPARE(first.nextLine(), QString("released"));
    LockHolder second;
    QCOMPARE(second.nextLine(), QString("acquired"));
}

// The holder's own children (the archiver, the launcher) must not keep the
// lock once the holder has gone, however it ended.
void TestInstance::lockEndsWithAKilledHolder()
{
    qint64 child = 0;
    {
        LockHolder first({"child"});
        const QString childLine = first.nextLine();
        QVERIFY2(childLine.startsWith("child "), qPrintable(childLine));
        child = childLine.section(' ', 1).toLongLong();
        QCOMPARE(first.nextLine(), QString("acquired"));
        first.process.kill();
        QVERIFY(first.process.waitForFinished(30000));
    }
    QVERIFY(child > 0 && ::kill(pid_t(child), 0) == 0);
    LockHolder second;
    const QString answer = second.nextLine();
    ::kill(pid_t(child), SIGKILL);
    QCOMPARE(answer, QString("acquired"));
}

void TestInstance::lockFolder_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<bool>("taken");
    QTest::newRow("folder missing: made") << Planted::Nothing << true;
    // Only the last component is made: a missing parent is a wrong setting.
    QTest::newRow("parent missing") << Planted::NoParent << false;
    // Anyone who may write to the folder could swap the lock for another.
    QTest::newRow("link at the folder's name") << Planted::FolderLink << false;
    QTest::newRow("folder writable by others (0777)") << Planted::OpenFolder << false;
    QTest::newRow("folder owned by nobody") << Planted::ForeignFolder << false;
    // Opened for reading alone, a FIFO would hold the start for good.
    QTest::newRow("FIFO at the lock file's name") << Planted::LockFifo << false;
    QTest::newRow("link at the lock file's name") << Planted::LockLink << false;
}

// The lock's folder, redirected into the test's folder, with something
// planted at its name or at the lock file's. The lock is taken in a folder of
// root's that no one else may write to, or refused with a critical line that
// names the folder; a link is never followed, a FIFO never waited on.
void TestInstance::lockFolder()
{
    QFETCH(Planted, planted);
    QFETCH(bool, taken);
    const QString base = freshTestFolder();
    const QString folder = base + (planted == Planted::NoParent ? "/absent/run" : "/run");
    const QString lockFile = folder + "/" + LockName + ".lock";
    const QString elsewhere = base + "/elsewhere";
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(plant(planted, folder, elsewhere));
    const QString plantedKind = kindOf(lockFile);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("INSTALLER_RUN_DIR", folder);
    LockHolder holder({}, environment);
    QCOMPARE(holder.nextLine(), QString(taken ? "acquired" : "refused"));
    QCOMPARE(folderEntries(elsewhere), QStringList());
    if (taken) {
        QCOMPARE(kindOf(folder), QString("dir"));
        QCOMPARE(modeOf(folder), QString("0755"));
        QCOMPARE(kindOf(lockFile), QString("file"));
        QCOMPARE(modeOf(lockFile), QString("0600"));
        return;
    }
    QVERIFY(holder.process.waitForFinished(30000));
    const QString errors = QString::fromUtf8(holder.process.readAllStandardError());
    QVERIFY2(errors.contains("cannot open the instance lock") && errors.contains(folder), qPrintable(errors));
    QCOMPARE(kindOf(lockFile), plantedKind);
}

void TestInstance::unprivilegedStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("pkexecExit");
    QTest::addColumn<bool>("pkexecOnPath");
    QTest::addColumn<QStringList>("display");
    QTest::addColumn<int>("expectedExit");
    QTest::addColumn<QStringList>("forwarded");
    QTest::addColumn<QStringList>("passedOn"); // the arguments the elevated copy gets

    const QString target = QDir::tempPath() + "/target \"dir\" $(x)";
    QDir().mkpath(target);
    const QStringList silent = {"-u", "-d", target};
    const QStringList silentPassedOn = {"-u", "-d", target + "/"};
    const QStringList x11 = {"DISPLAY=:77", "XAUTHORITY=/run/user/1000/xauth"};
    QTest::newRow("silent, elevated copy succeeds") << silent << 0 << true << x11 << 0 << x11 << silentPassedOn;
    QTest::newRow("silent, elevated copy fails") << silent << 255 << true << x11 << 255 << x11 << silentPassedOn;
    // Only the elevated copy's own success is success: pkexec ends with 126
    // when the user dismisses its dialog and 127 when not authorised.
    QTest::newRow("silent, other exit code")
        << silent + QStringList{"-s", "-r"} << 3 << true << x11 << 255 << x11
        << QStringList{"-u", "-s", "-r", "-d", target + "/"};
    QTest::newRow("silent, authorisation dismissed") << silent << 126 << true << x11 << 255 << x11 << silentPassedOn;
    QTest::newRow("silent, not authorised") << silent << 127 << true << x11 << 255 << x11 << silentPassedOn;
    QTest::newRow("silent, no pkexec") << silent << 0 << false << x11 << 255 << QStringList() << QStringList();
    QTest::newRow("interactive keeps its options")
        << QStringList{"-s", "-r", "-i"} << 255 << true << x11 << 0 << x11 << QStringList{"-s", "-r", "-i"};
    QTest::newRow("default X authority")
        << QStringList() << 0 << true << QStringList{"DISPLAY=:0"} << 0
        << QStringList{"DISPLAY=:0", "XAUTHORITY=" + QDir::homePath() + "/.Xauthority"} << QStringList();
    QTest::newRow("wayland socket in the runtime folder")
        << QStringList() << 0 << true << QStringList{"WAYLAND_DISPLAY=wayland-1", "XDG_RUNTIME_DIR=/run/user/1000"}
        << 0 << QStringList{"WAYLAND_DISPLAY=/run/user/1000/wayland-1"} << QStringList();
    QTest::newRow("no display")
        << QStringList() << 0 << true << QStringList() << 0 << QStringList() << QStringList();
}

// Run as "nobody" with a stand-in pkexec first on PATH that records its
// arguments and ends with a chosen code. Whether a start is silent is decided
// by the installer's own command-line parser.
void TestInstance::unprivilegedStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, pkexecExit);
    QFETCH(bool, pkexecOnPath);
    QFETCH(QStringList, display);
    QFETCH(int, expectedExit);
    QFETCH(QStringList, forwarded);
    QFETCH(QStringList, passedOn);
    const QString envRoot = QFileInfo(QDir::tempPath()).absolutePath();
    const QString installer = envRoot + "/package/installer";
    const QString authority = QDir::homePath() + "/.Xauthority";
    const PkexecStandIn pkexec(freshTestFolder(), envRoot);
    QVERIFY(pkexec.isReady());
    QVERIFY(copyExecutable(INSTALLER_BIN, installer));
    QVERIFY(writeFile(authority, QByteArray()));
    openToAll(installer, envRoot, false);
    openToAll(authority, envRoot, false);
    openToAll(QDir::tempPath(), envRoot, true);

    QProcessEnvironment environment = pkexec.environment(pkexecExit);
    for (const char *name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        environment.remove(name);
    for (const QString &assignment : display)
        environment.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    if (!pkexecOnPath)
        environment.insert("PATH", envRoot + "/empty");
    const ProcessRun run = runAsNobody(installer, arguments, environment);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, expectedExit);
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + "/CloudGameVelaInstaller.log"));
    if (!pkexecOnPath)
        return;

    QTRY_VERIFY_WITH_TIMEOUT(pkexec.hasRun(), 30000);
    const QStringList shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\"", installer};
    QCOMPARE(pkexec.recordedArguments(), QStringList("/usr/bin/env") + forwarded + shell + passedOn);
}

INSTALLER_TEST_MAIN(TestInstance)
#include "tst_instance.moc"
