#pragma once

#include <QString>
#include <QStringList>

// The programs folder with "/" separators and a trailing "/".
QString getProgramPath();

namespace Platform { class HeldFolder; }

// Schedules the removal of the installer's own folder, held open since the
// start, once this process has ended, when it holds nothing but the
// installer's package and the unpacked payload; returns at once. The folder
// is read and removed through its handle, never looked up by its path. The
// package's installer is the running program, or the one at installerFile.
void rmOpeningFolder(const Platform::HeldFolder &folder, quint16 seconds);
void rmOpeningFolder(const Platform::HeldFolder &folder, quint16 seconds, const QString &installerFile);

namespace Utilities {

bool addDesktopPath(const QString &target, const QString &name);
bool addStartMenuPath(const QString &target, const QString &name);
bool addIEQuickLaunchPath(const QString &target, const QString &name);
// Where the three functions above put the link called name.
QStringList shortcutPaths(const QString &name);

QString getAppVersion(const QString &filePath);
qint64 getDirSize(const QString &path);
int getRunningAppCount(const QString &exeName);
QString getQuotedPath(const QString &path, bool toNative);

} // namespace Utilities
