/*
 * Keeps the machine-wide registry as one regedit-style text file under registryRoot(), which
 * INSTALLER_REGISTRY_ROOT can move. Every read loads and parses the whole file into a Hive, a list
 * of keys in file order each with its values, and looks names up without regard to case; nothing
 * is kept between calls. Every change goes through modifyHive, which creates the folder, locks it,
 * reloads the store, applies the change and writes the whole text back through QSaveFile, so a
 * reader finds the old file or the new one. Numbers are written as dword values, texts between
 * quotes, or as hex(1) UTF-16 bytes when they hold control characters.
 */
#include "platform/registrystore.h"
#include "platform/registrystore_linux.h"

#include "platform/folder.h"
#include "platform/paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <unistd.h>

namespace {

const char StoreHeader[] = "Windows Registry Editor Version 5.00";
const char DefaultRoot[] = "/var/lib/cloudgamevela-installer/registry";
// A writer that finds the lock held tries again every 20 ms for up to 30 s, about 1500 tries,
// before giving up.
const int LockTimeoutMs = 30000;
const int LockPollMs = 20;

// path is the full key as it stands between the brackets. A store file may list a key or a value
// name twice; lookups then see only the first.
struct RegistryKey
{
    QString path;
    QVector<Platform::RegistryValue> values;
};
using Hive = QVector<RegistryKey>;

// Linear search for the first item whose name matches without regard to case; -1 when none does.
template <typename Item, typename Name>
int indexOf(const QVector<Item> &items, const QString &name, Name nameOf)
{
    for (int i = 0; i < items.size(); ++i) {
        if (nameOf(items.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int findKey(const Hive &hive, const QString &path)
{
    return indexOf(hive, path, [](const RegistryKey &key) { return key.path; });
}

int findValue(const QVector<Platform::RegistryValue> &values, const QString &name)
{
    return indexOf(values, name, [](const Platform::RegistryValue &value) { return value.first; });
}

// ---- writing ----

QString quoted(QString text)
{
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

bool hasControlCharacters(const QString &text)
{
    // A control character here is any UTF-16 unit below 0x20, tab and line breaks included.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

// A text with line breaks or other control characters cannot stand between
// quotes; it is written as its UTF-16 bytes, as the system's export does.
QString hexString(const QString &text)
{
    // The terminating null that utf16() provides is written too, since the reader cuts at the
    // first null; on a little-endian machine "A" becomes hex(1):41,00,00,00.
    const QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), (text.size() + 1) * 2);
    QStringList pairs;
    for (const char byte : bytes)
        pairs << QString::number(quint8(byte), 16).rightJustified(2, '0');
    return "hex(1):" + pairs.join(',');
}

QString formatData(const QVariant &data)
{
    // Only a QVariant of type UInt becomes a dword; any other type, an int included, is written as
    // its text. 255 gives dword:000000ff.
    if (data.userType() == QMetaType::UInt)
        return "dword:" + QString::number(data.toUInt(), 16).rightJustified(8, '0');
    const QString text = data.toString();
    return hasControlCharacters(text) ? hexString(text) : quoted(text);
}

QByteArray formatHive(const Hive &hive)
{
    QString text;
    QTextStream out(&text);
    out << StoreHeader << "\n";
    for (const RegistryKey &key : hive) {
        out << "\n[" << key.path << "]\n";
        for (const Platform::RegistryValue &value : key.values)
            out << (value.first.isEmpty() ? "@" : quoted(value.first)) << '=' << formatData(value.second) << "\n";
    }
    out.flush();
    return text.toUtf8();
}

// ---- reading ----

// Reads a quoted text starting at pos; pos ends after the closing quote.
bool parseQuoted(const QString &line, int &pos, QString &text)
{
    if (pos >= line.size() || line.at(pos) != '"')
        return false;
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            if (++pos >= line.size() || (line.at(pos) != '\\' && line.at(pos) != '"'))
                return false;
        }
        text.append(line.at(pos));
    }
    return false;
}

bool parseDword(const QString &digits, QVariant &data)
{
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    // More than eight digits are refused even when the number fits, so 0000000ff fails.
    if (!ok || digits.isEmpty() || digits.size() > 8)
        return false;
    data = QVariant(number);
    return true;
}

bool parseHexString(const QString &list, QVariant &data)
{
    QByteArray bytes;
    // Empty parts are skipped and each pair is trimmed, so spaces and a trailing comma are
    // accepted; an odd byte count cannot be UTF-16 and fails.
    for (const QString &pair : list.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint byte = pair.trimmed().toUInt(&ok, 16);
        if (!ok || byte > 0xFF)
            return false;
        bytes.append(char(byte));
    }
    if (bytes.size() % 2 != 0)
        return false;
    QString text = QString::fromUtf16(reinterpret_cast<const ushort *>(bytes.constData()), bytes.size() / 2);
    // Without a null indexOf gives -1 and left(-1) keeps the whole text.
    data = text.left(text.indexOf(QChar(0)));
    return true;
}

bool parseData(const QString &text, QVariant &data)
{
    // Any other data, such as another hex type or a quoted text followed by more characters,
    // fails, and with it the whole store.
    if (text.startsWith("dword:"))
        return parseDword(text.mid(6), data);
    if (text.startsWith("hex(1):"))
        return parseHexString(text.mid(7), data);
    int pos = 0;
    QString string;
    if (!parseQuoted(text, pos, string) || pos != text.size())
        return false;
    data = string;
    return true;
}

bool parseValueLine(const QString &line, Platform::RegistryValue &value)
{
    int pos = 0;
    // For @= pos points at the "=" and the name stays empty, which the writer turns back into @.
    if (line.startsWith("@="))
        pos = 1;
    else if (!parseQuoted(line, pos, value.first))
        return false;
    // No space may stand around the "=": "a" = "b" fails.
    if (pos >= line.size() || line.at(pos) != '=')
        return false;
    return parseData(line.mid(pos + 1), value.second);
}

// The logical lines of the file: a line ending in "\" goes on in the next one.
QStringList logicalLines(const QString &text)
{
    QStringList lines;
    QString pending;
    for (QString line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        pending += pending.isEmpty() ? line : line.trimmed();
        // A key line never continues, so a key path ending in a backslash stays whole.
        if (pending.endsWith('\\') && !pending.startsWith('[')) {
            pending.chop(1);
            continue;
        }
        lines << pending;
        pending.clear();
    }
    if (!pending.isEmpty())
        lines << pending;
    return lines;
}

// A zero-byte file (a store created but never written, a crash right after
// creation) holds no keys; it is an empty store, not a damaged one.
bool parseHive(const QByteArray &content, Hive &hive)
{
    if (content.isEmpty())
        return true;
    QString text = QString::fromUtf8(content);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = logicalLines(text);
    // The first logical line must be the header; an empty first line makes the store unreadable.
    if (lines.isEmpty() || lines.takeFirst().trimmed() != StoreHeader)
        return false;
    for (const QString &line : qAsConst(lines)) {
        if (line.trimmed().isEmpty() || line.startsWith(';'))
            continue;
        // [-...] and [] open no key; they fail as value lines below.
        if (line.startsWith('[') && line.endsWith(']') && line.size() > 2 && line.at(1) != '-') {
            hive.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        Platform::RegistryValue value;
        // A value line before any key line has no key to go to and fails.
        if (hive.isEmpty() || !parseValueLine(line, value))
            return false;
        hive.last().values.append(value);
    }
    return true;
}

// Only a regular file is read, never through a link and never waiting on
// whatever else stands at the store's name.
long loadHive(Hive &hive)
{
    QFile file;
    if (!Platform::openRegularFile(Platform::registryFile(), file))
        return errno == ENOENT ? Platform::RegistrySuccess : Platform::RegistryAccessDenied;
    return parseHive(file.readAll(), hive) ? Platform::RegistrySuccess : Platform::RegistryCorrupt;
}

// A missing key is added at the end. An existing value keeps its place and the spelling of its
// name and takes the new data; a new name is appended. Two names in values that match, Ver and
// ver, leave one value holding the second's data.
void setValues(Hive &hive, const QString &path, const QVector<Platform::RegistryValue> &values)
{
    int key = findKey(hive, path);
    if (key < 0) {
        hive.append({path, {}});
        key = hive.size() - 1;
    }
    QVector<Platform::RegistryValue> &stored = hive[key].values;
    for (const Platform::RegistryValue &value : values) {
        const int index = findValue(stored, value.first);
        if (index < 0)
            stored.append(value);
        else
            stored[index].second = value.second;
    }
}

// Whether the effective user may write path (access() would ask for the real one).
bool mayWrite(const QString &path)
{
    return eaccess(QFile::encodeName(path).constData(), W_OK) == 0;
}

// The store's folder, locked against every other writer for as long as it is
// open; closed when the lock is not to be had within LockTimeoutMs. A lock on
// the folder writes nothing, where a lock file would be created, written to
// disk and removed again for every change.
Platform::Folder lockedStoreFolder()
{
    // The returned folder is closed when the lock fails for any reason but another holder, or when
    // the wait runs out; callers test isOpen().
    Platform::Folder folder = Platform::Folder::open(Platform::registryRoot());
    QElapsedTimer waited;
    waited.start();
    while (folder.isOpen()) {
        bool heldElsewhere = false;
        if (folder.lock(heldElsewhere))
            break;
        if (!heldElsewhere || waited.elapsed() >= LockTimeoutMs)
            folder.close();
        else
            QThread::msleep(LockPollMs);
    }
    return folder;
}

// Loads the store, lets change alter it and writes it back as a whole, under
// the store's lock: two writers must not both start from the same old store.
long modifyHive(const std::function<void(Hive &)> &change)
{
    // The lock is taken on the folder itself, so the folder must exist first.
    if (!QDir().mkpath(Platform::registryRoot()))
        return Platform::RegistryAccessDenied;
    // lock lives until the function returns, so it spans loading, changing and committing.
    const Platform::Folder lock = lockedStoreFolder();
    if (!lock.isOpen())
        return Platform::RegistryLockViolation;
    Hive hive;
    const long error = loadHive(hive);
    // A damaged store stops the change rather than being overwritten with only what could be read.
    if (error != Platform::RegistrySuccess)
        return error;
    change(hive);
    QSaveFile file(Platform::registryFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(formatHive(hive)) < 0 || !file.commit())
        return Platform::RegistryWriteFault;
    return Platform::RegistrySuccess;
}

} // namespace

namespace Platform {

QString registryRoot()
{
    // An empty variable counts as unset.
    const QString root = qEnvironmentVariable("INSTALLER_REGISTRY_ROOT");
    return root.isEmpty() ? QString(DefaultRoot) : root;
}

QString registryFile()
{
    return registryRoot() + "/HKEY_LOCAL_MACHINE.reg";
}

QString registryErrorText(long error)
{
    QString text;
    switch (error) {
    case RegistryFileNotFound:
        text = QStringLiteral("no such key");
        break;
    case RegistryAccessDenied:
        text = QStringLiteral("the store cannot be written");
        break;
    case RegistryWriteFault:
        text = QStringLiteral("the store could not be saved");
        break;
    case RegistryLockViolation:
        text = QStringLiteral("the store is locked by another program");
        break;
    case RegistryCorrupt:
        text = QStringLiteral("the store cannot be read as a registry");
        break;
    default:
        text = QStringLiteral("error");
        break;
    }
    // Error 5 reads "registry: the store cannot be written (5)" followed by the store file's path;
    // codes without a case here, such as 87, give "error".
    return QStringLiteral("registry: %1 (%2) %3").arg(text).arg(error).arg(registryFile());
}

long openRegistryKey(const QString &key)
{
    Hive hive;
    const long error = loadHive(hive);
    if (error != RegistrySuccess)
        return error;
    return findKey(hive, key) < 0 ? RegistryFileNotFound : RegistrySuccess;
}

long readRegistryValue(const QString &key, const QString &valueName, QVariant &value)
{
    Hive hive;
    const long error = loadHive(hive);
    if (error != RegistrySuccess)
        return error;
    const int keyIndex = findKey(hive, key);
    // A missing key and a missing value both give RegistryFileNotFound.
    const int valueIndex = keyIndex < 0 ? -1 : findValue(hive.at(keyIndex).values, valueName);
    if (valueIndex < 0)
        return RegistryFileNotFound;
    value = hive.at(keyIndex).values.at(valueIndex).second;
    return RegistrySuccess;
}

bool isRegistryWritable()
{
    // A missing store file counts as writable when its folder is; no lock is taken here.
    const QString folder = Paths::nearestExistingFolder(registryRoot());
    if (!QFileInfo(folder).isDir() || !mayWrite(folder))
        return false;
    const QFileInfo file(registryFile());
    return !file.exists() || mayWrite(file.filePath());
}

long writeRegistryValues(const QString &key, const QVector<RegistryValue> &values)
{
    // Names are written between quotes or brackets on a line of their own.
    const bool badName = std::any_of(values.begin(), values.end(), [](const RegistryValue &value) {
        return hasControlCharacters(value.first);
    });
    // An empty value name is allowed, as the default value; only names and keys are checked, since
    // data with control characters is written as hex.
    if (badName || key.isEmpty() || hasControlCharacters(key))
        return RegistryInvalidParameter;
    // The lambda runs inside modifyHive before it returns, so its references to key and values
    // stay valid.
    return modifyHive([&](Hive &hive) { setValues(hive, key, values); });
}

long readRegistryKey(const QString &key, QVector<RegistryValue> &values)
{
    Hive hive;
    const long error = loadHive(hive);
    if (error != RegistrySuccess)
        return error;
    const int index = findKey(hive, key);
    if (index < 0)
        return RegistryFileNotFound;
    values = hive.at(index).values;
    return RegistrySuccess;
}

long replaceRegistryKey(const QString &key, const QVector<RegistryValue> *values)
{
    if (key.isEmpty() || hasControlCharacters(key))
        return RegistryInvalidParameter;
    // The key is removed and appended again, so it moves to the end of the file, spelled as key
    // gives it. A non-null empty vector leaves an empty key; removing a key that does not exist
    // still rewrites the store and succeeds.
    return modifyHive([&](Hive &hive) {
        const int index = findKey(hive, key);
        if (index >= 0)
            hive.remove(index);
        if (values)
            hive.append({key, *values});
    });
}

} // namespace Platform
