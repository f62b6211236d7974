// Desktop, start-menu and Quick Launch links in a redirected home.
#include "platformtest.h"
#include "testenv.h"
#include "utilities.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

const QString LinkName = QStringLiteral("维拉云端.lnk");

QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString startMenuPrograms()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + "/Programs";
}

QString quickLaunch()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + "/Microsoft/Internet Explorer/Quick Launch";
}

// The three places a link is made, with the lines their functions log.
enum Place { DesktopPlace, StartMenuPlace, QuickLaunchPlace };

QString placeFolder(int place)
{
    return place == DesktopPlace ? desktop() : place == StartMenuPlace ? startMenuPrograms() : quickLaunch();
}

QString removalText(int place)
{
    return place == DesktopPlace ? "rm desktop shortcut"
                                 : place == StartMenuPlace ? "rm Start Menu shortcut" : "rm quick launch shortcut";
}

QString creationText(int place)
{
    return place == DesktopPlace ? "creating desktop shortcut"
                                 : place == StartMenuPlace ? "creating Start Menu" : "creating quick lauch shortcut";
}

bool addLink(int place, const QString &target, const QString &name)
{
    return place == DesktopPlace     ? Utilities::addDesktopPath(target, name)
        : place == StartMenuPlace ? Utilities::addStartMenuPath(target, name)
                                  : Utilities::addIEQuickLaunchPath(target, name);
}

void addPlaceRows(const QStringList &kinds)
{
    const QStringList places = {"desktop", "start menu", "quick launch"};
    for (int place = DesktopPlace; place <= QuickLaunchPlace; ++place) {
        for (const QString &kind : kinds)
            QTest::newRow(qPrintable(places[place] + ", " + kind)) << place << kind;
    }
}

} // namespace

class TestShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void linkName_data();
    void linkName();
    void desktopLinkIsReplacedOnRerun();
    void danglingDesktopLinkIsReplaced();
    void existingLinkIsReplaced_data();
    void existingLinkIsReplaced();
    void folderAtTheLinkPathStays_data();
    void folderAtTheLinkPathStays();
    void startMenuNeedsItsProgramsFolder();
    void quickLaunchLinkUsesNativeSeparators();
    void linksGoToTheInvokingUser_data();
    void linksGoToTheInvokingUser();
    void unknownInvokingUserGetsNoLinks();

private:
    // The folders of this test's own home, which stand for root's under pkexec.
    QStringList ownFolders() const { return {desktop(), startMenuPrograms(), quickLaunch()}; }

    QString target;
    int invokers = 0;
};

void TestShortcuts::initTestCase()
{
    QVERIFY(desktop().startsWith(QDir::homePath()));
    target = QDir::tempPath() + "/Games/CloudGameVela/CloudGameVela.exe";
    QVERIFY(writeFile(target, QByteArray()));
}

void TestShortcuts::init()
{
    for (const QString &folder : {desktop(), startMenuPrograms(), quickLaunch()}) {
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
    }
}

void TestShortcuts::linkName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("product name") << LinkName << LinkName;
    QTest::newRow("empty name takes the target's") << "" << "CloudGameVela.exe.lnk";
    QTest::newRow("upper-case extension") << "Vela.LNK" << "Vela.LNK";
    QTest::newRow("mixed-case extension") << "Vela.Lnk" << "Vela.Lnk";
    QTest::newRow("no extension") << "Vela" << "Vela.lnk";
}

void TestShortcuts::linkName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QVERIFY(Utilities::addDesktopPath(target, name));
    QVERIFY(Utilities::addStartMenuPath(target, name));
    QVERIFY(Utilities::addIEQuickLaunchPath(target, name));

    for (const QString &folder : {desktop(), startMenuPrograms(), quickLaunch()}) {
        QCOMPARE(folderEntries(folder), QStringList{expected});
        QCOMPARE(QFileInfo(folder + "/" + expected).symLinkTarget(), target);
    }
}

void TestShortcuts::desktopLinkIsReplacedOnRerun()
{
    const QString link = desktop() + "/" + LinkName;
    QVERIFY(Utilities::addDesktopPath(target, LinkName));
    LogCapture log;
    QVERIFY(Utilities::addDesktopPath(target, LinkName));

    QCOMPARE(log.lines(), QStringList({"rm desktop shortcut true \"" + link + "\"",
                                       "creating desktop shortcut true \"" + target + "\" \"" + link + "\""}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
}

// A link whose launcher has gone does not count as an existing file, yet it
// still occupies the name.
void TestShortcuts::danglingDesktopLinkIsReplaced()
{
    const QString link = desktop() + "/" + LinkName;
    QVERIFY(QFile::link(QDir::tempPath() + "/gone/CloudGameVela.exe", link));
    QVERIFY(Utilities::addDesktopPath(target, LinkName));
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
}

void TestShortcuts::existingLinkIsReplaced_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("existing");
    addPlaceRows({"link to an earlier installation", "dangling link", "file"});
}

// An installation moved to another folder: the link of the earlier one must
// not survive, whether its launcher is still there or gone.
void TestShortcuts::existingLinkIsReplaced()
{
    QFETCH(int, place);
    QFETCH(QString, existing);
    const QString link = placeFolder(place) + "/" + LinkName;
    const QString oldTarget = QDir::tempPath() + "/Old Games/CloudGameVela/CloudGameVela.exe";
    QVERIFY(writeFile(oldTarget, QByteArray()));
    if (existing == "file") {
        QVERIFY(writeFile(link, QByteArray()));
    } else {
        QVERIFY(QFile::link(oldTarget, link));
        if (existing == "dangling link")
            QVERIFY(QFile::remove(oldTarget));
    }

    LogCapture log;
    QVERIFY(addLink(place, target, LinkName));
    QCOMPARE(log.lines(), QStringList({removalText(place) + " true \"" + link + "\"",
                                       creationText(place) + " true \"" + target + "\" \"" + link + "\""}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    // The link goes, never what it pointed to.
    QCOMPARE(QFileInfo::exists(oldTarget), existing != "dangling link");
}

void TestShortcuts::folderAtTheLinkPathStays_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("existing");
    addPlaceRows({"folder"});
}

void TestShortcuts::folderAtTheLinkPathStays()
{
    QFETCH(int, place);
    const QString link = placeFolder(place) + "/" + LinkName;
    QVERIFY(writeFile(link + "/notes.txt", QByteArray()));

    LogCapture log;
    QVERIFY(!addLink(place, target, LinkName));
    QCOMPARE(log.lines(), QStringList{creationText(place) + " false \"" + target + "\" \"" + link + "\""});
    QVERIFY(QFileInfo(link).isDir() && !QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(link + "/notes.txt"));
}

void TestShortcuts::startMenuNeedsItsProgramsFolder()
{
    QDir(startMenuPrograms()).removeRecursively();
    LogCapture log;
    QVERIFY(!Utilities::addStartMenuPath(target, LinkName));
    QCOMPARE(log.lines(), QStringList{"creating Start Menu false \"" + target + "\" \"" + startMenuPrograms() + "/"
                                      + LinkName + "\""});
    QVERIFY(!QFileInfo::exists(startMenuPrograms()));
}

void TestShortcuts::quickLaunchLinkUsesNativeSeparators()
{
    LogCapture log;
    QVERIFY(Utilities::addIEQuickLaunchPath(target, LinkName));
    const QString link = QDir::toNativeSeparators(quickLaunch() + "/" + LinkName);
    QCOMPARE(log.lines(), QStringList{"creating quick lauch shortcut true \"" + target + "\" \"" + link + "\""});
}

void TestShortcuts::linksGoToTheInvokingUser_data()
{
    QTest::addColumn<QByteArray>("userDirs"); // the user's user-dirs.dirs; empty: none
    QTest::addColumn<QString>("desktop");     // relative to the user's home
    QTest::newRow("no user-dirs.dirs") << QByteArray() << "Desktop";
    QTest::newRow("desktop under $HOME")
        << QByteArray("# This file is written by xdg-user-dirs-update\n"
                      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n")
        << "Schreibtisch";
    QTest::newRow("desktop as an absolute path") << QByteArray("XDG_DESKTOP_DIR=\"%HOME%/desk top\"\n")
                                                 << "desk top";
    // Root makes the link: the user must not steer it out of the home folder
    // (into /etc, say; here a folder of the test's).
    QTest::newRow("desktop outside the home folder")
        << QByteArray("XDG_DESKTOP_DIR=\"%HOME%/../../outside\"\n") << "Desktop";
    QTest::newRow("desktop that climbs out of the home folder")
        << QByteArray("XDG_DESKTOP_DIR=\"$HOME/../../outside\"\n") << "Desktop";
}

// Under pkexec the installer runs as root with root's home; the links belong
// on the desktop and in the menus of the user who started it, and to that
// user. The user exists only in the helper's private view of /etc/passwd.
void TestShortcuts::linksGoToTheInvokingUser()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QString, desktop);
    TestUser user;
    user.home = QDir::tempPath() + QString("/users/%1").arg(++invokers);
    const QStringList folders = {user.home + "/" + desktop, user.home + "/.local/share/applications/Programs",
                                 user.home + "/.local/share/Microsoft/Internet Explorer/Quick Launch"};
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(folder));
    if (!userDirs.isEmpty())
        QVERIFY(writeFile(user.home + "/.config/user-dirs.dirs", userDirs.replace("%HOME%", user.home.toUtf8())));

    QProcess helper;
    QString skipReason;
    if (!runAsInvokedBy(helper, user, user.uid, helperPath(), {"shortcuts", target}, skipReason))
        QSKIP(qPrintable(skipReason));
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), QString("true true true"));

    for (const QString &folder : folders) {
        const QString link = folder + "/" + LinkName;
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        struct stat status {};
        QCOMPARE(lstat(QFile::encodeName(link).constData(), &status), 0);
        QCOMPARE(uint(status.st_uid), user.uid);
        QCOMPARE(uint(status.st_gid), user.uid);
    }
    for (const QString &folder : ownFolders())
        QCOMPARE(folderEntries(folder), QStringList());
}

// A user that the system does not know has no folders to name; root's own
// stand in for none of them. The helper runs as "nobody" with every folder
// it should leave alone open to it, so that a fault here can make links only
// where the test looks.
void TestShortcuts::unknownInvokingUserGetsNoLinks()
{
    TestUser user;
    user.home = QDir::tempPath() + "/users/known";
    const QStringList folders = ownFolders() << user.home + "/Desktop"
                                             << user.home + "/.local/share/applications/Programs";
    const QString envRoot = QFileInfo(QDir::tempPath()).absolutePath();
    for (const QString &folder : folders) {
        QVERIFY(QDir().mkpath(folder));
        openToAll(folder, envRoot, true);
    }
    const QString helperCopy = envRoot + "/platformhelper";
    QVERIFY(copyExecutable(helperPath(), helperCopy));
    openToAll(helperCopy, envRoot, false);

    QProcess helper;
    QString skipReason;
    if (!runAsInvokedBy(helper, user, user.uid + 1, helperCopy, {"shortcuts", target}, skipReason, true))
        QSKIP(qPrintable(skipReason));
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), QString("false false false"));
    for (const QString &folder : folders)
        QCOMPARE(folderEntries(folder), QStringList());
}

INSTALLER_TEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
