#include "platform/fileversion.h"

#include "platform/peversion.h"

// Linux has no version-information functions: the project's own reader of
// the PE file's resources answers as they would.
namespace Platform {

quint32 fileVersionInfoSize(const QString &filePath)
{
    return PeVersion::fileVersionInfoSize(filePath);
}

bool fileVersionInfo(const QString &filePath, quint32 size, QByteArray &block)
{
    return PeVersion::fileVersionInfo(filePath, size, block);
}

bool queryVersionValue(const QByteArray &block, const QString &subBlock, QByteArray &value)
{
    return PeVersion::queryVersionValue(block, subBlock, value);
}

} // namespace Platform
