#pragma once

#include <QString>

// The permissions the installer gives what it creates, and what it may write.
namespace Platform {

// From now on, folders the installer (or a program it starts) creates are
// readable and searchable by everyone and writable by their owner only
// (0755), and no created file is writable by others, whatever the caller's
// setting: a permissive one would let any user replace the installed
// product, a strict one would keep other users from running it. Permission
// bits that are set explicitly afterwards are kept.
void useStandardCreationPermissions();

// True when this process may create entries in folder; false also when the
// folder lies on a read-only file system, which administrator rights do not
// overcome.
bool canWriteInto(const QString &folder);

} // namespace Platform
