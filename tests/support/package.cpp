#include "package.h"

#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

PackagingRun runMakePackage(const QString &payload, const QString &folder, const QString &installer)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("INSTALLER_BIN", installer);
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(SOURCE_DIR "/tools/make-package", {payload, folder});
    PackagingRun run;
    if (tool.waitForFinished(300000) && tool.exitStatus() == QProcess::NormalExit)
        run.exitCode = tool.exitCode();
    run.output = QString::fromLocal8Bit(tool.readAll());
    return run;
}

QString packPayload(const QString &payload, const QString &folder, const QString &installer)
{
    const PackagingRun run = runMakePackage(payload, folder, installer);
    return run.exitCode == 0 ? QString() : "make-package failed: " + run.output;
}

QString makePackage(const QString &folder)
{
    return packPayload(SOURCE_DIR "/demo/payload", folder);
}

bool gateArchiver(const QString &packageDir, const QString &gateFile)
{
    const QString archiver = packageDir + "/7za.exe";
    const QString realArchiver = QFileInfo(gateFile).absolutePath() + "/7za.real";
    if (!QFile::rename(archiver, realArchiver))
        return false;
    QFile gate(archiver);
    if (!gate.open(QIODevice::WriteOnly))
        return false;
    gate.write(QString("#!/bin/sh\n"
                       "touch '%1.reached'\n"
                       "while [ -e '%1' ]; do sleep 0.05; done\n"
                       "exec '%2' \"$@\"\n")
                   .arg(gateFile, realArchiver)
                   .toLocal8Bit());
    gate.close();
    QFile(gateFile).open(QIODevice::WriteOnly);
    return gate.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void createShortcutFolders(const TestEnvironment &environment)
{
    QDir().mkpath(environment.dataHome() + "/applications/Programs");
    QDir().mkpath(environment.dataHome() + "/Microsoft/Internet Explorer/Quick Launch");
}

QStringList findShortcuts(const TestEnvironment &environment)
{
    QStringList found;
    QDirIterator files(environment.root(), {"*.lnk"}, QDir::Files | QDir::System | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next();
    return found;
}

QString readLog(const TestEnvironment &environment)
{
    QFile log(environment.logFile());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll());
}
