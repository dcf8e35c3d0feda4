// Stopping a monitor must not depend on a change arriving: each watcher
// thread blocks until its directory changes, and only the wake-up path ends
// that wait. Without it this test never returns (CTest's timeout ends it).

#include "FileWatchFakes.h"
#include "vandril/core/FileSystemMonitor.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileSystemMonitorStopTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "fsm-stop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (int i = 0; i < 10; ++i) {
            dirs_.push_back(root_ / ("dir" + std::to_string(i)));
            fs::create_directory(dirs_.back());
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    std::vector<fs::path> dirs_;
};

TEST_F(FileSystemMonitorStopTest, DestroyingTheMonitorStopsTenQuietWatchers) {
    // The real reader, observed only to know that every watcher thread has
    // begun its blocking read before the monitor goes.
    std::vector<fsm::testing::ObservedReader*> readers;
    auto openObserved = [&readers](const fs::path& directory)
        -> std::expected<std::unique_ptr<platform::ChangeReader>, std::error_code> {
        auto inner = platform::openChangeReader(directory);
        if (!inner) {
            return std::unexpected(inner.error());
        }
        auto reader = std::make_unique<fsm::testing::ObservedReader>(std::move(*inner));
        readers.push_back(reader.get());
        return reader;
    };
    std::vector<fsm::WatchHandle> handles; // outlive the monitor
    std::optional<fsm::FileSystemMonitor> monitor(std::in_place, fsm::steadyClockNanoseconds, openObserved);
    for (const fs::path& dir : dirs_) {
        handles.push_back(monitor->watch(dir / "shader.hlsl", [](std::span<const fsm::ChangeEvent>) {}));
        ASSERT_FALSE(handles.back().empty());
    }
    ASSERT_EQ(monitor->watcherCount(), 10u);
    for (fsm::testing::ObservedReader* reader : readers) {
        reader->waitReading();
    }
    monitor->update();
    monitor.reset();
}

} // namespace
