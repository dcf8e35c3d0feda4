#include "vandril/render/LoadGate.h"

bool LoadGate::enter() {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    ++active_;
    return true;
}

void LoadGate::leave() {
    std::lock_guard lock(mutex_);
    if (--active_ == 0) {
        idle_.notify_all();
    }
}

void LoadGate::close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    idle_.wait(lock, [this] { return active_ == 0; });
}

bool LoadGate::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}
