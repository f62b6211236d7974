#pragma once

#include "platform/failure.h"
#include "platform/folder.h"
#include "platform/useraccount.h"

#include <QProcess>

namespace Platform {

// A child process that the system ends when the installer ends, in whatever
// way it ends (a crash or kill -9 included), so that no archiver goes on
// extracting into a folder nobody watches any more.
class ChildProcess : public QProcess
{
    Q_OBJECT
public:
    explicit ChildProcess(QObject *parent = nullptr);

    // Starts the program in folder, which must stay open until it has
    // started, and lets it write below that folder and nowhere else where
    // the system can hold it to that: no link, whether planted or made by the
    // program itself, leads its writes out. The folder is reached through
    // its handle, never by its path (on Windows, which starts a program in a
    // folder named by its path, by the path where the held folder is).
    void confineTo(const Folder &folder);
    // Whether confineTo() holds writes to the folder on this system.
    static bool canConfineWrites();

protected:
    void setupChildProcess() override;

private:
    qint64 parentId;
    qintptr workingFolder = -1;
    quint64 writeAccess = 0; // the rights held to the folder; 0: none held
};

// Starts program detached, in workingFolder, as account (its user and group
// ids and its groups) and with what a program of that user's session
// expects to find: HOME, USER, LOGNAME and SHELL from the user database, a
// standard PATH, the user's runtime folder where there is one, and the
// display (DISPLAY, XAUTHORITY, WAYLAND_DISPLAY) and language the installer
// was given; nothing else of the installer's environment. Fails when it
// cannot be started or cannot become that user: nothing runs then.
Result startDetachedAs(const UserAccount &account, const QString &program, const QStringList &arguments,
                       const QString &workingFolder);

// Starts program detached in workingFolder for the user the installer acts
// for, never with an administrator's rights in that user's place. On Linux:
// as that user (startDetachedAs) when an elevated run was started on
// someone's behalf, else as this process, with its environment. On Windows,
// where an elevated run belongs to the same user: through the desktop's
// shell, which runs it with the user's own rights; where there is no shell
// to ask, a log line says why and it starts as this process.
Result startDetachedForInvokingUser(const QString &program, const QStringList &arguments,
                                    const QString &workingFolder);

} // namespace Platform
