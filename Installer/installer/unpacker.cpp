#include "installer/unpacker.h"

#include "archiver.h"
#include "platform/permissions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

Unpacker::Unpacker(QObject *parent)
    : QObject(parent), packageFolder(QCoreApplication::applicationDirPath())
{
    connect(&process, &QProcess::started, this, [] { qDebug() << "running 7za.exe"; });
    connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &Unpacker::onFinished);
    // A program that cannot be started never reports finished.
    connect(&process, &QProcess::errorOccurred, this, &Unpacker::onErrorOccurred);
}

Unpacker::~Unpacker() = default;

void Unpacker::setPackageFolder(const QString &folder)
{
    packageFolder = folder;
}

void Unpacker::start()
{
    // The archiver would fail on every file with nothing but its own words
    // for it; the user can do something about a read-only package folder
    // (a disc, a read-only share) once told.
    if (!Platform::canWriteInto(packageFolder)) {
        qCritical() << "package folder is not writable" << packageFolder;
        emit sigErr(tr("The package folder %1 is read-only: copy the package to a writable folder.")
                            .arg(QDir::toNativeSeparators(packageFolder)));
        return;
    }
    const Archiver archiver(packageFolder);
    process.setProgram(archiver.program());
    process.setArguments(archiver.extractArguments());
    process.setWorkingDirectory(packageFolder);
    process.start(QIODevice::ReadWrite);
    // Nothing is ever typed in: a question (such as a password prompt) reads
    // end of input and fails instead of waiting forever.
    process.closeWriteChannel();
}

void Unpacker::stop()
{
    process.kill();
}

void Unpacker::onFinished()
{
    qDebug() << "done 7za.exe";
    const QByteArray output = process.readAllStandardOutput();
    if (Archiver::extractionSucceeded(output)) {
        emit sigDone();
        return;
    }
    qCritical() << QString::fromLocal8Bit(output) << QString::fromLocal8Bit(process.readAllStandardError());
    emit sigErr(tr("Failed to unpack package."));
}

void Unpacker::onErrorOccurred(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    qCritical() << "cannot start" << process.program() << process.errorString();
    emit sigErr(tr("Failed to unpack package."));
}
