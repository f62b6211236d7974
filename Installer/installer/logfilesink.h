#pragma once

#include "platform/logfile.h"

#include <QString>

#include <spdlog/sinks/base_sink.h>

#include <functional>
#include <mutex>

// A size-rotating file sink that keeps one older generation (name.1.ext) and
// opens its files only through Platform::LogFile: never through a link, never
// a file of another user, and marked as in use while open.
//
// Lines are gathered and written together while moreToCome() says that more
// are about to follow (the logger's queue is not empty), so that a burst of
// lines costs one write instead of one each; the last line of a burst, a
// flush and a rotation write out everything gathered.
class LogFileSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    LogFileSink(const QString &baseFileName, std::size_t maxSize, std::function<bool()> moreToCome = {});
    ~LogFileSink() override;

    static QString rotatedFileName(const QString &baseFileName);

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override;

private:
    void writeGathered();
    void rotate();

    QString baseFileName;
    QString rotatedName;
    std::size_t maxSize;
    std::function<bool()> moreToCome;
    spdlog::memory_buf_t gathered;
    std::size_t currentSize = 0; // in the file and gathered for it
    Platform::LogFile file;
};
