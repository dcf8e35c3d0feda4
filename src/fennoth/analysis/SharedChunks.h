#pragma once
// Runs numbered chunks of work on a TaskManager's pool and on the calling
// thread together, without ever blocking a thread on work that only the pool
// could run. Chunks are claimed from one shared counter, by the caller and by
// helper tasks queued on the pool; the caller scans until no chunk is left
// unclaimed and then waits only for chunks running on other threads. So it
// finishes on a pool of one worker, from a worker of that pool, and when every
// worker is itself waiting in such a call.

#include "vandril/core/TaskManager.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class SharedChunks {
public:
    // `work` is called once for each chunk 0 .. count - 1, on any thread. After
    // one call has thrown, chunks not yet started are skipped.
    SharedChunks(uint32_t count, std::function<void(uint32_t)> work);

    // Claims and runs chunks until none is left unclaimed. A helper that comes
    // late claims nothing and touches nothing of the work.
    void help();

    // Waits until every claimed chunk has ended, then rethrows the first
    // exception a chunk threw.
    void waitAndRethrow();

private:
    const uint32_t count_;
    const std::function<void(uint32_t)> work_;
    std::atomic<uint32_t> next_{0};   // the next chunk to claim; any thread
    std::atomic<bool> failed_{false}; // a chunk threw; later chunks are skipped
    std::mutex mutex_;
    std::condition_variable allEnded_;
    uint32_t ended_ = 0;       // guarded by mutex_
    std::exception_ptr error_; // guarded by mutex_
};

// Runs `work` for chunks 0 .. count - 1: up to `helpers` helper tasks on
// `pool` and the calling thread share them. Returns when all have ended; a
// chunk's exception is rethrown after that, so nothing the chunks read may
// be freed while one still runs.
void runSharedChunks(TaskManager& pool, uint32_t count, uint32_t helpers, std::function<void(uint32_t)> work);
