/*
 * Packs payloads into packages whose installer is the install runner, runs that runner as a child
 * process, and sorts its output lines by their first word into progress, error and log lists,
 * which the InstallRun lookups then search.
 */
#include "enginefixture.h"

#include "package.h"

#include <QProcess>
#include <QRegularExpression>

// A match is never null, even when empty, which is how hasLog() tells it from no match.
QString InstallRun::logLine(const QString &prefix) const
{
    for (const QString &line : log) {
        if (line.startsWith(prefix))
            return line;
    }
    return QString();
}

int InstallRun::countLog(const QString &prefix) const
{
    int count = 0;
    for (const QString &line : log)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

void fillPayload(const QString &root, int version, int extraFiles)
{
    const QByteArray tag = "v" + QByteArray::number(version);
    writeExecutable(root + "/CloudGameVela.exe", "#!/bin/sh\necho " + tag + "\n");
    writeFile(root + "/uninstaller.exe", "uninstall " + tag);
    writeFile(root + "/docs/read me.txt", "read me " + tag);
    writeFile(root + "/common/same.txt", "unchanged");
    writeFile(root + "/only-v" + QByteArray::number(version) + "/file.txt", tag);
    // The two versions swap a file and a folder under the same names, so an upgrade must replace
    // entries of the other kind.
    if (version == 1) {
        writeFile(root + "/turns/into-folder", "a file in version 1");
        writeFile(root + "/turns/into-file/inside.txt", "a folder in version 1");
    } else {
        writeFile(root + "/turns/into-folder/inside.txt", "a folder in version 2");
        writeFile(root + "/turns/into-file", "a file in version 2");
    }
    // Example: i = 2007 in version 2 writes many/7/file2007.dat, since 2007 % 20 = 7, holding
    // "v22007".
    for (int i = 0; i < extraFiles; ++i)
        writeFile(root + QString("/many/%1/file%2.dat").arg(i % 20).arg(i), tag + QByteArray::number(i));
}

QStringList leftovers(const QString &root)
{
    // Keeps the lines in which some path component begins with .CloudGameVela-.
    return folderFingerprint(root).filter(QRegularExpression("(^|/)\\.CloudGameVela-"));
}

bool makePackage(const QString &payload, const QString &package, const QString &installer)
{
    const QString error = packPayload(payload, package, installer.isEmpty() ? QString(RUNNER_BIN) : installer);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return error.isEmpty();
}

InstallRun runInstall(const QString &package, const QString &dest,
                      const InstallOptions &options, const QProcessEnvironment &environment,
                      const QString &workingDir)
{
    const auto flag = [](bool value) { return QString(value ? "1" : "0"); };
    QProcess runner;
    runner.setProcessEnvironment(environment);
    // Defaults to the package folder.
    runner.setWorkingDirectory(workingDir.isEmpty() ? package : workingDir);
    runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Tracer words come first, so takeFirst() yields the tracer program, or the installer when
    // there is no tracer.
    QStringList command = options.tracer;
    command << package + '/' + packageInstallerName << dest << flag(options.desktopShortcut) << flag(options.startMenuShortcuts)
            << flag(options.registerProduct) << flag(options.keepUninstaller);
    runner.start(command.takeFirst(), command);

    InstallRun run;
    // Outlasting 300000 ms or ending by a signal counts as not finished; a run that is still going
    // is killed.
    run.finished = runner.waitForFinished(300000) && runner.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        runner.kill();
    run.exitCode = runner.exitCode();
    // Lines end in "\r\n" on Windows.
    const QString output = QString::fromUtf8(runner.readAllStandardOutput()).remove('\r');
    run.lines = output.split('\n', Qt::SkipEmptyParts);
    for (const QString &line : qAsConst(run.lines)) {
        // The first word is the kind and the rest its text; lines of other kinds stay only in
        // lines.
        const QString kind = line.section(' ', 0, 0);
        const QString text = line.section(' ', 1);
        if (kind == "progress")
            run.progress << text;
        else if (kind == "error")
            run.errors << text;
        else if (kind == "log")
            run.log << text;
    }
    return run;
}

QStringList fullProgress()
{
    return {"0", "0.3", "0.6", "0.9", "1"};
}
