#include "platform/filenames.h"

#include "platform/filenames_win.h"
#include "platform/handle_win.h"

#include <QFile>

namespace {

QString escapedByte(uchar byte)
{
    return QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

// How many bytes the UTF-8 character that starts with first takes; 0 for a
// byte that starts none.
int characterLength(uchar first)
{
    if (first < 0x80)
        return 1;
    if ((first & 0xe0) == 0xc0)
        return 2;
    if ((first & 0xf0) == 0xe0)
        return 3;
    if ((first & 0xf8) == 0xf0)
        return 4;
    return 0;
}

void appendUtf8(QByteArray &bytes, uint code)
{
    if (code < 0x80) {
        bytes += char(code);
    } else if (code < 0x800) {
        bytes += char(0xc0 | (code >> 6));
        bytes += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        bytes += char(0xe0 | (code >> 12));
        bytes += char(0x80 | ((code >> 6) & 0x3f));
        bytes += char(0x80 | (code & 0x3f));
    } else {
        bytes += char(0xf0 | (code >> 18));
        bytes += char(0x80 | ((code >> 12) & 0x3f));
        bytes += char(0x80 | ((code >> 6) & 0x3f));
        bytes += char(0x80 | (code & 0x3f));
    }
}

} // namespace

namespace Platform {

QByteArray rawNameOf(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    for (int at = 0; at < name.size(); ++at) {
        const QChar unit = name.at(at);
        if (unit.isHighSurrogate() && at + 1 < name.size() && name.at(at + 1).isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, name.at(at + 1)));
            ++at;
        } else {
            appendUtf8(bytes, unit.unicode());
        }
    }
    return bytes;
}

// Valid UTF-8 without an encoded surrogate, and held by the names Qt gives
// files here exactly: a name the local code page cannot hold would reach
// another file, or none.
bool isDecodableName(const QByteArray &rawName)
{
    const QString text = QString::fromUtf8(rawName);
    return text.toUtf8() == rawName && !text.contains(QChar::ReplacementCharacter)
        && QFile::decodeName(rawName) == text;
}

QString printableName(const QByteArray &rawName)
{
    QString printable;
    int at = 0;
    while (at < rawName.size()) {
        const uchar first = uchar(rawName.at(at));
        // A byte below 0x20 or DEL decodes, but would break a log line.
        int length = first >= 0x20 && first != 0x7f ? characterLength(first) : 0;
        if (length > 0 && !isDecodableName(rawName.mid(at, length)))
            length = 0;
        if (length == 0) {
            printable += escapedByte(first);
            ++at;
        } else {
            printable += QString::fromUtf8(rawName.mid(at, length));
            at += length;
        }
    }
    return printable;
}

QStringList undecodableNames(const QString &folder, FileFailure *failure)
{
    QStringList names;
    WIN32_FIND_DATAW found {};
    const QString pattern = systemPath(folder + (folder.endsWith('/') ? "*" : "/*"));
    const HANDLE search = FindFirstFileExW(wideChars(pattern), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        if (failure)
            *failure = failureFromLastError("FindFirstFile", folder);
        return names;
    }
    do {
        const QString name = fromWide(found.cFileName);
        const QByteArray raw = rawNameOf(name);
        if (name != QLatin1String(".") && name != QLatin1String("..") && !isDecodableName(raw))
            names << printableName(raw);
    } while (FindNextFileW(search, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES && failure)
        *failure = failureFromLastError("FindNextFile", folder);
    FindClose(search);
    names.sort();
    return names;
}

} // namespace Platform
