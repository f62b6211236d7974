#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages the code under test logs (qDebug, qCritical...) in
// this process, for as long as it lives; the messages reach no other handler
// meanwhile. Captures may nest: the inner one collects until it ends. The
// installer's log file, written by a separate process, is read with
// readLog() (testenv.h).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    QStringList criticalLines() const;
    // The lines that start with text.
    QStringList linesStartingWith(const QString &text) const;
    bool has(const QString &line) const { return lines().contains(line); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList captured;
    QStringList criticals;
    LogCapture *outer = nullptr;
    QtMessageHandler previous = nullptr;
};

// For a helper process of the tests: writes every message to standard error
// as the installer's log holds it (a critical line with its origin).
void writeLogLinesToStandardError();
