#pragma once

#include "files.h"
#include "logcapture.h"
#include "processes.h"
#include "unprivileged.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The helper executable built beside the tests; see platformhelper.cpp.
QString helperPath();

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
