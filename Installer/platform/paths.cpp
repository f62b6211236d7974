/*
 * Holds the path rules every layer shares, comparing names with the system's letter case.
 * resolvedFolder climbs to the nearest existing ancestor, takes its canonical form and appends the
 * names that do not exist yet. caseClash records all folders, sorted, then all files under
 * case-folded keys, and returns the first pair that cannot share one path.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace Paths {

namespace {

// Windows takes names that differ only in letter case for one name, and so
// do its file systems as it uses them; Linux tells them apart.
#ifdef Q_OS_WIN
const Qt::CaseSensitivity systemCase = Qt::CaseInsensitive;
#else
const Qt::CaseSensitivity systemCase = Qt::CaseSensitive;
#endif

} // namespace

QString asFolderPath(const QString &path)
{
    return path.isEmpty() || path.endsWith('/') ? path : path + '/';
}

QString nearestExistingFolder(const QString &path)
{
    QString folder = QFileInfo(path).absoluteFilePath();
    // Climbs one level per pass; the root is its own parent, so the loop ends there with an empty
    // result.
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

QString resolvedFolder(const QString &path)
{
    const QString absolute = QDir(path).absolutePath();
    const QString existing = nearestExistingFolder(absolute);
    QString resolved = QFileInfo(existing).canonicalFilePath();
    // The parts below the existing folder, which have nothing to resolve.
    const QString missing = absolute.mid(existing.size());
    // Example: with /opt/x a link to /srv/x and /opt/x/new/sub missing, missing is /new/sub and
    // the result is /srv/x/new/sub.
    for (const QString &part : missing.split('/', Qt::SkipEmptyParts))
        resolved = asFolderPath(resolved) + part;
    return resolved;
}

bool isRootFolder(const QString &path)
{
    return !path.isEmpty() && QDir(resolvedFolder(path)).isRoot();
}

bool isSamePath(const QString &path, const QString &other)
{
    return path.compare(other, systemCase) == 0;
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    // The added slash keeps /opt/appx from counting as inside /opt/app.
    return isSamePath(path, folder) || path.startsWith(asFolderPath(folder), systemCase);
}

namespace {

// The folders on the way to each path.
QSet<QString> foldersOnTheWay(const QStringList &paths)
{
    QSet<QString> folders;
    for (const QString &path : paths) {
        // For a/b/c.txt this inserts a and a/b; a slash at index 0 is skipped.
        for (int slash = path.indexOf('/'); slash > 0; slash = path.indexOf('/', slash + 1))
            folders.insert(path.left(slash));
    }
    return folders;
}

} // namespace

QStringList caseClash(const QStringList &files, const QStringList &folders)
{
    QSet<QString> allFolders = foldersOnTheWay(files) + foldersOnTheWay(folders);
    for (const QString &folder : folders)
        allFolders.insert(folder);
    QStringList sortedFolders = allFolders.values();
    // A set's iteration order is unspecified; sorting makes the same tree report the same pair.
    sortedFolders.sort();

    struct Seen
    {
        QString path;
        bool isFolder;
    };
    QHash<QString, Seen> seen; // by the path in folded letter case
    const auto clashWith = [&seen](const QString &path, bool isFolder) -> QStringList {
        const auto found = seen.constFind(path.toCaseFolded());
        if (found == seen.constEnd()) {
            seen.insert(path.toCaseFolded(), {path, isFolder});
            return {};
        }
        // One spelling merges only with its own kind, so a repeated file passes but a file and a
        // folder at one path clash; two spellings merge only as two folders, so Data/a.txt and
        // data/a.txt return both.
        const bool merges = found->path == path ? found->isFolder == isFolder : found->isFolder && isFolder;
        return merges ? QStringList() : QStringList{found->path, path};
    };
    for (const QString &folder : qAsConst(sortedFolders)) {
        const QStringList clash = clashWith(folder, true);
        if (!clash.isEmpty())
            return clash;
    }
    for (const QString &file : files) {
        const QStringList clash = clashWith(file, false);
        if (!clash.isEmpty())
            return clash;
    }
    return {};
}

} // namespace Paths
