// The launcher of an elevated run, started as the installer starts it: as the
// user who asked through pkexec or sudo, with that user's ids, groups and
// session, and never as root in that user's place. A made-up user lives in a
// private view of the user and group databases; the launcher is a script
// that records what it finds.

#include "platformtest.h"
#include "testenv.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records, one a line: user id, group id, groups, HOME, USER, working folder,
// PATH, and the installer's own variables it was given (none, one a line).
const QByteArray Recorder = "#!/bin/sh\n"
                            "{ id -u; id -g; id -G; echo \"$HOME\"; echo \"$USER\"; pwd; echo \"$PATH\";"
                            "  env | grep -E '^(INSTALLER_|QT_QPA_PLATFORM|TMPDIR)' ; } > \"$0.new\"\n"
                            "mv \"$0.new\" \"$0.record\"\n";

} // namespace

Q_DECLARE_METATYPE(Elevation)

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void launcherRunsAsTheUserWhoAsked_data();
    void launcherRunsAsTheUserWhoAsked();
    void nothingRunsAsRootInstead_data();
    void nothingRunsAsRootInstead();

private:
    // A home of the user's own, that the user can reach, with the recorder
    // in it.
    QString prepareUser(TestUser &user);
};

QString TestLauncher::prepareUser(TestUser &user)
{
    user.home = freshTestFolder() + "/home";
    const QString recorder = user.home + "/work/recorder";
    if (!writeExecutable(recorder, Recorder))
        return {};
    openToAll(recorder, TestEnvironment::current().root(), false);
    for (const QString &path : QStringList{user.home, user.home + "/work"}) {
        if (::chown(QFile::encodeName(path).constData(), user.uid, user.uid) != 0)
            return {};
    }
    return recorder;
}

void TestLauncher::launcherRunsAsTheUserWhoAsked_data()
{
    QTest::addColumn<Elevation>("elevation");
    QTest::newRow("through pkexec") << Elevation::Pkexec;
    QTest::newRow("through sudo") << Elevation::Sudo;
}

void TestLauncher::launcherRunsAsTheUserWhoAsked()
{
    QFETCH(Elevation, elevation);
    TestUser user;
    const QString recorder = prepareUser(user);
    QVERIFY(!recorder.isEmpty());

    QProcess helper;
    QString skipReason;
    if (!runAsInvokedBy(helper, user, user.uid, helperPath(), {"launch", recorder, user.home + "/work"}, skipReason,
                        false, elevation))
        QSKIP(qPrintable(skipReason));
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), QString("true"));

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(recorder + ".record"), 30000);
    const QStringList recorded = QString::fromUtf8(readFile(recorder + ".record")).split('\n', Qt::SkipEmptyParts);
    const QString id = QString::number(user.uid);
    QCOMPARE(recorded, QStringList({id, id, id + " " + QString::number(user.otherGroup), user.home, user.name,
                                    user.home + "/work", "/usr/local/bin:/usr/bin:/bin"}));
    struct stat made {};
    QCOMPARE(::stat(QFile::encodeName(recorder + ".record").constData(), &made), 0);
    QCOMPARE(uint(made.st_uid), user.uid);
}

void TestLauncher::nothingRunsAsRootInstead_data()
{
    QTest::addColumn<bool>("knownUser");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a user the system does not know") << false << "not known to the system";
    QTest::newRow("a working folder the user cannot enter") << true << "Permission denied";
}

// Rather than root in the user's place, nothing runs, and the helper says why.
void TestLauncher::nothingRunsAsRootInstead()
{
    QFETCH(bool, knownUser);
    QFETCH(QString, reason);
    TestUser user;
    const QString recorder = prepareUser(user);
    QVERIFY(!recorder.isEmpty());
    const QString folder = user.home + "/work";
    if (knownUser)
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700) | ::chown(QFile::encodeName(folder).constData(), 0, 0), 0);

    QProcess helper;
    QString skipReason;
    if (!runAsInvokedBy(helper, user, knownUser ? user.uid : user.uid + 1, helperPath(), {"launch", recorder, folder},
                        skipReason))
        QSKIP(qPrintable(skipReason));
    const QString said = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    QVERIFY2(said.startsWith("false") && said.contains(reason), qPrintable(said));
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(recorder + ".record"));
}

INSTALLER_TEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
