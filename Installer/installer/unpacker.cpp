/*
 * Runs the package folder's archiver as a child process that extracts into the output folder, and
 * ends in either sigDone or sigErr. start() checks that the output folder is open and that an
 * archiver exists, then confines the process to that folder and starts it. The result arrives in
 * onFinished, which judges success by the archiver's standard output rather than its exit code, or
 * in onErrorOccurred when the program never starts. setOutputFolder() must be called before
 * start().
 */
#include "installer/unpacker.h"

#include "archiver.h"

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
    // An unset or closed output folder fails with no path, before anything is started.
    if (!output || !output->isOpen()) {
        failWith({"unpack", QString(), QStringLiteral("no folder to unpack into")});
        return;
    }
    const Archiver archiver(packageFolder);
    const QString program = archiver.program();
    if (program.isEmpty()) {
        const QString expected = QDir(packageFolder).filePath(Archiver::ProgramName);
        failWith({"start", expected, QStringLiteral("the package has no archiver that can run")});
        return;
    }
    // Only logged: the unpack still runs, without its writes held to the folder.
    if (!Platform::ChildProcess::canConfineWrites())
        qDebug() << "the system cannot hold the archiver's writes to its folder";
    process.confineTo(*output);
    process.setProgram(program);
    process.setArguments(archiver.extractArguments());
    process.start(QIODevice::ReadWrite);
    // Nothing is ever typed in: a question (such as a password prompt) reads
    // end of input and fails instead of waiting forever.
    process.closeWriteChannel();
}

void Unpacker::stop()
{
    // The killed archiver still reports finished, as a crash exit, so onFinished fails with "ended
    // by a signal".
    process.kill();
}

void Unpacker::failWith(const Platform::Failure &reason)
{
    // Stored before the signal, so a slot connected to sigErr can already read failure().
    cause = reason;
    emit sigErr(tr("Failed to unpack package."));
}

void Unpacker::onFinished()
{
    qDebug() << "done 7za.exe";
    const QByteArray output = process.readAllStandardOutput();
    if (Archiver::extractionSucceeded(output)) {
        emit sigDone();
        return;
    }
    const QByteArray errors = process.readAllStandardError();
    qCritical() << QString::fromUtf8(output) << QString::fromUtf8(errors);
    QString reason = process.exitStatus() == QProcess::CrashExit
        ? QStringLiteral("7za.exe ended by a signal")
        : QStringLiteral("7za.exe ended with exit code %1").arg(process.exitCode());
    // Standard error comes first, so its first error wins over one in the output, giving for
    // example "7za.exe ended with exit code 2: " followed by that error.
    const QString firstError = Archiver::firstError(errors + output);
    if (!firstError.isEmpty())
        reason += ": " + firstError;
    failWith({"unpack", packageFolder, reason});
}

void Unpacker::onErrorOccurred(QProcess::ProcessError error)
{
    // A crash still ends in finished, which reports it; only a failed start has no finished to
    // report it.
    if (error != QProcess::FailedToStart)
        return;
    failWith({"start", process.program(), process.errorString()});
}
