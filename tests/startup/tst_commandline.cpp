/*
 * Checks how the installer's command-line handling reads a caller's arguments: which flags it
 * sets, how it resolves and rejects the -d target folder, what it logs, and how it rewrites
 * arguments for an elevated copy. Each test function runs inside a scratch working folder that
 * init creates and makes current, so relative -d values resolve under a known path. The same
 * LogCapture stays live from init to cleanup, so log assertions see only lines written by that
 * test function.
 */
#include "files.h"
#include "logcapture.h"
#include "testenv.h"

#include "installer/commandlinehandler.h"
#include "installer/install.h"

#include <QDir>

#include <memory>

// The command line as a caller writes it, and what start-up makes of it.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void checkArguments_data();
    void checkArguments();
    void parseLogsArgumentsAndResult();
    void forwardedArguments_data();
    void forwardedArguments();
    void criticalLineNamesItsOrigin();

private:
    // "/", or on Windows the working folder's drive, "C:/".
    static QString rootOfWorkingFolder() { return QDir::current().absoluteFilePath("/"); }

    QString root;
    std::unique_ptr<LogCapture> log;
};

void TestCommandLine::init()
{
    // The scratch folder becomes the working folder below, so "$" in the data rows and a relative
    // -d both land here.
    root = TestEnvironment::current().root() + "/work";
    QDir().mkpath(root);
    QDir::setCurrent(root);
    // Created after the folder switch and replaced for every test function, so one test's log
    // lines never leak into the next.
    log = std::make_unique<LogCapture>();
}

void TestCommandLine::cleanup()
{
    // Drops the capture; the next init starts a new one.
    log.reset();
}

void TestCommandLine::checkArguments_data()
{
    // Rows use "$" for a scratch folder that exists and "$file" for a file.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    // One character per flag, in this order; '-' means the flag stays false, so "usri" sets all
    // four and "u---" only hideUi.
    QTest::addColumn<QString>("flags"); // hideUi, noShortcuts, noRegisterData, removeUninstaller
    // "$" becomes the scratch folder and "%" becomes rootOfWorkingFolder() before comparing, e.g.
    // "$/sub/" becomes the scratch path followed by "/sub/".
    QTest::addColumn<QString>("targetPath");
    QTest::addColumn<QString>("message"); // expected among the logged lines

    QTest::newRow("no arguments") << QStringList{} << true << "----" << "" << "";
    QTest::newRow("silent into an existing folder")
            << QStringList{"-u", "-d", "$"} << true << "u---" << "$/" << "";
    QTest::newRow("backslashes become slashes")
            << QStringList{"-u", "-d", "$\\sub"} << true << "u---" << "$/sub/" << "";
    QTest::newRow("trailing slash kept once")
            << QStringList{"-u", "-d", "$/sub/"} << true << "u---" << "$/sub/" << "";
    QTest::newRow("every option")
            << QStringList{"-u", "-s", "-r", "-i", "-d", "$"} << true << "usri" << "$/" << "";
    QTest::newRow("combined short options")
            << QStringList{"-us", "-d", "$"} << true << "us--" << "$/" << "";
    QTest::newRow("value glued to -d") << QStringList{"-u", "-d$"} << true << "u---" << "$/" << "";
    QTest::newRow("value after -d=") << QStringList{"-u", "-d=$"} << true << "u---" << "$/" << "";
    QTest::newRow("last -d wins")
            << QStringList{"-u", "-d", "$/missing", "-d", "$/sub"} << true << "u---" << "$/sub/" << "";
    // An empty -d once became "/" and installed the payload into the root
    // folder; it names no folder at all.
    QTest::newRow("empty -d is no folder")
            << QStringList{"-u", "-d", ""} << false << "u---" << ""
            << "CommandLine Error: no ui and no target path";
    // "%": the root folder of the working folder's drive.
    QTest::newRow("backslash alone is the root folder")
            << QStringList{"-u", "-d", "\\"} << false << "u---" << "%"
            << "CommandLine Error: target path is the root folder \"%\"";
    QTest::newRow("root folder")
            << QStringList{"-u", "-d", "/"} << false << "u---" << "%"
            << "CommandLine Error: target path is the root folder \"%\"";
    // A dozen ".." segments are expected to resolve to the root folder, so the root check applies
    // to the resolved path, not to the text as written.
    QTest::newRow("path that leads back to the root folder")
            << QStringList{"-u", "-d", "$/../../../../../../../../../../../.."} << false << "u---" << "%"
            << "CommandLine Error: target path is the root folder \"%\"";
#ifdef Q_OS_UNIX
    // The link made in checkArguments points at "/": the error treats it as the root folder, yet
    // targetPath keeps the link's own name rather than "/".
    QTest::newRow("link to the root folder")
            << QStringList{"-u", "-d", "$/rootlink"} << false << "u---" << "$/rootlink/"
            << "CommandLine Error: target path is the root folder \"$/rootlink/\"";
#endif
    // A relative folder was once stored relative in the uninstall entry and
    // the links, where it resolves to nothing.
    QTest::newRow("relative -d made absolute against the working folder")
            << QStringList{"-u", "-d", "sub"} << true << "u---" << "$/sub/" << "";
    // Dots are folded away, so the stored path matches the plain "sub" row.
    QTest::newRow("relative -d with dots")
            << QStringList{"-u", "-d", "./sub/../sub"} << true << "u---" << "$/sub/" << "";
    QTest::newRow("relative -d that does not exist")
            << QStringList{"-u", "-d", "nowhere"} << false << "u---" << "$/nowhere/"
            << "CommandLine Error: target path not exists or not a dir \"$/nowhere/\"";
    QTest::newRow("silent without folder")
            << QStringList{"-u"} << false << "u---" << ""
            << "CommandLine Error: no ui and no target path";
    QTest::newRow("silent into a missing folder")
            << QStringList{"-u", "-d", "$\\missing"} << false << "u---" << "$/missing/"
            << "CommandLine Error: target path not exists or not a dir \"$/missing/\"";
    QTest::newRow("silent into a file")
            << QStringList{"-u", "-d", "$file"} << false << "u---" << "$file/"
            << "CommandLine Error: target path not exists or not a dir \"$file/\"";
    // Without -u the missing folder is accepted and still stored as the target.
    QTest::newRow("folder without silent is not checked")
            << QStringList{"-d", "$/missing"} << true << "----" << "$/missing/" << "";
    // The call is still accepted, but no flag and no target survive; only the logged message shows
    // what went wrong.
    QTest::newRow("unknown option drops the whole line")
            << QStringList{"-u", "-d", "$", "-x"} << true << "----" << ""
            << "\"Unknown option 'x'.\"";
    QTest::newRow("-d without value")
            << QStringList{"-u", "-d"} << true << "----" << ""
            << "\"Missing value after '-d'.\"";
}

void TestCommandLine::checkArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QString, flags);
    QFETCH(QString, targetPath);
    QFETCH(QString, message);

    QDir(root).mkpath("sub");
#ifdef Q_OS_UNIX
    // Gives the "link to the root folder" row its link on Unix.
    QFile::link("/", root + "/rootlink");
#endif
    QVERIFY(writeFile(root + "/file", QByteArray()));
    auto expand = [this](QString text) { return text.replace("$", root).replace("%", rootOfWorkingFolder()); };
    for (QString &argument : arguments)
        argument = expand(argument);

    CommandLineHandler handler;
    // "/pkg/installer" stands in the program-name slot, so the first real argument is read as an
    // option, not as the program name.
    QCOMPARE(::checkArguments(QStringList{"/pkg/installer"} + arguments, handler), accepted);

    QCOMPARE(handler.hideUi, flags[0] == 'u');
    // Start-up picks the windowless platform from the same reading.
    QCOMPARE(CommandLineHandler::asksForSilentRun(QStringList{"/pkg/installer"} + arguments), handler.hideUi);
    QCOMPARE(handler.noShortcuts, flags[1] == 's');
    QCOMPARE(handler.noRegisterData, flags[2] == 'r');
    QCOMPARE(handler.removeUninstaller, flags[3] == 'i');
    QCOMPARE(handler.targetPath, expand(targetPath));
    if (!message.isEmpty()) {
        const QString expected = expand(message);
        const QStringList lines = log->lines();
        // endsWith, because each logged line carries a prefix before the message text (line
        // number, file and function, as criticalLineNamesItsOrigin checks).
        const bool found =
            std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.endsWith(expected); });
        QVERIFY2(found, qPrintable(lines.join('\n')));
    }
}

void TestCommandLine::parseLogsArgumentsAndResult()
{
    CommandLineHandler handler;
    handler.parse({"C:\\Setup\\installer.exe", "-u", "-s", "-d", "\\srv\\Games"});
    // The first line logs the raw arguments with backslashes doubled; the second logs the flags,
    // with "\srv\Games" resolved against the working folder's root, e.g. "/srv/Games/" on Unix.
    QCOMPARE(log->lines(),
             (QStringList{"cl check (\"C:\\\\Setup\\\\installer.exe\", \"-u\", \"-s\", \"-d\", \"\\\\srv\\\\Games\")",
                          "u true s true r false i false d \"" + rootOfWorkingFolder() + "srv/Games/\""}));
}

void TestCommandLine::forwardedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("forwarded");

    QTest::newRow("relative folder made absolute")
            << QStringList{"-u", "-d", "apps/vela"} << QStringList{"-u", "-d", "$/apps/vela/"};
    // Combined options are split into one argument each, and a glued value is split off and made
    // absolute: "-dapps" becomes "-d" followed by the scratch folder plus "/apps/".
    QTest::newRow("combined options and glued value")
            << QStringList{"-usri", "-dapps"} << QStringList{"-u", "-s", "-r", "-i", "-d", "$/apps/"};
    // An empty folder is passed on as it is, so the elevated copy fails the same way the caller
    // would.
    QTest::newRow("empty folder stays empty")
            << QStringList{"-u", "-d", ""} << QStringList{"-u", "-d", ""};
    QTest::newRow("no folder: unchanged") << QStringList{"-s", "-u"} << QStringList{"-s", "-u"};
    // An unknown option leaves every argument as given, even the relative "apps".
    QTest::newRow("unknown option: unchanged")
            << QStringList{"-u", "-d", "apps", "-x"} << QStringList{"-u", "-d", "apps", "-x"};
}

// The elevated copy starts in another working folder: the folder it is
// handed must not depend on it.
void TestCommandLine::forwardedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, forwarded);

    for (QString &argument : forwarded)
        argument.replace("$", root);
    QCOMPARE(CommandLineHandler::withAbsoluteTarget(QStringList{"/pkg/installer"} + arguments),
             QStringList{"/pkg/installer"} + forwarded);
    // Rewriting the arguments logs nothing, unlike checkArguments.
    QVERIFY(log->lines().isEmpty());
}

void TestCommandLine::criticalLineNamesItsOrigin()
{
    CommandLineHandler handler;
    // "-u" without -d fails the check and logs the critical line.
    QVERIFY(!::checkArguments({"installer", "-u"}, handler));
    const QStringList lines = log->lines();
    // Exactly three lines, the last of them the critical error.
    QCOMPARE(lines.size(), 3);
    // Matches a line number, then a source path ending in Installer/installer/install.cpp, then
    // the function's full signature, then the message.
    const QRegularExpression composed(
            "^\\d+ \\S+/Installer/installer/install\\.cpp "
            "bool checkArguments\\(const QStringList&, CommandLineHandler&\\) "
            "CommandLine Error: no ui and no target path$");
    QVERIFY2(composed.match(lines.last()).hasMatch(), qPrintable(lines.last()));
}

INSTALLER_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
