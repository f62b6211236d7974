/*
 * Starts a program with the given environment, waits up to a timeout, and gathers its output and
 * errors into a ProcessRun. NamedProcess::stop kills a still running process.
 */
#include "processes.h"

#include "files.h"

ProcessRun runProcess(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment, const QString &workingFolder, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    ProcessRun run;
    run.finished = process.waitForFinished(timeoutMs);
    // After a timeout the process is killed and reaped before its output is read.
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    // The start error is added so that a program that never ran has error text.
    if (process.error() == QProcess::FailedToStart)
        run.errors += process.errorString();
    return run;
}

void NamedProcess::stop()
{
    // This covers a process that never started or has already ended.
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished();
}
