/*
 * Holds the two folders a FolderCopy works between; open checks the source before the target.
 */
#include "platform/filecopy.h"

#include <utility>

namespace Platform {

Result FolderCopy::open(Folder sourceFolder, Folder targetFolder)
{
    source = std::move(sourceFolder);
    target = std::move(targetFolder);
    // A folder that is not open and has no failure of its own is reported as "no folder".
    for (const Folder *folder : {&source, &target}) {
        if (!folder->isOpen())
            return folder->failure().isEmpty() ? Failure{"open", folder->path(), QStringLiteral("no folder")}
                                               : folder->failure();
    }
    return {};
}

void FolderCopy::close()
{
    source.close();
    target.close();
}

} // namespace Platform
