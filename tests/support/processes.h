#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Other programs started by the tests.

// How one run of a program ended.
struct ProcessRun
{
    bool finished = false; // it ended, by itself or by a signal, in the time given
    int exitCode = -1;     // -1 also when it did not start, crashed or did not end in time
    QString output;        // standard output
    QString errors;        // standard error

    bool succeeded() const { return exitCode == 0; }
};

// The exit code with which a parent sees a program end that returned -1 from
// main: the low byte of the status on Linux, the whole 32-bit code on Windows.
extern const int minusOneExitCode;

// Runs program and waits for its end; one that does not end within timeoutMs
// is killed. An empty workingFolder keeps the test's own.
ProcessRun runProcess(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      const QString &workingFolder = QString(), int timeoutMs = 300000);

// A program that runs under the file name path for as long as the object
// lives (or until stop()): a copy of sleep, so that it stands for a launcher,
// or any program, found by its image name.
class NamedProcess
{
public:
    explicit NamedProcess(const QString &path);
    ~NamedProcess() { stop(); }
    NamedProcess(const NamedProcess &) = delete;
    NamedProcess &operator=(const NamedProcess &) = delete;

    QString path() const { return file; }
    bool isRunning() const { return process.state() == QProcess::Running; }
    void stop();

private:
    const QString file;
    QProcess process;
};
