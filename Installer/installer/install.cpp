#include "installer/install.h"

#include "installer/commandlinehandler.h"
#include "installer/installhelper.h"
#include "installer/logfilesink.h"
#include "platform/specialfolders.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QVector>
#include <QStandardPaths>

#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>

std::shared_ptr<spdlog::logger> appLogger;

namespace {

constexpr std::size_t maxLogFileSize = 102400;
// The writer thread keeps up with the lines of an installation; the queue only
// has to hold a burst while it writes (a full queue makes the sender wait,
// nothing is dropped). Every slot is allocated and touched at start.
constexpr std::size_t logQueueSize = 256;

bool startsWithDroppedPrefix(const QString &message)
{
    static const char *const droppedPrefixes[] = {
        "QWidget::",
        "libpng warning: iCCP:",
        "QProcess: Destroyed while process",
    };
    for (const char *prefix : droppedPrefixes) {
        if (message.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// What the toolkit said before the log existed.
struct HeldMessage
{
    QtMsgType type;
    QString message;
};
QVector<HeldMessage> &heldMessages()
{
    static QVector<HeldMessage> messages;
    return messages;
}

void holdMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    heldMessages().append({type, message});
}

// Writes what was held into the log, in the order it was said.
void writeHeldMessages()
{
    const QMessageLogContext noContext;
    for (const HeldMessage &held : qAsConst(heldMessages()))
        messageHandler(held.type, noContext, held.message);
    heldMessages().clear();
}

} // namespace

void holdToolkitMessages()
{
    qInstallMessageHandler(holdMessage);
}

void reportOnTerminal(const QString &what, const QString &cause)
{
    // The window's sentences end with a full stop, Western or Chinese; on
    // the terminal the cause follows after a colon.
    QString line = "installer: " + what;
    while (line.endsWith('.') || line.endsWith(QChar(0x3002)))
        line.chop(1);
    if (!cause.isEmpty())
        line += ": " + cause;
    line += " (log: " + QDir::toNativeSeparators(logFilePath()) + ")\n";
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void setupLogging()
{
    const QString path = logFilePath();
    // A running instance keeps its log open; a new run then appends to it.
    Platform::removeLogFileUnlessInUse(path);
    appLogger = initLogger(path);
    qInstallMessageHandler(messageHandler);
    writeHeldMessages();
    // A run that ends through exit() never reaches the end of main(), and the
    // toolkit's global objects, destroyed after this point, still log (the
    // plugin loader with QT_DEBUG_PLUGINS): the log is closed before the
    // logger itself is destroyed.
    static const bool closedAtExit = std::atexit(shutdownLogging) == 0;
    Q_UNUSED(closedAtExit)
}

QString logFilePath()
{
    return getTempPath(QString()) + "CloudGameVela" + "Installer.log";
}

QString getTempPath(const QString &subFolder)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // TMPDIR may name a folder that is gone (a cleaned session folder) or a
    // file; the toolkit then answers with an empty path, which put the log
    // into the root folder. The system's own folder is always there.
    if (!QFileInfo(folder).isDir())
        folder = Platform::systemTemporaryFolder();
    QString path = folder + '/';
    if (!subFolder.isEmpty())
        path += subFolder + '/';
    return path;
}

std::shared_ptr<spdlog::logger> initLogger(const QString &logFilePath)
{
    const QByteArray localPath = logFilePath.toLocal8Bit();
    std::fprintf(stdout, "%s\n", localPath.constData());
    std::fflush(stdout);
    try {
        auto pool = spdlog::thread_pool();
        if (!pool) {
            spdlog::init_thread_pool(logQueueSize, 1);
            pool = spdlog::thread_pool();
        }
        // The writer thread writes what it has gathered once the queue is
        // empty: a line is in the file as soon as no other line follows it.
        // The sink is asked only on the pool's own thread, which the pool
        // outlives (its destructor joins it), so a plain pointer serves. A
        // shared one taken there could make that thread the pool's last
        // owner: the pool was then destroyed on its own thread, could not
        // join it, and the shutdown returned before the last lines were
        // written.
        spdlog::details::thread_pool *const writer = pool.get();
        auto sink = std::make_shared<LogFileSink>(logFilePath, maxLogFileSize, [writer] {
            return writer->queue_size() > 0;
        });
        auto logger = std::make_shared<spdlog::async_logger>(
                "app", std::move(sink), pool, spdlog::async_overflow_policy::block);
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
                "[%Y/%m/%d %H:%M:%S.%e]  %v", spdlog::pattern_time_type::local, "\r\n"));
        logger->set_level(spdlog::level::debug);
        // Every line reaches the file without a request of its own (see the
        // sink); a flush after each line would only double the queue's work.
        logger->flush_on(spdlog::level::off);
        const QByteArray first = "log: \"" + logFilePath.toUtf8() + '"';
        logger->info(spdlog::string_view_t(first.constData(), std::size_t(first.size())));
        return logger;
    } catch (const spdlog::spdlog_ex &e) {
        auto fallback = spdlog::default_logger();
        if (!fallback) // after a shutdown the library keeps no default logger
            fallback = std::make_shared<spdlog::logger>(
                    "console", std::make_shared<spdlog::sinks::stdout_sink_mt>());
        fallback->error(std::string("spdlog init failed: ") + e.what());
        return fallback;
    }
}

QString logLineText(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString text = message;
    text.remove(QString::fromUtf8("未知的错误"));
    // A critical line says where it was raised: line, file and function of
    // the qCritical() call, which the build records in every message.
    if (type == QtCriticalMsg && context.file) {
        const QString origin = QString::number(context.line) + ' ' + QString::fromUtf8(context.file) + ' '
            + QString::fromUtf8(context.function);
        if (text.isEmpty())
            return origin;
        text = origin + ' ' + text;
    }
    return text;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (startsWithDroppedPrefix(message))
        return;
    const auto level = type == QtDebugMsg ? spdlog::level::info : spdlog::level::critical;
    const QByteArray utf8 = logLineText(type, context, message).toUtf8();
    if (appLogger)
        appLogger->log(level, spdlog::string_view_t(utf8.constData(), std::size_t(utf8.size())));
}

void shutdownLogging()
{
    // What the toolkit says while it is torn down goes to standard error: a
    // message into a logger without its writer thread, or one already
    // destroyed, aborted the process.
    qInstallMessageHandler(nullptr);
    // Ending the thread pool makes its writer thread write every queued line;
    // the flush queued behind them writes what the sink gathered.
    if (appLogger)
        appLogger->flush();
    spdlog::shutdown();
    appLogger.reset();
}

bool checkArguments(const QStringList &arguments, CommandLineHandler &handler)
{
    handler.parse(arguments);
    if (!handler.hideUi)
        return true;
    if (handler.targetPath.isEmpty()) {
        qCritical() << "CommandLine Error: no ui and no target path";
        return false;
    }
    // The whole payload would land among the system's own folders.
    if (!destinationRefusal(handler.targetPath).isEmpty()) {
        qCritical() << "CommandLine Error: target path is the root folder" << handler.targetPath;
        return false;
    }
    const QFileInfo target(handler.targetPath);
    if (!target.exists() || !target.isDir()) {
        qCritical() << "CommandLine Error: target path not exists or not a dir" << handler.targetPath;
        return false;
    }
    return true;
}
