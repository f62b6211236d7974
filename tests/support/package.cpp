#include "package.h"

#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

ProcessRun runMakePackage(const QString &payload, const QString &folder, const QString &installer)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("INSTALLER_BIN", installer);
    return runProcess(SOURCE_DIR "/tools/make-package", {payload, folder}, environment);
}

QString packPayload(const QString &payload, const QString &folder, const QString &installer)
{
    const ProcessRun run = runMakePackage(payload, folder, installer);
    return run.succeeded() ? QString() : "make-package failed: " + run.errors + run.output;
}

QString repackPayload(const QString &payload, const QString &folder)
{
    QFile::remove(folder + "/vela.7z");
    const ProcessRun run = runProcess(folder + "/7za.exe", {"a", "-t7z", "-bd", "-y", folder + "/vela.7z", "."},
                                      QProcessEnvironment::systemEnvironment(), payload);
    return run.succeeded() ? QString() : "the archiver failed: " + run.errors + run.output;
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
                       "while [ -e '%1' ]; do sleep 0.05; done\n"
                       "exec '%2' \"$@\"\n")
                   .arg(gateFile, realArchiver)
                   .toLocal8Bit());
    gate.close();
    QFile(gateFile).open(QIODevice::WriteOnly);
    return gate.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool archiverStarted()
{
    return readLog().contains("running 7za.exe");
}

void createShortcutFolders(const TestEnvironment &environment)
{
    QDir().mkpath(environment.startMenuDir());
    QDir().mkpath(environment.quickLaunchDir());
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
