// Folder sizes, quoted paths and the count of running processes by image name.
#include "platformtest.h"
#include "testenv.h"
#include "utilities.h"

#include <QDir>

#include <memory>

namespace {

// A launcher that is a script, so that it runs as its interpreter. A shell's
// child shows the shell's command line until it starts its own program, so
// the script waits without starting any.
QString writeScript(const QString &path)
{
    return writeExecutable(path, "#!/bin/sh\nread -r line\n") ? path : QString();
}

// A running process started as program with arguments, "%1" standing for
// script, in script's folder; it waits for input that never comes.
class ScriptProcess
{
public:
    ScriptProcess(const QString &program, const QStringList &arguments, const QString &script)
    {
        QStringList filled;
        for (const QString &argument : arguments)
            filled << QString(argument).replace("%1", script);
        process.setWorkingDirectory(QFileInfo(script).path());
        process.start(QString(program).replace("%1", script), filled);
        process.waitForStarted();
    }
    ~ScriptProcess()
    {
        process.kill();
        process.waitForFinished();
    }
    bool isRunning() const { return process.state() == QProcess::Running; }

private:
    QProcess process;
};

// How many processes named name a helper running as "nobody" counts; "?"
// when it could not run.
QString countSeenByNobody(const QString &name)
{
    const QString envRoot = QFileInfo(QDir::tempPath()).absolutePath();
    const QString helperCopy = envRoot + "/platformhelper";
    if (!copyExecutable(helperPath(), helperCopy))
        return "?";
    openToAll(envRoot, envRoot, false);
    const ProcessRun helper = runAsNobody(helperCopy, {"count", name}, QProcessEnvironment::systemEnvironment());
    return helper.finished ? helper.output.trimmed() : QString("?");
}

} // namespace

class TestFileFacts : public QObject
{
    Q_OBJECT

private slots:
    void dirSize_data();
    void dirSize();
    void quotedPath_data();
    void quotedPath();
    void runningAppCount();
    void runningLauncherCount();
    void runningAppCountOfOtherUsersProcesses();
    void runningScriptCount_data();
    void runningScriptCount();
    void runningLauncherScriptCount();
    void runningScriptCountOfOtherUsersProcesses();
};

void TestFileFacts::dirSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("expected");
    const QString base = QDir::tempPath() + "/sizes";
    QVERIFY(writeFile(base + "/file.bin", QByteArray(1000, 'x')));
    QVERIFY(QDir().mkpath(base + "/empty"));
    QVERIFY(writeFile(base + "/tree/a.bin", QByteArray(100, 'x')));
    QVERIFY(writeFile(base + "/tree/.hidden", QByteArray(20, 'x')));
    QVERIFY(writeFile(base + "/tree/sub/deeper/b.bin", QByteArray(3, 'x')));
    QVERIFY(writeFile(base + "/tree/.hidden-folder/c.bin", QByteArray(4, 'x')));
    QFile::link(base + "/file.bin", base + "/tree/link-to-file");
    QFile::link(base + "/tree/sub", base + "/tree/link-to-folder");
    QFile::link(base + "/nowhere", base + "/tree/dangling-link");

    QTest::newRow("a file is its size") << base + "/file.bin" << qint64(1000);
    QTest::newRow("missing path") << base + "/missing" << qint64(0);
    QTest::newRow("empty folder") << base + "/empty" << qint64(0);
    QTest::newRow("hidden entries count, links do not") << base + "/tree" << qint64(100 + 20 + 3 + 4);
}

void TestFileFacts::dirSize()
{
    QFETCH(QString, path);
    QFETCH(qint64, expected);
    QCOMPARE(Utilities::getDirSize(path), expected);
}

void TestFileFacts::quotedPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("toNative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("native") << "/opt/Games/CloudGameVela/uninstaller.exe" << true
                            << "\"" + QDir::toNativeSeparators("/opt/Games/CloudGameVela/uninstaller.exe") + "\"";
    QTest::newRow("as given") << "/opt/Games/Cloud Game/CloudGameVela.exe" << false
                              << "\"/opt/Games/Cloud Game/CloudGameVela.exe\"";
    QTest::newRow("inner quotes stay") << "/opt/a\"b" << false << "\"/opt/a\"b\"";
}

void TestFileFacts::quotedPath()
{
    QFETCH(QString, path);
    QFETCH(bool, toNative);
    QFETCH(QString, expected);
    QCOMPARE(Utilities::getQuotedPath(path, toNative), expected);
}

// Other programs on this machine may run the launcher too, so the processes
// here carry a name of this test's own; the rule is the same for any name.
void TestFileFacts::runningAppCount()
{
    const QString name = QString("CloudGameVela-%1.exe").arg(QCoreApplication::applicationPid());
    const QString folder = QDir::tempPath() + "/processes";
    {
        LogCapture log;
        QCOMPARE(Utilities::getRunningAppCount(name), 0);
        QCOMPARE(log.lines(), QStringList{"check single instance 0"});
    }
    std::unique_ptr<NamedProcess> first(new NamedProcess(folder + "/one/" + name));
    NamedProcess second(folder + "/two/" + name);
    NamedProcess otherCase(folder + "/three/" + name.toLower().replace(".exe", ".EXE"));
    NamedProcess longerName(folder + "/four/" + name + ".bak");
    QVERIFY(first->isRunning() && second.isRunning() && otherCase.isRunning() && longerName.isRunning());

    LogCapture log;
    QCOMPARE(Utilities::getRunningAppCount(name), 3);
    QCOMPARE(log.lines(), QStringList{"check single instance 3"});

    // A launcher replaced while it runs still counts.
    QVERIFY(QFile::remove(second.path()));
    QCOMPARE(Utilities::getRunningAppCount(name.toUpper()), 3);

    first.reset();
    QCOMPARE(Utilities::getRunningAppCount(name), 2);
}

// The launcher's own name; launchers started elsewhere can only add to it.
void TestFileFacts::runningLauncherCount()
{
    const QString folder = QDir::tempPath() + "/launchers";
    NamedProcess first(folder + "/one/CloudGameVela.exe");
    NamedProcess otherCase(folder + "/two/cloudgamevela.EXE");
    QVERIFY(first.isRunning() && otherCase.isRunning());
    QVERIFY(Utilities::getRunningAppCount("CloudGameVela.exe") >= 2);
}

// An unprivileged user may not read where another user's process comes from;
// the count then goes by the name the process was started with.
void TestFileFacts::runningAppCountOfOtherUsersProcesses()
{
    const QString name = QString("CloudGameVela-%1-root.exe").arg(QCoreApplication::applicationPid());
    const QString folder = QDir::tempPath() + "/processes-root";
    NamedProcess first(folder + "/" + name);
    NamedProcess second(folder + "/other/" + name);
    QVERIFY(first.isRunning() && second.isRunning());
    QCOMPARE(countSeenByNobody(name), QString("2"));
}

void TestFileFacts::runningScriptCount_data()
{
    // In program and arguments, "%1" is the script's full path and NAME its
    // file name; OTHER is another script, WINE a stand-in for Wine's
    // preloader that keeps running with the arguments given here.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("expected");
    QTest::newRow("sh, full path") << "/bin/sh" << QStringList{"%1"} << 1;
    QTest::newRow("sh, name in its folder") << "/bin/sh" << QStringList{"NAME"} << 1;
    QTest::newRow("bash with an option first") << "/bin/bash" << QStringList{"-e", "%1"} << 1;
    QTest::newRow("started directly, through its #! line") << "%1" << QStringList() << 1;
    QTest::newRow("not an interpreter, script as argument") << "/usr/bin/tail" << QStringList{"-f", "%1"} << 0;
    QTest::newRow("another script, given the name as argument") << "/bin/sh" << QStringList{"OTHER", "NAME"} << 0;
    QTest::newRow("Wine's preloader running a Windows program")
        << "WINE" << QStringList{"-F", "/usr/lib/wine/wine64", "Z:\\Games\\NAME"} << 1;
    QTest::newRow("Wine naming the process after the Windows program")
        << "/bin/bash" << QStringList{"-c", "exec -a \"$1\" \"$0\" -F /nonexistent", "WINE", "C:\\Games\\NAME"}
        << 1;
}

// A launcher that is a script runs as "/bin/sh CloudGameVela.exe"; it must
// count under its own name, or the installer goes on over a running launcher.
void TestFileFacts::runningScriptCount()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, expected);
    const QString name = QString("CloudGameVela-%1-script.exe").arg(QCoreApplication::applicationPid());
    const QString script = writeScript(QDir::tempPath() + "/scripts/" + name);
    QVERIFY(!script.isEmpty());
    const QString wine = QFileInfo(script).path() + "/wine64-preloader";
    QVERIFY(copyExecutable("/usr/bin/tail", wine));
    if (program == "WINE")
        program = wine;
    arguments.replaceInStrings(QRegularExpression("^WINE$"), wine);
    arguments.replaceInStrings(QRegularExpression("^OTHER$"), writeScript(QFileInfo(script).path() + "/other.sh"));
    arguments.replaceInStrings("NAME", name);
    QCOMPARE(Utilities::getRunningAppCount(name), 0);

    ScriptProcess launcher(program, arguments, script);
    QVERIFY(launcher.isRunning());
    // A shell that starts the program goes on to replace itself by it.
    QTRY_COMPARE_WITH_TIMEOUT(Utilities::getRunningAppCount(name), expected, 5000);
    QCOMPARE(Utilities::getRunningAppCount(name.toUpper()), expected);
}

// The launcher's own name; launchers started elsewhere can only add to it.
void TestFileFacts::runningLauncherScriptCount()
{
    const QString script = writeScript(QDir::tempPath() + "/launcher-script/CloudGameVela.exe");
    QVERIFY(!script.isEmpty());
    ScriptProcess plain("/bin/sh", {"%1"}, script);
    ScriptProcess withOption("/bin/bash", {"-e", "%1"}, script);
    QVERIFY(plain.isRunning() && withOption.isRunning());
    QVERIFY(Utilities::getRunningAppCount("CloudGameVela.exe") >= 2);
}

// Seen from an unprivileged user, root's interpreter is known only by its
// command line, whose first word is the interpreter's.
void TestFileFacts::runningScriptCountOfOtherUsersProcesses()
{
    const QString name = QString("CloudGameVela-%1-root-script.exe").arg(QCoreApplication::applicationPid());
    const QString script = writeScript(QDir::tempPath() + "/scripts-root/" + name);
    QVERIFY(!script.isEmpty());
    ScriptProcess plain("/bin/sh", {"%1"}, script);
    ScriptProcess withOption("/bin/bash", {"-e", "%1"}, script);
    QVERIFY(plain.isRunning() && withOption.isRunning());
    QCOMPARE(countSeenByNobody(name), QString("2"));
}

INSTALLER_TEST_MAIN(TestFileFacts)
#include "tst_filefacts.moc"
