#pragma once
// Tells the program when watched files or directories change on disk. Each
// watched directory has a DirectoryWatcher with its own thread; a file is
// watched through its parent directory. update(), once per frame, delivers the
// changes of every directory that has been quiet for more than 100 ms.
//
// Threads: watch() and ending a watch (destroying a WatchHandle) may come from
// any thread; update() and destruction come from one thread, the main loop's,
// and callbacks run there. A callback may watch and end watches.

#include "platform/filewatch/ChangeReader.h"
#include "vandril/core/ChangeEvent.h"
#include "vandril/core/DirectoryWatcher.h"
#include "vandril/core/WatchHandle.h"

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace fsm {

class FileSystemMonitor;

namespace internal {

// The part of a monitor that its handles share, so that a handle outliving
// the monitor finds it gone. The monitor's destructor detaches it and waits
// for any unwatch already running on another thread.
class FileSystemMonitorProxy {
public:
    explicit FileSystemMonitorProxy(FileSystemMonitor* monitor) : monitor_(monitor) {}

    // Ends the listener's watch if the monitor still lives.
    void unwatch(DirectoryWatcher* watcher, const ListenerKey& key);
    void detach();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    FileSystemMonitor* monitor_; // null once detached; guarded by mutex_
    int busy_ = 0;               // unwatches running; guarded by mutex_
};

} // namespace internal

// Opens the system's change notification for a directory.
using ReaderFactory = std::function<std::expected<std::unique_ptr<platform::ChangeReader>, std::error_code>(
    const std::filesystem::path&)>;

class FileSystemMonitor {
public:
    using WatcherMap = std::map<std::filesystem::path, std::shared_ptr<DirectoryWatcher>>;
    enum class WatcherSet : std::uint8_t { Plain, Recursive };

    FileSystemMonitor();
    // For tests: a chosen clock and a chosen source of change notifications.
    FileSystemMonitor(Clock clock, ReaderFactory openReader);
    ~FileSystemMonitor();
    FileSystemMonitor(const FileSystemMonitor&) = delete;
    FileSystemMonitor& operator=(const FileSystemMonitor&) = delete;

    // Watches a directory (all its entries) or a file (which need not exist
    // yet) through its parent directory. A directory that cannot be watched
    // gives an empty handle and drops the callback. Throws
    // std::filesystem::filesystem_error ("status") when the path's status
    // cannot be read for another reason than its absence, and
    // std::system_error when a watcher thread cannot start.
    WatchHandle watch(const std::filesystem::path& path, ChangeCallback callback);

    // Ends one listener; its watcher goes when it was the last. What a
    // WatchHandle calls; nothing happens for a watcher this monitor lacks.
    void unwatch(DirectoryWatcher* watcher, const ListenerKey& key);

    // Delivers the settled batches of one set of watchers, in path order.
    void updateWatchers(WatcherSet set);
    // updateWatchers for the plain watchers, then for the recursive ones.
    void update();

    // Directories watched at the moment.
    std::size_t watcherCount() const;

private:
    std::shared_ptr<DirectoryWatcher> findOrCreateWatcher(const std::filesystem::path& directory);
    void eraseIfUnused(WatcherSet set, const std::shared_ptr<DirectoryWatcher>& watcher);
    WatcherMap& map(WatcherSet set) { return set == WatcherSet::Recursive ? recursiveWatchers_ : watchers_; }

    // A copy of one map's watchers that updateWatchers walks without the
    // map's lock, renewed whenever the maps have changed since.
    struct Snapshot {
        std::uint64_t generation = ~std::uint64_t(0);
        std::vector<std::shared_ptr<DirectoryWatcher>> watchers;
    };

    Clock clock_;
    ReaderFactory openReader_;
    std::shared_ptr<internal::FileSystemMonitorProxy> proxy_;
    // Guards the two maps and their generation. A leaf: nothing else is
    // locked while it is held, so callbacks and workers may always take it.
    mutable std::mutex mapsMutex_;
    WatcherMap watchers_;
    WatcherMap recursiveWatchers_; // never filled by watch(); served by update() all the same
    std::uint64_t generation_ = 0; // counts changes of either map
    Snapshot snapshots_[2];        // by WatcherSet; the updating thread's own
};

} // namespace fsm
