// A small program that the platform tests start as a separate process:
//   lock NAME [child]  holds the instance lock NAME (and, with child, starts a
//                      long-running child first); prints "acquired",
//                      "duplicate" or "refused" (the lock cannot be used),
//                      then "released" after a line "release"
//   register DIR       writes the uninstall entry for DIR, prints true/false
//   count NAME         prints how many processes run with image name NAME
//   remove             schedules the removal of its own folder and ends
//   remove-folder DIR  asks for the removal of DIR and ends
//   shortcuts TARGET   makes the desktop, start-menu and Quick Launch links to
//                      TARGET, prints the three results
//   launch PROGRAM DIR starts PROGRAM in DIR as the installer starts the
//                      launcher, prints true/false
// Log lines go to standard error.
#include "logcapture.h"

#include "installer/elevation.h"
#include "platform/childprocess.h"
#include "platform/detachedremoval.h"
#include "platform/permissions.h"
#include "registerhelper.h"
#include "utilities.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>

#include <iostream>

namespace {

void say(const QString &text)
{
    std::cout << text.toStdString() << std::endl;
}

int holdLock(const QString &name, bool withChild)
{
    // As the installer does before anything else: the lock's folder is made
    // with the installer's own permissions.
    Platform::useStandardCreationPermissions();
    if (withChild) {
        qint64 pid = 0;
        QProcess::startDetached("/bin/sleep", {"600"}, "/", &pid);
        say("child " + QString::number(pid));
    }
    switch (takeInstanceMutex(name)) {
    case Platform::InstanceLock::State::Taken:
        break;
    case Platform::InstanceLock::State::HeldElsewhere:
        say("duplicate");
        return 0;
    case Platform::InstanceLock::State::Unusable:
        say("refused");
        return 1;
    }
    say("acquired");
    QTextStream input(stdin);
    while (!input.atEnd()) {
        if (input.readLine() == "release") {
            releaseInstanceMutex();
            say("released");
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Opened at the start, as the installer opens its own.
    const Platform::HeldFolder ownFolder(QCoreApplication::applicationDirPath());
    writeLogLinesToStandardError();
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    if (mode == "lock")
        return holdLock(arguments.value(1), arguments.value(2) == "child");
    if (mode == "register") {
        say(bool(RegisterHelper::addInstallerReg(arguments.value(1), "1.0", "维拉云端", 100)) ? "true" : "false");
        return 0;
    }
    if (mode == "count") {
        say(QString::number(Utilities::getRunningAppCount(arguments.value(1))));
        return 0;
    }
    if (mode == "shortcuts") {
        const QString target = arguments.value(1);
        const QString name = QString::fromUtf8("维拉云端.lnk");
        const bool desktop = Utilities::addDesktopPath(target, name);
        const bool startMenu = Utilities::addStartMenuPath(target, name);
        const bool quickLaunch = Utilities::addIEQuickLaunchPath(target, name);
        say(QStringList{desktop ? "true" : "false", startMenu ? "true" : "false", quickLaunch ? "true" : "false"}
                .join(' '));
        return 0;
    }
    if (mode == "launch") {
        const Platform::Result started =
            Platform::startDetachedForInvokingUser(arguments.value(1), {}, arguments.value(2));
        say(started ? QStringLiteral("true") : "false " + started.failure().toString());
        return 0;
    }
    if (mode == "remove-folder") {
        rmOpeningFolder(Platform::HeldFolder(arguments.value(1)), 3);
        return 0;
    }
    if (mode == "remove") {
        rmOpeningFolder(ownFolder, 3);
        return 0;
    }
    std::cerr << "unknown mode" << std::endl;
    return 2;
}
