/*
 * On Linux names are bytes already, so the switch to Unicode names does nothing, and a name is
 * decodable when decoding and encoding it again gives back the same bytes. printableName walks a
 * name one character at a time, taking the shortest run of up to four bytes that decodes without a
 * replacement character and escaping any other byte; undecodableNames lists one folder with
 * opendir and readdir and collects the printable forms of the names that fail the round trip.
 */
#include "platform/filenames.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace {

QString escapedByte(uchar byte)
{
    return QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

// The longest encoded character of any locale the system offers is four
// bytes (UTF-8, GB 18030).
constexpr int longestCharacter = 4;

} // namespace

namespace Platform {

void useUnicodeFileNames() {}

} // namespace Platform

namespace Platform {

bool isDecodableName(const QByteArray &rawName)
{
    return QFile::encodeName(QFile::decodeName(rawName)) == rawName;
}

QString printableName(const QByteArray &rawName)
{
    QString printable;
    int at = 0;
    while (at < rawName.size()) {
        const uchar first = uchar(rawName.at(at));
        int length = 0;
        // A byte below 0x20 or DEL decodes, but would break a log line.
        if (first >= 0x20 && first != 0x7f) {
            // Shortest run first: in a UTF-8 locale, bytes C3 A9 41 give C3 alone no character, C3
            // A9 one of length 2, then 41 one of length 1.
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
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        if (failure)
            *failure = failureFromErrno("opendir", folder);
        return names;
    }
    // readdir returns null both at the end of the listing and on an error; only errno, cleared
    // before each call, tells the two apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw != "." && raw != ".." && !isDecodableName(raw))
            names << printableName(raw);
        errno = 0;
    }
    if (errno != 0 && failure)
        *failure = failureFromErrno("readdir", folder);
    ::closedir(dir);
    names.sort();
    return names;
}

} // namespace Platform
