#pragma once

#include "platform/childprocess.h"
#include "platform/folder.h"

#include <QObject>
#include <QProcess>

// Runs the archiver of its package folder (the installer's own folder unless
// set otherwise before start()) to extract the payload into an output folder,
// the only place it may write to.
class Unpacker : public QObject
{
    Q_OBJECT
public:
    explicit Unpacker(QObject *parent = nullptr);
    ~Unpacker() override;

    void setPackageFolder(const QString &folder);
    // The folder to extract into, reached through this handle alone; it must
    // stay open until the unpack has ended.
    void setOutputFolder(const Platform::Folder &folder) { output = &folder; }

    void start();
    // Ends the archiver; the unpack then fails.
    void stop();
    // After sigErr: what went wrong, in the archiver's or the system's words.
    const Platform::Failure &failure() const { return cause; }

signals:
    void sigErr(QString e);
    void sigDone();

private slots:
    void onFinished();

private:
    void onErrorOccurred(QProcess::ProcessError error);
    void failWith(const Platform::Failure &reason);

    QString packageFolder;
    const Platform::Folder *output = nullptr;
    Platform::Failure cause;
    Platform::ChildProcess process;
};
