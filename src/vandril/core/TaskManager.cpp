#include "vandril/core/TaskManager.h"

#include "vandril/core/Logger.h"

#include <fmt/format.h>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

namespace {

// Logs "<context>: <the exception's text>".
void logError(std::string_view context, std::exception_ptr error) {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    if (consoleLogger) {
        consoleLogger->error("{}: {}", context, what);
    }
}

std::thread startStdThread(unsigned, std::function<void()> body) {
    return std::thread(std::move(body));
}

// The name limit is 15 bytes; "TaskThread" plus three digits is 13.
void nameThread(std::thread& thread, unsigned index) {
    const std::string name = fmt::format("TaskThread{:02}", index);
    pthread_setname_np(thread.native_handle(), name.c_str());
}

} // namespace

TaskManager::TaskManager(unsigned hardwareThreads, ThreadStarter startThread) {
    if (!startThread) {
        startThread = startStdThread;
    }
    const unsigned count = workerCountFor(hardwareThreads);
    threads_.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i) {
            threads_.push_back(startThread(i, [this] { runWorker(); }));
            nameThread(threads_.back(), i);
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
}

TaskManager::~TaskManager() {
    stopWorkers();
    // The callback queues go with their members, deleting unrun callbacks.
}

unsigned TaskManager::workerCountFor(unsigned hardwareThreads) {
    return hardwareThreads <= 2 ? 1 : hardwareThreads - 1;
}

int32_t TaskManager::currentThreadId() {
    return static_cast<int32_t>(gettid());
}

void TaskManager::stopWorkers() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    condition_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void TaskManager::enqueue(int32_t affinity, std::unique_ptr<ITask> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back({affinity, std::move(task)});
    }
    // A pinned task must reach its own worker, which a single wake-up might miss.
    if (affinity != 0) {
        condition_.notify_all();
    } else {
        condition_.notify_one();
    }
}

void TaskManager::runWorker() {
    const int32_t self = currentThreadId();
    std::unique_lock lock(mutex_);
    for (;;) {
        // Waits while the head is pinned to another worker: later entries never
        // overtake it, so the queue keeps its order.
        condition_.wait(lock, [&] {
            if (tasks_.empty()) {
                return !running_;
            }
            const int32_t affinity = tasks_.front().affinity;
            return affinity == 0 || affinity == self;
        });
        if (tasks_.empty()) {
            return;
        }
        std::unique_ptr<ITask> task = std::move(tasks_.front().task);
        tasks_.pop_front();
        ++busy_;
        // Whoever waits on the new head (its pinned worker, or any worker when
        // nobody was woken for it while the old head blocked) gets a chance now.
        const bool more = !tasks_.empty();
        const bool pinnedHead = more && tasks_.front().affinity != 0;
        lock.unlock();
        if (pinnedHead) {
            condition_.notify_all();
        } else if (more) {
            condition_.notify_one();
        }
        task->run();
        task.reset();
        lock.lock();
        if (--busy_ == 0 && tasks_.empty()) {
            idle_.notify_all();
        }
    }
}

void TaskManager::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return busy_ == 0 && tasks_.empty(); });
}

void TaskManager::addCallbackQueue(int id) {
    std::lock_guard lock(queuesMutex_);
    for (const auto& queue : callbackQueues_) {
        if (queue->id() == id) {
            return;
        }
    }
    callbackQueues_.push_back(std::make_unique<CallbackQueue>(id));
}

CallbackQueue* TaskManager::findCallbackQueue(int id) const {
    std::lock_guard lock(queuesMutex_);
    for (const auto& queue : callbackQueues_) {
        if (queue->id() == id) {
            return queue.get();
        }
    }
    return nullptr;
}

void TaskManager::processCallbacks() {
    if (CallbackQueue* queue = findCallbackQueue(1)) {
        queue->drain();
    }
}

bool TaskManager::hasCallbacks() const {
    const CallbackQueue* queue = findCallbackQueue(1);
    return queue != nullptr && !queue->empty();
}

bool CallbackQueue::empty() const {
    std::lock_guard lock(mutex_);
    return callbacks_.empty();
}

void CallbackQueue::push(std::unique_ptr<TaskManager::ICallback> callback) {
    std::lock_guard lock(mutex_);
    callbacks_.push_back(std::move(callback));
}

void CallbackQueue::drain() {
    std::lock_guard lock(mutex_);
    while (!callbacks_.empty()) {
        // Off the queue before it runs: a callback that throws runs once, and
        // its exception is logged instead of leaving the main loop.
        const std::unique_ptr<TaskManager::ICallback> callback = std::move(callbacks_.front());
        callbacks_.pop_front();
        try {
            callback->run();
        } catch (...) {
            logError("A callback failed", std::current_exception());
        }
    }
}

void CallbackQueue::discard() {
    std::deque<std::unique_ptr<TaskManager::ICallback>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(callbacks_);
    }
    // Deleted outside the lock: a callback's captures may post again.
}

void logFailedCallbackTask(std::exception_ptr error) {
    logError("A task failed, its callback is skipped", error);
}
