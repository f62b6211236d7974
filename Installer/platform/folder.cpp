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

Handle::Handle(Handle &&other) noexcept
    : handle(other.handle), handlePath(std::move(other.handlePath)), why(std::move(other.why))
{
    other.handle = NoHandle;
}

Handle &Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        close();
        handle = other.handle;
        handlePath = std::move(other.handlePath);
        why = std::move(other.why);
        other.handle = NoHandle;
    }
    return *this;
}

Result removeEntries(const Folder &base, const QStringList &relativePaths)
{
    // An unlink also waits for the file system's journal: two threads per
    // core keep the cores busy.
    const int cores = int(qMax(1u, std::thread::hardware_concurrency()));
    const int entries = int(relativePaths.size());
    const int threads = qBound(1, entries / MinEntriesPerThread, qMin(cores * 2, MaxRemovalThreads));
    // Each thread takes a run of neighbours: entries of one folder mostly
    // stay on one thread instead of every thread waiting for that folder.
    const int slice = (entries + threads - 1) / threads;
    // The first failure of each thread's slice.
    std::vector<Failure> failures(static_cast<size_t>(threads));
    const auto removeSlice = [&base, &relativePaths, &failures, slice, entries](int index) {
        const int end = qMin(entries, (index + 1) * slice);
        for (int i = index * slice; i < end; ++i) {
            const Result removed = base.remove(relativePaths.at(i));
            if (!removed && failures[size_t(index)].isEmpty())
                failures[size_t(index)] = removed.failure();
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
    const auto failed = std::find_if(failures.cbegin(), failures.cend(),
                                     [](const Failure &failure) { return !failure.isEmpty(); });
    return failed == failures.cend() ? Result() : Result(*failed);
}

} // namespace Platform
