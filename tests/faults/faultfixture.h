#pragma once

// The fault suite's fixture: the real installer, started as a child process
// from real packages made by tools/make-package, run into damaged packages,
// destinations it must not or cannot use, broken registry stores, a running
// launcher, a second instance, a kill halfway, planted links and hostile
// files. Each suite of the fault suite is a table of rows on this fixture;
// cleanup() checks that nothing outside the test's own folders changed.

#include "faultrun.h"
#include "files.h"
#include "package.h"
#include "testenv.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QtEndian>

#include <memory>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

const QString launcherName = QStringLiteral("CloudGameVela.exe");
const QString linkName = QString::fromUtf8(u8"维拉云端.lnk");
const int exitFailure = 255;   // exit(-1) as the parent sees it
const int exitKilled = 128 + 9; // SIGKILL, as the shell reports it

enum class Damage { CorruptArchive, TruncatedArchive, MissingArchive, MissingArchiver, ArchiverNotExecutable };
enum class StoreFault { Garbage, Folder, ReadOnly, Empty };
enum class Phase { Unpack, Copy };
// How the first of two installs at the same time is started.
enum class FirstStart { SameSession, OtherRuntimeFolder, SquattedRuntimeRoot };

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(StoreFault)
Q_DECLARE_METATYPE(Phase)
Q_DECLARE_METATYPE(FirstStart)

// Skips a row that needs root and private namespaces where they are not to
// be had.
#define REQUIRE_NAMESPACES()                                                                            \
    do {                                                                                                \
        if (!namespaces)                                                                                \
            QSKIP("needs root and private mount and process namespaces (unshare, mount); not available"); \
    } while (false)

// Compares a run's exit code; on a mismatch the installer's log says why.
#define COMPARE_EXIT(actual, expected)                                                        \
    do {                                                                                      \
        const int runExit = (actual);                                                       \
        if (runExit != int(expected))                                                       \
            qWarning("exit code %d; the installer's log:\n%s", runExit, qPrintable(log())); \
        QCOMPARE(runExit, int(expected));                                                   \
    } while (false)

class FaultFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    QString root() const { return environment->root(); }
    QString packageDir() const { return root() + "/package"; }
    // An empty folder to install into, made for each row.
    QString destDir() const { return root() + "/dest"; }
    QString storeFile() const { return environment->registryRoot() + "/HKEY_LOCAL_MACHINE.reg"; }
    QString log() const { return readLog(*environment); }
    // What is wrong with the line a failed run printed to say why.
    QString terminalWrong(InstallerProcess &run, const QString &text) const
    {
        return terminalLineWrong(run.output(), text, environment->logFile());
    }
    QStringList shortcutPaths() const;
    QStringList demoFiles() const { return fileFingerprints(SOURCE_DIR "/demo/payload"); }

    bool copyDemoPackage() const;
    // Packs payload into the package's vela.7z with its archiver alone, past
    // what make-package refuses.
    QString packWithTheArchiver(const QString &payload) const;
    // A payload with a launcher, an uninstaller and a big data file.
    QString writeBulkyPayload(const QString &folder, int mebibytes) const;
    // A silent install from the package. Where namespaces are to be had it
    // sees only its own processes, so that a launcher running elsewhere on
    // the machine cannot stop it; machineProcesses lets it see them all.
    std::unique_ptr<InstallerProcess> silentInstall(const QString &dest, const QStringList &more = {},
                                                    bool machineProcesses = false) const;
    // Sets run up to start as firstStart asks; returns the file its log ends in.
    QString prepareFirstStart(InstallerProcess &run, FirstStart firstStart) const;
    // Kills the package's installer (and a tracer it runs under) and waits
    // until it is gone; false when there was no one installer to kill.
    bool killInstaller(InstallerProcess &run) const;

    // Each returns what is wrong, or an empty text.
    QString leftNothing(const QString &dest) const;
    QString installedInto(const QString &dest, const QStringList &files) const;
    QString filesIn(const QString &dest, const QStringList &files) const;
    QString shortcutsTo(const QString &dest) const;

    // A folder below the row's own that the user nobody may write to.
    QString sharedFolder(const QString &name) const;
    // Runs script with /bin/sh as nobody; false when it fails.
    bool shellAsNobody(const QString &script) const;
    // A folder of root's that a hostile run must leave as it is: a file, a
    // tree, an empty folder and a file that looks like a record.
    QString makeVictim() const;
    // Holds the installer's tracer at the when-th rename for seconds.
    void holdAtRename(InstallerProcess &run, int when, int seconds) const;

    std::unique_ptr<TestEnvironment> environment;
    QStringList machineBefore;
    QString outerRoot;
    QString pristinePackage;
    bool namespaces = false;
    bool tracing = false;
};

// A fault suite runs with a /tmp of its own, so that the check of the top of
// /tmp after each row sees only what the suite itself did there, never what
// other programs on the machine do meanwhile.
#define FAULT_TEST_MAIN(TestObject) \
    INSTALLER_TEST_MAIN_AFTER(const PrivateTemporaryFolder privateTemporaryFolder, TestObject)
