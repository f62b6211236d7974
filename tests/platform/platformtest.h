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

// A made-up user for the tests of an installer started through pkexec or
// sudo, who exists only inside runAsInvokedBy's private view of the user and
// group databases, with a group of their own and one more.
struct TestUser
{
    uint uid = 4242;
    QString name = QStringLiteral("velatester");
    QString home;
    uint otherGroup = 4343; // "velagroup", whose member the user is
};

// How the elevated run learns who asked for it.
enum class Elevation { Pkexec, Sudo };

// Runs program (as root, like the elevated installer, or as "nobody" when
// asNobody is true) in a private mount namespace whose /etc/passwd and
// /etc/group are copies of the machine's with user and their groups added,
// with PKEXEC_UID set to invokerUid as pkexec sets it (or SUDO_UID and
// SUDO_GID as sudo sets them); waits for it. The machine's own files are never
// changed. False with skipReason set when this machine does not allow it (not
// root, namespaces or mounts refused).
bool runAsInvokedBy(QProcess &process, const TestUser &user, uint invokerUid, const QString &program,
                    const QStringList &arguments, QString &skipReason, bool asNobody = false,
                    Elevation elevation = Elevation::Pkexec);
