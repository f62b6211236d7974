#pragma once

#include "platform/folder.h"

#include <QString>
#include <QtGlobal>

namespace Platform {

// A folder held open by the system's handle from the moment it is opened.
// Whatever is later renamed, linked or put in its place along its path, the
// handle still reaches this folder, and so do reads through accessPath() and
// the removal below.
class HeldFolder
{
public:
    // Opens folder (following links); the object stays closed when that is no
    // folder or cannot be opened.
    explicit HeldFolder(const QString &folder);

    bool isOpen() const { return folder.isOpen(); }
    // A path that reaches the folder through the handle, for this process and
    // the programs it starts, for as long as this process runs. Empty when
    // closed.
    QString accessPath() const;
    // Where the folder is now, links resolved; empty when it is gone or closed.
    QString currentPath() const;

    // Starts a detached process that waits seconds - 1 seconds, then removes
    // what the folder holds on the folder's own file system (links as links,
    // nothing behind a mount point), and last the folder itself, when its
    // parent still holds it under the name it had when it was opened. That
    // process reaches the folder through the handle, never by its path (on
    // Windows by the path where the held folder is when the removal starts;
    // a path cmd.exe would expand, with "%", is refused).
    // command is what was started, for the log.
    bool startDelayedRemoval(quint16 seconds, QString &command) const;

private:
    Folder folder;
    QString name; // the folder's name when it was opened
};

} // namespace Platform
