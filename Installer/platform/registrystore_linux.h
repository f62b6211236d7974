#pragma once

#include <QString>

// Where the Linux back end of the registry keeps its store: one text file in
// the regedit export format.
namespace Platform {

// The folder that holds the store: $INSTALLER_REGISTRY_ROOT, else
// /var/lib/cloudgamevela-installer/registry.
QString registryRoot();
// The store file inside registryRoot().
QString registryFile();

} // namespace Platform
