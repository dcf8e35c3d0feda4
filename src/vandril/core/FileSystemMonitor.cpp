#include "vandril/core/FileSystemMonitor.h"

#include "vandril/core/Logger.h"
#include "vandril/core/PathFormat.h"

#include <vector>

namespace fsm {

namespace internal {

void FileSystemMonitorProxy::unwatch(DirectoryWatcher* watcher, const ListenerKey& key) {
    FileSystemMonitor* monitor = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (monitor_ == nullptr) {
            return;
        }
        monitor = monitor_;
        ++busy_;
    }
    // Not under mutex_: the unwatch may wait for a dispatch whose callbacks
    // end watches of their own.
    struct Done {
        FileSystemMonitorProxy& self;
        ~Done() {
            std::lock_guard lock(self.mutex_);
            if (--self.busy_ == 0) {
                self.idle_.notify_all();
            }
        }
    } done{*this};
    monitor->unwatch(watcher, key);
}

void FileSystemMonitorProxy::detach() {
    std::unique_lock lock(mutex_);
    monitor_ = nullptr;
    idle_.wait(lock, [this] { return busy_ == 0; });
}

} // namespace internal

namespace {

// A final "." or empty element names the same directory: dir/. and dir/ watch dir.
std::filesystem::path directoryKey(std::filesystem::path path) {
    while (path.has_relative_path() && (path.filename().empty() || path.filename() == ".")) {
        path = path.parent_path();
    }
    return path;
}

} // namespace

FileSystemMonitor::FileSystemMonitor()
    : FileSystemMonitor(steadyClockNanoseconds, platform::openChangeReader) {}

FileSystemMonitor::FileSystemMonitor(Clock clock, ReaderFactory openReader)
    : clock_(std::move(clock)), openReader_(std::move(openReader)),
      proxy_(std::make_shared<internal::FileSystemMonitorProxy>(this)) {}

FileSystemMonitor::~FileSystemMonitor() {
    proxy_->detach();
    WatcherMap recursive;
    WatcherMap plain;
    {
        std::lock_guard lock(mapsMutex_);
        recursive.swap(recursiveWatchers_);
        plain.swap(watchers_);
    }
    // Wake every thread first so that the joins below do not wait in turn.
    for (const WatcherMap* map : {&recursive, &plain}) {
        for (const auto& entry : *map) {
            entry.second->requestStop();
        }
    }
    recursive.clear();
    plain.clear();
    for (Snapshot& snapshot : snapshots_) {
        snapshot.watchers.clear();
    }
}

WatchHandle FileSystemMonitor::watch(const std::filesystem::path& path, ChangeCallback callback) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error && status.type() != std::filesystem::file_type::not_found) {
        throw std::filesystem::filesystem_error("status", path, error);
    }
    const bool isDirectory = std::filesystem::is_directory(status);
    const std::filesystem::path directory = isDirectory ? directoryKey(path) : path.parent_path();
    // A watcher found in the map may lose its last listener on another thread
    // and retire before ours joins it; then a fresh one takes its place.
    for (;;) {
        const std::shared_ptr<DirectoryWatcher> watcher = findOrCreateWatcher(directory);
        if (!watcher) {
            return {};
        }
        const ListenerKey key = isDirectory ? watcher->addDirectoryListener(std::move(callback))
                                            : watcher->addFileListener(path, std::move(callback));
        if (key.id != 0) {
            return WatchHandle(key, proxy_, watcher.get());
        }
    }
}

std::shared_ptr<DirectoryWatcher>
FileSystemMonitor::findOrCreateWatcher(const std::filesystem::path& directory) {
    std::shared_ptr<DirectoryWatcher> replaced; // a retired watcher; joined after the lock is released
    std::lock_guard lock(mapsMutex_);
    auto found = watchers_.find(directory);
    if (found != watchers_.end() && !found->second->retired()) {
        return found->second;
    }
    // A bare file name has an empty parent: the working directory, while the
    // events keep the names as they were given.
    auto reader = openReader_(directory.empty() ? std::filesystem::path(".") : directory);
    if (!reader) {
        if (consoleLogger) {
            consoleLogger->warn("Cannot watch directory {}: {}", directory, reader.error().message());
        }
        return nullptr;
    }
    auto watcher = std::make_shared<DirectoryWatcher>(directory, std::move(*reader), clock_);
    if (found != watchers_.end()) {
        replaced = std::exchange(found->second, watcher);
    } else {
        watchers_.emplace(directory, watcher);
    }
    ++generation_;
    return watcher;
}

void FileSystemMonitor::unwatch(DirectoryWatcher* watcher, const ListenerKey& key) {
    if (watcher == nullptr || key.id == 0) {
        return;
    }
    const WatcherSet set = watcher->recursive() ? WatcherSet::Recursive : WatcherSet::Plain;
    std::shared_ptr<DirectoryWatcher> found;
    {
        std::lock_guard lock(mapsMutex_);
        const WatcherMap& watchers = map(set);
        auto entry = watchers.find(watcher->directory());
        if (entry == watchers.end() || entry->second.get() != watcher) {
            return;
        }
        found = entry->second;
    }
    std::size_t left = 0;
    if (key.kind == kFileListener) {
        if (key.file == nullptr) {
            return;
        }
        left = found->removeFileListener(*key.file, key.id);
    } else {
        left = found->removeDirectoryListener(key.id);
    }
    if (left == 0) {
        eraseIfUnused(set, found);
    }
}

void FileSystemMonitor::eraseIfUnused(WatcherSet set, const std::shared_ptr<DirectoryWatcher>& watcher) {
    if (!watcher->retireIfUnused()) {
        return;
    }
    std::shared_ptr<DirectoryWatcher> doomed; // joined after the lock is released
    std::lock_guard lock(mapsMutex_);
    WatcherMap& watchers = map(set);
    auto entry = watchers.find(watcher->directory());
    if (entry != watchers.end() && entry->second == watcher) {
        doomed = std::move(entry->second);
        watchers.erase(entry);
        ++generation_;
    }
}

void FileSystemMonitor::updateWatchers(WatcherSet set) {
    // The watchers are walked from a snapshot, without the map's lock, so
    // that callbacks may watch and unwatch and so that the map's lock is never
    // held while a watcher's locks are taken. The snapshot's shared references
    // keep a watcher alive even if another thread erases it meanwhile.
    Snapshot& snapshot = snapshots_[static_cast<std::size_t>(set)];
    std::vector<std::shared_ptr<DirectoryWatcher>> stale; // joined after the lock is released
    {
        std::lock_guard lock(mapsMutex_);
        if (snapshot.generation != generation_) {
            stale.swap(snapshot.watchers);
            for (const auto& entry : map(set)) {
                snapshot.watchers.push_back(entry.second);
            }
            snapshot.generation = generation_;
        }
    }
    stale.clear();
    for (const std::shared_ptr<DirectoryWatcher>& watcher : snapshot.watchers) {
        if (!watcher->retired() && watcher->isSettled() && !watcher->dispatch()) {
            eraseIfUnused(set, watcher);
        }
    }
}

void FileSystemMonitor::update() {
    updateWatchers(WatcherSet::Plain);
    updateWatchers(WatcherSet::Recursive);
}

std::size_t FileSystemMonitor::watcherCount() const {
    std::lock_guard lock(mapsMutex_);
    return watchers_.size() + recursiveWatchers_.size();
}

} // namespace fsm
