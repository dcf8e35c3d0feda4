#pragma once
// Watches one directory on its own thread and queues its changes until the
// updating thread (the main loop) finds the directory settled and dispatches
// them, as one sorted batch, to the directory's and its files' listeners.

#include "platform/filewatch/ChangeReader.h"
#include "vandril/core/ChangeEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fsm {

inline constexpr std::uint8_t kFileListener = 0;
inline constexpr std::uint8_t kDirectoryListener = 1;

// What identifies one listener of one watcher; an id of 0 means none.
struct ListenerKey {
    // The key stored in the watcher's file listeners; null for a directory listener.
    const std::filesystem::path* file = nullptr;
    std::int32_t id = 0;
    std::uint8_t kind = kDirectoryListener;
};

class DirectoryWatcher {
public:
    // A directory whose last queued change is older than this has settled.
    static constexpr std::int64_t kSettleNanoseconds = 100'000'000;

    // Starts the watcher thread reading `reader`; `directory` is what event
    // paths are joined to. Throws std::system_error when no thread can start.
    DirectoryWatcher(std::filesystem::path directory, std::unique_ptr<platform::ChangeReader> reader,
                     Clock clock, bool recursive = false);
    // Stops and joins the thread. Never called from the watcher thread itself.
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    const std::filesystem::path& directory() const { return path_; }
    bool recursive() const { return recursive_; }

    // Any thread. Ids count from 1, separately for directory and file
    // listeners. A retired watcher takes no listener: the key's id is 0 and
    // the callback is left untouched. A callback of this watcher may add a
    // listener; it joins after the running dispatch.
    ListenerKey addDirectoryListener(ChangeCallback&& callback);
    ListenerKey addFileListener(const std::filesystem::path& file, ChangeCallback&& callback);

    // Any thread; each returns the number of directory listeners plus the
    // number of files with listeners. Called from inside this watcher's own
    // dispatch, the listener is silenced at once and erased when it ends.
    std::size_t removeDirectoryListener(std::int32_t id);
    std::size_t removeFileListener(const std::filesystem::path& file, std::int32_t id);

    // Queues a change, replacing an earlier one of the same entry and action
    // (a rename only when its new name matches too). Any thread.
    void pushEvent(ChangeEvent event);

    // True when changes are queued and the last one is more than
    // kSettleNanoseconds old. One lock and one clock read.
    bool isSettled() const;

    // Updating thread only: delivers and clears the queued changes; returns
    // whether any listener remains. Exceptions from callbacks pass through,
    // and the batch is dropped.
    bool dispatch();

    // Stops accepting listeners if it has none; false otherwise. Once retired
    // a watcher only waits to be destroyed.
    bool retireIfUnused();
    bool retired() const { return retired_.load(); }

    // Wakes the watcher thread so that destruction joins at once; any thread.
    void requestStop() noexcept;

private:
    struct Listener {
        ChangeCallback callback;
        std::int32_t id = 0;
        bool removed = false; // silenced during a dispatch, erased at its end
        bool fresh = false;   // added during a dispatch, which does not call it
    };
    using ListenerList = std::deque<Listener>; // a deque keeps callbacks in place while listeners are added

    void run();
    void queueChanges(std::vector<platform::FileChange>& changes);
    void queueLostChanges();
    void deliverToFiles(std::span<const ChangeEvent> events);
    static void callListeners(ListenerList& listeners, std::span<const ChangeEvent> events);
    void finishDispatch(std::vector<ChangeCallback>& doomed);
    std::size_t listenerCount() const { return directoryListeners_.size() + fileListeners_.size(); }
    bool insideOwnDispatch() const { return dispatchingThread_.load() == std::this_thread::get_id(); }
    // The listeners' lock, taken unless this thread is inside its own
    // dispatch and so holds it already (see insideOwnDispatch).
    std::unique_lock<std::mutex> lockListenersUnless(bool inDispatch);

    const std::filesystem::path path_;
    const bool recursive_;
    const Clock clock_;
    // Read by the watcher thread, stopped by any thread.
    const std::unique_ptr<platform::ChangeReader> reader_;

    mutable std::mutex listenersMutex_; // guards the listener lists and counters; taken after eventsMutex_
    ListenerList directoryListeners_;
    std::int32_t directoryListenerCounter_ = 0;
    std::map<std::filesystem::path, ListenerList>
        fileListeners_; // an entry exists only while it has listeners
    std::int32_t fileListenerCounter_ = 0;
    std::atomic<std::thread::id> dispatchingThread_{}; // the thread inside dispatch, holding listenersMutex_
    std::atomic<bool> retired_{false};

    mutable std::mutex eventsMutex_; // guards events_ and lastEventTime_
    std::vector<ChangeEvent> events_;
    std::int64_t lastEventTime_ = 0;

    std::atomic<bool> running_{true};
    std::thread thread_; // last member: it starts after everything it uses exists
};

} // namespace fsm
