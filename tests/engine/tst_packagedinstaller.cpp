// The real installer executable, started silently from a package made by
// tools/make-package, as a deployment script starts it: what the caller's
// process settings and the package's medium do to an installation.

#include "enginefixture.h"
#include "processes.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

bool mountNamespacesAllowed()
{
    return runProcess("unshare", {"--mount", "--propagation", "private", "true"}).succeeded();
}

// Runs command through /bin/sh -c script, which ends with exec "$@"; the
// installer's log lands in the test's temporary folder.
ProcessRun runThroughShell(const QString &script, const QStringList &command,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return runProcess("/bin/sh", QStringList{"-c", script, "sh"} + command, environment);
}

} // namespace

class TestPackagedInstaller : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createdFoldersAreNotOpenToOtherUsers_data();
    void createdFoldersAreNotOpenToOtherUsers();
    void readOnlyPackageFolder();
    void toolkitDebugOutput_data();
    void toolkitDebugOutput();

private:
    QString root;
    QString packageDir;
    QString destination;
};

void TestPackagedInstaller::init()
{
    // As the installer names its own folder.
    root = QFileInfo(freshTestFolder()).canonicalFilePath();
    QVERIFY(!root.isEmpty());
    const QString payload = root + "/payload";
    packageDir = root + "/package";
    destination = root + "/destination";
    QVERIFY(QDir().mkpath(destination));
    QFile::remove(TestEnvironment::current().logFile());

    // The launcher and a file others may read and run or read; one only its
    // owner may read.
    QVERIFY(writeFile(payload + "/CloudGameVela.exe", "#!/bin/sh\n"));
    QVERIFY(writeFile(payload + "/docs/readme.txt", "read me\n"));
    QVERIFY(writeFile(payload + "/docs/nested/private.txt", "mine\n"));
    QVERIFY(QFile::setPermissions(payload + "/CloudGameVela.exe",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(payload + "/docs/readme.txt",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(payload + "/docs/nested/private.txt", QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(makePackage(payload, packageDir, INSTALLER_BIN));
}

void TestPackagedInstaller::createdFoldersAreNotOpenToOtherUsers_data()
{
    QTest::addColumn<QString>("umask");

    // Every created folder was once drwxrwxrwx: any user could replace the
    // launcher.
    QTest::newRow("umask 000") << "000";
    // Other users could not run the product.
    QTest::newRow("umask 077") << "077";
    QTest::newRow("umask 022") << "022";
}

// Folders come out 0755 and files with their packed permission bits,
// whatever the caller's umask.
void TestPackagedInstaller::createdFoldersAreNotOpenToOtherUsers()
{
    QFETCH(QString, umask);

    // Its folders do not exist yet: the installer creates them.
    const QString registryRoot = root + "/registry/store";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("INSTALLER_REGISTRY_ROOT", registryRoot);
    const ProcessRun run = runThroughShell("umask " + umask + "; exec \"$@\"",
                                    {packageDir + "/installer", "-u", "-s", "-d", destination}, environment);
    QVERIFY2(run.succeeded(), qPrintable(run.errors + readLog()));
    QVERIFY(readLog().contains("installed without UI"));

    QCOMPARE(treeFolders(destination), QStringList({"docs", "docs/nested"}));
    for (const QString &folder : QStringList{destination + "/docs", destination + "/docs/nested",
                                              root + "/registry", registryRoot})
        QVERIFY2(modeOf(folder) == "0755", qPrintable(modeOf(folder) + " " + folder));
    QCOMPARE(modeOf(destination + "/CloudGameVela.exe"), QString("0755"));
    QCOMPARE(modeOf(destination + "/docs/readme.txt"), QString("0644"));
    QCOMPARE(modeOf(destination + "/docs/nested/private.txt"), QString("0600"));
}

// A package on a disc or a read-only share: nothing is written into the
// package folder, so it installs from there as from anywhere else.
void TestPackagedInstaller::readOnlyPackageFolder()
{
    if (!mountNamespacesAllowed())
        QSKIP("a private mount namespace (unshare --mount) is not allowed here, and as an administrator "
              "only a read-only mount keeps the installer from writing into its folder");

    // Administrator rights ignore permission bits; a read-only bind mount of
    // the package folder onto itself, in a mount namespace of the run's own,
    // is a read-only medium for everyone.
    const ProcessRun run = runThroughShell(
            "unshare --mount --propagation private /bin/sh -c '"
            "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" || exit 99; "
            "exec \"$@\"' \"$@\"",
            {packageDir, packageDir + "/installer", "-u", "-s", "-d", destination});
    if (run.exitCode == 99)
        QSKIP(qPrintable("a read-only bind mount is not allowed here: " + run.errors));

    QVERIFY2(run.succeeded(), qPrintable(run.errors + readLog()));
    QVERIFY(readLog().contains("installed without UI"));
    QVERIFY(treeFiles(destination).contains("CloudGameVela.exe"));
    QCOMPARE(treeFiles(packageDir), QStringList({"7za.exe", "installer", "vela.7z"}));
}

void TestPackagedInstaller::toolkitDebugOutput_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");

    // A successful install aborted at exit (134): the toolkit's plugin loader
    // logged while the process was torn down, after the log was shut.
    QTest::newRow("QT_DEBUG_PLUGINS") << "QT_DEBUG_PLUGINS" << "1";
    QTest::newRow("every debug category") << "QT_LOGGING_RULES" << "*.debug=true";
}

// What a caller asks the toolkit to say does not change how the run ends.
void TestPackagedInstaller::toolkitDebugOutput()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variable, value);

    const ProcessRun run = runProcess(packageDir + "/installer", {"-u", "-s", "-d", destination}, environment);
    QVERIFY2(run.finished && run.exitCode == 0,
             qPrintable(QString("exit code %1\n").arg(run.exitCode) + run.errors.right(2000)));
    QVERIFY(readLog().contains("installed without UI"));
    QVERIFY(treeFiles(destination).contains("CloudGameVela.exe"));
}

INSTALLER_TEST_MAIN(TestPackagedInstaller)
#include "tst_packagedinstaller.moc"
