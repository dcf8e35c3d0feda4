#pragma once
// One file-system change as the file-system monitor delivers it: watch
// callbacks receive a directory's changes as one batch sorted by path.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace fsm {

struct ChangeEvent {
    enum Action : std::uint8_t { Added = 0, Removed = 1, Renamed = 2, Modified = 3 };

    std::filesystem::path path;    // the watched directory joined with the entry's name; a rename's old name
    std::filesystem::path newPath; // a rename's new full path, otherwise empty
    std::int64_t time = 0;         // steady-clock nanoseconds at which the watcher thread read it
    std::uint8_t action = Modified;
};

// A listener; runs on the thread that calls FileSystemMonitor::update.
using ChangeCallback = std::function<void(std::span<const ChangeEvent>)>;

// Steady-clock nanoseconds; injectable so that the settle rule can be tested
// without waiting. Called from watcher threads and the updating thread.
using Clock = std::function<std::int64_t()>;

std::int64_t steadyClockNanoseconds();

} // namespace fsm
