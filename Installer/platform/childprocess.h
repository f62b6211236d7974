#pragma once

#include "platform/folder.h"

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
    // its handle, never by its path.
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

} // namespace Platform
