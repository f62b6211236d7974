#pragma once

#include "platform/childprocess.h"

#include <QObject>
#include <QProcess>

// Runs the archiver to extract the payload into its package folder: the
// installer's own folder unless set otherwise before start().
class Unpacker : public QObject
{
    Q_OBJECT
public:
    explicit Unpacker(QObject *parent = nullptr);
    ~Unpacker() override;

    void setPackageFolder(const QString &folder);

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

    QString packageFolder;
    Platform::ChildProcess process;
};
