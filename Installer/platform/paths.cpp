#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

namespace Paths {

QString asFolderPath(const QString &path)
{
    return path.isEmpty() || path.endsWith('/') ? path : path + '/';
}

QString nearestExistingFolder(const QString &path)
{
    QString folder = QFileInfo(path).absoluteFilePath();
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
    for (const QString &part : missing.split('/', Qt::SkipEmptyParts))
        resolved = asFolderPath(resolved) + part;
    return resolved;
}

bool isRootFolder(const QString &path)
{
    return !path.isEmpty() && QDir(resolvedFolder(path)).isRoot();
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(asFolderPath(folder));
}

} // namespace Paths
