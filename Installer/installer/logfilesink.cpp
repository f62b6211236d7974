#include "installer/logfilesink.h"

#include <spdlog/common.h>

namespace {

// Written out even while more lines follow, so that a long burst reaches the
// file in pieces of this size.
constexpr std::size_t MaxGathered = 32 * 1024;

[[noreturn]] void failWith(const QString &error)
{
    spdlog::throw_spdlog_ex(error.toStdString());
}

} // namespace

LogFileSink::LogFileSink(const QString &baseFileName, std::size_t maxSize, std::function<bool()> moreToCome)
    : baseFileName(baseFileName),
      rotatedName(rotatedFileName(baseFileName)),
      maxSize(maxSize),
      moreToCome(std::move(moreToCome))
{
    if (!file.open(baseFileName, false))
        failWith(file.error());
    currentSize = file.size();
}

// What is still gathered when the writer thread stops (the last line before
// the queue's terminate message) goes out here.
LogFileSink::~LogFileSink()
{
    if (gathered.size() > 0 && file.isOpen())
        static_cast<void>(file.write(gathered.data(), gathered.size()));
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

void LogFileSink::sink_it_(const spdlog::details::log_msg &msg)
{
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (currentSize + formatted.size() > maxSize && currentSize > 0)
        rotate();
    gathered.append(formatted.data(), formatted.data() + formatted.size());
    currentSize += formatted.size();
    if (gathered.size() >= MaxGathered || !moreToCome || !moreToCome())
        writeGathered();
}

void LogFileSink::flush_()
{
    writeGathered();
}

void LogFileSink::writeGathered()
{
    if (gathered.size() == 0)
        return;
    if (!file.isOpen()) {
        if (!file.open(baseFileName, false)) {
            gathered.clear();
            failWith(file.error());
        }
        currentSize = file.size() + gathered.size();
    }
    const bool written = file.write(gathered.data(), gathered.size());
    gathered.clear();
    if (!written)
        failWith(file.error());
}

// The current file becomes the one older generation; an older one is dropped.
void LogFileSink::rotate()
{
    writeGathered();
    file.close();
    // When the file cannot be moved aside, keep appending rather than lose it.
    const bool movedAside = Platform::renameFile(baseFileName, rotatedName);
    if (!file.open(baseFileName, movedAside))
        failWith(file.error());
    currentSize = file.size();
}
