#include "testenv.h"

#include "files.h"

#include <QDir>
#include <QProcessEnvironment>

namespace {
const TestEnvironment *currentEnvironment = nullptr;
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
    "SUDO_UID", "SUDO_GID", "SUDO_USER", "TEMP", "TMP",
};
}

// Puts back what the variables held before, so that an environment made
// after this one is not made inside a folder that no longer exists.
TestEnvironment::~TestEnvironment()
{
    restoreSystemState();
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
    // Windows takes the temporary folder (and so the installer's log) from these.
    qputenv("TEMP", QDir::toNativeSeparators(tempDir()).toLocal8Bit());
    qputenv("TMP", QDir::toNativeSeparators(tempDir()).toLocal8Bit());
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
    redirectSystemState();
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
