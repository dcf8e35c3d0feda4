/*
 * Tests a monitor that keeps one shared watcher per directory and hands each listener the changes
 * of its file or directory in batches, but only once that directory has been quiet for longer than
 * the settle period. The first fixture uses fake readers and a manual clock. It pushes events
 * straight into a watcher, moves the clock past kSettle and calls update(), so no thread reads a
 * disk. The second fixture runs the platform's real reader inside an ObservedReader. Each step
 * creates a marker directory and waits until the watcher thread has queued it before moving the
 * clock and updating.
 */
#include "vandril/core/FileSystemMonitor.h"

#include "FileWatchFakes.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fsm::ChangeEvent;
using fsm::FileSystemMonitor;
using fsm::WatchHandle;
using fsm::testing::FakeReaders;
using fsm::testing::ManualClock;
using fsm::testing::ObservedReader;

// The quiet period in nanoseconds. A directory whose last event is exactly kSettle old is not yet
// settled, so the helpers advance kSettle + 1.
constexpr std::int64_t kSettle = fsm::DirectoryWatcher::kSettleNanoseconds;

// Copies every delivered span into calls, so tests can count deliveries and inspect events after
// the callback has returned.
struct Recorder {
    std::vector<std::vector<ChangeEvent>> calls;

    // The lambda captures this, so the Recorder must outlive every watch that was given this
    // callback. Each test declares it before its handles for that reason.
    fsm::ChangeCallback callback() {
        return
            [this](std::span<const ChangeEvent> events) { calls.emplace_back(events.begin(), events.end()); };
    }
};

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDirectory {
public:
    // mkdtemp replaces the X's in the buffer in place. If it fails, path_ stays empty.
    TempDirectory() {
        std::string pattern = (fs::temp_directory_path() / "fsm-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// ---- The monitor's bookkeeping, on fake readers: no thread ever reads a disk.

class FileSystemMonitorTest : public testing::Test {
protected:
    // Feeds an event into the directory's watcher through pushEvent, stamped with the manual
    // clock's current time. The directory needs a handle stored in handles_.
    void push(const fs::path& directory, const fs::path& path, std::uint8_t action) {
        const WatchHandle& anyHandle = handleFor(directory);
        anyHandle.watcher()->pushEvent({path, {}, clock_.now(), action});
    }
    // Linear search over handles_ that skips empty handles, whose watcher is null. Throws if no
    // stored handle watches that directory.
    const WatchHandle& handleFor(const fs::path& directory) {
        for (const WatchHandle& handle : handles_) {
            if (handle.watcher() != nullptr && handle.watcher()->directory() == directory) {
                return handle;
            }
        }
        throw std::logic_error("no handle for that directory");
    }
    // One nanosecond past kSettle, because exactly kSettle does not count as settled.
    void settleAndUpdate() {
        clock_.advance(kSettle + 1);
        monitor_->update();
    }

    TempDirectory temp_; // real paths for the status read; nothing watches them
    ManualClock clock_;
    FakeReaders readers_;
    // Optional, so a test can destroy the monitor early with reset(). Members are destroyed in
    // reverse order, so handles_ goes before the monitor, and the monitor goes before the clock
    // and readers it uses.
    std::optional<FileSystemMonitor> monitor_{std::in_place, clock_.clock(), readers_.factory()};
    std::vector<WatchHandle> handles_;
};

// Two files and the directory itself share a single reader opened on dir. File handles report
// kFileListener with their own path, and the directory handle reports kDirectoryListener with a
// null file.
TEST_F(FileSystemMonitorTest, FilesOfOneDirectoryShareItsWatcher) {
    const fs::path dir = temp_.path();
    WatchHandle a = monitor_->watch(dir / "a", {});
    WatchHandle b = monitor_->watch(dir / "b", {});
    WatchHandle whole = monitor_->watch(dir, {});
    EXPECT_EQ(a.watcher(), b.watcher());
    EXPECT_EQ(a.watcher(), whole.watcher());
    EXPECT_EQ(monitor_->watcherCount(), 1u);
    EXPECT_EQ(readers_.opened(), std::vector<fs::path>{dir});
    EXPECT_EQ(a.kind(), fsm::kFileListener);
    EXPECT_EQ(*a.file(), dir / "a");
    EXPECT_EQ(whole.kind(), fsm::kDirectoryListener);
    EXPECT_EQ(whole.file(), nullptr);
}

// dir/. and dir/ normalize to dir, so all three calls land on one watcher whose directory() equals
// dir exactly.
TEST_F(FileSystemMonitorTest, TrailingDotOrSeparatorNamesTheSameDirectory) {
    const fs::path dir = temp_.path();
    WatchHandle plain = monitor_->watch(dir, {});
    WatchHandle dot = monitor_->watch(dir / ".", {});
    WatchHandle slash = monitor_->watch(dir.string() + "/", {});
    EXPECT_EQ(dot.watcher(), plain.watcher());
    EXPECT_EQ(slash.watcher(), plain.watcher());
    EXPECT_EQ(plain.watcher()->directory(), dir);
}

// A name with no parent is watched in ".". The file need not exist, and handle.file() keeps the
// relative name as given.
TEST_F(FileSystemMonitorTest, BareFileNameIsWatchedInTheWorkingDirectory) {
    WatchHandle handle = monitor_->watch("fsm-test-not-here.txt", {});
    ASSERT_FALSE(handle.empty());
    EXPECT_EQ(readers_.opened(), std::vector<fs::path>{"."});
    EXPECT_EQ(*handle.file(), fs::path("fsm-test-not-here.txt"));
}

// When the factory refuses the directory, watch() returns an empty handle with no watcher. Its
// kind still reads kDirectoryListener, and the monitor keeps no watcher.
TEST_F(FileSystemMonitorTest, UnopenableDirectoryGivesEmptyHandle) {
    const fs::path dir = temp_.path() / "missing";
    readers_.refuse(dir);
    WatchHandle handle = monitor_->watch(dir / "file.txt", [](std::span<const ChangeEvent>) {});
    EXPECT_TRUE(handle.empty());
    EXPECT_EQ(handle.file(), nullptr);
    EXPECT_EQ(handle.kind(), fsm::kDirectoryListener);
    EXPECT_EQ(handle.watcher(), nullptr);
    EXPECT_EQ(monitor_->watcherCount(), 0u);
}

// A link pointing at itself makes the status lookup inside watch() fail. The monitor lets that
// filesystem_error out, and its message names the status step.
TEST_F(FileSystemMonitorTest, UnreadableStatusThrowsNamingStatus) {
    const fs::path loop = temp_.path() / "loop";
    fs::create_symlink(loop, loop); // resolving it fails with "too many levels of symbolic links"
    try {
        monitor_->watch(loop / "x", {});
        FAIL() << "expected filesystem_error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("status"), std::string::npos) << error.what();
    }
}

// Trace, with both events pushed at t0. Advancing by kSettle delivers nothing. busy then gets a
// fresh event at t0+kSettle, and advancing by 1 makes quiet kSettle+1 old, so it is delivered.
// busy is only 1 ns past its last event, so it waits until the next settleAndUpdate.
TEST_F(FileSystemMonitorTest, DeliversOnlySettledDirectories) {
    const fs::path quiet = temp_.path() / "quiet";
    const fs::path busy = temp_.path() / "busy";
    fs::create_directories(quiet);
    fs::create_directories(busy);
    Recorder quietFile;
    Recorder busyFile;
    handles_.push_back(monitor_->watch(quiet / "a", quietFile.callback()));
    handles_.push_back(monitor_->watch(busy / "b", busyFile.callback()));

    push(quiet, quiet / "a", ChangeEvent::Modified);
    push(busy, busy / "b", ChangeEvent::Modified);
    clock_.advance(kSettle);
    monitor_->update();
    EXPECT_TRUE(quietFile.calls.empty()) << "100 ms exactly is not yet settled";
    push(busy, busy / "b", ChangeEvent::Modified);
    clock_.advance(1);
    monitor_->update();
    EXPECT_EQ(quietFile.calls.size(), 1u);
    EXPECT_TRUE(busyFile.calls.empty());
    settleAndUpdate();
    EXPECT_EQ(busyFile.calls.size(), 1u);
    EXPECT_EQ(quietFile.calls.size(), 1u) << "a batch is delivered once";
}

// Resetting a leaves b holding the watcher. Move-assigning the now empty a into b ends b's watch,
// which erases the watcher. Watching again then opens a second reader.
TEST_F(FileSystemMonitorTest, LastUnwatchErasesTheWatcher) {
    WatchHandle a = monitor_->watch(temp_.path() / "a", {});
    WatchHandle b = monitor_->watch(temp_.path() / "b", {});
    a = WatchHandle();
    EXPECT_EQ(monitor_->watcherCount(), 1u);
    b = std::move(a); // the target's watch ends, the empty source gives nothing
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(monitor_->watcherCount(), 0u);
    WatchHandle again = monitor_->watch(temp_.path() / "a", {});
    EXPECT_EQ(monitor_->watcherCount(), 1u);
    EXPECT_EQ(readers_.opened().size(), 2u) << "a new watcher for the same directory";
}

// Move construction transfers the watch. The source ends up empty with a null watcher, and the
// target still receives deliveries.
TEST_F(FileSystemMonitorTest, MovedHandleKeepsTheWatch) {
    Recorder r;
    WatchHandle first = monitor_->watch(temp_.path() / "a", r.callback());
    WatchHandle second(std::move(first));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(first.watcher(), nullptr);
    EXPECT_EQ(monitor_->watcherCount(), 1u);
    second.watcher()->pushEvent({temp_.path() / "a", {}, clock_.now(), ChangeEvent::Modified});
    settleAndUpdate();
    EXPECT_EQ(r.calls.size(), 1u);
}

// Inside the callback the watcher count is still 1, because erasure waits until update() has
// finished delivering. Only after update() returns does the count fall to 0.
TEST_F(FileSystemMonitorTest, DroppingTheLastHandleInsideItsCallbackErasesTheWatcherAtTheEndOfUpdate) {
    int calls = 0;
    std::size_t watchersInside = 0;
    WatchHandle handle;
    handle = monitor_->watch(temp_.path() / "a", [&](std::span<const ChangeEvent>) {
        ++calls;
        handle = WatchHandle();
        watchersInside = monitor_->watcherCount();
    });
    handle.watcher()->pushEvent({temp_.path() / "a", {}, clock_.now(), ChangeEvent::Modified});
    settleAndUpdate();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(watchersInside, 1u);
    EXPECT_EQ(monitor_->watcherCount(), 0u);
}

// A listener added during delivery joins the same watcher. It receives the next settled event for
// its own file.
TEST_F(FileSystemMonitorTest, CallbackMayWatchAnotherFileOfItsOwnDirectory) {
    Recorder later;
    WatchHandle added;
    WatchHandle handle = monitor_->watch(temp_.path() / "a", [&](std::span<const ChangeEvent>) {
        added = monitor_->watch(temp_.path() / "b", later.callback());
    });
    handle.watcher()->pushEvent({temp_.path() / "a", {}, clock_.now(), ChangeEvent::Modified});
    settleAndUpdate();
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.watcher(), handle.watcher());
    handle.watcher()->pushEvent({temp_.path() / "b", {}, clock_.now(), ChangeEvent::Modified});
    settleAndUpdate();
    EXPECT_EQ(later.calls.size(), 1u);
}

// The monitor is destroyed while a handle is still live. Moving the handle afterwards and then
// clearing it must not reach the destroyed monitor.
TEST_F(FileSystemMonitorTest, HandleOutlivingTheMonitorDoesNothing) {
    WatchHandle handle = monitor_->watch(temp_.path() / "a", {});
    WatchHandle moved;
    monitor_.reset();
    moved = std::move(handle); // neither the move nor the destruction reaches the gone monitor
    moved = WatchHandle();
    EXPECT_TRUE(moved.empty());
}

// ---- Real files on disk: the system's notifications through the real reader,
// with a manual clock. A marker directory created last shows when the watcher
// thread has queued everything before it, so nothing waits on time.

class FileSystemMonitorDiskTest : public testing::Test {
protected:
    // Opens the platform reader, wraps it in an ObservedReader and records a raw pointer by
    // directory. The monitor owns the reader, and an open error is passed on unchanged.
    FileSystemMonitorDiskTest()
        : monitor_(std::in_place, clock_.clock(),
                   [this](const fs::path& directory)
                       -> std::expected<std::unique_ptr<platform::ChangeReader>, std::error_code> {
                       auto inner = platform::openChangeReader(directory);
                       if (!inner) {
                           return std::unexpected(inner.error());
                       }
                       auto reader = std::make_unique<ObservedReader>(std::move(*inner));
                       readers_[directory] = reader.get();
                       return reader;
                   }) {}

    const fs::path& dir() const { return temp_.path(); }

    // The temporary stream truncates the file, writes text and closes at the end of the statement,
    // so each call is a complete write.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    // Waits until the watcher of `directory` has queued every change made so
    // far, then lets the quiet period pass and updates.
    void settleAndUpdate(const fs::path& directory) {
        // A directory, not a file: creating it is one event, so once a later
        // read has begun no event of the marker can still be on its way.
        const std::string marker = ".marker-" + std::to_string(markers_++);
        fs::create_directory(directory / marker);
        // readers_.at throws if no reader was opened for this directory.
        readers_.at(directory)->waitQueued(marker);
        clock_.advance(kSettle + 1);
        monitor_->update();
    }

    // The directory listener also sees the marker directories, so events whose file name starts
    // with ".marker-" are dropped. rfind with position 0 acts as a prefix test.
    static std::vector<ChangeEvent> withoutMarkers(const std::vector<ChangeEvent>& events) {
        std::vector<ChangeEvent> kept;
        for (const ChangeEvent& event : events) {
            if (event.path.filename().string().rfind(".marker-", 0) != 0) {
                kept.push_back(event);
            }
        }
        return kept;
    }

    TempDirectory temp_;
    ManualClock clock_;
    std::map<fs::path, ObservedReader*> readers_;
    std::optional<FileSystemMonitor> monitor_;
    int markers_ = 0;
};

// Three writes before settling collapse into one delivery holding a single Modified event. The
// second settle creates only a marker, so the file listener gets nothing new.
TEST_F(FileSystemMonitorDiskTest, SeveralQuickWritesGiveOneDeliveryWithOneModifiedEvent) {
    const fs::path file = dir() / "shader.hlsl";
    write(file, "v0");
    Recorder r;
    WatchHandle handle = monitor_->watch(file, r.callback());
    for (int i = 1; i <= 3; ++i) {
        write(file, "v" + std::to_string(i));
    }
    settleAndUpdate(dir());
    ASSERT_EQ(r.calls.size(), 1u);
    ASSERT_EQ(r.calls[0].size(), 1u);
    EXPECT_EQ(r.calls[0][0].path, file);
    EXPECT_EQ(r.calls[0][0].action, ChangeEvent::Modified);
    settleAndUpdate(dir());
    EXPECT_EQ(r.calls.size(), 1u);
}

// Writing a temporary file and renaming it over the target reaches the file's listener as one
// Renamed event. Its path is the temporary name and its newPath is the watched file.
TEST_F(FileSystemMonitorDiskTest, SaveThroughATemporaryFileReachesTheFileListener) {
    const fs::path file = dir() / "shader.hlsl";
    write(file, "old");
    Recorder r;
    WatchHandle handle = monitor_->watch(file, r.callback());
    write(dir() / "shader.hlsl.tmp", "new");
    fs::rename(dir() / "shader.hlsl.tmp", file);
    settleAndUpdate(dir());
    ASSERT_EQ(r.calls.size(), 1u);
    ASSERT_EQ(r.calls[0].size(), 1u);
    EXPECT_EQ(r.calls[0][0].action, ChangeEvent::Renamed);
    EXPECT_EQ(r.calls[0][0].path, dir() / "shader.hlsl.tmp");
    EXPECT_EQ(r.calls[0][0].newPath, file);
}

// Each file listener sees only its own path. The directory listener's batch, once markers are
// removed, holds exactly as many events as both file batches together.
TEST_F(FileSystemMonitorDiskTest, TwoFilesShareOneWatcherAndEachListenerSeesItsOwnFile) {
    Recorder a;
    Recorder b;
    Recorder all;
    WatchHandle ha = monitor_->watch(dir() / "a.txt", a.callback());
    WatchHandle hb = monitor_->watch(dir() / "b.txt", b.callback());
    WatchHandle hall = monitor_->watch(dir(), all.callback());
    EXPECT_EQ(ha.watcher(), hb.watcher());
    EXPECT_EQ(monitor_->watcherCount(), 1u);
    write(dir() / "a.txt", "a");
    write(dir() / "b.txt", "b");
    settleAndUpdate(dir());
    ASSERT_EQ(a.calls.size(), 1u);
    for (const ChangeEvent& event : a.calls[0]) {
        EXPECT_EQ(event.path, dir() / "a.txt");
    }
    ASSERT_EQ(b.calls.size(), 1u);
    for (const ChangeEvent& event : b.calls[0]) {
        EXPECT_EQ(event.path, dir() / "b.txt");
    }
    ASSERT_EQ(all.calls.size(), 1u);
    EXPECT_EQ(withoutMarkers(all.calls[0]).size(), a.calls[0].size() + b.calls[0].size());
}

// A watch on a file that does not exist yet succeeds, and creating the file arrives first as
// Added.
TEST_F(FileSystemMonitorDiskTest, FileThatDoesNotExistYetReportsItsCreation) {
    const fs::path file = dir() / "later.txt";
    Recorder r;
    WatchHandle handle = monitor_->watch(file, r.callback());
    ASSERT_FALSE(handle.empty());
    write(file, "here");
    settleAndUpdate(dir());
    ASSERT_EQ(r.calls.size(), 1u);
    ASSERT_FALSE(r.calls[0].empty());
    EXPECT_EQ(r.calls[0][0].action, ChangeEvent::Added);
    EXPECT_EQ(r.calls[0][0].path, file);
}

// Dropping the last handle inside its own callback, with the real reader, leaves no watcher once
// update() returns.
TEST_F(FileSystemMonitorDiskTest, DroppingTheLastHandleInsideItsCallbackEndsTheWatcher) {
    const fs::path file = dir() / "a.txt";
    WatchHandle handle;
    int calls = 0;
    handle = monitor_->watch(file, [&](std::span<const ChangeEvent>) {
        ++calls;
        handle = WatchHandle();
    });
    write(file, "x");
    settleAndUpdate(dir());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(monitor_->watcherCount(), 0u);
}

// The handle is on the heap so it can be destroyed after the monitor. The test has no assertion
// and passes when the destruction and the later write complete.
TEST_F(FileSystemMonitorDiskTest, HandleDestroyedAfterTheMonitorDoesNothing) {
    auto handle = std::make_unique<WatchHandle>(monitor_->watch(dir() / "a.txt", {}));
    ASSERT_FALSE(handle->empty());
    monitor_.reset();
    handle.reset();
    write(dir() / "a.txt", "after");
}

} // namespace
