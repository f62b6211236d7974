#include "platform/filenames.h"

#include "platform/handle_win.h"

#include <QFile>
#include <QTextCodec>

#include <algorithm>

namespace {

QString escapedByte(uchar byte)
{
    return QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

// The longest encoded character of any code page Windows uses for the names
// of files is four bytes (UTF-8, GB 18030).
constexpr int longestCharacter = 4;

// Where the code page cannot hold a character of a name (or a lone
// surrogate), its encoder puts "?" or a control character, neither of which
// Windows allows in a name, or, for UTF-8, the replacement character.
bool holdsReplacement(const QByteArray &rawName)
{
    return std::any_of(rawName.cbegin(), rawName.cend(), [](char byte) { return byte == '?' || uchar(byte) < 0x20; });
}

} // namespace

namespace Platform {

void useUnicodeFileNames()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

bool isDecodableName(const QByteArray &rawName)
{
    const QString text = QFile::decodeName(rawName);
    return QFile::encodeName(text) == rawName && !holdsReplacement(rawName)
        && !text.contains(QChar::ReplacementCharacter);
}

QString printableName(const QByteArray &rawName)
{
    QString printable;
    int at = 0;
    while (at < rawName.size()) {
        const uchar first = uchar(rawName.at(at));
        int length = 0;
        // DEL decodes, but would break a log line.
        if (first != 0x7f) {
            for (int candidate = 1; candidate <= longestCharacter && at + candidate <= rawName.size();
                 ++candidate) {
                const QByteArray character = rawName.mid(at, candidate);
                if (isDecodableName(character)
                    && !QFile::decodeName(character).contains(QChar::ReplacementCharacter)) {
                    length = candidate;
                    break;
                }
            }
        }
        if (length == 0) {
            printable += escapedByte(first);
            ++at;
        } else {
            printable += QFile::decodeName(rawName.mid(at, length));
            at += length;
        }
    }
    return printable;
}

QStringList undecodableNames(const QString &folder, Failure *failure)
{
    QStringList names;
    WIN32_FIND_DATAW found {};
    const QString pattern = systemPath(folder + (folder.endsWith('/') ? "*" : "/*"));
    const HANDLE search =
        FindFirstFileExW(wideChars(pattern), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        if (failure)
            *failure = failureFromLastError("FindFirstFile", folder);
        return names;
    }
    do {
        const QString name = fromWide(found.cFileName);
        // Names are UTF-16 here; the rest of the installer holds them as
        // QFile::encodeName gives them.
        const QByteArray raw = QFile::encodeName(name);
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
