#pragma once

#include <QThread>

#include <memory>

namespace Platform {

// Reads the system's font configuration on a thread of its own, started
// before the application object, so that the reading runs beside the
// toolkit's connection to the display instead of in front of the window's
// first text. Where the toolkit reads no such configuration of its own, it
// does nothing.
class FontWarmUp
{
public:
    // Does nothing unless wanted: a run without a window lays out no text.
    explicit FontWarmUp(bool wanted);
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;
    ~FontWarmUp() { wait(); }

    // Returns once the reading has ended. Call it before the first widget is
    // made: a reading that the toolkit begins while this one still runs is
    // done twice over, the first to finish kept and the other dropped.
    void wait();

private:
    std::unique_ptr<QThread> thread;
};

} // namespace Platform
