#include "vandril/core/TaskManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string threadName(const std::thread& thread) {
    char name[16] = {};
    pthread_getname_np(const_cast<std::thread&>(thread).native_handle(), name, sizeof name);
    return name;
}

struct WorkerCountCase {
    const char* name;
    unsigned hardwareThreads;
    size_t workers;
    const char* lastName;
};

void PrintTo(const WorkerCountCase& c, std::ostream* os) {
    *os << c.name;
}

class TaskManagerWorkerCountTest : public testing::TestWithParam<WorkerCountCase> {};

TEST_P(TaskManagerWorkerCountTest, StartsOneWorkerPerThreadLessOneAndNamesThem) {
    const WorkerCountCase& c = GetParam();
    TaskManager manager(c.hardwareThreads);
    ASSERT_EQ(manager.workerCount(), c.workers);
    EXPECT_EQ(threadName(manager.worker(0)), "TaskThread00");
    EXPECT_EQ(threadName(manager.worker(c.workers - 1)), c.lastName);
}

INSTANTIATE_TEST_SUITE_P(, TaskManagerWorkerCountTest,
                         testing::Values(WorkerCountCase{"Zero", 0, 1, "TaskThread00"},
                                         WorkerCountCase{"One", 1, 1, "TaskThread00"},
                                         WorkerCountCase{"Two", 2, 1, "TaskThread00"},
                                         WorkerCountCase{"Eight", 8, 7, "TaskThread06"},
                                         WorkerCountCase{"Sixteen", 16, 15, "TaskThread14"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskManagerTest, NamesWorkersFromHundredWithThreeDigits) {
    EXPECT_EQ(TaskManager::workerCountFor(102), 101u);
    TaskManager manager(102);
    EXPECT_EQ(threadName(manager.worker(100)), "TaskThread100");
}

TEST(TaskManagerTest, StopsStartedWorkersWhenAThreadCannotBeStarted) {
    std::atomic<int> started = 0;
    auto starter = [&](unsigned index, std::function<void()> body) {
        if (index == 3) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++started;
        return std::thread(std::move(body));
    };
    try {
        TaskManager manager(8, starter);
        FAIL() << "construction should have failed";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
    }
    // The three started workers were joined before the exception left; a
    // still-running one would touch the freed manager and fail under ASan.
    EXPECT_EQ(started, 3);
}

TEST(TaskManagerTest, RunsTasksInOrderWithOneWorker) {
    std::vector<int> order; // only the one worker writes it
    std::vector<std::future<void>> futures;
    {
        TaskManager manager(1);
        for (int i = 0; i < 100; ++i) {
            futures.push_back(manager.addTask(0, [&order, i] { order.push_back(i); }));
        }
        futures.back().wait();
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

TEST(TaskManagerTest, RunsEveryQueuedTaskBeforeDestructionEnds) {
    std::atomic<int> done = 0;
    std::promise<void> gate;
    std::shared_future<void> gateOpen = gate.get_future().share();
    {
        TaskManager manager(2);
        manager.addTask(0, [gateOpen] { gateOpen.wait(); });
        for (int i = 0; i < 50; ++i) {
            manager.addTask(0, [&] { ++done; });
        }
        gate.set_value();
    }
    EXPECT_EQ(done, 50);
}

// Each task queues the next before it ends, so the queue is never empty while
// a task runs: the wait must cover the whole chain, not the first task.
TEST(TaskManagerTest, WaitUntilIdleReturnsAfterTasksThatQueueFurtherTasks) {
    TaskManager manager(4);
    std::atomic<int> done = 0;
    std::function<void(int)> chain = [&](int left) {
        if (left > 0) {
            manager.addTask(0, [&chain, left] { chain(left - 1); });
        }
        ++done;
    };
    for (int i = 0; i < 3; ++i) {
        manager.addTask(0, [&chain] { chain(20); });
    }
    manager.waitUntilIdle();
    EXPECT_EQ(done, 63);
    manager.waitUntilIdle(); // idle already: returns at once
}

TEST(TaskManagerTest, DiscardDeletesWaitingCallbacksWithoutRunningThem) {
    TaskManager manager(2);
    manager.addCallbackQueue(1);
    auto capture = std::make_shared<int>(5);
    bool ran = false;
    manager.addCallbackTask([] { return 1; }, [capture, &ran](int) { ran = true; }, 1);
    manager.waitUntilIdle();
    EXPECT_EQ(capture.use_count(), 2);
    manager.findCallbackQueue(1)->discard();
    EXPECT_EQ(capture.use_count(), 1);
    manager.processCallbacks();
    EXPECT_FALSE(ran);
}

TEST(TaskManagerTest, DeliversResultsAndEscapedExceptionsThroughFutures) {
    TaskManager manager(2);
    auto value = manager.addTask(0, [] { return 42; });
    auto failed = manager.addTask(0, []() -> int { throw std::runtime_error("broken"); });
    auto after = manager.addTask(0, [] { return std::string("still running"); });
    EXPECT_EQ(value.get(), 42);
    EXPECT_THROW(failed.get(), std::runtime_error);
    EXPECT_EQ(after.get(), "still running");
}

TEST(TaskManagerTest, PinnedTaskWaitsAtHeadForItsWorker) {
    TaskManager manager(3); // two workers
    std::promise<int32_t> blockerStarted;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    manager.addTask(0, [&blockerStarted, released] {
        blockerStarted.set_value(TaskManager::currentThreadId());
        released.wait();
    });
    const int32_t busyWorker = blockerStarted.get_future().get();

    auto pinned = manager.addTask(busyWorker, [] { return TaskManager::currentThreadId(); });
    auto later = manager.addTask(0, [] {});
    // The idle worker must not take "later" past the pinned head: both wait
    // until the busy worker is free. (Once it has taken the pinned task, the
    // two may run in either order, so only the waiting is checked.)
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(pinned.get(), busyWorker);
    later.wait();
}

// Counts its own destruction; shared by every copy of a callback's captures.
struct DestructionProbe {
    int* destroyed;
    ~DestructionProbe() { ++*destroyed; }
};

TEST(TaskManagerTest, RunsQueueOneCallbacksOnlyInProcessCallbacksInPostingOrder) {
    TaskManager manager(1);
    manager.addCallbackQueue(1);
    std::vector<int> results; // only touched on this thread, by processCallbacks
    for (int i = 0; i < 20; ++i) {
        manager.addCallbackTask([i] { return i; }, [&results](int r) { results.push_back(r); }, 1);
    }
    // A final task after the twenty callback tasks: once it ran, every callback is posted.
    manager.addTask(0, [] {}).wait();
    EXPECT_TRUE(results.empty());
    manager.processCallbacks();
    ASSERT_EQ(results.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(results[i], i);
    }
    manager.processCallbacks();
    EXPECT_EQ(results.size(), 20u);
}

TEST(TaskManagerTest, DeletesUnrunCallbacksAtDestruction) {
    int calls = 0;
    int destroyed = 0;
    {
        TaskManager manager(1);
        manager.addCallbackQueue(1);
        for (int i = 0; i < 3; ++i) {
            auto probe = std::make_shared<DestructionProbe>(&destroyed);
            manager.addCallbackTask([] { return 1; }, [probe, &calls](int) { ++calls; }, 1);
        }
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(destroyed, 3);
}

TEST(TaskManagerTest, RunsCallbackOnWorkerWhenQueueIsNotRegistered) {
    TaskManager manager(2);
    manager.addCallbackQueue(1);
    std::promise<std::pair<int32_t, int32_t>> threads;
    manager.addCallbackTask([] { return TaskManager::currentThreadId(); },
                            [&threads](int32_t taskThread) {
                                threads.set_value({taskThread, TaskManager::currentThreadId()});
                            },
                            7);
    const auto [taskThread, callbackThread] = threads.get_future().get();
    EXPECT_EQ(taskThread, callbackThread);
    EXPECT_NE(callbackThread, TaskManager::currentThreadId());
}

TEST(TaskManagerTest, SkipsCallbackOfATaskThatThrew) {
    TaskManager manager(1);
    manager.addCallbackQueue(1);
    int calls = 0;
    manager.addCallbackTask([]() -> int { throw std::runtime_error("no result"); },
                            [&calls](int) { ++calls; }, 1);
    manager.addCallbackTask([] { return 5; }, [&calls](int r) { calls += r; }, 1);
    manager.addTask(0, [] {}).wait();
    manager.processCallbacks();
    EXPECT_EQ(calls, 5);
}

TEST(TaskManagerTest, ThrowingCallbackRunsOnceIsLoggedAndTheNextStillRuns) {
    TaskManager manager(1);
    manager.addCallbackQueue(1);
    int throwingRuns = 0;
    int nextRuns = 0;
    manager.addCallbackTask([] { return 1; },
                            [&throwingRuns](int) {
                                ++throwingRuns;
                                throw std::runtime_error("callback broke");
                            },
                            1);
    manager.addCallbackTask([] { return 1; }, [&nextRuns](int r) { nextRuns += r; }, 1);
    manager.addTask(0, [] {}).wait();
    const LogCapture log;
    EXPECT_NO_THROW(manager.processCallbacks());
    EXPECT_NO_THROW(manager.processCallbacks());
    EXPECT_EQ(throwingRuns, 1);
    EXPECT_EQ(nextRuns, 1);
    EXPECT_EQ(log.text(), "error: A callback failed: callback broke\n");
}

TEST(TaskManagerTest, KeepsQueueListWhenIdIsRegisteredTwice) {
    TaskManager manager(1);
    manager.addCallbackQueue(1);
    CallbackQueue* first = manager.findCallbackQueue(1);
    manager.addCallbackQueue(1);
    EXPECT_EQ(manager.findCallbackQueue(1), first);
    EXPECT_EQ(manager.findCallbackQueue(2), nullptr);
}

TEST(TaskManagerTest, ProcessCallbacksWithoutQueueOneDoesNothing) {
    TaskManager manager(1);
    manager.addCallbackQueue(2);
    int calls = 0;
    manager.addCallbackTask([] { return 0; }, [&calls](int) { ++calls; }, 2);
    manager.addTask(0, [] {}).wait();
    manager.processCallbacks();
    EXPECT_EQ(calls, 0);
    manager.findCallbackQueue(2)->drain();
    EXPECT_EQ(calls, 1);
}

} // namespace
