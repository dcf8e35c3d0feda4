#include "fennoth/analysis/SharedChunks.h"

#include <utility>

SharedChunks::SharedChunks(uint32_t count, std::function<void(uint32_t)> work)
    : count_(count), work_(std::move(work)) {}

void SharedChunks::help() {
    for (;;) {
        // Each index is handed out once; late helpers only see indices past the end.
        const uint32_t chunk = next_.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= count_) {
            return;
        }
        std::exception_ptr error;
        if (!failed_.load(std::memory_order_relaxed)) {
            try {
                work_(chunk);
            } catch (...) {
                error = std::current_exception();
                failed_.store(true, std::memory_order_relaxed);
            }
        }
        std::lock_guard lock(mutex_);
        if (error && !error_) {
            // Moved, not copied: the exception then has one owner at a time,
            // and the caller takes it over below.
            error_ = std::move(error);
        }
        if (++ended_ == count_) {
            allEnded_.notify_all();
        }
    }
}

void SharedChunks::waitAndRethrow() {
    std::unique_lock lock(mutex_);
    allEnded_.wait(lock, [this] { return ended_ == count_; });
    // Taken out, so that a late helper, which may drop the last reference to
    // this state, never frees the exception the caller is handling.
    if (std::exception_ptr error = std::exchange(error_, nullptr)) {
        std::rethrow_exception(error);
    }
}

void runSharedChunks(TaskManager& pool, uint32_t count, uint32_t helpers,
                     std::function<void(uint32_t)> work) {
    // The helpers keep the shared state alive; the work they call refers to
    // the caller's frame, which they never touch once every chunk is claimed.
    const auto chunks = std::make_shared<SharedChunks>(count, std::move(work));
    try {
        for (uint32_t i = 0; i < helpers; ++i) {
            // The future is dropped: completion is counted by the shared state.
            pool.addTask(0, [chunks] { chunks->help(); });
        }
    } catch (...) {
        // Queueing failed (out of memory): fewer helpers, the caller scans
        // what they would have, and the result is complete all the same.
    }
    chunks->help();
    chunks->waitAndRethrow();
}
