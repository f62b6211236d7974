#pragma once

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

protected:
    void setupChildProcess() override;

private:
    qint64 parentId;
};

} // namespace Platform
