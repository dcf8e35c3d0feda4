#pragma once
// The thread pool: one worker per hardware thread less one (at least one), all
// taking tasks from one first-in first-out queue, plus callback queues keyed by
// an integer id that other threads drain (queue 1 is the main thread's, drained
// once a frame by processCallbacks).
//
// Any thread may add tasks and post callbacks. The task manager must not be
// destroyed from one of its own workers.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class CallbackQueue;

class TaskManager {
public:
    // A unit of work; owned by its queue entry and deleted right after run().
    class ITask {
    public:
        virtual ~ITask() = default;
        virtual void run() = 0;
    };

    // A completion callback; owned by its callback queue and deleted right after run().
    class ICallback {
    public:
        virtual ~ICallback() = default;
        virtual void run() = 0;
    };

    template <typename F>
    class TaskWrapper;
    template <typename C, typename R>
    class CallbackWrapper;
    template <typename F, typename C>
    class CallbackTaskWrapper;

    // Starts a thread running `body` for the worker with index `index`. Only
    // tests replace the default (std::thread) to make a start fail.
    using ThreadStarter = std::function<std::thread(unsigned index, std::function<void()> body)>;

    // The worker count comes from `hardwareThreads`, normally what
    // std::thread::hardware_concurrency() reports: 0, 1 or 2 give one worker,
    // n > 2 gives n - 1. Workers are named "TaskThread00", "TaskThread01", ...
    // Throws std::system_error (resource_unavailable_try_again) when a thread
    // cannot be started; the workers already running are stopped and joined first.
    explicit TaskManager(unsigned hardwareThreads = std::thread::hardware_concurrency(),
                         ThreadStarter startThread = {});
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Runs every task still queued (also those added meanwhile), joins the
    // workers, then deletes the callbacks left in the queues without running them.
    ~TaskManager();

    static unsigned workerCountFor(unsigned hardwareThreads);

    // Queues `task`; its result (or the exception that escaped it) arrives in
    // the returned future. An affinity of 0 lets any worker take the task;
    // otherwise it is the thread id (workerThreadId) of the one worker that may,
    // and the task waits at the head of the queue for that worker.
    template <typename F>
    auto addTask(int affinity, F task) -> std::future<std::invoke_result_t<F&>>;

    // Queues `task` with affinity 0; when it has run, `callback` receives its
    // result on the callback queue `queueId`, or at once on the worker when no
    // queue has that id. A task that threw has its exception logged and its
    // callback is not called.
    template <typename F, typename C>
    void addCallbackTask(F task, C callback, int queueId);

    // Registers an empty callback queue with `id`, unless one already has it.
    void addCallbackQueue(int id);

    // The registered queue with `id`, or null. The queue lives as long as the task manager.
    CallbackQueue* findCallbackQueue(int id) const;

    // Runs and deletes the callbacks of queue 1 in posting order; does nothing
    // when queue 1 is not registered. Called by the main loop.
    void processCallbacks();
    // True when queue 1 holds a callback. Any thread.
    bool hasCallbacks() const;

    // Blocks until no task is queued or running. Tasks that other threads add
    // meanwhile are waited for too. Must not be called from a worker. Callbacks
    // the tasks posted stay in their queues.
    void waitUntilIdle();

    size_t workerCount() const { return threads_.size(); }
    // The worker's std::thread, for reading its native handle (name, tests).
    const std::thread& worker(size_t index) const { return threads_[index]; }

    // The calling thread's id in the form task affinities use.
    static int32_t currentThreadId();

private:
    struct Entry {
        int32_t affinity = 0;
        std::unique_ptr<ITask> task;
    };

    void enqueue(int32_t affinity, std::unique_ptr<ITask> task);
    void runWorker();
    void stopWorkers();

    std::vector<std::thread> threads_; // written only while constructing
    std::deque<Entry> tasks_;          // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable condition_;
    bool running_ = true; // guarded by mutex_
    size_t busy_ = 0;     // tasks being run by workers; guarded by mutex_
    std::condition_variable idle_;

    // Guarded by queuesMutex_ so that a late registration cannot race a lookup;
    // the queues themselves never move or go away before the task manager.
    std::vector<std::unique_ptr<CallbackQueue>> callbackQueues_;
    mutable std::mutex queuesMutex_;
};

// A list of callbacks that one thread drains; any thread may push.
class CallbackQueue {
public:
    explicit CallbackQueue(int32_t id) : id_(id) {}

    int32_t id() const { return id_; }
    void push(std::unique_ptr<TaskManager::ICallback> callback);

    // Runs and deletes every queued callback in posting order, holding the
    // queue's lock throughout: a callback must not push to the queue running it,
    // and a push from another thread waits for the drain to end. A callback
    // that throws is deleted all the same and its exception logged; the
    // callbacks after it still run.
    void drain();
    // Deletes every queued callback without running it.
    void discard();
    bool empty() const;

private:
    const int32_t id_;
    std::deque<std::unique_ptr<TaskManager::ICallback>> callbacks_; // guarded by mutex_
    mutable std::mutex mutex_;
};

// Logs an exception that escaped a task whose callback therefore does not run.
void logFailedCallbackTask(std::exception_ptr error);

template <typename F>
class TaskManager::TaskWrapper : public TaskManager::ITask {
public:
    using Result = std::invoke_result_t<F&>;

    explicit TaskWrapper(F function) : function_(std::move(function)) {}

    std::future<Result> getFuture() { return promise_.get_future(); }

    // Stores the callable's result, or the exception that escaped it, in the promise.
    void run() override {
        try {
            if constexpr (std::is_void_v<Result>) {
                function_();
                promise_.set_value();
            } else {
                promise_.set_value(function_());
            }
        } catch (...) {
            promise_.set_exception(std::current_exception());
        }
    }

private:
    std::promise<Result> promise_;
    F function_;
};

template <typename C, typename R>
class TaskManager::CallbackWrapper : public TaskManager::ICallback {
public:
    CallbackWrapper(C callback, std::future<R> result)
        : callback_(std::move(callback)), result_(std::move(result)) {}

    // Calls the callable with the task's result when that result is ready.
    void run() override {
        if (!result_.valid() || result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;
        }
        if constexpr (std::is_void_v<R>) {
            try {
                result_.get();
            } catch (...) {
                logFailedCallbackTask(std::current_exception());
                return;
            }
            callback_();
        } else {
            std::optional<R> value;
            try {
                value.emplace(result_.get());
            } catch (...) {
                logFailedCallbackTask(std::current_exception());
                return;
            }
            callback_(std::move(*value));
        }
    }

private:
    C callback_;
    std::future<R> result_;
};

template <typename F, typename C>
class TaskManager::CallbackTaskWrapper : public TaskManager::TaskWrapper<F> {
public:
    using Result = typename TaskManager::TaskWrapper<F>::Result;

    CallbackTaskWrapper(F function, C callback, CallbackQueue* queue)
        : TaskManager::TaskWrapper<F>(std::move(function)),
          callback_(std::make_unique<CallbackWrapper<C, Result>>(std::move(callback), this->getFuture())),
          queue_(queue) {}

    // Runs the task, then posts the callback, whose result is ready by then; with
    // no target queue the callback runs here on the worker.
    void run() override {
        TaskManager::TaskWrapper<F>::run();
        if (queue_ != nullptr) {
            queue_->push(std::move(callback_));
        } else {
            callback_->run();
        }
    }

private:
    std::unique_ptr<CallbackWrapper<C, Result>> callback_;
    CallbackQueue* queue_;
};

template <typename F>
auto TaskManager::addTask(int affinity, F task) -> std::future<std::invoke_result_t<F&>> {
    auto wrapper = std::make_unique<TaskWrapper<F>>(std::move(task));
    auto future = wrapper->getFuture();
    enqueue(affinity, std::move(wrapper));
    return future;
}

template <typename F, typename C>
void TaskManager::addCallbackTask(F task, C callback, int queueId) {
    enqueue(0, std::make_unique<CallbackTaskWrapper<F, C>>(std::move(task), std::move(callback),
                                                           findCallbackQueue(queueId)));
}
