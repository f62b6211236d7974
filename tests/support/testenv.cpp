#include "testenv.h"

#include "files.h"

#include <QDir>

#include <QProcess>

#include <algorithm>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {
const TestEnvironment *currentEnvironment = nullptr;
bool ownMountNamespace = false;
}

bool enterPrivateMountNamespace()
{
    ownMountNamespace = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ownMountNamespace;
}

bool privateMounts()
{
    return ownMountNamespace;
}

PrivateTemporaryFolder::PrivateTemporaryFolder()
{
    if (!enterPrivateMountNamespace())
        return;
    char name[] = "/tmp/installer-tests-XXXXXX";
    if (!::mkdtemp(name))
        return;
    backing = name;
    // The project's folders in /tmp are bound into the fresh folder at their
    // own paths, so that the tests still reach the programs they run.
    for (const QByteArray &folder : {QByteArray(SOURCE_DIR), QByteArray(BINARY_DIR)}) {
        if (!folder.startsWith("/tmp/"))
            continue;
        const QByteArray inside = backing + folder.mid(4);
        if (std::any_of(kept.cbegin(), kept.cend(), [&inside](const QByteArray &k) { return inside.startsWith(k + '/'); }))
            continue;
        if (!QDir().mkpath(QString::fromLocal8Bit(inside))
            || ::mount(folder.constData(), inside.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return;
        kept.append(inside);
    }
    // As the machine's /tmp: every user may make entries of their own there.
    bound = ::chmod(name, 01777) == 0 && ::mount(name, "/tmp", nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (bound && ::umount2("/tmp", MNT_DETACH) != 0)
        return; // the folder is still /tmp here: nothing of it is removed
    // The project's folders bound inside go first: the removal below must
    // never reach them.
    for (const QByteArray &inside : qAsConst(kept)) {
        if (::umount2(inside.constData(), MNT_DETACH) != 0)
            return;
    }
    // Names that are not text are beyond the toolkit's own removal.
    if (!backing.isEmpty())
        QProcess::execute("rm", {"-rf", "--one-file-system", "--", QString::fromLocal8Bit(backing)});
}

const TestEnvironment &TestEnvironment::current()
{
    Q_ASSERT(currentEnvironment);
    return *currentEnvironment;
}

namespace {
const char *const redirectedVariables[] = {
    "TMPDIR", "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
    "XDG_DESKTOP_DIR", "INSTALLER_PROGRAMS_DIR", "INSTALLER_REGISTRY_ROOT", "INSTALLER_RUN_DIR", "PKEXEC_UID",
    "SUDO_UID", "SUDO_GID", "SUDO_USER",
};
}

// Puts back what the variables held before, so that an environment made
// after this one is not made inside a folder that no longer exists.
TestEnvironment::~TestEnvironment()
{
    for (const auto &variable : qAsConst(savedVariables)) {
        if (variable.second.isNull())
            qunsetenv(variable.first.constData());
        else
            qputenv(variable.first.constData(), variable.second);
    }
    currentEnvironment = previous;
}

TestEnvironment::TestEnvironment() : previous(currentEnvironment)
{
    if (!dir.isValid())
        qFatal("cannot create a temporary folder for the test: %s", qPrintable(dir.errorString()));
    currentEnvironment = this;
    for (const char *name : redirectedVariables)
        savedVariables.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    const QStringList folders = {tempDir(), home(), runtimeDir(), programsDir(), registryRoot(), runDir(),
                                 desktopDir(), dataHome(), home() + "/.config", home() + "/.cache"};
    for (const QString &folder : folders)
        QDir().mkpath(folder);
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The instance lock's folder is used only when no one else may write to it.
    QFile::setPermissions(runDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    qputenv("TMPDIR", tempDir().toLocal8Bit());
    qputenv("HOME", home().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home() + "/.cache").toLocal8Bit());
    qputenv("XDG_DESKTOP_DIR", desktopDir().toLocal8Bit());
    qputenv("INSTALLER_PROGRAMS_DIR", programsDir().toLocal8Bit());
    qputenv("INSTALLER_REGISTRY_ROOT", registryRoot().toLocal8Bit());
    qputenv("INSTALLER_RUN_DIR", runDir().toLocal8Bit());
    // Set, it would send the links into the home of the user who ran pkexec.
    qunsetenv("PKEXEC_UID");
    for (const char *name : {"SUDO_UID", "SUDO_GID", "SUDO_USER"})
        qunsetenv(name);
}

QProcessEnvironment headlessEnvironment()
{
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        headless.remove(variable);
    return headless;
}

QString readLog(const TestEnvironment &environment)
{
    return QString::fromUtf8(readFile(environment.logFile()));
}

QString freshTestFolder()
{
    // Named after the test and its row, each kept to one plain folder name, so
    // that the removal below stays inside the environment.
    const auto plainName = [](QString name) { return name.replace('/', '_').replace("..", "__"); };
    QString folder = TestEnvironment::current().root() + "/" + plainName(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        folder += "/" + plainName(QTest::currentDataTag());
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}
