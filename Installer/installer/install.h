#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace spdlog { class logger; }
struct CommandLineHandler;

// The one application logger; set once during start-up.
extern std::shared_ptr<spdlog::logger> appLogger;

// Keeps what the toolkit says until the log exists (setupLogging() writes it
// there): what it says while it looks for a display would otherwise reach
// the terminal.
void holdToolkitMessages();
// Opens the log file in the temporary folder and routes the toolkit's
// messages into it.
void setupLogging();
// Tells the terminal in one line why a run failed:
// "installer: <what failed>: <cause> (log: <path>)".
void reportOnTerminal(const QString &what, const QString &cause);

QString getTempPath(const QString &subFolder);
// The installer's log file, in the temporary folder.
QString logFilePath();
std::shared_ptr<spdlog::logger> initLogger(const QString &logFilePath);
// The text of a log line for a message: critical ones begin with the line,
// file and function that raised them.
QString logLineText(QtMsgType type, const QMessageLogContext &context, const QString &message);
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Writes every queued log line and closes the log; later messages go to
// standard error. Called last, before the process ends (also by exit()).
void shutdownLogging();

bool checkArguments(const QStringList &arguments, CommandLineHandler &handler);
