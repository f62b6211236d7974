#include "platform/permissions.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

void useStandardCreationPermissions()
{
    ::umask(S_IWGRP | S_IWOTH);
}

bool canWriteInto(const QString &folder)
{
    // Checked for the effective user, who does the writing.
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace Platform
