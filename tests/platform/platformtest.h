#pragma once

#include "unprivileged.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages the code under test writes, for as long as it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const { return captured; }
    QStringList criticalLines() const { return criticals; }
    // The lines that start with text.
    QStringList linesStartingWith(const QString &text) const;
    bool has(const QString &line) const { return captured.contains(line); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QStringList captured;
    QStringList criticals;
    QtMessageHandler previous = nullptr;
};

// The helper executable built beside the tests; see platformhelper.cpp.
QString helperPath();

// Copies an executable to destination, ready to run.
bool copyExecutable(const QString &source, const QString &destination);

// A made-up user for the tests of an installer started through pkexec, who
// exists only inside runWithUser's private view of the user database.
struct TestUser
{
    uint uid = 4242;
    QString name = QStringLiteral("velatester");
    QString home;
};

// Runs program (as root, like the elevated installer, or as "nobody" when
// asNobody is true) in a private mount namespace whose /etc/passwd is a copy
// of the machine's with user added, and with PKEXEC_UID set to pkexecUid, as
// pkexec sets it; waits for it. The machine's own /etc/passwd is never
// changed. False with skipReason set when this machine does not allow it (not
// root, namespaces or mounts refused).
bool runAsInvokedBy(QProcess &process, const TestUser &user, uint pkexecUid, const QString &program,
                    const QStringList &arguments, QString &skipReason, bool asNobody = false);
