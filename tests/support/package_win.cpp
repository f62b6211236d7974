#include "package.h"

#include "files.h"

#include <QDir>
#include <QFileInfo>

// A Windows package as the packaging tool makes one from Windows programs:
// the payload packed by the Windows archiver, which the package carries as
// 7za.exe beside installer.exe. The installer finds both in its own folder.

const QString packageInstallerName = QStringLiteral("installer.exe");

QString packPayload(const QString &payload, const QString &folder, const QString &installer)
{
    if (!QFileInfo(payload).isDir())
        return "payload folder not found: " + payload;
    if (!QDir().mkpath(folder))
        return "cannot make the package folder " + folder;
    if (!copyExecutable(WINDOWS_ARCHIVER, folder + "/7za.exe"))
        return "cannot copy the archiver " WINDOWS_ARCHIVER " into " + folder;
    if (!copyExecutable(installer, folder + '/' + packageInstallerName))
        return "cannot copy the installer " + installer + " into " + folder;
    return repackPayload(payload, folder);
}

// The stand-in reads what it prints and its exit code from files beside it.
bool writeStandInArchiver(const QString &path, const QByteArray &output, int exitCode)
{
    return copyExecutable(STAND_IN_ARCHIVER_BIN, path) && writeFile(path + ".out", output)
        && writeFile(path + ".code", QByteArray::number(exitCode));
}
