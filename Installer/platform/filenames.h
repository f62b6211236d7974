#pragma once

#include "platform/failure.h"

#include <QString>
#include <QStringList>

namespace Platform {

// Makes the byte form of names (QFile::encodeName, and the 8-bit text of the
// local system) UTF-8 where the system holds names as text (Windows, in
// UTF-16), so that every name it can hold has one, whatever its code page;
// names that are bytes already (Linux) stay as they are. Called first thing.
void useUnicodeFileNames();

// Whether a name as the file system holds it comes back unchanged from
// QFile::decodeName followed by QFile::encodeName: any operation that goes
// through the text form of a name that does not would name another file, or
// none.
bool isDecodableName(const QByteArray &rawName);
// What of rawName decodes, as text; every other byte (and any control
// character) as \xNN.
QString printableName(const QByteArray &rawName);

// The entries of folder (not of its sub-folders) whose names are not
// decodable, each in its printable form. Sorted; empty when all
// names decode, and also when the folder cannot be read: failure, when
// given, then says why.
QStringList undecodableNames(const QString &folder, Failure *failure = nullptr);

} // namespace Platform
