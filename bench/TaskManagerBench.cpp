// Task manager throughput: empty tasks from submission to completion, and the
// main loop's drain of callback queue 1. Items per second are operations per second.
#include "vandril/core/TaskManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

constexpr int kBatch = 1000;

// Submits a batch of empty tasks and waits for the last; with one worker the
// last finishing means all finished, with more the wait covers the batch's tail.
void BM_EmptyTaskSubmitToCompletion(benchmark::State& state) {
    TaskManager manager(static_cast<unsigned>(state.range(0)));
    std::atomic<int> done = 0;
    for (auto _ : state) {
        done.store(0, std::memory_order_relaxed);
        for (int i = 0; i < kBatch; ++i) {
            manager.addTask(0, [&done] { done.fetch_add(1, std::memory_order_release); });
        }
        while (done.load(std::memory_order_acquire) != kBatch) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["workers"] = static_cast<double>(manager.workerCount());
}
// Reported hardware threads: 2 and 5 give one and four workers.
BENCHMARK(BM_EmptyTaskSubmitToCompletion)->Arg(2)->Arg(5)->UseRealTime();

class EmptyCallback : public TaskManager::ICallback {
public:
    explicit EmptyCallback(int* counter) : counter_(counter) {}
    void run() override { ++*counter_; }

private:
    int* counter_;
};

// Drains a batch of posted callbacks from queue 1, as the main loop does each frame.
void BM_QueueOneCallbackDrain(benchmark::State& state) {
    TaskManager manager(2);
    manager.addCallbackQueue(1);
    CallbackQueue* queue = manager.findCallbackQueue(1);
    int counter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) {
            queue->push(std::make_unique<EmptyCallback>(&counter));
        }
        state.ResumeTiming();
        manager.processCallbacks();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QueueOneCallbackDrain);

// Callback tasks end to end: empty task on a worker, callback posted to queue 1
// and run by processCallbacks on this thread.
void BM_CallbackTaskRoundTrip(benchmark::State& state) {
    TaskManager manager(2);
    manager.addCallbackQueue(1);
    int ran = 0;
    for (auto _ : state) {
        const int target = ran + kBatch;
        for (int i = 0; i < kBatch; ++i) {
            manager.addCallbackTask([] { return 1; }, [&ran](int one) { ran += one; }, 1);
        }
        while (ran != target) {
            manager.processCallbacks();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CallbackTaskRoundTrip)->UseRealTime();

} // namespace
