#pragma once

#include "platform/failure.h"

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

// The product's uninstall entry and the lookup of an earlier install location.
namespace RegisterHelper {

// Writes the uninstall entry of the product.
Platform::Result addInstallerReg(const QString &installDir, const QString &version, const QString &displayName,
                                 int estimatedSizeKB);

// The product's uninstall entry as it stands, so that it can be put back.
struct UninstallEntry
{
    bool readable = false; // false: the store could not be read
    bool exists = false;
    QVector<QPair<QString, QVariant>> values;
};
UninstallEntry saveUninstallEntry();
// Puts back a saved entry, or removes the entry when it did not exist.
bool restoreUninstallEntry(const UninstallEntry &entry);

// The registered install location, else the default folder; never empty.
QString getInstallLocation();
// The first location recorded by an earlier installation, or an empty text.
QString getRegisteredInstallLocation();
// A string value of a key under HKEY_LOCAL_MACHINE, or an empty text.
QString readRegValue(const QString &valueName, const QString &keyPath);

} // namespace RegisterHelper
