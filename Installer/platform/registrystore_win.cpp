#include "platform/registrystore.h"

#include "platform/handle_win.h"

#include <QMetaType>

#include <algorithm>
#include <vector>

// Keys are opened in the registry's 64-bit view: the installer is a 64-bit
// program installing into the 64-bit programs folder, and the system's list
// of programs looks for such a program's entry there. An entry an earlier
// 32-bit installer left in the 32-bit view stays reachable through its full
// path under "Software\Wow6432Node".

namespace {

const REGSAM View = KEY_WOW64_64KEY;

// A value of a type other than text and number, kept as the system gave it,
// so that a key read and written back keeps what it held.
struct RawValue
{
    DWORD type = REG_NONE;
    QByteArray data;
};

} // namespace

Q_DECLARE_METATYPE(RawValue)

namespace {

// A key that closes itself.
class Key
{
public:
    Key() = default;
    ~Key()
    {
        if (handle)
            RegCloseKey(handle);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    HKEY *receive() { return &handle; }
    HKEY get() const { return handle; }

private:
    HKEY handle = nullptr;
};

// A full key path split into its predefined root and the path below it.
struct KeyPath
{
    HKEY root = nullptr;
    QString subKey;
};

bool splitKey(const QString &key, KeyPath &path)
{
    static const struct
    {
        const char *name;
        HKEY root;
    } roots[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKEY_USERS", HKEY_USERS},
    };
    const int separator = key.indexOf(QLatin1Char('\\'));
    const QString rootName = key.left(separator);
    path.subKey = separator < 0 ? QString() : key.mid(separator + 1);
    for (const auto &root : roots) {
        if (rootName.compare(QLatin1String(root.name), Qt::CaseInsensitive) == 0) {
            path.root = root.root;
            return !path.subKey.isEmpty();
        }
    }
    return false;
}

long openKey(const QString &key, REGSAM access, Key &handle)
{
    KeyPath path;
    if (!splitKey(key, path))
        return Platform::RegistryInvalidParameter;
    return RegOpenKeyExW(path.root, Platform::wideChars(path.subKey), 0, access | View, handle.receive());
}

// created says whether the key was new.
long createKey(const QString &key, Key &handle, bool &created)
{
    KeyPath path;
    if (!splitKey(key, path))
        return Platform::RegistryInvalidParameter;
    DWORD disposition = 0;
    const long error = RegCreateKeyExW(path.root, Platform::wideChars(path.subKey), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE | View, nullptr,
                                       handle.receive(), &disposition);
    created = disposition == REG_CREATED_NEW_KEY;
    return error;
}

// Removes key with everything below it; a key that is not there is no error.
long deleteKey(const QString &key)
{
    KeyPath path;
    if (!splitKey(key, path))
        return Platform::RegistryInvalidParameter;
    Key handle;
    long error = openKey(key, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, handle);
    if (error == ERROR_FILE_NOT_FOUND)
        return Platform::RegistrySuccess;
    if (error == ERROR_SUCCESS)
        error = RegDeleteTreeW(handle.get(), nullptr);
    if (error == ERROR_SUCCESS)
        error = RegDeleteKeyExW(path.root, Platform::wideChars(path.subKey), View, 0);
    return error;
}

// The text in data, read as UTF-16 up to its first zero code unit.
QString textOf(const QByteArray &data)
{
    const QString text =
        QString::fromUtf16(reinterpret_cast<const ushort *>(data.constData()), data.size() / int(sizeof(ushort)));
    const int end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

// A value as the rest of the installer knows it: a number for REG_DWORD, a
// text for REG_SZ and anything else only when asTextAnyway (the bytes read
// as text, as a fixed buffer would show them); otherwise the raw value.
QVariant variantOf(DWORD type, const QByteArray &data, bool asTextAnyway)
{
    if (type == REG_DWORD && data.size() == int(sizeof(quint32)))
        return QVariant(*reinterpret_cast<const quint32 *>(data.constData()));
    if (type == REG_SZ || asTextAnyway)
        return textOf(data);
    return QVariant::fromValue(RawValue {type, data});
}

// The data of value valueName of the open key; the size is asked first and
// asked again should the value grow in between.
long queryValue(HKEY key, const QString &valueName, DWORD &type, QByteArray &data)
{
    DWORD size = 0;
    long error = RegQueryValueExW(key, Platform::wideChars(valueName), nullptr, &type, nullptr, &size);
    while (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
        data.resize(int(size));
        error = RegQueryValueExW(key, Platform::wideChars(valueName), nullptr, &type,
                                 reinterpret_cast<BYTE *>(data.data()), &size);
        if (error == ERROR_SUCCESS) {
            data.resize(int(size));
            break;
        }
    }
    return error;
}

long setValue(HKEY key, const Platform::RegistryValue &value)
{
    DWORD type = REG_SZ;
    QByteArray data;
    if (value.second.userType() == qMetaTypeId<RawValue>()) {
        const RawValue raw = value.second.value<RawValue>();
        type = raw.type;
        data = raw.data;
    } else if (value.second.userType() == QMetaType::UInt) {
        type = REG_DWORD;
        const quint32 number = value.second.toUInt();
        data = QByteArray(reinterpret_cast<const char *>(&number), sizeof number);
    } else {
        const QString text = value.second.toString();
        data = QByteArray(reinterpret_cast<const char *>(text.utf16()), (text.size() + 1) * int(sizeof(ushort)));
    }
    return RegSetValueExW(key, Platform::wideChars(value.first), 0, type,
                          reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size()));
}

// Every value of the open key, in the order the system lists them. A value
// removed meanwhile only ends the list sooner.
long readValues(HKEY key, QVector<Platform::RegistryValue> &values)
{
    DWORD longestName = 0;
    long error = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                                  nullptr, nullptr, nullptr);
    std::vector<wchar_t> name(longestName + 1);
    for (DWORD index = 0; error == ERROR_SUCCESS; ++index) {
        DWORD nameLength = DWORD(name.size());
        error = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        DWORD type = REG_NONE;
        QByteArray data;
        const QString valueName = Platform::fromWide(name.data(), int(nameLength));
        if (error == ERROR_SUCCESS)
            error = queryValue(key, valueName, type, data);
        if (error == ERROR_SUCCESS)
            values.append({valueName, variantOf(type, data, false)});
    }
    return error;
}

// Makes the open key hold exactly values: the given ones set, all others
// deleted.
long setExactly(HKEY key, const QVector<Platform::RegistryValue> &values)
{
    QVector<Platform::RegistryValue> present;
    long error = readValues(key, present);
    for (const Platform::RegistryValue &old : qAsConst(present)) {
        const bool kept = std::any_of(values.begin(), values.end(), [&old](const Platform::RegistryValue &value) {
            return value.first.compare(old.first, Qt::CaseInsensitive) == 0;
        });
        if (error == ERROR_SUCCESS && !kept)
            error = RegDeleteValueW(key, Platform::wideChars(old.first));
    }
    for (const Platform::RegistryValue &value : values) {
        if (error == ERROR_SUCCESS)
            error = setValue(key, value);
    }
    return error;
}

// Makes key hold exactly values. When a change fails half-way, what the key
// held before is put back (and a key that was new removed again), so the
// failure leaves the entry as it was, as far as the registry lets that
// happen; the first error is the answer.
long replaceValues(const QString &key, const QVector<Platform::RegistryValue> &values)
{
    Key handle;
    bool created = false;
    long error = createKey(key, handle, created);
    if (error != ERROR_SUCCESS)
        return error;
    QVector<Platform::RegistryValue> before;
    error = readValues(handle.get(), before);
    if (error != ERROR_SUCCESS)
        return error;
    error = setExactly(handle.get(), values);
    if (error != ERROR_SUCCESS) {
        if (created)
            deleteKey(key);
        else
            setExactly(handle.get(), before);
    }
    return error;
}

// values with each of changes set in it, by name regardless of case.
QVector<Platform::RegistryValue> merged(QVector<Platform::RegistryValue> values,
                                        const QVector<Platform::RegistryValue> &changes)
{
    for (const Platform::RegistryValue &change : changes) {
        const auto same = std::find_if(values.begin(), values.end(), [&change](const Platform::RegistryValue &value) {
            return value.first.compare(change.first, Qt::CaseInsensitive) == 0;
        });
        if (same == values.end())
            values.append(change);
        else
            same->second = change.second;
    }
    return values;
}

} // namespace

namespace Platform {

QString registryErrorText(long error)
{
    return QStringLiteral("registry: %1 (%2)").arg(QString::fromUtf8(systemErrorText(DWORD(error)))).arg(error);
}

long openRegistryKey(const QString &key)
{
    Key handle;
    return openKey(key, KEY_QUERY_VALUE, handle);
}

long readRegistryValue(const QString &key, const QString &valueName, QVariant &value)
{
    Key handle;
    long error = openKey(key, KEY_QUERY_VALUE, handle);
    DWORD type = REG_NONE;
    QByteArray data;
    if (error == ERROR_SUCCESS)
        error = queryValue(handle.get(), valueName, type, data);
    if (error == ERROR_SUCCESS)
        value = variantOf(type, data, true);
    return error;
}

// The machine's software key takes new keys and values only from an
// administrator; asking for that access tells without changing anything.
bool isRegistryWritable()
{
    Key handle;
    return openKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software"), KEY_CREATE_SUB_KEY | KEY_SET_VALUE, handle)
        == ERROR_SUCCESS;
}

long writeRegistryValues(const QString &key, const QVector<RegistryValue> &values)
{
    QVector<RegistryValue> present;
    const long error = readRegistryKey(key, present);
    if (error != RegistrySuccess && error != RegistryFileNotFound)
        return error;
    return replaceValues(key, merged(present, values));
}

long readRegistryKey(const QString &key, QVector<RegistryValue> &values)
{
    Key handle;
    const long error = openKey(key, KEY_QUERY_VALUE, handle);
    if (error != ERROR_SUCCESS)
        return error;
    QVector<RegistryValue> read;
    const long readError = readValues(handle.get(), read);
    if (readError == ERROR_SUCCESS)
        values = read;
    return readError;
}

long replaceRegistryKey(const QString &key, const QVector<RegistryValue> *values)
{
    return values ? replaceValues(key, *values) : deleteKey(key);
}

} // namespace Platform
