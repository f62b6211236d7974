#include "files.h"
#include "processes.h"
#include "testenv.h"

#include "platform/logfile.h"

#include <QDir>
#include <QProcess>

// The real installer executable, started from a package folder of its own,
// as an administrator or a script starts it.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rejectedCommandLines_data();
    void rejectedCommandLines();
    void secondRunStartsAFreshLog();
    void appendsToALogThatIsInUse();
    void doesNotFollowAPlantedLink();
    void duplicateInstanceAppendsToTheFirstInstancesLog_data();
    void duplicateInstanceAppendsToTheFirstInstancesLog();
    void unusableInstanceLock_data();
    void unusableInstanceLock();
    void noDisplayForAWindow_data();
    void noDisplayForAWindow();
    void unusableTemporaryFolder_data();
    void unusableTemporaryFolder();

private:
    int runInstaller(const QStringList &arguments,
                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    QString packageDir;
    QString logPath;
};

void TestStartup::init()
{
    packageDir = freshTestFolder() + "/package";
    QVERIFY(copyExecutable(INSTALLER_BIN, packageDir + "/installer"));
    logPath = TestEnvironment::current().logFile();
    QFile::remove(logPath);
}

int TestStartup::runInstaller(const QStringList &arguments, const QProcessEnvironment &environment)
{
    return runProcess(packageDir + "/installer", arguments, environment, packageDir, 60000).exitCode;
}

void TestStartup::rejectedCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("critical");

    QTest::newRow("silent without folder")
            << QStringList{"-u"} << "CommandLine Error: no ui and no target path\r\n";
    QTest::newRow("silent into a missing folder")
            << QStringList{"-u", "-d", "$/missing"}
            << "CommandLine Error: target path not exists or not a dir \"$/missing/\"\r\n";
    // Both once installed the whole payload into the root folder.
    QTest::newRow("silent with an empty folder")
            << QStringList{"-u", "-d", ""} << "CommandLine Error: no ui and no target path\r\n";
    QTest::newRow("silent into the root folder")
            << QStringList{"-u", "-d", "\\"} << "CommandLine Error: target path is the root folder \"/\"\r\n";
}

// A rejected silent start ends with -1 after one critical line, before the
// instance guard and the window exist.
void TestStartup::rejectedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, critical);
    const QString root = TestEnvironment::current().root();
    arguments.replaceInStrings("$", root);

    QCOMPARE(runInstaller(arguments), 255);
    const QString log = readLog();
    QVERIFY2(log.contains(critical.replace("$", root)), qPrintable(log));
    QVERIFY2(log.contains("/Installer/installer/install.cpp bool checkArguments("), qPrintable(log));
    QVERIFY(!log.contains("running dir:"));
    QVERIFY2(QFile::exists(packageDir + "/installer"), "the package folder stays");
}

void TestStartup::secondRunStartsAFreshLog()
{
    QCOMPARE(runInstaller({"-u", "-s"}), 255);
    QCOMPARE(runInstaller({"-u", "-r"}), 255);
    const QString log = readLog();
    QCOMPARE(log.count("log: \""), 1);
    QVERIFY(log.startsWith('['));
    QVERIFY(log.contains("u true s false r true"));
    QVERIFY(!log.contains("u true s true r false"));
}

void TestStartup::appendsToALogThatIsInUse()
{
    Platform::LogFile running;
    QVERIFY(running.open(logPath, false));
    const char firstLine[] = "[2026/01/01 00:00:00.000]  log: \"first instance\"\r\n";
    QVERIFY(running.write(firstLine, sizeof firstLine - 1));

    QCOMPARE(runInstaller({"-u"}), 255);
    const QString log = readLog();
    QVERIFY2(log.startsWith(firstLine), qPrintable(log));
    QVERIFY(log.contains("CommandLine Error: no ui and no target path"));
}

void TestStartup::doesNotFollowAPlantedLink()
{
    const QString victim = TestEnvironment::current().root() + "/victim.conf";
    QVERIFY(writeFile(victim, "keep me\n"));
    QVERIFY(QFile::link(victim, logPath));

    QCOMPARE(runInstaller({"-u"}), 255);
    QCOMPARE(readFile(victim), QByteArray("keep me\n"));
    QVERIFY(!QFileInfo(logPath).isSymLink());
    QVERIFY(readLog().contains("CommandLine Error: no ui and no target path"));
    QCOMPARE(QFileInfo(logPath).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
}

void TestStartup::duplicateInstanceAppendsToTheFirstInstancesLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("interactive") << QStringList{"-s"} << 0;
    // A deployment script must learn that nothing was installed.
    QTest::newRow("silent") << QStringList{"-u", "-s", "-d", "$"} << 255;
}

// A second start while the first one runs goes through the whole set-up and
// appends its lines to the first instance's log.
void TestStartup::duplicateInstanceAppendsToTheFirstInstancesLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    arguments.replaceInStrings("$", packageDir);

    QProcess first;
    first.setProgram(packageDir + "/installer");
    first.setWorkingDirectory(packageDir);
    first.start();
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(readLog().contains("running dir:"), 30000);

    QCOMPARE(runInstaller(arguments), exitCode);
    const QString log = readLog();
    QCOMPARE(log.count("log: \""), 2);
    QVERIFY2(log.indexOf("running dir:") < log.indexOf(" s true"), qPrintable(log));
    QVERIFY2(log.trimmed().endsWith("duplicate instance"), qPrintable(log));

    first.kill();
    first.waitForFinished();
}

void TestStartup::unusableInstanceLock_data()
{
    QTest::addColumn<QStringList>("arguments");

    // Not a duplicate: a failure, for a window as for a script.
    QTest::newRow("interactive") << QStringList{"-s"};
    QTest::newRow("silent") << QStringList{"-u", "-s", "-d", "$"};
}

// A lock folder that others may write to cannot keep a second instance out,
// so the installer does not run; the last line of its log and the terminal
// say why.
void TestStartup::unusableInstanceLock()
{
    QFETCH(QStringList, arguments);
    const QString dest = QFileInfo(packageDir).path() + "/dest";
    const QString lockFolder = QFileInfo(packageDir).path() + "/run";
    QVERIFY(QDir().mkpath(dest) && QDir().mkpath(lockFolder));
    QVERIFY(QFile::setPermissions(lockFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    arguments.replaceInStrings("$", dest);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("INSTALLER_RUN_DIR", lockFolder);

    const ProcessRun run = runProcess(packageDir + "/installer", arguments, environment, packageDir, 60000);
    QCOMPARE(run.exitCode, 255);
    const QString lastLine = readLog().trimmed().section("\r\n", -1);
    QVERIFY2(lastLine.contains("cannot open the instance lock \"" + lockFolder + ": "), qPrintable(readLog()));
    QVERIFY2(run.errors.startsWith("installer: cannot tell whether another installer is running: "
                                   "its lock cannot be used: " + lockFolder + ": "),
             qPrintable(run.errors));
}

void TestStartup::noDisplayForAWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // empty: none named
    QTest::addColumn<QString>("logged");  // a line the log holds as well

    QTest::newRow("no options") << QStringList{} << QString() << QString();
    // An unknown option drops the whole line, -u included: the start is
    // interactive. The parser's error was logged in Chinese, translated by
    // the toolkit's catalogue of the window that was to come.
    QTest::newRow("silent line with an unknown option")
            << QStringList{"-u", "-d", "$", "-x"} << QString() << "]  \"Unknown option 'x'.\"\r\n";
    // A stale DISPLAY, as an ssh session may carry.
    QTest::newRow("display that does not answer") << QStringList{} << ":4321" << QString();
}

// Without a display the toolkit used to abort with a core dump and no log.
void TestStartup::noDisplayForAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QString, logged);
    arguments.replaceInStrings("$", packageDir);
    QProcessEnvironment headless = headlessEnvironment();
    if (!display.isEmpty())
        headless.insert("DISPLAY", display);

    QCOMPARE(runInstaller(arguments, headless), 255);
    const QString log = readLog();
    QVERIFY2(log.contains("no display: the installer window cannot be shown\r\n"), qPrintable(log));
    QVERIFY2(log.contains(logged), qPrintable(log));
    QVERIFY(!log.contains("running dir:"));
}

void TestStartup::unusableTemporaryFolder_data()
{
    QTest::addColumn<QString>("tmpdir");

    // Put the log at /CloudGameVelaInstaller.log.
    QTest::newRow("missing folder") << "/nonexistent-installer-temporary-folder";
    // Left the installer without a log file.
    QTest::newRow("a file") << "/etc/passwd";
    QTest::newRow("empty") << "";
}

// The log goes to the system's temporary folder when TMPDIR names none.
// That folder is the real /tmp: the run gets a mount namespace of its own
// with a fresh /tmp and a read-only view of the root folder, so that nothing
// reaches the machine's own, not even when the fault comes back.
void TestStartup::unusableTemporaryFolder()
{
    QFETCH(QString, tmpdir);

    // The installer is opened before /tmp is covered, which may hold it.
    const QString script = QStringLiteral(
            "exec 3<\"$1\" && mount -t tmpfs tmpfs /tmp && mount -o remount,bind,ro / || exit 99\n"
            "TMPDIR=\"$0\" /proc/self/fd/3 -u\n"
            "echo \"exit $?\"\n"
            "echo '--- log'\n"
            "cat /tmp/CloudGameVelaInstaller.log\n");
    // Files under the real /tmp (a sanitizer's suppressions, say) are out of
    // sight behind the fresh /tmp: a sanitizer build must not need them here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LSAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    const ProcessRun run = runProcess("unshare",
                                      {"--mount", "--propagation", "private", "/bin/sh", "-c", script, tmpdir,
                                       INSTALLER_BIN},
                                      environment, QString(), 60000);
    QVERIFY(run.finished);
    const QString &output = run.output;
    const QString &errors = run.errors;
    if (run.exitCode == -1 || run.exitCode == 99 || (run.exitCode != 0 && output.isEmpty()))
        QSKIP(qPrintable("a private mount namespace with its own /tmp and a read-only root folder "
                         "(unshare --mount, mount) is not allowed here: " + errors));

    const QString log = output.section("--- log\n", 1);
    QVERIFY2(output.startsWith("/tmp/CloudGameVelaInstaller.log\nexit 255\n"), qPrintable(output + errors));
    QVERIFY2(log.startsWith('['), qPrintable(output + errors));
    QVERIFY(log.contains("]  log: \"/tmp/CloudGameVelaInstaller.log\"\r\n"));
    QVERIFY(log.contains("CommandLine Error: no ui and no target path\r\n"));
}

INSTALLER_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
