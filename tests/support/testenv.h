#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// Points TMPDIR, HOME, the XDG folders and the installer's own roots (programs
// folder, registry store, instance lock's folder) at a fresh temporary folder
// for the life of the object, so that a test never touches the machine's own
// files; PKEXEC_UID and the SUDO_ variables are unset, so that a test run
// through pkexec or sudo does not reach the home of the user who started it.
// Child processes inherit the same redirection.
// Environments may nest: the inner one puts the variables back when it ends.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    // The environment of the running test executable.
    static const TestEnvironment &current();

    QString root() const { return dir.path(); }
    QString tempDir() const { return root() + "/tmp"; }
    QString home() const { return root() + "/home"; }
    QString runtimeDir() const { return root() + "/runtime"; }
    QString programsDir() const { return root() + "/programs"; }
    QString registryRoot() const { return root() + "/registry"; }
    // The folder of the machine-wide instance lock, so that parallel tests
    // never meet each other's lock.
    QString runDir() const { return root() + "/run"; }
    QString desktopDir() const { return home() + "/Desktop"; }
    QString dataHome() const { return home() + "/.local/share"; }
    // Where the Start-menu and Quick Launch links go; see
    // createShortcutFolders() (package.h).
    QString startMenuDir() const { return dataHome() + "/applications/Programs"; }
    QString quickLaunchDir() const { return dataHome() + "/Microsoft/Internet Explorer/Quick Launch"; }
    // The log file the installer writes in this environment.
    QString logFile() const { return tempDir() + "/CloudGameVelaInstaller.log"; }

private:
    // What the installer finds through the system rather than the
    // environment (on Windows the user's shell folders and the product's
    // uninstall entry) is pointed at this environment, and put back at its
    // end.
    void redirectSystemState();
    void restoreSystemState();

    QTemporaryDir dir;
    const TestEnvironment *previous;
    QList<QPair<QByteArray, QByteArray>> savedVariables; // name, value (null: unset)
    QList<QPair<QString, QString>> savedSystemState; // what restoreSystemState() puts back
};

// Whether the tests run on a POSIX system. Windows lacks what many rows
// need: permission bits and owners, pipes and symbolic links in folders,
// signals, root, mount namespaces.
bool posixSystem();
// Skips the current test on Windows, saying what Windows lacks that it needs.
#define SKIP_WITHOUT_POSIX(lacking)                                      \
    do {                                                                 \
        if (!posixSystem())                                              \
            QSKIP("Windows has no " lacking);                            \
    } while (false)

// The log text the installer has written so far in environment.
QString readLog(const TestEnvironment &environment = TestEnvironment::current());

// An empty folder of the running test function (and data row) inside the
// current environment; what an earlier run left there is removed first.
QString freshTestFolder();

// Verifies that check, which returns a description of what is wrong (empty
// when nothing is), found nothing; the description is the failure message.
#define VERIFY_NOTHING_WRONG(check)                                      \
    do {                                                                 \
        const QString wrong = (check);                                   \
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));                    \
    } while (false)

// Makes this process's mount namespace its own, so that nothing it mounts is
// seen by the rest of the machine and all of it goes when the process ends.
// Call it first thing in main, before any thread starts. False where the
// system refuses (not root, namespaces not allowed); privateMounts() says
// which, later on.
bool enterPrivateMountNamespace();
bool privateMounts();

// For its life, gives this process a /tmp of its own: a fresh folder of the
// machine's /tmp, bound over /tmp in a mount namespace of the process's own.
// What other programs do in /tmp meanwhile is not seen here, and nothing done
// here reaches theirs. The project's source and build folders stay where
// they are when they lie in /tmp (a clone there): they are bound into the
// fresh folder at their own paths. Made first thing in main, before any
// thread starts; where namespaces or mounts are refused, /tmp stays the
// machine's.
class PrivateTemporaryFolder
{
public:
    PrivateTemporaryFolder();
    ~PrivateTemporaryFolder();

    PrivateTemporaryFolder(const PrivateTemporaryFolder &) = delete;
    PrivateTemporaryFolder &operator=(const PrivateTemporaryFolder &) = delete;

private:
    QByteArray backing; // the folder in the machine's /tmp
    QList<QByteArray> kept; // the project's folders bound inside backing
    bool bound = false;
};

// This process's environment without a display server or a platform named
// for the toolkit: what a server or a provisioning script gives a child.
QProcessEnvironment headlessEnvironment();

// Like QTEST_MAIN, with the environment redirected before the application
// object exists. A test that links the windows (installer_gui) gets a widget
// application with the installer's compiled-in resources registered; a test
// of the layers below gets a core application.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define INSTALLER_TEST_APPLICATION(app)                                  \
    QApplication app(argc, argv);                                        \
    Q_INIT_RESOURCE(installer)
#else
#define INSTALLER_TEST_APPLICATION(app) QCoreApplication app(argc, argv)
#endif

// INSTALLER_TEST_MAIN for a test that mounts file systems: it runs in a
// mount namespace of its own.
#define INSTALLER_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestObject)              \
    int main(int argc, char *argv[])                                     \
    {                                                                    \
        enterPrivateMountNamespace();                                    \
        TestEnvironment testEnvironment;                                 \
        INSTALLER_TEST_APPLICATION(app);                                 \
        TestObject tc;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                       \
        return QTest::qExec(&tc, argc, argv);                            \
    }

// INSTALLER_TEST_MAIN with a statement that comes first (a declaration of
// an object that lives as long as the test, such as a PrivateTemporaryFolder).
#define INSTALLER_TEST_MAIN_AFTER(first, TestObject)                     \
    int main(int argc, char *argv[])                                     \
    {                                                                    \
        first;                                                           \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))              \
            qputenv("QT_QPA_PLATFORM", "offscreen");                     \
        TestEnvironment testEnvironment;                                 \
        INSTALLER_TEST_APPLICATION(app);                                 \
        TestObject tc;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                       \
        return QTest::qExec(&tc, argc, argv);                            \
    }

#define INSTALLER_TEST_MAIN(TestObject) INSTALLER_TEST_MAIN_AFTER((void)0, TestObject)
