#include "installer/logfilesink.h"

#include <spdlog/common.h>

namespace {

[[noreturn]] void failWith(const QString &error)
{
    spdlog::throw_spdlog_ex(error.toStdString());
}

} // namespace

LogFileSink::LogFileSink(const QString &baseFileName, std::size_t maxSize)
    : baseFileName(baseFileName),
      rotatedName(rotatedFileName(baseFileName)),
      maxSize(maxSize)
{
    if (!file.open(baseFileName, false))
        failWith(file.error());
    currentSize = file.size();
}

QString LogFileSink::rotatedFileName(const QString &baseFileName)
{
    const int slash = baseFileName.lastIndexOf('/');
    const int dot = baseFileName.lastIndexOf('.');
    const bool hasExtension = dot > 0 && dot > slash + 1;
    if (!hasExtension)
        return baseFileName + ".1";
    return baseFileName.left(dot) + ".1" + baseFileName.mid(dot);
}

// Every write goes straight to the file; there is nothing buffered to flush.
void LogFileSink::sink_it_(const spdlog::details::log_msg &msg)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (currentSize + formatted.size() > maxSize && file.size() > 0)
        rotate();
    if (!file.isOpen()) {
        if (!file.open(baseFileName, false))
            failWith(file.error());
        currentSize = file.size();
    }
    if (!file.write(formatted.data(), formatted.size()))
        failWith(file.error());
    currentSize += formatted.size();
}

// The current file becomes the one older generation; an older one is dropped.
void LogFileSink::rotate()
{
    file.close();
    // When the file cannot be moved aside, keep appending rather than lose it.
    const bool movedAside = Platform::renameFile(baseFileName, rotatedName);
    if (!file.open(baseFileName, movedAside))
        failWith(file.error());
    currentSize = file.size();
}
