#pragma once

#include "files.h"
#include "processes.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// What the fault tests need around a run of the real installer: starting it
// as a child process (in private namespaces or behind another program when
// asked), finding and ending the processes it left, and looking at what it
// left behind.

// One start of the installer, through /bin/sh so that an end by a signal
// shows as a shell shows it (128 + the signal's number). The run has a process
// group of its own, which is killed when the object goes.
class InstallerProcess
{
public:
    // The exit code of a run whose mount set-up was refused.
    static constexpr int SetupRefused = 199;

    InstallerProcess(const QString &program, const QStringList &arguments);
    ~InstallerProcess();

    void setWorkingDirectory(const QString &folder) { process.setWorkingDirectory(folder); }
    void setEnvironment(const QProcessEnvironment &environment) { process.setProcessEnvironment(environment); }
    // A command the installer is started through, such as a tracer.
    void setPrefix(const QStringList &command) { prefix = command; }
    bool hasPrefix() const { return !prefix.isEmpty(); }
    // Runs the installer in a private mount namespace: setup (shell commands)
    // first, run as root inside the namespace, and after once the installer has
    // ended, before the namespace goes away with what was mounted in it.
    void usePrivateMounts(const QString &setup, const QString &after = QString());
    // Runs the installer in private mount and process namespaces: it sees
    // only the processes of its own run, not a launcher that happens to run
    // elsewhere on the machine, and what it leaves running ends with the
    // namespace, once the shell that leads it ends.
    void isolate() { isolated = true; }

    bool start();
    // Waits for the end; the exit code, or -1 when the run did not end in
    // time (it is then killed).
    int finish(int timeoutMs = 180000);
    // start() and finish().
    int run(int timeoutMs = 180000);
    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    // What the run printed, standard output and error together.
    QString output();

private:
    QProcess process;
    QString program;
    QStringList arguments;
    QStringList prefix;
    bool privateMounts = false;
    bool isolated = false;
    QString setup;
    QString after;
    QString outputFile;
    qint64 group = 0;
};

// Quotes text for a POSIX shell.
QString shellQuoted(const QString &text);

// Whether this process may make private mount and process namespaces and
// mount in them.
bool canUseNamespaces(const QString &scratchFolder);

// The processes that run file: its executable is file, or file is the first
// or second word of its command line (a script run by its interpreter).
QList<qint64> processesRunning(const QString &file);
// The processes whose executable or script lies inside folder.
QList<qint64> processesInside(const QString &folder);
void killProcesses(const QList<qint64> &pids);
// The parent of process pid; 0 when it is gone.
qint64 parentOf(qint64 pid);

// A cheap picture of the places on this machine that a regression of the
// installer would write to: the top of /, /opt, the real registry store's
// folder, root's real desktop and menu folders, the real instance lock's
// folder, and the installer's names at the top of /tmp. No deep walks.
QStringList machineSnapshot();
// The entries at the top of /, by name and kind.
QStringList rootListing();

// The "InstallLocation" of the uninstall entry in the registry store file;
// a null text when there is none.
QString registeredLocation(const QString &storeFile);

// Whether the log holds a critical line (source line, file and function
// first) containing text.
bool hasCriticalLine(const QString &log, const QString &text);
// The last critical line of log, trimmed; empty when it has none.
QString lastCriticalLine(const QString &log);
// What is wrong with what a failed run printed, or an empty text: it must say
// why on one line, "installer: <what failed>: <cause> (log: <logFile>)", that
// contains text, and print nothing of the toolkit's own.
QString terminalLineWrong(const QString &output, const QString &text, const QString &logFile);
