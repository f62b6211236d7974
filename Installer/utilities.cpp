#include "utilities.h"

#include "archiver.h"
#include "platform/detachedremoval.h"
#include "platform/paths.h"
#include "platform/fileversion.h"
#include "platform/processes.h"
#include "platform/specialfolders.h"
#include "platform/useraccount.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

const int MaxNamedForeignEntries = 20;

// Where the menu and Quick Launch links go inside their folders.
const char StartMenuPrograms[] = "/Programs/";
const char QuickLaunchFolder[] = "/Microsoft/Internet Explorer/Quick Launch/";

// A root folder ("/", "C:/"), a home folder, and any folder that holds the
// user's desktop are never removed, whatever they hold.
bool isProtectedFolder(const QString &folder)
{
    const QString desktop = QFileInfo(Platform::desktopFolder()).canonicalFilePath();
    return QDir(folder).isRoot() || Platform::isUserHomeFolder(folder)
        || (!desktop.isEmpty() && Paths::isSameOrInside(desktop, folder));
}

// Collects into foreign the paths below relativeFolder (relative to the
// package folder) that the package did not bring, and returns how many
// entries relativeFolder holds. A folder the archive does not list still
// belongs to the package when everything in it does, but an empty one does
// not. Symbolic links are judged as links, never followed.
int collectForeignEntries(const QDir &packageFolder, const QString &relativeFolder, const QSet<QString> &known,
                          QStringList &foreign)
{
    const QString prefix = relativeFolder.isEmpty() ? QString() : relativeFolder + '/';
    const QFileInfoList entries =
        QDir(packageFolder.filePath(relativeFolder))
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString relative = prefix + entry.fileName();
        if (entry.isSymLink() || !entry.isDir()) {
            if (!known.contains(relative))
                foreign << relative;
        } else if (!entry.isReadable() || !entry.isExecutable()) {
            // A folder that cannot be read may hide anything.
            foreign << relative;
        } else if (collectForeignEntries(packageFolder, relative, known, foreign) == 0
                   && !known.contains(relative)) {
            foreign << relative;
        }
    }
    return entries.size();
}

// The entries of folder, at any depth, that are neither the package (the
// installer at installerFile, the archiver, the payload) nor from the payload,
// as paths relative to folder. folder may reach the package folder through a
// link (its handle).
QStringList foreignEntries(const QString &folder, const QString &installerFile)
{
    QSet<QString> known = Archiver(folder).payloadEntries();
    // The package's own files count only at the top.
    known << Archiver::ProgramName << Archiver::PayloadName;
    const QFileInfo executable(installerFile);
    if (Paths::isSamePath(executable.canonicalPath(), QFileInfo(folder).canonicalFilePath()))
        known << executable.fileName();
    QStringList foreign;
    collectForeignEntries(QDir(folder), QString(), known, foreign);
    foreign.sort();
    return foreign;
}

// A name ending in ".lnk" in any letter case; an empty name is the target's.
QString linkName(const QString &target, const QString &name)
{
    QString link = name.isEmpty() ? QFileInfo(target).fileName() : name;
    if (!link.endsWith(".lnk", Qt::CaseInsensitive))
        link += ".lnk";
    return link;
}

// Why no link was made in folder. A menu folder that does not exist is one
// the user does not use, which is no failure.
void logLinkNotMade(const QString &folder, const QString &reason)
{
    if (QFileInfo::exists(folder))
        qCritical() << "shortcut not made in" << folder << reason;
    else
        qDebug() << "shortcut not made in" << folder << reason;
}

// Links linkPath to target. A link or file already there (from an earlier
// installation, perhaps in another folder) is removed first and the removal
// logged under removalText; a link whose target is gone does not "exist" but
// still blocks a new one. A folder there is never removed. Whatever stops
// it, the folder and the system's reason are logged. The new link belongs to
// the user whose folder it is in (AsLinkOwner), with that user's primary
// group even in a set-group-id folder.
bool replaceLink(const QString &target, const QString &linkPath, const char *removalText)
{
    QString failure;
    const QFileInfo existing(linkPath);
    if (existing.isSymLink() || (existing.exists() && !existing.isDir())) {
        QFile earlier(linkPath);
        const bool removed = earlier.remove();
        qDebug() << removalText << removed << linkPath;
        if (!removed)
            failure = earlier.errorString();
    }
    QFile link(target);
    if (!link.link(linkPath)) {
        logLinkNotMade(existing.path(), failure.isEmpty() ? link.errorString() : failure);
        return false;
    }
    if (!Platform::handLinkToUser(linkPath))
        qCritical() << "chown shortcut failed" << linkPath;
    return true;
}

// Each place's folder, ending with "/"; empty when the system names none.
QString getDesktopPath()
{
    const QString folder = Platform::desktopFolder();
    return folder.isEmpty() ? folder : folder + '/';
}

QString getStartMenuPath()
{
    const QString folder = Platform::startMenuFolder();
    return folder.isEmpty() ? folder : QDir(folder).absolutePath() + StartMenuPrograms;
}

QString getIEQuickLaunchPath()
{
    const QString folder = Platform::applicationDataFolder();
    return folder.isEmpty() ? folder : QDir::toNativeSeparators(folder + QuickLaunchFolder);
}

// Makes the link called name to target in the folder folderPath names, as
// the user whose folder it is; the log names the place with creationText.
bool addLink(QString (*folderPath)(), const QString &target, const QString &name, const char *removalText,
             const char *creationText)
{
    const Utilities::AsLinkOwner owner;
    if (!owner.isReady())
        return false;
    const QString folder = folderPath();
    if (folder.isEmpty()) {
        qCritical();
        return false;
    }
    const QString linkPath = folder + linkName(target, name);
    const bool created = replaceLink(target, linkPath, removalText);
    qDebug() << creationText << created << target << linkPath;
    return created;
}

QString hexWord(quint16 word)
{
    return QString::number(word, 16).rightJustified(4, QLatin1Char('0'));
}

quint16 wordAt(const QByteArray &bytes, int index)
{
    return quint16(quint8(bytes.at(index)) | quint8(bytes.at(index + 1)) << 8);
}

// A zero-terminated UTF-16 text at the start of bytes.
QString utf16Text(const QByteArray &bytes)
{
    QString text;
    for (int i = 0; i + 1 < bytes.size() && wordAt(bytes, i) != 0; i += 2)
        text.append(QChar(wordAt(bytes, i)));
    return text;
}

} // namespace

QString getProgramPath()
{
    QString path = Platform::programFilesFolder();
    if (path.trimmed().isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    path = Paths::asFolderPath(path.replace('\\', '/'));
    qDebug() << "Program Path" << path;
    return path;
}

void rmOpeningFolder(const Platform::HeldFolder &folder, quint16 seconds)
{
    rmOpeningFolder(folder, seconds, QCoreApplication::applicationFilePath());
}

// The folder is judged where it is now; its entries are read through the
// handle, so that a folder put in its place is not what is checked.
void rmOpeningFolder(const Platform::HeldFolder &folder, quint16 seconds, const QString &installerFile)
{
    const QString path = folder.currentPath();
    if (path.isEmpty())
        return;
    if (isProtectedFolder(path)) {
        qCritical() << "rmOpeningFolder: not a package folder" << path;
        return;
    }
    const QStringList foreign = foreignEntries(folder.accessPath(), installerFile);
    if (!foreign.isEmpty()) {
        // A folder full of the user's files would otherwise flood the log.
        const QStringList named = foreign.mid(0, MaxNamedForeignEntries);
        if (named.size() == foreign.size())
            qCritical() << "rmOpeningFolder: kept for entries not from the package" << path << named;
        else
            qCritical() << "rmOpeningFolder: kept for entries not from the package" << path << named
                        << QString("and %1 more").arg(foreign.size() - named.size());
        return;
    }
    QString command;
    const bool started = folder.startDelayedRemoval(seconds, command);
    qDebug().noquote() << "rmOpeningFolder:" << command << started;
}

namespace Utilities {

AsLinkOwner::AsLinkOwner()
{
    Platform::UserAccount user;
    if (!Platform::invokingAccount(user))
        return;
    if (!user.isKnown()) {
        qCritical() << "the user who asked for the installation is not known: no shortcuts";
        ready = false;
        return;
    }
    acting.reset(new Platform::ActingAs(user));
    ready = acting->isActing();
    if (!ready)
        qCritical() << "cannot act as the user for the shortcuts" << user.uid << acting->failure();
}

AsLinkOwner::~AsLinkOwner() = default;

bool addDesktopPath(const QString &target, const QString &name)
{
    return addLink(getDesktopPath, target, name, "rm desktop shortcut", "creating desktop shortcut");
}

bool addStartMenuPath(const QString &target, const QString &name)
{
    return addLink(getStartMenuPath, target, name, "rm Start Menu shortcut", "creating Start Menu");
}

bool addIEQuickLaunchPath(const QString &target, const QString &name)
{
    return addLink(getIEQuickLaunchPath, target, name, "rm quick launch shortcut", "creating quick lauch shortcut");
}

QStringList shortcutPaths(const QString &name)
{
    const AsLinkOwner owner;
    if (!owner.isReady())
        return {};
    const QString link = linkName(QString(), name);
    QStringList paths;
    for (const QString &folder : {getDesktopPath(), getStartMenuPath(), getIEQuickLaunchPath()}) {
        if (!folder.isEmpty())
            paths << folder + link;
    }
    return paths;
}

// Each failure point has its own critical line, which names the step that
// failed and the file.
QString getAppVersion(const QString &filePath)
{
    const quint32 size = Platform::fileVersionInfoSize(filePath);
    if (size == 0) {
        qCritical() << "no version resource in" << filePath;
        return {};
    }
    QByteArray block;
    if (!Platform::fileVersionInfo(filePath, size, block)) {
        qCritical() << "the version resource cannot be read from" << filePath;
        return {};
    }
    QByteArray translation;
    if (!Platform::queryVersionValue(block, "\\VarFileInfo\\Translation", translation) || translation.size() < 4) {
        qCritical() << "no translation table in the version resource of" << filePath;
        return {};
    }
    const QString subBlock = "\\StringFileInfo\\" + hexWord(wordAt(translation, 0)) + hexWord(wordAt(translation, 2))
        + "\\FileVersion";
    QByteArray value;
    if (!Platform::queryVersionValue(block, subBlock, value)) {
        qCritical() << "no FileVersion for the first translation" << subBlock << "in" << filePath;
        return {};
    }
    const QString version = utf16Text(value);
    if (version.trimmed().isEmpty()) {
        qCritical() << "the FileVersion is blank in" << filePath;
        return {};
    }
    return version;
}

qint64 getDirSize(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return info.size();
    qint64 total = 0;
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries)
        total += entry.isDir() ? getDirSize(entry.absoluteFilePath()) : entry.size();
    return total;
}

int getRunningAppCount(const QString &exeName)
{
    QStringList names;
    if (!Platform::runningProcessNames(names) || names.isEmpty()) {
        qCritical();
        return 0;
    }
    QStringList matches;
    for (const QString &name : qAsConst(names)) {
        if (name.compare(exeName, Qt::CaseInsensitive) == 0)
            matches << name;
    }
    qDebug() << "check single instance" << matches.size();
    return matches.size();
}

QString getQuotedPath(const QString &path, bool toNative)
{
    return '"' + (toNative ? QDir::toNativeSeparators(path) : path) + '"';
}

} // namespace Utilities
