#pragma once

#include "platform/filefailure.h"

#include <QString>
#include <QStringList>

namespace Platform {

// The entries of folder (not of its sub-folders) whose names the program
// cannot hold as text: the raw name does not come back unchanged from
// QFile::decodeName followed by QFile::encodeName, so any operation that
// goes through the text form would name another file, or none. Each is
// given in a printable form: what decodes is kept as text, every other byte
// (and any control character) is written as \xNN. Sorted; empty when all
// names decode, and also when the folder cannot be read: failure, when
// given, then says why.
QStringList undecodableNames(const QString &folder, FileFailure *failure = nullptr);

} // namespace Platform
