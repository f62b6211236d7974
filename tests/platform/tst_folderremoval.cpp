// Removal of the folder the installer ran from: a real package folder with
// the real archiver, its payload and what unpacking added.
#include "package.h"
#include "platform/detachedremoval.h"
#include "platformtest.h"
#include "testenv.h"
#include "utilities.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// What the package's installer (the helper) logs when it asks for the
// removal of its own folder.
QString removeOwnFolder(const QString &folder)
{
    return runProcess(folder + "/installer", {"remove"}, QProcessEnvironment::systemEnvironment(), QString(), 60000)
        .errors;
}

// A package made by tools/make-package with installer as its installer, with
// the payload unpacked beside it as the installer leaves it (or not yet,
// before an installation).
void makePackage(const QString &folder, const QString &installer, bool unpacked = true)
{
    const QString payload = QDir::tempPath() + "/payload";
    if (!QFileInfo::exists(payload)) {
        QVERIFY(writeFile(payload + "/CloudGameVela.exe", "launcher"));
        QVERIFY(writeFile(payload + "/uninstaller.exe", "uninstaller"));
        QVERIFY(writeFile(payload + "/docs/readme.txt", "readme"));
        QVERIFY(writeFile(payload + "/.settings", "hidden"));
        QVERIFY(writeFile(payload + "/data/levels/1/map.bin", "map"));
        QVERIFY(QDir().mkpath(payload + "/data/saves"));
    }
    VERIFY_NOTHING_WRONG(packPayload(payload, folder, installer));
    if (unpacked) {
        QVERIFY(runProcess(folder + "/7za.exe", {"x", "-y", "-bd", "vela.7z"}, QProcessEnvironment::systemEnvironment(),
                           folder)
                    .succeeded());
    }
}

// The folder and entries as the "kept" log line names them.
QString keptEntries(const QString &folder, const QStringList &entries)
{
    QString text;
    QDebug(&text) << "rmOpeningFolder: kept for entries not from the package" << folder << entries;
    return text.trimmed();
}

} // namespace

class TestFolderRemoval : public QObject
{
    Q_OBJECT

private:
    // Folders that the table above kept, with one foreign entry each.
    QStringList keptFolders;
    int layouts = 0;

private slots:
    void packageFolderGoesAfterTheInstaller_data();
    void packageFolderGoesAfterTheInstaller();
    void folderWithForeignEntriesStays();
    void entriesAtEveryDepthAreChecked_data();
    void entriesAtEveryDepthAreChecked();
    void invokingUsersDesktopIsProtected_data();
    void invokingUsersDesktopIsProtected();
    void keptFoldersOutliveTheDelay();
    void manyForeignEntriesAreCounted();
    void protectedFolders_data();
    void protectedFolders();
    void missingFolderIsIgnored();
    void rootFolderIsNeverRemoved();
    void changesAfterTheCheck_data();
    void changesAfterTheCheck();
    void mountInsideStays();
};

void TestFolderRemoval::packageFolderGoesAfterTheInstaller_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << "package";
    QTest::newRow("quotes, spaces and commands") << "pkg \"q\" 'a' $(cd;touch pwned) ;cd;touch pwned2 & x";
}

// The helper plays the installer: it schedules the removal of its own folder
// and ends; the folder goes about two seconds later.
void TestFolderRemoval::packageFolderGoesAfterTheInstaller()
{
    QFETCH(QString, name);
    const QString folder = QDir::tempPath() + "/" + name;
    makePackage(folder, helperPath());

    const QString log = removeOwnFolder(folder);
    QVERIFY2(log.startsWith("rmOpeningFolder: /bin/sh -c"), qPrintable(log));
    QVERIFY2(log.trimmed().endsWith(" 3<" + folder + " true"), qPrintable(log));

    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 30000);
    QVERIFY(QFileInfo::exists(QDir::tempPath() + "/payload"));
    QCOMPARE(QDir::home().entryList({"pwned*"}), QStringList());
    QCOMPARE(QDir::temp().entryList({"pwned*"}), QStringList());
}

void TestFolderRemoval::folderWithForeignEntriesStays()
{
    const QString folder = QDir::tempPath() + "/Downloads";
    makePackage(folder, helperPath());
    QVERIFY(writeFile(folder + "/holiday.jpg", "photo"));
    QDir().mkpath(folder + "/.private");

    const QString log = removeOwnFolder(folder);
    QVERIFY2(log.contains("rmOpeningFolder: kept for entries not from the package"), qPrintable(log));
    QVERIFY2(log.contains("(\".private\", \"holiday.jpg\")"), qPrintable(log));
    QVERIFY2(!log.contains("/bin/sh"), qPrintable(log));

    // Longer than the removal would have waited.
    QTest::qWait(4000);
    QVERIFY(QFileInfo::exists(folder + "/holiday.jpg"));
    QVERIFY(QFileInfo::exists(folder + "/vela.7z"));
}

void TestFolderRemoval::entriesAtEveryDepthAreChecked_data()
{
    QTest::addColumn<bool>("unpacked");
    QTest::addColumn<QString>("kind"); // what is added to the package folder: file, folder or link
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("foreign"); // empty: the folder is removed

    QTest::newRow("exact payload tree") << true << "" << "" << QStringList();
    QTest::newRow("package before unpacking") << false << "" << "" << QStringList();
    // A user's file beside the unpacked payload, in a folder the payload has too.
    QTest::newRow("nested foreign file in a payload folder")
        << true << "file" << "docs/thesis.doc" << QStringList{"docs/thesis.doc"};
    QTest::newRow("foreign empty folder") << true << "folder" << "photos" << QStringList{"photos"};
    QTest::newRow("foreign empty folder in a payload folder")
        << true << "folder" << "data/levels/2" << QStringList{"data/levels/2"};
    QTest::newRow("foreign hidden file deep down")
        << true << "file" << "data/levels/1/.notes" << QStringList{"data/levels/1/.notes"};
    QTest::newRow("foreign file in an empty payload folder")
        << true << "file" << "data/saves/slot1" << QStringList{"data/saves/slot1"};
    QTest::newRow("symbolic link to outside the folder")
        << true << "link" << "docs/elsewhere" << QStringList{"docs/elsewhere"};
    QTest::newRow("payload name in another letter case")
        << true << "file" << "Docs/readme.txt" << QStringList{"Docs/readme.txt"};
    QTest::newRow("payload file name at another depth")
        << true << "file" << "docs/CloudGameVela.exe" << QStringList{"docs/CloudGameVela.exe"};
    QTest::newRow("package file name below the top") << true << "file" << "docs/vela.7z" << QStringList{"docs/vela.7z"};
}

// Every entry at every depth must come from the package; one that does not
// keeps the whole folder, and the log names it by its path in the folder.
void TestFolderRemoval::entriesAtEveryDepthAreChecked()
{
    QFETCH(bool, unpacked);
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    QFETCH(QStringList, foreign);
    const QString folder = QDir::tempPath() + QString("/layout-%1").arg(++layouts);
    const QString outside = QDir::tempPath() + "/outside";
    QVERIFY(writeFile(outside + "/precious.txt", "keep me"));
    makePackage(folder, helperPath(), unpacked);
    if (kind == "file")
        QVERIFY(writeFile(folder + "/" + entry, "the user's own"));
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(folder + "/" + entry));
    else if (kind == "link")
        QVERIFY(QFile::link(outside, folder + "/" + entry));

    const QString log = removeOwnFolder(folder);
    if (foreign.isEmpty()) {
        QVERIFY2(log.startsWith("rmOpeningFolder: /bin/sh -c"), qPrintable(log));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 30000);
    } else {
        QVERIFY2(log.contains(keptEntries(folder, foreign)), qPrintable(log));
        QVERIFY2(!log.contains("/bin/sh"), qPrintable(log));
        keptFolders << folder + "/" + entry;
    }
    QVERIFY(QFileInfo::exists(outside + "/precious.txt"));
}

void TestFolderRemoval::invokingUsersDesktopIsProtected_data()
{
    QTest::addColumn<QString>("desktop"); // relative to the package folder
    QTest::newRow("the user's desktop itself") << "";
    QTest::newRow("folder holding the user's desktop") << "/Desktop";
}

// Under pkexec the desktop to protect is that of the user who started the
// installer, not root's.
void TestFolderRemoval::invokingUsersDesktopIsProtected()
{
    QFETCH(QString, desktop);
    TestUser user;
    user.home = QDir::tempPath() + QString("/users/%1").arg(++layouts);
    // Inside the home folder: a desktop the user names outside it is not
    // taken, so it would not be the desktop.
    const QString folder = user.home + QString("/layout-%1").arg(layouts);
    makePackage(folder, helperPath());
    QVERIFY(writeFile(user.home + "/.config/user-dirs.dirs",
                      "XDG_DESKTOP_DIR=\"" + (folder + desktop).toUtf8() + "\"\n"));
    QVERIFY(QDir().mkpath(folder + desktop));

    QProcess installer;
    QString skipReason;
    if (!runAsInvokedBy(installer, user, user.uid, folder + "/installer", {"remove"}, skipReason))
        QSKIP(qPrintable(skipReason));
    const QString log = QString::fromUtf8(installer.readAllStandardError());
    QVERIFY2(log.contains("rmOpeningFolder: not a package folder"), qPrintable(log));
    QVERIFY2(!log.contains("/bin/sh"), qPrintable(log));
    keptFolders << folder + "/vela.7z";
}

// Longer than a removal would have waited.
void TestFolderRemoval::keptFoldersOutliveTheDelay()
{
    QVERIFY(!keptFolders.isEmpty());
    QTest::qWait(4000);
    for (const QString &entry : qAsConst(keptFolders))
        QVERIFY2(QFileInfo(entry).isSymLink() || QFileInfo::exists(entry), qPrintable(entry));
    QVERIFY(QFileInfo::exists(QDir::tempPath() + "/outside/precious.txt"));
}

// A folder full of the user's files names the first twenty and counts the rest.
void TestFolderRemoval::manyForeignEntriesAreCounted()
{
    const QString folder = QDir::tempPath() + "/crowded";
    QStringList names;
    for (int i = 0; i < 25; ++i) {
        names << QString("photo-%1.jpg").arg(i, 2, 10, QChar('0'));
        QVERIFY(writeFile(folder + "/" + names.last(), "photo"));
    }
    LogCapture log;
    rmOpeningFolder(Platform::HeldFolder(folder), 3);
    QCOMPARE(log.criticalLines().size(), 1);
    QVERIFY2(log.lines().first().endsWith(keptEntries(folder, names.mid(0, 20)) + " \"and 5 more\""),
             qPrintable(log.lines().first()));
    QCOMPARE(QDir(folder).count(), uint(25 + 2));
}

void TestFolderRemoval::protectedFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("desktop");
    QTest::newRow("home folder") << QDir::homePath() << QString();
    QTest::newRow("folder holding the desktop") << QDir::tempPath() + "/holder" << QDir::tempPath() + "/holder/Desktop";
    QTest::newRow("the desktop itself") << QDir::tempPath() + "/holder/Desktop" << QDir::tempPath() + "/holder/Desktop";
}

// Even when they hold nothing but a package, these folders are never removed.
void TestFolderRemoval::protectedFolders()
{
    QFETCH(QString, folder);
    QFETCH(QString, desktop);
    const QString userDirs = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/user-dirs.dirs";
    if (!desktop.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(writeFile(userDirs, "XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n"));
        QDir().mkpath(desktop);
    }

    LogCapture log;
    rmOpeningFolder(Platform::HeldFolder(folder), 3);
    QFile::remove(userDirs);

    QCOMPARE(log.lines().size(), 1);
    QCOMPARE(log.criticalLines().size(), 1);
    QVERIFY2(log.lines().first().contains("rmOpeningFolder: not a package folder"), qPrintable(log.lines().first()));
    QVERIFY(QFileInfo::exists(folder));
}

void TestFolderRemoval::missingFolderIsIgnored()
{
    LogCapture log;
    rmOpeningFolder(Platform::HeldFolder(QDir::tempPath() + "/never-made"), 3);
    QCOMPARE(log.lines(), QStringList());
}

// The root folder is asked for from a helper whose view of the root file
// system is read-only (a private mount namespace), so that even a removal
// scheduled by a fault here could not delete a thing.
void TestFolderRemoval::rootFolderIsNeverRemoved()
{
    if (geteuid() != 0)
        QSKIP("needs root to make a read-only view of the root file system");
    const ProcessRun helper = runProcess(
        "/usr/bin/unshare",
        {"--mount", "--propagation", "private", "/bin/sh", "-c",
         "mount --rbind / / && mount -o remount,bind,ro / || exit 77; exec \"$@\"", "sh", helperPath(),
         "remove-folder", "/"},
        QProcessEnvironment::systemEnvironment(), QString(), 60000);
    if (helper.exitCode == 77)
        QSKIP("cannot make a read-only view of the root file system here");
    QCOMPARE(helper.exitCode, 0);
    const QString log = helper.errors;
    QVERIFY2(log.contains("rmOpeningFolder: not a package folder \"/\""), qPrintable(log));
    QVERIFY2(!log.contains("rmOpeningFolder: /bin/sh"), qPrintable(log));
}

void TestFolderRemoval::changesAfterTheCheck_data()
{
    // A shell script run as "nobody" in the test's folder ($1) once the
    // removal is scheduled and before it runs: a user who owns home and the
    // package folder's parent home/Downloads, and may write in the package
    // folder, but not in victim, outside or the package's own folders.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("package"); // where the package folder is afterwards
    QTest::addColumn<QString>("victim");  // a folder of root's that must stay whole

    const QString renameParent = "mv \"$1/home/Downloads\" \"$1/home/Downloads.old\" && ";
    QTest::newRow("parent renamed, a link to a folder of the same names in its place")
        << renameParent + "ln -s \"$1/victim\" \"$1/home/Downloads\"" << "home/Downloads.old/package"
        << "victim/package";
    QTest::newRow("parent renamed, a folder holding one of the same name in its place")
        << renameParent + "mv \"$1/home/stash\" \"$1/home/Downloads\"" << "home/Downloads.old/package"
        << "home/Downloads/package";
    QTest::newRow("links planted in the package folder, one in place of a payload folder")
        << "cd \"$1/home/Downloads/package\" && ln -s \"$1/outside\" escape && mv docs docs.old"
           " && ln -s \"$1/outside\" docs"
        << "home/Downloads/package" << "outside";
}

// The removal reaches the folder the installer was started from through the
// handle it opened at its start: what is renamed, linked or put in place of
// the folder's path between the check and the removal changes nothing, and
// links are removed as links.
void TestFolderRemoval::changesAfterTheCheck()
{
    QFETCH(QString, steps);
    QFETCH(QString, package);
    QFETCH(QString, victim);
    if (geteuid() != 0)
        QSKIP("needs root to act as another user");
    const QString root = freshTestFolder();
    QVERIFY(QDir().mkpath(root + "/home"));
    openToAll(root + "/home", TestEnvironment::current().root(), true);
    const ProcessRun made = runAsNobody("/bin/mkdir", {root + "/home/Downloads", root + "/home/stash"},
                                        QProcessEnvironment::systemEnvironment());
    QVERIFY2(made.succeeded(), qPrintable(made.errors));
    const QString folder = root + "/home/Downloads/package";
    makePackage(folder, helperPath());
    openToAll(folder, root, true);
    for (const char *kept : {"victim/package", "home/stash/package", "outside"})
        QVERIFY(writeFile(root + "/" + kept + "/precious.txt", "keep me"));

    const QString log = removeOwnFolder(folder);
    QVERIFY2(log.startsWith("rmOpeningFolder: /bin/sh -c"), qPrintable(log));
    const ProcessRun hostile =
        runAsNobody("/bin/sh", {"-c", steps, "sh", root}, QProcessEnvironment::systemEnvironment());
    QVERIFY2(hostile.succeeded(), qPrintable(hostile.errors));
    QVERIFY2(QFileInfo::exists(root + "/" + package + "/vela.7z"), "the removal ran before the steps were done");

    // Until the removal has run, or has gone astray.
    const auto victimIsWhole = [&] {
        return folderEntries(root + "/" + victim) == QStringList{"precious.txt"}
            && readFile(root + "/" + victim + "/precious.txt") == "keep me";
    };
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(root + "/" + package) || !victimIsWhole(), 30000);
    QVERIFY2(victimIsWhole(), "the removal reached another folder than the package folder");
    QVERIFY(!QFileInfo::exists(root + "/" + package));
}

// What is mounted inside the package folder stays, with all it holds. The
// mount lives in a private mount namespace, with the helper that schedules
// the removal and so with the removal itself; a shell in that namespace
// waits until the removal has run and shows what the mount then holds. The
// mount covers a payload folder with its own file, so the check passes.
void TestFolderRemoval::mountInsideStays()
{
    if (geteuid() != 0)
        QSKIP("needs root to mount");
    const QString folder = freshTestFolder() + "/package";
    makePackage(folder, helperPath());
    const QString script = "mount -t tmpfs -o size=1m tmpfs \"$1/docs\" || exit 77\n"
                           "printf readme > \"$1/docs/readme.txt\"\n"
                           "\"$1/installer\" remove || exit 1\n"
                           "i=0\n"
                           "while [ \"$(ls -A -- \"$1\")\" != docs ] && [ $i -lt 300 ]; do\n"
                           "    sleep 0.1; i=$((i + 1))\n"
                           "done\n"
                           "cat -- \"$1/docs/readme.txt\"\n";
    const ProcessRun run = runProcess(
        "/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh", folder},
        QProcessEnvironment::systemEnvironment(), QString(), 60000);
    if (run.exitCode == 77 || run.errors.startsWith("unshare:"))
        QSKIP(qPrintable("cannot mount in a private mount namespace here: " + run.errors));
    QVERIFY2(run.errors.startsWith("rmOpeningFolder: /bin/sh -c"), qPrintable(run.errors));
    QCOMPARE(run.output, QString("readme"));
    QCOMPARE(folderEntries(folder), QStringList{"docs"});
}

INSTALLER_TEST_MAIN(TestFolderRemoval)
#include "tst_folderremoval.moc"
