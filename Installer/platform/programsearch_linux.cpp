/*
 * Finds an executable by file name: first a regular, executable file in firstFolder, then the PATH
 * search, which gives an empty text when it finds nothing.
 */
#include "platform/programsearch.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {

QString findProgram(const QString &fileName, const QString &firstFolder)
{
    const QFileInfo beside(QDir(firstFolder), fileName);
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(fileName);
}

} // namespace Platform
