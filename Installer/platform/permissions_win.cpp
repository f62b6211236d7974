#include "platform/permissions.h"

#include "platform/handle_win.h"

#include <QUuid>

namespace Platform {

void useStandardCreationPermissions()
{
    // What the installer creates takes the access list its folder passes on,
    // as everything on Windows does: nothing to set.
}

bool canWriteInto(const QString &folder)
{
    // Tried for real: an access list, a read-only volume or a share can each
    // refuse. The file goes again when its handle closes.
    const QString probe = folder + (folder.endsWith('/') ? "" : "/") + '.'
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".tmp";
    const SystemHandle file(CreateFileW(wideChars(systemPath(probe)), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr));
    return file.isValid();
}

} // namespace Platform
