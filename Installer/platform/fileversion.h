#pragma once

#include <QByteArray>
#include <QString>

// The version resource of a Windows executable, as the system's
// version-information functions give it (GetFileVersionInfoSizeW,
// GetFileVersionInfoW, VerQueryValueW).
namespace Platform {

// Size in bytes of the file's version information; 0 when it has none.
quint32 fileVersionInfoSize(const QString &filePath);
// Copies at most size bytes of the version information into block.
bool fileVersionInfo(const QString &filePath, quint32 size, QByteArray &block);
// Looks up a path such as "\VarFileInfo\Translation" in the version
// information and gives the raw bytes of its value.
bool queryVersionValue(const QByteArray &block, const QString &subBlock, QByteArray &value);

} // namespace Platform
