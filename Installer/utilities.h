#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The programs folder with "/" separators and a trailing "/".
QString getProgramPath();

namespace Platform {
class ActingAs;
class HeldFolder;
} // namespace Platform

// Schedules the removal of the installer's own folder, held open since the
// start, once this process has ended, when it holds nothing but the
// installer's package and the unpacked payload; returns at once. The folder
// is read and removed through its handle, never looked up by its path. The
// package's installer is the running program, or the one at installerFile.
void rmOpeningFolder(const Platform::HeldFolder &folder, quint16 seconds);
void rmOpeningFolder(const Platform::HeldFolder &folder, quint16 seconds, const QString &installerFile);

namespace Utilities {

// For its lifetime, the calling thread reads and changes the desktop, menu
// and Quick Launch folders of the user the links are for with that user's
// identity (Platform::ActingAs): a link, a permission or a mount there then
// acts on the installer as it would on the user, and what it makes there is
// the user's. Under pkexec or sudo that is the user who asked; nothing
// changes when the run acts for itself.
class AsLinkOwner
{
public:
    AsLinkOwner();
    ~AsLinkOwner();
    // False when the user cannot be looked up or their identity cannot be
    // taken (a critical line says why): nothing is done in their folders.
    bool isReady() const { return ready; }

private:
    std::unique_ptr<Platform::ActingAs> acting;
    bool ready = true;
};

// Each makes the link called name to target, with the identity above; the
// log names the folder and the system's reason when it cannot (a critical
// line unless the folder does not exist).
bool addDesktopPath(const QString &target, const QString &name);
bool addStartMenuPath(const QString &target, const QString &name);
bool addIEQuickLaunchPath(const QString &target, const QString &name);
// Where the three functions above put the link called name, found with the
// same identity; none when it cannot be taken.
QStringList shortcutPaths(const QString &name);

QString getAppVersion(const QString &filePath);
qint64 getDirSize(const QString &path);
int getRunningAppCount(const QString &exeName);
QString getQuotedPath(const QString &path, bool toNative);

} // namespace Utilities
