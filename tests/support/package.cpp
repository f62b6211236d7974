#include "package.h"

#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QString repackPayload(const QString &payload, const QString &folder)
{
    // The archiver's "a" command adds to an existing archive, so the old one is removed first to
    // keep leftovers out.
    QFile::remove(folder + "/vela.7z");
    // The working folder is the payload, so "." packs its contents rather than the payload folder
    // itself.
    const ProcessRun run = runProcess(folder + "/7za.exe", {"a", "-t7z", "-bd", "-y", folder + "/vela.7z", "."},
                                      QProcessEnvironment::systemEnvironment(), payload);
    return run.succeeded() ? QString() : "the archiver failed: " + run.errors + run.output;
}

QString makePackage(const QString &folder)
{
    return packPayload(SOURCE_DIR "/demo/payload", folder);
}

bool standInArchiverRan(const QString &path)
{
    return QFileInfo::exists(path + ".ran");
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
    // Hidden and system files are included, so no shortcut is missed for its attributes.
    QDirIterator files(environment.root(), {"*.lnk"}, QDir::Files | QDir::System | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next();
    return found;
}
