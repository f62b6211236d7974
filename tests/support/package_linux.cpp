#include "package.h"

#include "files.h"

#include <QFile>
#include <QFileInfo>

const QString packageInstallerName = QStringLiteral("installer");

ProcessRun runMakePackage(const QString &payload, const QString &folder, const QString &installer)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script reads the installer's path from this variable.
    environment.insert("INSTALLER_BIN", installer);
    return runProcess(SOURCE_DIR "/tools/make-package", {payload, folder}, environment);
}

QString packPayload(const QString &payload, const QString &folder, const QString &installer)
{
    const ProcessRun run = runMakePackage(payload, folder, installer);
    return run.succeeded() ? QString() : "make-package failed: " + run.errors + run.output;
}

// A script that writes exactly these bytes, each as an octal escape.
bool writeStandInArchiver(const QString &path, const QByteArray &output, int exitCode)
{
    QByteArray escaped;
    for (const char byte : output)
        escaped += '\\' + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
    return writeExecutable(path, "#!/bin/sh\n{ : > \"$0.ran\"; } 2>/dev/null\nprintf '" + escaped + "'\nexit "
                                     + QByteArray::number(exitCode) + "\n");
}

bool gateArchiver(const QString &packageDir, const QString &gateFile)
{
    const QString archiver = packageDir + "/7za.exe";
    // The real archiver goes beside the gate file, outside the package folder.
    const QString realArchiver = QFileInfo(gateFile).absolutePath() + "/7za.real";
    if (!QFile::rename(archiver, realArchiver))
        return false;
    QFile gate(archiver);
    if (!gate.open(QIODevice::WriteOnly))
        return false;
    gate.write(QString("#!/bin/sh\n"
                       "while [ -e '%1' ]; do sleep 0.05; done\n"
                       "exec '%2' \"$@\"\n")
                   .arg(gateFile, realArchiver)
                   .toLocal8Bit());
    gate.close();
    // The gate file is created only after the script exists; the script sleeps for as long as this
    // file exists.
    QFile(gateFile).open(QIODevice::WriteOnly);
    // The owner alone gets read, write and execute permission on the gate.
    return gate.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
