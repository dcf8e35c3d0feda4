#include "vandril/core/WatchHandle.h"

#include "vandril/core/FileSystemMonitor.h"

#include <utility>

namespace fsm {

WatchHandle::WatchHandle(ListenerKey key, std::weak_ptr<internal::FileSystemMonitorProxy> monitor,
                         DirectoryWatcher* watcher)
    : file_(key.file), id_(key.id), kind_(key.kind), monitor_(std::move(monitor)), watcher_(watcher) {}

WatchHandle::WatchHandle(WatchHandle&& other) noexcept {
    takeFrom(other);
}

WatchHandle& WatchHandle::operator=(WatchHandle&& other) noexcept {
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

WatchHandle::~WatchHandle() {
    release();
}

void WatchHandle::release() noexcept {
    if (watcher_ != nullptr && id_ != 0) {
        if (auto proxy = monitor_.lock()) {
            proxy->unwatch(watcher_, ListenerKey{file_, id_, kind_});
        }
    }
    file_ = nullptr;
    id_ = 0;
    kind_ = kDirectoryListener;
    monitor_.reset();
    watcher_ = nullptr;
}

void WatchHandle::takeFrom(WatchHandle& other) noexcept {
    file_ = std::exchange(other.file_, nullptr);
    id_ = std::exchange(other.id_, 0);
    kind_ = std::exchange(other.kind_, kDirectoryListener);
    monitor_ = std::move(other.monitor_);
    other.monitor_.reset();
    watcher_ = std::exchange(other.watcher_, nullptr);
}

} // namespace fsm
