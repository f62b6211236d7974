// Desktop, start-menu and Quick Launch links in a redirected home.
#include "platform/useraccount.h"
#include "platformtest.h"
#include "testenv.h"
#include "utilities.h"

#include <QDir>
#include <QSemaphore>
#include <QStandardPaths>

#include <algorithm>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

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

// The critical line that names a folder where no link was made and why.
bool saysNotMade(const QStringList &lines, const QString &folder, const QString &reason)
{
    const QString text = "shortcut not made in \"" + folder + "\" \"" + reason + "\"";
    return std::any_of(lines.cbegin(), lines.cend(), [&text](const QString &line) { return line.endsWith(text); });
}

// The folder of the test's whole environment, up to which folders are opened
// for the made-up user.
QString environmentRoot()
{
    return QFileInfo(QDir::tempPath()).absolutePath();
}

// The user's folders for the three places, the desktop where user-dirs.dirs
// puts it (relative to the home).
QStringList userPlaces(const QString &home, const QString &desktop)
{
    return {home + "/" + desktop, home + "/.local/share/applications/Programs",
            home + "/.local/share/Microsoft/Internet Explorer/Quick Launch"};
}

// Makes folders in the user's home and gives the home, with everything in
// it, to the user, who may also pass the folders above it.
bool makeUserHome(const TestUser &user, const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (!QDir().mkpath(folder))
            return false;
    }
    openToAll(user.home, environmentRoot(), false);
    return changeTreeOwner(user.home, user.uid, user.uid);
}

// What is wrong with the link that the installer made for user at link.
QString wrongWithUsersLink(const QString &link, const QString &target, const TestUser &user)
{
    if (QFileInfo(link).symLinkTarget() != target)
        return link + " does not lead to " + target;
    const QString owner = QString("%1:%1").arg(user.uid);
    return ownerOf(link) == owner ? QString() : link + " belongs to " + ownerOf(link) + ", not to " + owner;
}

void addPlaceRows(const QStringList &kinds)
{
    const QStringList places = {"desktop", "start menu", "quick launch"};
    for (int place = DesktopPlace; place <= QuickLaunchPlace; ++place) {
        for (const QString &kind : kinds)
            QTest::newRow(qPrintable(places[place] + ", " + kind)) << place << kind;
    }
}

// What the made-up user's folders are like.
enum class UserFolders {
    Own,                      // the user's own, all three
    DesktopLeadsToRootFolder, // ~/Desktop is a link to a folder of root's
    RootMenuFolder,           // the Programs folder in the user's home is root's
    QuickLaunchOfAGroup,      // root's, set-group-id, writable by the user's other group
};

} // namespace

Q_DECLARE_METATYPE(Elevation)
Q_DECLARE_METATYPE(UserFolders)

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
    void desktopIsTheOneUserDirsNames();
    void existingLinkIsReplaced_data();
    void existingLinkIsReplaced();
    void folderAtTheLinkPathStays_data();
    void folderAtTheLinkPathStays();
    void startMenuNeedsItsProgramsFolder();
    void quickLaunchLinkUsesNativeSeparators();
    void linksGoToTheInvokingUser_data();
    void linksGoToTheInvokingUser();
    void unknownInvokingUserGetsNoLinks();
    void linksAreMadeWithTheUsersRights_data();
    void linksAreMadeWithTheUsersRights();
    void actingAsChangesTheCallingThreadOnly();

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

// The desktop is the folder XDG_DESKTOP_DIR names in user-dirs.dirs under
// XDG_CONFIG_HOME; a variable of that name in the environment moves nothing.
void TestShortcuts::desktopIsTheOneUserDirsNames()
{
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    const QString named = QDir::homePath() + "/Schreibtisch";
    const QString fromEnvironment = QDir::tempPath() + "/environment-desktop";
    QVERIFY(QDir().mkpath(named) && QDir().mkpath(fromEnvironment));
    QVERIFY(writeFile(userDirs, "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
    const QByteArray environmentBefore = qgetenv("XDG_DESKTOP_DIR");
    qputenv("XDG_DESKTOP_DIR", fromEnvironment.toLocal8Bit());

    const bool made = Utilities::addDesktopPath(target, LinkName);
    qputenv("XDG_DESKTOP_DIR", environmentBefore);
    QVERIFY(QFile::remove(userDirs));
    QVERIFY(made);
    QCOMPARE(QFileInfo(named + "/" + LinkName).symLinkTarget(), target);
    QCOMPARE(folderEntries(fromEnvironment), QStringList());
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
    QCOMPARE(log.lines().size(), 2);
    QVERIFY(log.has(creationText(place) + " false \"" + target + "\" \"" + link + "\""));
    QVERIFY(saysNotMade(log.criticalLines(), placeFolder(place), "File exists"));
    QVERIFY(QFileInfo(link).isDir() && !QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(link + "/notes.txt"));
}

void TestShortcuts::startMenuNeedsItsProgramsFolder()
{
    QDir(startMenuPrograms()).removeRecursively();
    LogCapture log;
    QVERIFY(!Utilities::addStartMenuPath(target, LinkName));
    QCOMPARE(log.lines().size(), 2);
    QVERIFY(log.has("creating Start Menu false \"" + target + "\" \"" + startMenuPrograms() + "/" + LinkName + "\""));
    QVERIFY(saysNotMade(log.lines(), startMenuPrograms(), "No such file or directory"));
    QCOMPARE(log.criticalLines(), QStringList());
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
    const QStringList folders = userPlaces(user.home, desktop);
    if (!userDirs.isEmpty())
        QVERIFY(writeFile(user.home + "/.config/user-dirs.dirs", userDirs.replace("%HOME%", user.home.toUtf8())));
    QVERIFY(makeUserHome(user, folders));

    QProcess helper;
    QString skipReason;
    if (!runAsInvokedBy(helper, user, user.uid, helperPath(), {"shortcuts", target}, skipReason))
        QSKIP(qPrintable(skipReason));
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), QString("true true true"));

    for (const QString &folder : folders)
        VERIFY_NOTHING_WRONG(wrongWithUsersLink(folder + "/" + LinkName, target, user));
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
    const QString envRoot = environmentRoot();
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

void TestShortcuts::linksAreMadeWithTheUsersRights_data()
{
    QTest::addColumn<Elevation>("elevation");
    QTest::addColumn<UserFolders>("folders");
    QTest::addColumn<QString>("results"); // the helper's: desktop, start menu, Quick Launch
    const QVector<QPair<QString, Elevation>> elevations = {{"pkexec", Elevation::Pkexec}, {"sudo", Elevation::Sudo}};
    for (const auto &elevation : elevations) {
        const auto row = [&elevation](const QString &name) { return (name + ", " + elevation.first).toUtf8(); };
        QTest::newRow(row("own folders").constData()) << elevation.second << UserFolders::Own << "true true true";
        QTest::newRow(row("desktop leads to a folder of root's").constData())
            << elevation.second << UserFolders::DesktopLeadsToRootFolder << "false true true";
        QTest::newRow(row("menu folder of root's").constData())
            << elevation.second << UserFolders::RootMenuFolder << "true false true";
        QTest::newRow(row("Quick Launch folder of the user's other group").constData())
            << elevation.second << UserFolders::QuickLaunchOfAGroup << "true true true";
    }
}

// The elevated installer makes the links with the rights of the user who
// asked for it, never with root's: where the user's desktop or menu folder
// is not the user's to write, no link is made and what root keeps there
// stays; the user's groups count as they do for the user. Guards the fault
// where a ~/Desktop linked to a folder of root's made root replace root's
// own file there with the link.
void TestShortcuts::linksAreMadeWithTheUsersRights()
{
    QFETCH(Elevation, elevation);
    QFETCH(UserFolders, folders);
    QFETCH(QString, results);
    TestUser user;
    user.home = QDir::tempPath() + QString("/users/%1").arg(++invokers);
    const QStringList places = userPlaces(user.home, "Desktop");
    QVERIFY(makeUserHome(user, places));
    const QString rootFolder = QDir::tempPath() + QString("/root-owned/%1").arg(invokers);
    const QString rootFile = rootFolder + "/" + LinkName;
    QVERIFY(writeFile(rootFile, "root's own"));
    openToAll(rootFolder, environmentRoot(), false);
    switch (folders) {
    case UserFolders::Own:
        break;
    case UserFolders::DesktopLeadsToRootFolder:
        QVERIFY(QDir(places[DesktopPlace]).removeRecursively() && QFile::link(rootFolder, places[DesktopPlace]));
        QVERIFY(changeOwner(places[DesktopPlace], user.uid, user.uid));
        break;
    case UserFolders::RootMenuFolder:
        QVERIFY(changeOwner(places[StartMenuPlace], 0, 0));
        break;
    case UserFolders::QuickLaunchOfAGroup:
        QVERIFY(changeOwner(places[QuickLaunchPlace], 0, user.otherGroup));
        QCOMPARE(chmod(QFile::encodeName(places[QuickLaunchPlace]).constData(), 02775), 0);
        break;
    }

    QProcess helper;
    QString skipReason;
    if (!runAsInvokedBy(helper, user, user.uid, helperPath(), {"shortcuts", target}, skipReason, false, elevation))
        QSKIP(qPrintable(skipReason));
    const QStringList log = QString::fromUtf8(helper.readAllStandardError()).split('\n');
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), results);

    const QStringList made = results.split(' ');
    for (int place = DesktopPlace; place <= QuickLaunchPlace; ++place) {
        const QString link = places[place] + "/" + LinkName;
        if (made[place] == "true") {
            VERIFY_NOTHING_WRONG(wrongWithUsersLink(link, target, user));
        } else {
            QVERIFY2(saysNotMade(log, places[place], "Permission denied"), qPrintable(log.join('\n')));
            QVERIFY(!QFileInfo(link).isSymLink());
        }
    }
    QCOMPARE(folderEntries(rootFolder), QStringList{LinkName});
    QCOMPARE(kindOf(rootFile), QString("file"));
    QCOMPARE(readFile(rootFile), QByteArray("root's own"));
    QCOMPARE(ownerOf(rootFile), QString("0:0"));
}

// The installer's other threads (the window's) keep root's rights while the
// worker acts as the user; the worker gets them back afterwards. A folder of
// a third user's, closed to others, tells root's rights over files apart
// from the user's.
void TestShortcuts::actingAsChangesTheCallingThreadOnly()
{
    if (geteuid() != 0)
        QSKIP("needs root, as the elevated installer");
    Platform::UserAccount nobody;
    nobody.uid = nobody.gid = 65534;
    nobody.home = QStringLiteral("/nonexistent");
    nobody.groups = {65534};
    const QString closed = freshTestFolder() + "/closed";
    QVERIFY(QDir().mkpath(closed));
    QVERIFY(changeOwner(closed, 4242, 4242));
    QCOMPARE(chmod(QFile::encodeName(closed).constData(), 0700), 0);
    openToAll(QFileInfo(closed).path(), environmentRoot(), true);
    const QString ownName = QFileInfo(closed).path() + "/made by the worker";
    const auto groups = [] {
        QVector<gid_t> list(getgroups(0, nullptr));
        list.resize(getgroups(list.size(), list.data()));
        return list;
    };
    const QVector<gid_t> rootGroups = groups();

    QSemaphore acting;
    QSemaphore checked;
    bool wasActing = false;
    bool closedToWorker = false;
    QString workerOwnFile;
    bool openAgain = false;
    std::thread worker([&] {
        {
            const Platform::ActingAs as(nobody);
            wasActing = as.isActing();
            closedToWorker = !writeFile(closed + "/worker", QByteArray());
            workerOwnFile = writeFile(ownName, QByteArray()) ? ownerOf(ownName) : QString();
            acting.release();
            checked.acquire();
        }
        openAgain = writeFile(closed + "/worker", QByteArray());
    });
    acting.acquire();
    const bool openToMain = writeFile(closed + "/main", QByteArray());
    const QVector<gid_t> mainGroups = groups();
    checked.release();
    worker.join();

    QVERIFY(wasActing);
    QVERIFY(closedToWorker);
    QCOMPARE(workerOwnFile, QString("65534:65534"));
    QVERIFY(openToMain);
    QCOMPARE(mainGroups, rootGroups);
    QVERIFY(openAgain);
}

INSTALLER_TEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
