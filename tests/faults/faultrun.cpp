/*
 * Starts the installer under a shell wrapper and inspects processes, machine state and output for
 * the fault fixture. InstallerProcess builds the command from setsid and an optional unshare, for
 * private mounts or a private pid namespace. Inside them a /bin/sh script runs a set-up, the
 * optional prefix with the program, and an after step. Merged output goes to a file, and the
 * destructor kills the whole process group. Process lookup scans /proc by executable and first
 * command-line words. machineSnapshot lists what a run must not change, and the log helpers pick
 * out critical lines and the one line that explains a failure.
 */
#include "faultrun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Numbers each run's output file so runs in one test process never share a file.
int outputCounter = 0;

// Name, kind, size and modification time, without following a link.
QString entryFacts(const QString &path)
{
    struct stat st {};
    // A missing entry still yields a line, so an entry that appears or vanishes changes the
    // snapshot.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return path + " gone";
    // A 12-byte file /x modified at 100 s and 5 ns gives "/x <kind> 12 100.5"; nanoseconds are not
    // zero-padded.
    return QString("%1 %2 %3 %4.%5")
        .arg(path, kindOf(path))
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec));
}

QStringList commandLineWords(const QString &processFolder, int count)
{
    QFile file(processFolder + "/cmdline");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // cmdline holds NUL-separated words; at most 64 KiB is read, and a process gone meanwhile
    // gives no words.
    const QList<QByteArray> words = file.read(65536).split('\0');
    QStringList first;
    for (int i = 0; i < words.size() && i < count; ++i)
        first << QFile::decodeName(words.at(i));
    return first;
}

QString executableOf(const QString &processFolder)
{
    QString target = QFile::symLinkTarget(processFolder + "/exe");
    // The kernel appends " (deleted)" to a removed executable's link; chop(10) drops exactly those
    // ten characters so the path still matches.
    if (target.endsWith(" (deleted)"))
        target.chop(10);
    return target;
}

// The processes for which wanted() holds for the executable or one of the
// first two words of the command line.
template <typename Wanted>
QList<qint64> findProcesses(Wanted wanted)
{
    QList<qint64> found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isProcess = false;
        const qint64 pid = entry.toLongLong(&isProcess);
        // Only numeric entries are processes, and the test itself is left out so it never finds or
        // kills itself.
        if (!isProcess || pid == qint64(::getpid()))
            continue;
        const QString folder = "/proc/" + entry;
        QStringList names = commandLineWords(folder, 2);
        // Executable first, then the first two command-line words, so a script started as "sh
        // path" is found by its path.
        names.prepend(executableOf(folder));
        for (const QString &name : qAsConst(names)) {
            // An unreadable exe link gives an empty name, which never matches.
            if (!name.isEmpty() && wanted(name)) {
                found << pid;
                break;
            }
        }
    }
    return found;
}

} // namespace

InstallerProcess::InstallerProcess(const QString &program, const QStringList &arguments)
    : program(program), arguments(arguments)
{
}

InstallerProcess::~InstallerProcess()
{
    // Also what outlived the shell: a tracer, an archiver, a held gate.
    if (group > 0)
        ::kill(pid_t(-group), SIGKILL);
    process.waitForFinished();
}

void InstallerProcess::usePrivateMounts(const QString &setup, const QString &after)
{
    privateMounts = true;
    this->setup = setup;
    this->after = after;
}

bool InstallerProcess::start()
{
    // The set-up runs with -e in a subshell; mounts made there stay, as they
    // belong to the namespace and not to the shell.
    const QString script = QString("if ! ( set -e\n%1\n); then exit %2; fi\n"
                                   "\"$@\"\nstatus=$?\n%3\nexit $status\n")
                               .arg(setup, QString::number(SetupRefused), after);
    // "sh" fills $0, so "$@" holds exactly the prefix, the program and its arguments.
    QStringList command = {"/bin/sh", "-c", script, "sh"};
    command << prefix << program << arguments;
    if (hasPrefix()) {
        // A leak check cannot run in a traced process (sanitizer builds): it
        // would end a run that succeeded with its own failure.
        QProcessEnvironment environment = process.processEnvironment();
        if (environment.isEmpty())
            environment = QProcessEnvironment::systemEnvironment();
        // Appended so options already set stay in force.
        environment.insert("LSAN_OPTIONS", environment.value("LSAN_OPTIONS") + ":detect_leaks=0");
        process.setProcessEnvironment(environment);
    }
    if (isolated)
        command = QStringList{"--pid", "--fork", "--mount-proc"} + command;
    if (isolated || privateMounts)
        command = QStringList{"unshare", "--mount", "--propagation", "private"} + command;
    // Not a group leader when started, so setsid makes the shell one without forking.
    command.prepend("setsid");
    // Into a file, so that a run held for a long time never blocks on a full pipe.
    outputFile = QDir::tempPath() + QString("/run-%1.out").arg(++outputCounter);
    process.setStandardOutputFile(outputFile);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // takeFirst leaves command as setsid's arguments.
    process.start(command.takeFirst(), command);
    if (!process.waitForStarted())
        return false;
    // setsid does not fork here, so this id is also the new group's, which the destructor signals.
    group = process.processId();
    return true;
}

int InstallerProcess::finish(int timeoutMs)
{
    // A timeout counts only while the process still runs; -1 then means it was killed.
    if (!process.waitForFinished(timeoutMs) && isRunning()) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // A signal death of the wrapper is a crash exit and gives -1; codes like exitKilled come from
    // the shell reporting its child.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int InstallerProcess::run(int timeoutMs)
{
    return start() ? finish(timeoutMs) : -1;
}

QString InstallerProcess::output()
{
    return QString::fromLocal8Bit(readFile(outputFile));
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // Each ' becomes '\'' which closes, escapes and reopens the quote: it's becomes 'it'\''s'.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

bool canUseNamespaces(const QString &scratchFolder)
{
    if (::geteuid() != 0 || !QDir().mkpath(scratchFolder))
        return false;
    // Tries exactly what runs use: private mount and pid namespaces, a tmpfs, a bind mount and a
    // read-only remount, on the scratch folder passed as $0, within 60 s.
    return runProcess("unshare",
                      {"--mount", "--propagation", "private", "--pid", "--fork", "--mount-proc", "/bin/sh", "-c",
                       "mount -t tmpfs -o size=64k tmpfs \"$0\" && mount --bind \"$0\" \"$0\""
                       " && mount -o remount,bind,ro \"$0\"",
                       scratchFolder},
                      QProcessEnvironment::systemEnvironment(), QString(), 60000)
        .succeeded();
}

QList<qint64> processesRunning(const QString &file)
{
    // Both forms count, since the exe link shows the resolved path while a command line shows the
    // path as typed.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return findProcesses([&](const QString &name) { return name == file || name == canonical; });
}

QList<qint64> processesInside(const QString &folder)
{
    // The trailing slash keeps /r/root from matching /r/root2.
    const QString canonical = QFileInfo(folder).canonicalFilePath() + '/';
    const QString given = folder + '/';
    return findProcesses([&](const QString &name) { return name.startsWith(given) || name.startsWith(canonical); });
}

void killProcesses(const QList<qint64> &pids)
{
    for (const qint64 pid : pids)
        ::kill(pid_t(pid), SIGKILL);
}

qint64 parentOf(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    // Starts two characters past the last ")", after its space; for "42 (a) b) S 7 ..." the fields
    // are S, 7, so index 1 is the parent 7.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // 0 when the process is gone or the line is too short.
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

QStringList rootListing()
{
    QStringList listing;
    for (const QString &name : folderEntries("/"))
        listing << "/" + name + " " + kindOf("/" + name);
    return listing;
}

QStringList machineSnapshot()
{
    QStringList snapshot = rootListing();
    for (const QString &name : folderEntries("/opt"))
        snapshot << "/opt/" + name + " " + kindOf("/opt/" + name);

    const QString store = "/var/lib/cloudgamevela-installer";
    // The store and everything below it with size and time, so any write there shows.
    snapshot << entryFacts(store);
    QDirIterator stored(store, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (stored.hasNext())
        snapshot << entryFacts(stored.next());

    const struct passwd *root = ::getpwuid(0);
    // Falls back to /root when no passwd entry for user 0 is found.
    const QString home = root ? QFile::decodeName(root->pw_dir) : QString("/root");
    // With root's folders the machine's instance lock folder, which a run that
    // lost its redirection would make.
    const QStringList watchedFolders = {home + "/Desktop", home + "/.local/share/applications",
                                        home + "/.local/share/applications/Programs",
                                        home + "/.local/share/Microsoft/Internet Explorer/Quick Launch",
                                        "/run/cloudgamevela-installer"};
    for (const QString &folder : watchedFolders) {
        // Each folder's own facts and its direct entries only.
        snapshot << entryFacts(folder);
        for (const QString &name : folderEntries(folder))
            snapshot << entryFacts(folder + "/" + name);
    }

    // Other programs come and go in /tmp; only the installer's own names count.
    for (const QString &name : folderEntries("/tmp")) {
        // Matched case-insensitively, anywhere in the name.
        if (name.contains("vela", Qt::CaseInsensitive))
            snapshot << "/tmp/" + name;
    }
    return snapshot;
}

QString registeredLocation(const QString &storeFile)
{
    const QString prefix = "\"InstallLocation\"=\"";
    const QStringList lines = QString::fromUtf8(readFile(storeFile)).split('\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (!line.startsWith(prefix) || !line.endsWith('"'))
            continue;
        QString value = line.mid(prefix.size(), line.size() - prefix.size() - 1);
        value.replace("\\\"", "\"").replace("\\\\", "\\");
        return value;
    }
    // A null text when no line matches; leftNothing tests isNull.
    return {};
}

namespace {

// "[date time]  <source line> <file>.cpp <function> text..."
QStringList criticalLines(const QString &log)
{
    // The two spaces after the bracket, a number and a .cpp name single out critical lines.
    static const QRegularExpression critical(R"(^\[[^\]]+\]  \d+ .+?\.cpp )");
    QStringList lines;
    for (const QString &line : log.split('\n')) {
        if (critical.match(line).hasMatch())
            lines << line.trimmed();
    }
    return lines;
}

} // namespace

bool hasCriticalLine(const QString &log, const QString &text)
{
    // filter matches a substring, case-sensitively.
    return !criticalLines(log).filter(text).isEmpty();
}

QString lastCriticalLine(const QString &log)
{
    const QStringList lines = criticalLines(log);
    return lines.isEmpty() ? QString() : lines.last();
}

QString terminalLineWrong(const QString &output, const QString &text, const QString &logFile)
{
    // Empty lines are dropped, so a trailing newline is not counted as a line.
    const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
    const QStringList said = lines.filter(QRegularExpression("^installer: "));
    const QString shown = "the run printed:\n" + output;
    if (said.size() != 1)
        return "not one line that says why; " + shown;
    if (!said.first().contains(text))
        return "the line does not say \"" + text + "\"; " + shown;
    // For a log /r/installer.log the line must end with " (log: /r/installer.log)".
    if (!said.first().endsWith(" (log: " + logFile + ")"))
        return "the line does not end with the log's path " + logFile + "; " + shown;
    // The log's path on standard output, and the line: nothing else.
    if (lines.size() > 2 || !lines.contains(logFile))
        return "more than the log's path and the line; " + shown;
    return {};
}
