// Watching and unwatching on a worker while the main thread updates and
// dispatches: the monitor's maps and the watchers' listener lists are shared
// between them. Meant for the ThreadSanitizer build; under the other
// sanitizers it still catches use after free.

#include "FileWatchFakes.h"
#include "vandril/core/FileSystemMonitor.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fsm::ChangeEvent;

TEST(FileSystemMonitorThreadTest, WorkerWatchesWhileMainThreadDispatches) {
    std::string pattern = (fs::temp_directory_path() / "fsm-thread-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    std::vector<fs::path> dirs;
    for (int i = 0; i < 4; ++i) {
        dirs.push_back(root / ("dir" + std::to_string(i)));
        fs::create_directory(dirs.back());
    }

    fsm::testing::ManualClock clock;
    fsm::testing::FakeReaders readers;
    fsm::FileSystemMonitor monitor(clock.clock(), readers.factory());

    // The main thread keeps one file of the first three directories watched;
    // the last directory's watcher comes and goes with the worker's watches.
    std::atomic<int> mainCalls{0};
    std::vector<fsm::WatchHandle> kept;
    for (int i = 0; i < 3; ++i) {
        kept.push_back(
            monitor.watch(dirs[i] / "main.txt", [&](std::span<const ChangeEvent>) { ++mainCalls; }));
    }
    // A listener that ends and renews another watch of its own directory from
    // inside the dispatch.
    fsm::WatchHandle renewed = monitor.watch(dirs[0] / "renewed.txt", {});
    fsm::WatchHandle renewing = monitor.watch(dirs[0] / "main.txt", [&](std::span<const ChangeEvent>) {
        renewed = monitor.watch(dirs[0] / "renewed.txt", [](std::span<const ChangeEvent>) {});
    });

    std::atomic<bool> done{false};
    std::atomic<int> workerCalls{0};
    std::thread worker([&] {
        for (int round = 0; round < 300; ++round) {
            const fs::path& dir = dirs[round % dirs.size()];
            fsm::WatchHandle handle =
                monitor.watch(dir / "worker.txt", [&](std::span<const ChangeEvent>) { ++workerCalls; });
            handle.watcher()->pushEvent({dir / "worker.txt", {}, clock.now(), ChangeEvent::Modified});
            fsm::WatchHandle directory = monitor.watch(dir, [](std::span<const ChangeEvent>) {});
        }
        done.store(true);
    });

    while (!done.load()) {
        for (int i = 0; i < 3; ++i) {
            kept[i].watcher()->pushEvent({dirs[i] / "main.txt", {}, clock.now(), ChangeEvent::Modified});
        }
        clock.advance(fsm::DirectoryWatcher::kSettleNanoseconds + 1);
        monitor.update();
    }
    worker.join();
    monitor.update();

    EXPECT_GT(mainCalls.load(), 0);
    EXPECT_EQ(monitor.watcherCount(), 3u);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
