#include "platform/folder.h"

#include <QStringList>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// Below this many entries per thread a thread costs more than it saves.
constexpr int MinEntriesPerThread = 64;
constexpr int MaxRemovalThreads = 4;

} // namespace

// ---- Handle: what does not depend on the system's kind of handle ----

Handle::~Handle()
{
    close();
}

Handle::Handle(Handle &&other) noexcept : handle(other.handle), handlePath(std::move(other.handlePath))
{
    other.handle = NoHandle;
}

Handle &Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        close();
        handle = other.handle;
        handlePath = std::move(other.handlePath);
        other.handle = NoHandle;
    }
    return *this;
}

bool removeEntries(const Folder &base, const QStringList &relativePaths)
{
    // An unlink also waits for the file system's journal: two threads per
    // core keep the cores busy.
    const int cores = int(qMax(1u, std::thread::hardware_concurrency()));
    const int entries = int(relativePaths.size());
    const int threads = qBound(1, entries / MinEntriesPerThread, qMin(cores * 2, MaxRemovalThreads));
    // Each thread takes a run of neighbours: entries of one folder mostly
    // stay on one thread instead of every thread waiting for that folder.
    const int slice = (entries + threads - 1) / threads;
    std::vector<char> removed(size_t(threads), 1);
    const auto removeSlice = [&base, &relativePaths, &removed, slice, entries](int index) {
        const int end = qMin(entries, (index + 1) * slice);
        for (int i = index * slice; i < end; ++i) {
            if (!base.remove(relativePaths.at(i)))
                removed[size_t(index)] = 0;
        }
    };
    std::vector<std::thread> helpers;
    for (int index = 1; index < threads; ++index) {
        try {
            helpers.emplace_back(removeSlice, index);
        } catch (const std::system_error &) {
            // No thread to be had: this one does that slice as well.
            removeSlice(index);
        }
    }
    removeSlice(0);
    for (std::thread &helper : helpers)
        helper.join();
    return std::find(removed.cbegin(), removed.cend(), 0) == removed.cend();
}

} // namespace Platform
