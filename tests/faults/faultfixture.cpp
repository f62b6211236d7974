/*
 * Runs each row of the fault suite against the real installer as root and checks what it leaves
 * behind. initTestCase runs once: it checks for root, builds a pristine package and probes for
 * private namespaces and strace. init gives each row a fresh TestEnvironment, shortcut folders, an
 * empty destination and a snapshot of the machine. cleanup kills what the row left running,
 * removes its folders and compares the machine with that snapshot. In between, rows copy the
 * package, start silent installs and judge them with helpers that return an empty text on success
 * or a sentence saying what is wrong.
 */
#include "faultfixture.h"

void FaultFixture::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root: the installer started by anyone else only starts itself again through pkexec");
    outerRoot = TestEnvironment::current().root();
    // Built once in the outer root, outside every row's folder, and copied into each row by
    // copyDemoPackage, so a row may damage its copy freely.
    pristinePackage = outerRoot + "/pristine-package";
    VERIFY_NOTHING_WRONG(makePackage(pristinePackage));
    // Gates isolate() in silentInstall and the REQUIRE_NAMESPACES rows; the probe folder lives in
    // the outer root, not in a row's.
    namespaces = canUseNamespaces(outerRoot + "/namespace-probe");
    // True only when strace can follow a trivial run of true to a successful end.
    tracing = runProcess("strace", {"-f", "-qq", "-o", "/dev/null", "true"}).succeeded();
}

void FaultFixture::init()
{
    environment.reset(new TestEnvironment);
    createShortcutFolders(*environment);
    QVERIFY(QDir().mkpath(destDir()));
    // Taken once the row's folders exist, so only what happens after this counts against the row
    // in cleanup.
    machineBefore = machineSnapshot();
}

void FaultFixture::cleanup()
{
    // Whatever a row left running from its folders: installers held at a
    // gate, archivers, launchers.
    killProcesses(processesInside(root()));
    // SIGKILL does not take effect at once, so this waits up to ten seconds until no process runs
    // from the row's folders.
    QTRY_VERIFY_WITH_TIMEOUT(processesInside(root()).isEmpty(), 10000);
    const QStringList machineAfter = machineSnapshot();
    // Names that are not text are beyond the temporary folder's own removal.
    QProcess::execute("rm", {"-rf", "--one-file-system", "--", root()});
    environment.reset();
    // Compared last because QCOMPARE returns from cleanup on a mismatch, and the removal and reset
    // above must already have happened.
    QCOMPARE(machineAfter, machineBefore);
}

QStringList FaultFixture::shortcutPaths() const
{
    return {environment->desktopDir() + "/" + linkName, environment->startMenuDir() + "/" + linkName,
            environment->quickLaunchDir() + "/" + linkName};
}

bool FaultFixture::copyDemoPackage() const
{
    // -a keeps modes and links, such as the installer's execute bit.
    return runProcess("cp", {"-a", pristinePackage, packageDir()}).succeeded();
}

QString FaultFixture::packWithTheArchiver(const QString &payload) const
{
    return repackPayload(payload, packageDir());
}

QString FaultFixture::writeBulkyPayload(const QString &folder, int mebibytes) const
{
    // Zeros: a big file that packs small, unpacks fast and sits sparse in the payload.
    const QString blob = folder + "/data/blob.bin";
    // The first step that fails ends the function with a message; for 5 mebibytes the blob is
    // resized to 5 * 1024 * 1024 = 5242880 bytes, computed in qint64.
    if (!writeExecutable(folder + "/" + launcherName, "#!/bin/sh\necho started\n")
        || !writeFile(folder + "/uninstaller.exe", "#!/bin/sh\nexit 0\n") || !writeFile(blob, QByteArray())
        || !QFile::resize(blob, qint64(mebibytes) * 1024 * 1024))
        return "cannot write the payload in " + folder;
    return {};
}

std::unique_ptr<InstallerProcess> FaultFixture::silentInstall(const QString &dest, const QStringList &more,
                                                             bool machineProcesses) const
{
    // The row's extra arguments follow -u, -d and dest.
    auto run = std::make_unique<InstallerProcess>(packageDir() + "/installer", QStringList{"-u", "-d", dest} + more);
    run->setWorkingDirectory(root());
    // Without namespaces the run sees every process on the machine, whatever machineProcesses
    // says.
    if (namespaces && !machineProcesses)
        run->isolate();
    return run;
}

bool FaultFixture::killInstaller(InstallerProcess &run) const
{
    const QString installer = packageDir() + "/installer";
    const QList<qint64> installers = processesRunning(installer);
    // With none or several matching installers there is no telling which to kill, so nothing is
    // killed and false is returned.
    if (installers.size() != 1)
        return false;
    // Read before the kill, while /proc still shows the installer; under a prefix this parent is
    // the tracer.
    const qint64 parent = parentOf(installers.first());
    killProcesses(installers);
    // Polls every 50 ms up to 200 times, about ten seconds.
    for (int waited = 0; waited < 200 && !processesRunning(installer).isEmpty(); ++waited)
        QTest::qWait(50);
    // A tracer may hold on to its delayed call after its tracee is gone.
    if (run.hasPrefix())
        killProcesses({parent});
    return processesRunning(installer).isEmpty();
}

QString FaultFixture::leftNothing(const QString &dest) const
{
    // Checks the destination, then the store, then the shortcuts, and reports only the first thing
    // found.
    const QStringList inDest = folderFingerprint(dest);
    if (!inDest.isEmpty())
        return "the destination holds: " + inDest.join(", ");
    const QString location = registeredLocation(storeFile());
    if (!location.isNull())
        return "registered at " + location;
    const QStringList shortcuts = findShortcuts(*environment);
    if (!shortcuts.isEmpty())
        return "shortcuts made: " + shortcuts.join(", ");
    return {};
}

QString FaultFixture::filesIn(const QString &dest, const QStringList &files) const
{
    // Exact list equality: the count, the order and each fingerprint must match.
    const QStringList found = fileFingerprints(dest);
    if (found == files)
        return {};
    return "the destination holds\n    " + found.join("\n    ") + "\n  instead of\n    " + files.join("\n    ");
}

QString FaultFixture::shortcutsTo(const QString &dest) const
{
    const QString launcher = dest + "/" + launcherName;
    for (const QString &shortcut : shortcutPaths()) {
        const QString target = rawLinkTarget(shortcut);
        // Compares the raw target text, so a path that leads to the launcher through a link still
        // fails.
        if (target != launcher)
            return shortcut + " leads to \"" + target + "\", not to " + launcher;
    }
    return {};
}

// dest holds exactly files, the store names dest and every shortcut leads to
// its launcher.
QString FaultFixture::installedInto(const QString &dest, const QStringList &files) const
{
    QString error = filesIn(dest, files);
    if (!error.isEmpty())
        return error;
    const QString location = registeredLocation(storeFile());
    // The store's value ends with a slash, so a destination /r/dest must be registered as
    // /r/dest/.
    if (location != dest + "/")
        return "registered at \"" + location + "\", not at " + dest + "/";
    return shortcutsTo(dest);
}

QString FaultFixture::sharedFolder(const QString &name) const
{
    const QString folder = root() + "/" + name;
    QDir().mkpath(folder);
    openToAll(folder, outerRoot, true);
    return folder;
}

bool FaultFixture::shellAsNobody(const QString &script) const
{
    // Runs from / with the test's own environment, so the script must use absolute paths or ones
    // valid from /.
    const ProcessRun run = ::runAsNobody("/bin/sh", {"-c", script}, QProcessEnvironment::systemEnvironment(), "/");
    if (!run.succeeded())
        qWarning("as nobody: %s: %s", qPrintable(script), qPrintable(run.errors));
    return run.succeeded();
}

QString FaultFixture::makeVictim() const
{
    const QString victim = root() + "/victim";
    writeFile(victim + "/file.txt", "root's own file");
    writeFile(victim + "/tree/inner.txt", "root's own tree");
    // The record's file entry climbs out with .. to the victim's own file.
    writeFile(victim + "/root-record", "CloudGameVela install record 1\ntag x\nswap\nF 0 0 0 ../victim/file.txt\n");
    QDir().mkpath(victim + "/empty");
    openToAll(victim, outerRoot, false);
    return victim;
}

void FaultFixture::holdAtRename(InstallerProcess &run, int when, int seconds) const
{
    // -e inject delays entry into the when-th renameat2 call; for example when 2 and seconds 30
    // hold the second rename for 30 s. -f follows the installer's children.
    run.setPrefix({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                   QString("inject=renameat2:delay_enter=%1s:when=%2").arg(seconds).arg(when)});
}

QString FaultFixture::prepareFirstStart(InstallerProcess &run, FirstStart firstStart) const
{
    QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
    switch (firstStart) {
    case FirstStart::SameSession:
        break;
    case FirstStart::OtherRuntimeFolder: {
        const QString runtime = root() + "/other-session";
        QDir().mkpath(runtime);
        // Mode 0700 for the owner alone, as a session's runtime folder has.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        session.insert("XDG_RUNTIME_DIR", runtime);
        break;
    }
    case FirstStart::SquattedRuntimeRoot: {
        // pkexec clears XDG_RUNTIME_DIR and TMPDIR: the run's temporary folder
        // is /tmp, a fresh one in its namespace, with the test's folder bound
        // back in. There nobody makes runtime-root first; the run's log is
        // copied out when it ends.
        session.remove("XDG_RUNTIME_DIR");
        session.remove("TMPDIR");
        // Set here because this case returns before the shared setEnvironment below.
        run.setEnvironment(session);
        const QString log = root() + "/first-run.log";
        // Runs in the set-up after the tmpfs covers /tmp, so the folder lands in the run's own
        // /tmp and not the machine's.
        const QString squat = (asNobody() + QStringList{"mkdir", "-m", "0700", "/tmp/runtime-root"}).join(' ');
        // fd 3 keeps the row's folder open before the tmpfs hides it; the bind through
        // /proc/self/fd/3 brings it back, and --no-canonicalize keeps mount from resolving that
        // path.
        run.usePrivateMounts(QString("exec 3<%1\nmount -t tmpfs -o mode=1777 tmpfs /tmp\nmkdir -p %1\n"
                                     "mount --no-canonicalize --bind /proc/self/fd/3 %1\n%2")
                                 .arg(shellQuoted(root()), squat),
                             "cp /tmp/CloudGameVelaInstaller.log " + shellQuoted(log));
        // Copied out by the after step because the run's /tmp vanishes with its namespace.
        return log;
    }
    }
    run.setEnvironment(session);
    // The other two cases log to the environment's usual log file.
    return environment->logFile();
}
