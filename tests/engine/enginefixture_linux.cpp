/*
 * Linux registry helpers that act on the store file.
 */
#include "enginefixture.h"

#include "platform/registrystore_linux.h"

#include <QDir>

QByteArray registryState()
{
    return readFile(Platform::registryFile());
}

bool breakRegistryStore()
{
    QDir().mkpath(Platform::registryRoot());
    // Appends an unclosed section line to whatever the file already holds.
    return writeFile(Platform::registryFile(), readFile(Platform::registryFile()) + "\n[broken\n");
}
