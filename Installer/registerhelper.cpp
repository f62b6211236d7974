/*
 * Writes, saves and restores the product's uninstall entry under HKEY_LOCAL_MACHINE, and finds
 * where an earlier installation went. addInstallerReg checks that the registry is writable, then
 * writes every value in one call. saveUninstallEntry records the entry as it stands, and
 * restoreUninstallEntry takes that record to put the values back or remove the key.
 * getInstallLocation asks the registered places in a fixed order and falls back to a default
 * folder. readRegValue reads a value as if into a fixed 520-byte buffer and gives up on anything
 * larger.
 */
#include "registerhelper.h"

#include "platform/registrystore.h"
#include "utilities.h"

#include <QDebug>
#include <QSettings>
#include <QtEndian>

#include <functional>

namespace {

const QString UninstallKey =
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CloudGameVela");
const QString MachineRoot = QStringLiteral("HKEY_LOCAL_MACHINE\\");
const QString ProductUrl = QStringLiteral("https://vela.orvane.com/");
// 520 bytes hold 260 UTF-16 code units, the terminating zero included.
const int ValueBufferBytes = 520;

// The bytes the system hands out for a value: UTF-16 with its terminating
// zero for a text, four little-endian bytes for a number.
QByteArray registryData(const QVariant &value)
{
    // Only a QVariant holding an unsigned int becomes a number: 1234 (0x04D2) gives the bytes d2
    // 04 00 00. Every other type is converted to text.
    if (value.userType() == QMetaType::UInt) {
        const quint32 number = qToLittleEndian(value.toUInt());
        return QByteArray(reinterpret_cast<const char *>(&number), sizeof number);
    }
    const QString text = value.toString();
    // The size counts the terminating zero that utf16() provides, so "abc" gives 8 bytes.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), (text.size() + 1) * 2);
}

// The text in a value buffer, up to its first zero code unit.
QString bufferText(const QByteArray &buffer)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const ushort *>(buffer.constData()), buffer.size() / 2);
    // With no zero in the buffer, indexOf gives -1 and left(-1) keeps the whole text.
    return text.left(text.indexOf(QChar(0)));
}

QString readUninstallEntry()
{
    QVariant value;
    // Any status other than success, a missing value included, gives an empty text, which the
    // caller reads as "nothing here".
    if (Platform::readRegistryValue(UninstallKey, "InstallLocation", value) != Platform::RegistrySuccess)
        return {};
    return value.toString();
}

// The application's own settings; without an organisation name they cannot be
// read, and then there is nothing to find.
QString readApplicationSettings()
{
    QSettings settings;
    if (settings.status() != QSettings::NoError)
        return {};
    return settings.value("path").toString();
}

// The failure to write the uninstall entry, in the registry's words.
Platform::Failure registryFailure(long error)
{
    return {"write", UninstallKey, Platform::registryErrorText(error), error};
}

} // namespace

namespace RegisterHelper {

Platform::Result addInstallerReg(const QString &installDir, const QString &version, const QString &displayName,
                                 int estimatedSizeKB)
{
    const bool writable = Platform::isRegistryWritable();
    qDebug() << UninstallKey << installDir << writable;
    // Checking first means a registry that cannot be written reports access denied without writing
    // any value.
    if (!writable) {
        qCritical() << UninstallKey;
        return registryFailure(Platform::RegistryAccessDenied);
    }
    QVector<Platform::RegistryValue> values = {
        {"DisplayName", displayName},
        {"UninstallString", Utilities::getQuotedPath(installDir + "uninstaller.exe", true)},
        {"DisplayIcon", Utilities::getQuotedPath(installDir + "CloudGameVela.exe", true)},
        {"URLInfoAbout", ProductUrl},
        {"HelpLink", ProductUrl},
        {"Publisher", "Orvane"},
        {"InstallLocation", installDir},
    };
    // A size of zero or less leaves EstimatedSize out; quint32 makes it a number rather than a
    // text.
    if (estimatedSizeKB > 0)
        values.append({"EstimatedSize", quint32(estimatedSizeKB)});
    else
        qDebug() << "++++++++++++++++++++++++++++" << "EstimatedSize 0 ";
    // An empty version leaves DisplayVersion out instead of writing a blank one.
    if (!version.isEmpty())
        values.append({"DisplayVersion", version});
    const long error = Platform::writeRegistryValues(UninstallKey, values);
    if (error != Platform::RegistrySuccess)
        return registryFailure(error);
    return {};
}

UninstallEntry saveUninstallEntry()
{
    UninstallEntry entry;
    const long error = Platform::readRegistryKey(UninstallKey, entry.values);
    // A key that is missing still counts as readable, so restoring it removes the key rather than
    // refusing.
    entry.readable = error == Platform::RegistrySuccess || error == Platform::RegistryFileNotFound;
    entry.exists = error == Platform::RegistrySuccess;
    return entry;
}

bool restoreUninstallEntry(const UninstallEntry &entry)
{
    if (!entry.readable)
        return false;
    // nullptr when the entry did not exist, so the key is removed instead of filled.
    const long error = Platform::replaceRegistryKey(UninstallKey, entry.exists ? &entry.values : nullptr);
    if (error != Platform::RegistrySuccess) {
        qCritical() << "registry write failed" << error << UninstallKey;
        return false;
    }
    return true;
}

QString getInstallLocation()
{
    QString location = getRegisteredInstallLocation();
    if (!location.isEmpty())
        return location;
    // Only reached when every registered place came back empty; the default ends with "/".
    location = getProgramPath() + "CloudGameVela" + "/";
    qDebug() << "getInstallLocation, using def val" << location;
    return location;
}

QString getRegisteredInstallLocation()
{
    struct Place
    {
        const char *hitText;
        std::function<QString()> read;
    };
    // The first place that gives a non-empty text wins, so the order sets which record counts when
    // several disagree.
    const Place places[] = {
        {"getInstallLocation, using native val", readUninstallEntry},
        {"getInstallLocation, using API 32 val",
         [] { return readRegValue("InstallLocation", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                                     + QStringLiteral("CloudGameVela")); }},
        {"getInstallLocation, using API 64 val",
         [] { return readRegValue("InstallLocation", "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                                     + QStringLiteral("CloudGameVela")); }},
        {"getInstallLocation, using compatible val", readApplicationSettings},
    };
    for (const Place &place : places) {
        const QString location = place.read();
        if (!location.isEmpty()) {
            qDebug() << place.hitText << location;
            return location;
        }
    }
    return {};
}

QString readRegValue(const QString &valueName, const QString &keyPath)
{
    const QString key = MachineRoot + keyPath;
    // Opening the key first lets the log tell a missing key from a missing value.
    long error = Platform::openRegistryKey(key);
    if (error != Platform::RegistrySuccess) {
        qDebug().noquote() << "RegOpenKey failed" << error << valueName;
        return {};
    }
    QVariant value;
    error = Platform::readRegistryValue(key, valueName, value);
    const QByteArray data = registryData(value);
    // A successful read larger than the buffer becomes RegistryMoreData, so the caller gets an
    // empty text and not a cut-off one.
    if (error == Platform::RegistrySuccess && data.size() > ValueBufferBytes)
        error = Platform::RegistryMoreData;
    if (error != Platform::RegistrySuccess) {
        qDebug().noquote() << "RegQueryValueEx failed" << error << valueName << keyPath;
        return {};
    }
    // A zero-filled buffer of full size means a text that carries no terminator of its own still
    // ends inside the buffer for bufferText.
    QByteArray buffer(ValueBufferBytes, '\0');
    buffer.replace(0, data.size(), data);
    const QString result = bufferText(buffer);
    qDebug() << "got reg val" << result;
    return result;
}

} // namespace RegisterHelper
