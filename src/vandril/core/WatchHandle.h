#pragma once
// Owns one listener of a FileSystemMonitor: destroying or move-assigning over
// it ends the watch. Moved, never copied; it may outlive its monitor, after
// which it does nothing.

#include "vandril/core/DirectoryWatcher.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace fsm {

namespace internal {
class FileSystemMonitorProxy;
}

class WatchHandle {
public:
    WatchHandle() = default;
    WatchHandle(ListenerKey key, std::weak_ptr<internal::FileSystemMonitorProxy> monitor,
                DirectoryWatcher* watcher);
    WatchHandle(const WatchHandle&) = delete;
    WatchHandle& operator=(const WatchHandle&) = delete;
    WatchHandle(WatchHandle&& other) noexcept;
    WatchHandle& operator=(WatchHandle&& other) noexcept;
    ~WatchHandle();

    // True when it watches nothing (default, moved from, or a failed watch).
    bool empty() const { return id_ == 0; }

    const std::filesystem::path* file() const { return file_; } // null for a directory watch
    std::int32_t id() const { return id_; }
    std::uint8_t kind() const { return kind_; }
    DirectoryWatcher* watcher() const {
        return watcher_;
    } // valid while the handle is not empty and its monitor lives

private:
    void release() noexcept;
    void takeFrom(WatchHandle& other) noexcept;

    const std::filesystem::path* file_ = nullptr;
    std::int32_t id_ = 0;
    std::uint8_t kind_ = kDirectoryListener;
    std::weak_ptr<internal::FileSystemMonitorProxy> monitor_;
    DirectoryWatcher* watcher_ = nullptr;
};

} // namespace fsm
