#include "vandril/core/DirectoryWatcher.h"

#include "vandril/core/Logger.h"
#include "vandril/core/PathFormat.h"

#include <algorithm>
#include <cassert>
#include <chrono>

namespace fsm {

std::int64_t steadyClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

template <typename... Args> void logWarning(fmt::format_string<Args...> format, Args&&... args) {
    if (consoleLogger) {
        consoleLogger->warn(format, std::forward<Args>(args)...);
    }
}

std::uint8_t toAction(platform::FileAction action) {
    switch (action) {
    case platform::FileAction::Added:
        return ChangeEvent::Added;
    case platform::FileAction::Removed:
        return ChangeEvent::Removed;
    case platform::FileAction::Renamed:
        return ChangeEvent::Renamed;
    case platform::FileAction::Modified:
        break;
    }
    return ChangeEvent::Modified;
}

} // namespace

DirectoryWatcher::DirectoryWatcher(std::filesystem::path directory,
                                   std::unique_ptr<platform::ChangeReader> reader, Clock clock,
                                   bool recursive)
    : path_(std::move(directory)), recursive_(recursive), clock_(std::move(clock)),
      reader_(std::move(reader)), thread_([this] { run(); }) {}

DirectoryWatcher::~DirectoryWatcher() {
    assert(!thread_.joinable() || thread_.get_id() != std::this_thread::get_id());
    requestStop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DirectoryWatcher::requestStop() noexcept {
    running_.store(false);
    reader_->stop();
}

std::unique_lock<std::mutex> DirectoryWatcher::lockListenersUnless(bool inDispatch) {
    std::unique_lock lock(listenersMutex_, std::defer_lock);
    if (!inDispatch) {
        lock.lock();
    }
    return lock;
}

ListenerKey DirectoryWatcher::addDirectoryListener(ChangeCallback&& callback) {
    const bool inDispatch = insideOwnDispatch();
    const std::unique_lock lock = lockListenersUnless(inDispatch);
    if (retired_.load()) {
        return {};
    }
    const std::int32_t id = ++directoryListenerCounter_;
    directoryListeners_.push_back({std::move(callback), id, false, inDispatch});
    return {nullptr, id, kDirectoryListener};
}

ListenerKey DirectoryWatcher::addFileListener(const std::filesystem::path& file, ChangeCallback&& callback) {
    const bool inDispatch = insideOwnDispatch();
    const std::unique_lock lock = lockListenersUnless(inDispatch);
    if (retired_.load()) {
        return {};
    }
    const std::int32_t id = ++fileListenerCounter_;
    // std::map never moves its nodes, so the key's address stays valid for
    // as long as the entry exists.
    auto entry = fileListeners_.try_emplace(file).first;
    entry->second.push_back({std::move(callback), id, false, inDispatch});
    return {&entry->first, id, kFileListener};
}

std::size_t DirectoryWatcher::removeDirectoryListener(std::int32_t id) {
    // Inside its own dispatch this thread already holds the lock: locking it
    // again (or trying to) would be undefined, and the callback being run must
    // stay alive, so the listener is only silenced until the dispatch ends.
    const bool inDispatch = insideOwnDispatch();
    ChangeCallback doomed; // destroyed after the lock is released
    const std::unique_lock lock = lockListenersUnless(inDispatch);
    auto found = std::find_if(directoryListeners_.begin(), directoryListeners_.end(),
                              [id](const Listener& listener) { return listener.id == id; });
    if (found != directoryListeners_.end()) {
        if (inDispatch) {
            found->removed = true;
        } else {
            doomed = std::move(found->callback);
            directoryListeners_.erase(found);
        }
    }
    return listenerCount();
}

std::size_t DirectoryWatcher::removeFileListener(const std::filesystem::path& file, std::int32_t id) {
    const auto matches = [id](const Listener& listener) { return listener.id == id; };
    const bool inDispatch = insideOwnDispatch();
    ChangeCallback doomed; // destroyed after the lock is released
    const std::unique_lock lock = lockListenersUnless(inDispatch);
    auto entry = fileListeners_.find(file);
    if (entry == fileListeners_.end()) {
        return listenerCount();
    }
    ListenerList& list = entry->second;
    auto found = std::find_if(list.begin(), list.end(), matches);
    if (found == list.end()) {
        return listenerCount();
    }
    if (inDispatch) {
        found->removed = true;
        return listenerCount();
    }
    doomed = std::move(found->callback);
    list.erase(found);
    if (list.empty()) {
        fileListeners_.erase(entry);
    }
    return listenerCount();
}

void DirectoryWatcher::pushEvent(ChangeEvent event) {
    std::lock_guard lock(eventsMutex_);
    lastEventTime_ = clock_();
    // Keeping only the newest of repeated changes bounds the queue while a
    // file is written over and over. Two renames of one temporary name to
    // different targets are different changes and both stay.
    std::erase_if(events_, [&event](const ChangeEvent& queued) {
        return queued.action == event.action && queued.path == event.path &&
               (event.action != ChangeEvent::Renamed || queued.newPath == event.newPath);
    });
    events_.push_back(std::move(event));
}

bool DirectoryWatcher::isSettled() const {
    std::lock_guard lock(eventsMutex_);
    return !events_.empty() && clock_() - lastEventTime_ > kSettleNanoseconds;
}

bool DirectoryWatcher::retireIfUnused() {
    std::lock_guard lock(listenersMutex_);
    if (listenerCount() != 0) {
        return false;
    }
    retired_.store(true);
    return true;
}

bool DirectoryWatcher::dispatch() {
    std::vector<ChangeCallback> doomed; // outlives the locks: what a callback captured may end watches
    std::lock_guard eventsLock(eventsMutex_);
    std::stable_sort(events_.begin(), events_.end(), [](const ChangeEvent& a, const ChangeEvent& b) {
        if (a.path != b.path) {
            return a.path < b.path;
        }
        return a.time < b.time;
    });
    std::lock_guard listenersLock(listenersMutex_);
    {
        dispatchingThread_.store(std::this_thread::get_id());
        // Runs however the callbacks leave: a throwing callback must not leave
        // the watcher marked as dispatching or its batch queued again.
        struct Finish {
            DirectoryWatcher& self;
            std::vector<ChangeCallback>& doomed;
            ~Finish() { self.finishDispatch(doomed); }
        } finish{*this, doomed};

        const std::span<const ChangeEvent> events(events_);
        callListeners(directoryListeners_, events);
        deliverToFiles(events);
    }
    return listenerCount() != 0;
}

void DirectoryWatcher::callListeners(ListenerList& listeners, std::span<const ChangeEvent> events) {
    // By index: a callback may append listeners, which a deque does without
    // moving the ones already there.
    for (std::size_t k = 0, count = listeners.size(); k < count; ++k) {
        Listener& listener = listeners[k];
        if (!listener.removed && !listener.fresh) {
            listener.callback(events);
        }
    }
}

void DirectoryWatcher::deliverToFiles(std::span<const ChangeEvent> events) {
    std::size_t i = 0;
    while (i < events.size()) {
        const ChangeEvent& first = events[i];
        auto entry = fileListeners_.find(first.path);
        if (entry == fileListeners_.end() && first.action == ChangeEvent::Renamed) {
            entry = fileListeners_.find(first.newPath);
        }
        if (entry == fileListeners_.end()) {
            ++i;
            continue;
        }
        // A run: the events that follow and concern the same file, by name or
        // as the target of a rename (which sorts under its old name).
        const std::filesystem::path& key = entry->first;
        std::size_t end = i + 1;
        while (end < events.size() &&
               (events[end].path == key ||
                (events[end].action == ChangeEvent::Renamed && events[end].newPath == key))) {
            ++end;
        }
        const std::span<const ChangeEvent> run = events.subspan(i, end - i);
        callListeners(entry->second, run);
        // A rename between two watched names concerns both files; the run
        // reached only one of them.
        for (const ChangeEvent& event : run) {
            if (event.action != ChangeEvent::Renamed) {
                continue;
            }
            const std::filesystem::path& other = event.path == key ? event.newPath : event.path;
            auto otherEntry = other == key ? fileListeners_.end() : fileListeners_.find(other);
            if (otherEntry != fileListeners_.end()) {
                callListeners(otherEntry->second, std::span(&event, 1));
            }
        }
        i = end;
    }
}

void DirectoryWatcher::finishDispatch(std::vector<ChangeCallback>& doomed) {
    dispatchingThread_.store(std::thread::id());
    const auto settle = [&doomed](ListenerList& list) {
        std::erase_if(list, [&doomed](Listener& listener) {
            if (listener.removed) {
                doomed.push_back(std::move(listener.callback));
            }
            listener.fresh = false;
            return listener.removed;
        });
    };
    settle(directoryListeners_);
    for (auto entry = fileListeners_.begin(); entry != fileListeners_.end();) {
        settle(entry->second);
        entry = entry->second.empty() ? fileListeners_.erase(entry) : std::next(entry);
    }
    events_.clear();
}

void DirectoryWatcher::run() {
    std::vector<platform::FileChange> changes;
    while (running_.load()) {
        changes.clear();
        const platform::ReadStatus status = reader_->read(changes);
        queueChanges(changes);
        switch (status) {
        case platform::ReadStatus::Changes:
            break;
        case platform::ReadStatus::Overflow:
            logWarning("Changes in {} overflowed the system's queue; reporting its watched files as modified",
                       path_);
            queueLostChanges();
            break;
        case platform::ReadStatus::Gone:
            logWarning("Watched directory {} went away; waiting for it to return", path_);
            break;
        case platform::ReadStatus::Back:
            logWarning("Watched directory {} is back; reporting its watched files as modified", path_);
            queueLostChanges();
            break;
        case platform::ReadStatus::Stopped:
            return;
        case platform::ReadStatus::Failed:
            logWarning("Watching {} failed; its changes are no longer reported", path_);
            return;
        }
    }
}

void DirectoryWatcher::queueChanges(std::vector<platform::FileChange>& changes) {
    for (platform::FileChange& change : changes) {
        ChangeEvent event;
        event.path = path_ / change.name;
        if (change.action == platform::FileAction::Renamed) {
            event.newPath = path_ / change.newName;
        }
        event.time = clock_();
        event.action = toAction(change.action);
        pushEvent(std::move(event));
    }
}

// Changes were missed (the system's queue overflowed, or the directory was
// away): every watched file, and the directory itself for its directory
// listeners, may have changed.
void DirectoryWatcher::queueLostChanges() {
    std::vector<std::filesystem::path> files;
    {
        std::lock_guard lock(listenersMutex_);
        for (const auto& entry : fileListeners_) {
            files.push_back(entry.first);
        }
    }
    const std::int64_t now = clock_();
    pushEvent({path_.empty() ? std::filesystem::path(".") : path_, {}, now, ChangeEvent::Modified});
    for (std::filesystem::path& file : files) {
        pushEvent({std::move(file), {}, now, ChangeEvent::Modified});
    }
}

} // namespace fsm
