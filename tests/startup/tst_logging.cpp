#include "files.h"
#include "processes.h"
#include "testenv.h"

#include "installer/install.h"
#include "platform/logfile.h"
#include "platform/specialfolders.h"

#include <spdlog/spdlog.h>

#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// The variable that names the temporary folder (Windows reads TMP first).
#ifdef Q_OS_WIN
const char TemporaryFolderVariable[] = "TMP";
#else
const char TemporaryFolderVariable[] = "TMPDIR";
#endif
}

// The log file as a support engineer reads it: one line per message, a local
// timestamp, CR LF line ends, only the messages worth keeping, and a file that
// cannot be redirected by whoever else writes to the temporary folder.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void linesHaveTheDocumentedFormat();
    void messagesAreComposedLikeTheDebugStream();
    void filters_data();
    void filters();
    void rotatesAtOneHundredKiBKeepingOneGeneration();
    void linesReachTheFileWhileTheRunGoesOn();
    void refusesFilesItMustNotWriteTo_data();
    void refusesFilesItMustNotWriteTo();
    void removesAnOldLogUnlessItIsInUse();
#ifdef Q_OS_WIN
    void othersReadButCannotRemoveAnOpenLog();
#endif
    void temporaryFolder_data();
    void temporaryFolder();

private:
    // Opens the logger on path, sends the messages, and waits until every
    // line is in the file.
    template<typename Send>
    void logTo(const QString &path, Send send);
    QStringList lines(const QString &path) const;

    QString folder;
    QString logPath;
};

void TestLogging::init()
{
    folder = freshTestFolder();
    logPath = folder + "/CloudGameVelaInstaller.log";
}

void TestLogging::cleanup()
{
    qputenv(TemporaryFolderVariable, QDir::toNativeSeparators(TestEnvironment::current().tempDir()).toLocal8Bit());
    qInstallMessageHandler(nullptr);
    appLogger.reset();
}

template<typename Send>
void TestLogging::logTo(const QString &path, Send send)
{
    appLogger = initLogger(path);
    qInstallMessageHandler(messageHandler);
    send();
    qInstallMessageHandler(nullptr);
    shutdownLogging();
    appLogger.reset();
}

QStringList TestLogging::lines(const QString &path) const
{
    QStringList result = QString::fromUtf8(readFile(path)).split("\r\n");
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

void TestLogging::linesHaveTheDocumentedFormat()
{
    logTo(logPath, [] { qDebug() << "running dir:" << QString("/opt/pkg"); });

    const QByteArray content = readFile(logPath);
    QVERIFY2(!content.startsWith("\xEF\xBB\xBF"), "no byte-order mark");
    QVERIFY(content.endsWith("\r\n"));
    QCOMPARE(content.count('\n'), content.count("\r\n"));

    const QStringList all = lines(logPath);
    QCOMPARE(all.size(), 2);
    const QRegularExpression line("^\\[\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\]  (.*)$");
    QCOMPARE(line.match(all[0]).captured(1), "log: \"" + logPath + "\"");
    QCOMPARE(line.match(all[1]).captured(1), QString("running dir: \"/opt/pkg\""));

    const QString stamp = all[1].mid(1, 19);
    const QDateTime written = QDateTime::fromString(stamp, "yyyy/MM/dd HH:mm:ss");
    QVERIFY2(qAbs(written.secsTo(QDateTime::currentDateTime())) < 600, "local time");
#ifdef Q_OS_UNIX
    // Windows gives a new file the access list of its folder, the user's own.
    QCOMPARE(QFileInfo(logPath).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
#endif
}

void TestLogging::messagesAreComposedLikeTheDebugStream()
{
    int criticalLine = 0;
    QString function;
    logTo(logPath, [&] {
        qDebug() << "path" << QString("C:\\Setup\\\"x\"") << QStringList{"a", "b"} << true << 42;
        function = Q_FUNC_INFO;
        criticalLine = __LINE__ + 1;
        qCritical() << "went wrong" << QString("v");
        qDebug() << QString::fromUtf8("维拉云端");
    });

    QStringList messages;
    for (const QString &line : lines(logPath))
        messages << line.mid(27);
    QCOMPARE(messages.value(1), QString("path \"C:\\\\Setup\\\\\\\"x\\\"\" (\"a\", \"b\") true 42"));
    QCOMPARE(messages.value(2), QString("%1 %2 %3 went wrong \"v\"")
                     .arg(criticalLine)
                     .arg(__FILE__)
                     .arg(function));
    QCOMPARE(messages.value(3), QString::fromUtf8("\"维拉云端\""));
}

void TestLogging::filters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("written"); // empty: nothing written

    QTest::newRow("widget warning") << int(QtWarningMsg) << "QWidget::repaint: Recursive repaint" << "";
    QTest::newRow("png profile warning") << int(QtWarningMsg) << "libpng warning: iCCP: known incorrect sRGB profile" << "";
    QTest::newRow("process destroyed") << int(QtWarningMsg) << "QProcess: Destroyed while process (\"7za.exe\") is still running." << "";
    QTest::newRow("prefixes are case-sensitive") << int(QtWarningMsg) << "qwidget::x" << "qwidget::x";
    QTest::newRow("prefix only at the start") << int(QtDebugMsg) << "see QWidget::show" << "see QWidget::show";
    QTest::newRow("unknown-error phrase removed")
            << int(QtCriticalMsg) << QString::fromUtf8("拒绝访问。未知的错误 code 5 未知的错误")
            << QString::fromUtf8("拒绝访问。 code 5 ");
    QTest::newRow("toolkit warning kept") << int(QtWarningMsg) << "QFont: bad family" << "QFont: bad family";
    QTest::newRow("info kept") << int(QtInfoMsg) << "note" << "note";
    QTest::newRow("no placeholder processing") << int(QtDebugMsg) << "{} {0} %s" << "{} {0} %s";
}

void TestLogging::filters()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, written);

    logTo(logPath, [&] { messageHandler(QtMsgType(type), QMessageLogContext(), message); });
    const QStringList all = lines(logPath);
    if (written.isEmpty()) {
        QCOMPARE(all.size(), 1);
    } else {
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[1].mid(27), written);
    }
}

void TestLogging::rotatesAtOneHundredKiBKeepingOneGeneration()
{
    const QString padding(90, 'x');
    logTo(logPath, [&] {
        for (int i = 0; i < 3000; ++i)
            qDebug() << "line" << i << padding.toLatin1().constData();
    });

    const QString rotated = folder + "/CloudGameVelaInstaller.1.log";
    QVERIFY(QFile::exists(rotated));
    QVERIFY(!QFile::exists(folder + "/CloudGameVelaInstaller.2.log"));
    QCOMPARE(folderEntries(folder).size(), 2);
    QVERIFY(QFileInfo(rotated).size() <= 102400);
    QVERIFY(QFileInfo(rotated).size() > 102400 - 200);
    QVERIFY(QFileInfo(logPath).size() <= 102400);

    // The newest line is the last one, and the older file ends where the
    // current one begins.
    const QStringList current = lines(logPath);
    const QStringList older = lines(rotated);
    QVERIFY(current.last().contains("line 2999 "));
    const int lastOlder = older.last().section(' ', 4, 4).toInt();
    const int firstCurrent = current.first().section(' ', 4, 4).toInt();
    QCOMPARE(firstCurrent, lastOlder + 1);
}

// Lines are written in bursts, but none waits for the end of the run: a test
// that holds an installation and reads its log, or a kill -9 of a run that
// has gone quiet, finds every line said so far.
void TestLogging::linesReachTheFileWhileTheRunGoesOn()
{
    appLogger = initLogger(logPath);
    qInstallMessageHandler(messageHandler);
    for (int i = 0; i < 2000; ++i)
        qDebug() << "burst" << i;
    QTRY_COMPARE_WITH_TIMEOUT(lines(logPath).size(), 2001, 10000);
    QVERIFY(lines(logPath).last().endsWith("burst 1999"));
    qDebug() << "alone";
    QTRY_VERIFY_WITH_TIMEOUT(lines(logPath).last().endsWith("alone"), 10000);
    qInstallMessageHandler(nullptr);
    shutdownLogging();
    appLogger.reset();
    QCOMPARE(lines(logPath).size(), 2002);
}

void TestLogging::refusesFilesItMustNotWriteTo_data()
{
    QTest::addColumn<QString>("plant");
#ifdef Q_OS_UNIX
    QTest::newRow("symbolic link to a file") << "symlink";
    QTest::newRow("dangling symbolic link") << "dangling";
    QTest::newRow("file of another user") << "foreign";
    QTest::newRow("named pipe") << "fifo";
#endif
    QTest::newRow("hard link") << "hardlink";
    QTest::newRow("folder") << "folder";
}

// Whatever someone planted at the log path, the logger falls back to the
// console and the file behind it stays as it was.
void TestLogging::refusesFilesItMustNotWriteTo()
{
    QFETCH(QString, plant);
    const QString victim = folder + "/victim";
    QVERIFY(writeFile(victim, "precious\n"));
#ifdef Q_OS_WIN
    if (plant == "hardlink")
        QVERIFY(CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(logPath).utf16()),
                                reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(victim).utf16()), nullptr));
#else
    const QByteArray path = logPath.toLocal8Bit();
    if (plant == "symlink")
        QVERIFY(QFile::link(victim, logPath));
    else if (plant == "dangling")
        QVERIFY(QFile::link(folder + "/created-through-link", logPath));
    else if (plant == "hardlink")
        QCOMPARE(::link(victim.toLocal8Bit().constData(), path.constData()), 0);
    else if (plant == "foreign") {
        QVERIFY(QFile::copy(victim, logPath));
        if (geteuid() != 0)
            QSKIP("needs root to give the file away");
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    } else if (plant == "fifo")
        QCOMPARE(::mkfifo(path.constData(), 0666), 0);
#endif
    else if (plant == "folder")
        QVERIFY(QDir().mkpath(logPath));

    auto logger = initLogger(logPath);
    QVERIFY(logger);
    QVERIFY(logger->name() != "app");
    logger->info("must not reach the victim");
    logger->flush();

    QCOMPARE(readFile(victim), QByteArray("precious\n"));
    QVERIFY(!QFile::exists(folder + "/created-through-link"));
}

void TestLogging::removesAnOldLogUnlessItIsInUse()
{
    const QString &path = logPath;
    {
        Platform::LogFile running;
        QVERIFY(running.open(path, false));
        QVERIFY(running.write("first instance\r\n", 16));
        Platform::removeLogFileUnlessInUse(path);
        QVERIFY2(QFile::exists(logPath), "kept while another instance writes to it");
    }
    Platform::removeLogFileUnlessInUse(path);
    QVERIFY2(!QFile::exists(logPath), "removed once nobody uses it");

#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(folder + "/elsewhere", logPath));
    Platform::removeLogFileUnlessInUse(path);
    QVERIFY2(!QFileInfo(logPath).isSymLink(), "a planted link is removed, not followed");
#endif
}

#ifdef Q_OS_WIN
// While a run writes its log, another program may read it, but neither
// delete it nor put another file in its place: the next instance knows it
// is in use by that refusal. Once it is closed, both are allowed.
void TestLogging::othersReadButCannotRemoveAnOpenLog()
{
    const QString native = QDir::toNativeSeparators(logPath);
    const QString replacement = QDir::toNativeSeparators(folder + "/replacement");
    const auto others = [&native, &replacement](const QString &command) {
        return runProcess("cmd.exe", {"/c", command.arg(native, replacement)});
    };
    {
        Platform::LogFile running;
        QVERIFY(running.open(logPath, false));
        QVERIFY(running.write("written while open\r\n", 20));

        // A copy reads the way a viewer does, sharing the writing.
        others("copy /y %1 %1.copy");
        QCOMPARE(readFile(logPath + ".copy"), QByteArray("written while open\r\n"));
        others("del /f %1");
        QVERIFY(writeFile(folder + "/replacement", "replacement\r\n"));
        others("move /y %2 %1");
        QCOMPARE(readFile(logPath), QByteArray("written while open\r\n"));
        QVERIFY2(running.write("still ours\r\n", 12), qPrintable(running.error()));
    }
    QCOMPARE(readFile(logPath), QByteArray("written while open\r\nstill ours\r\n"));
    others("move /y %2 %1");
    QCOMPARE(readFile(logPath), QByteArray("replacement\r\n"));
    others("del /f %1");
    QVERIFY(!QFile::exists(logPath));
}
#endif

void TestLogging::temporaryFolder_data()
{
    QTest::addColumn<QString>("tmpdir"); // "$": the test's folder
    QTest::addColumn<QString>("subFolder");
    QTest::addColumn<QString>("expected"); // "%": the system's own temporary folder

    QTest::newRow("folder") << "$/temp" << "" << "$/temp/";
    QTest::newRow("folder, sub-folder") << "$/temp" << "sub" << "$/temp/sub/";
    // Put the log at /CloudGameVelaInstaller.log.
    QTest::newRow("missing folder") << "$/missing" << "" << "%/";
    QTest::newRow("missing folder, sub-folder") << "$/missing" << "sub" << "%/sub/";
    // Left the installer without a log file.
    QTest::newRow("a file") << "$/file" << "" << "%/";
#ifdef Q_OS_UNIX
    // Windows falls back to the TEMP variable, then to the profile.
    QTest::newRow("empty") << "" << "" << "%/";
#endif
}

void TestLogging::temporaryFolder()
{
    QFETCH(QString, tmpdir);
    QFETCH(QString, subFolder);
    QFETCH(QString, expected);
    QVERIFY(QDir().mkpath(folder + "/temp"));
    QVERIFY(writeFile(folder + "/file", QByteArray()));

    qputenv(TemporaryFolderVariable, tmpdir.replace("$", folder).toLocal8Bit());
    QCOMPARE(getTempPath(subFolder),
             expected.replace("$", QFileInfo(folder).canonicalFilePath()).replace("%", Platform::systemTemporaryFolder()));
}

INSTALLER_TEST_MAIN(TestLogging)
#include "tst_logging.moc"
