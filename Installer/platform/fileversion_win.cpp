/*
 * Wraps the Windows version-information functions for Qt strings and byte arrays: a caller takes
 * the size, fetches the block into a buffer of that size, then looks values up in that block.
 */
#include "platform/fileversion.h"

#include "platform/handle_win.h"

#include <windows.h>

namespace Platform {

quint32 fileVersionInfoSize(const QString &filePath)
{
    DWORD ignored = 0;
    return GetFileVersionInfoSizeW(wideChars(systemPath(filePath)), &ignored);
}

bool fileVersionInfo(const QString &filePath, quint32 size, QByteArray &block)
{
    block.resize(int(size));
    // On a size of 0 or a failed read the block is left empty, so queryVersionValue turns it down
    // at once.
    if (size == 0 || !GetFileVersionInfoW(wideChars(systemPath(filePath)), 0, size, block.data())) {
        block.clear();
        return false;
    }
    return true;
}

bool queryVersionValue(const QByteArray &block, const QString &subBlock, QByteArray &value)
{
    void *data = nullptr;
    UINT length = 0;
    if (block.isEmpty()
        || !VerQueryValueW(block.constData(), wideChars(subBlock), &data, &length) || !data)
        return false;
    // A string value's length counts UTF-16 units, its terminator included;
    // any other value's counts bytes.
    const bool isString = subBlock.startsWith(QLatin1String("\\StringFileInfo\\"), Qt::CaseInsensitive);
    // A string value with a length of 5 thus gives 10 bytes, its terminator included.
    value = QByteArray(static_cast<const char *>(data), int(isString ? length * sizeof(wchar_t) : length));
    return true;
}

} // namespace Platform
