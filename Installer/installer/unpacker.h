#pragma once

#include "platform/childprocess.h"

#include <QObject>
#include <QProcess>

// Runs the archiver to extract the payload into the installer's own folder.
class Unpacker : public QObject
{
    Q_OBJECT
public:
    explicit Unpacker(QObject *parent = nullptr);
    ~Unpacker() override;

    void start();
    // Ends the archiver; the unpack then fails.
    void stop();

signals:
    void sigErr(QString e);
    void sigDone();

private slots:
    void onFinished();

private:
    void onErrorOccurred(QProcess::ProcessError error);

    Platform::ChildProcess process;
};
