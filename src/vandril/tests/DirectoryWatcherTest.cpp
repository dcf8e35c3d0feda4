#include "vandril/core/DirectoryWatcher.h"

#include "FileWatchFakes.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
// Found by argument-dependent lookup, so that CTest lists the case by name.
void PrintTo(ReadStatus status, std::ostream* os) {
    *os << (status == ReadStatus::Overflow ? "Overflow" : "Back");
}
} // namespace platform

namespace {

namespace fs = std::filesystem;
using fsm::ChangeEvent;
using fsm::DirectoryWatcher;
using fsm::testing::FakeChangeReader;
using fsm::testing::ManualClock;
using platform::FileAction;
using platform::ReadStatus;

constexpr std::int64_t kSettle = DirectoryWatcher::kSettleNanoseconds;

// What one listener received, call by call.
struct Recorder {
    std::vector<std::vector<ChangeEvent>> calls;

    fsm::ChangeCallback callback() {
        return
            [this](std::span<const ChangeEvent> events) { calls.emplace_back(events.begin(), events.end()); };
    }
    std::vector<ChangeEvent> all() const {
        std::vector<ChangeEvent> events;
        for (const auto& call : calls) {
            events.insert(events.end(), call.begin(), call.end());
        }
        return events;
    }
};

class DirectoryWatcherTest : public testing::Test {
protected:
    DirectoryWatcherTest() {
        auto reader = std::make_unique<FakeChangeReader>();
        reader_ = reader.get();
        watcher_ = std::make_unique<DirectoryWatcher>(dir_, std::move(reader), clock_.clock());
    }

    fs::path file(const char* name) const { return dir_ / name; }

    void push(const char* name, std::uint8_t action, const char* newName = nullptr) {
        ChangeEvent event;
        event.path = file(name);
        if (newName != nullptr) {
            event.newPath = file(newName);
        }
        event.time = clock_.now();
        event.action = action;
        watcher_->pushEvent(std::move(event));
    }

    fsm::ListenerKey listenTo(const char* name, Recorder& recorder) {
        return watcher_->addFileListener(file(name), recorder.callback());
    }

    const fs::path dir_ = "/watched";
    ManualClock clock_;
    FakeChangeReader* reader_ = nullptr;
    std::unique_ptr<DirectoryWatcher> watcher_;
};

TEST_F(DirectoryWatcherTest, SettlesOnlyStrictlyAfterTheQuietPeriod) {
    EXPECT_FALSE(watcher_->isSettled()) << "nothing queued";
    push("a", ChangeEvent::Modified);
    clock_.advance(kSettle);
    EXPECT_FALSE(watcher_->isSettled()) << "exactly 100 ms";
    clock_.advance(1);
    EXPECT_TRUE(watcher_->isSettled());
}

TEST_F(DirectoryWatcherTest, BurstPostponesSettlingUntilItPauses) {
    for (int i = 0; i < 5; ++i) {
        push("a", ChangeEvent::Modified);
        clock_.advance(kSettle);
        EXPECT_FALSE(watcher_->isSettled()) << i;
    }
    clock_.advance(1);
    EXPECT_TRUE(watcher_->isSettled());
}

TEST_F(DirectoryWatcherTest, CoalescesRepeatedChangesOfOneEntryKeepingTheNewest) {
    Recorder all;
    watcher_->addDirectoryListener(all.callback());
    push("a", ChangeEvent::Modified);
    clock_.advance(10);
    push("a", ChangeEvent::Added);
    clock_.advance(10);
    push("b", ChangeEvent::Modified);
    clock_.advance(10);
    const std::int64_t newest = clock_.now();
    push("a", ChangeEvent::Modified);
    watcher_->dispatch();

    ASSERT_EQ(all.calls.size(), 1u);
    const auto& batch = all.calls[0];
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].path, file("a"));
    EXPECT_EQ(batch[0].action, ChangeEvent::Added);
    EXPECT_EQ(batch[1].path, file("a"));
    EXPECT_EQ(batch[1].action, ChangeEvent::Modified);
    EXPECT_EQ(batch[1].time, newest);
    EXPECT_EQ(batch[2].path, file("b"));
}

TEST_F(DirectoryWatcherTest, KeepsTwoRenamesOfOneTemporaryNameToDifferentTargets) {
    Recorder a;
    Recorder b;
    listenTo("a", a);
    listenTo("b", b);
    push("tmp", ChangeEvent::Renamed, "a");
    clock_.advance(1);
    push("tmp", ChangeEvent::Renamed, "b");
    watcher_->dispatch();

    ASSERT_EQ(a.all().size(), 1u);
    EXPECT_EQ(a.all()[0].newPath, file("a"));
    ASSERT_EQ(b.all().size(), 1u);
    EXPECT_EQ(b.all()[0].newPath, file("b"));
}

TEST_F(DirectoryWatcherTest, DeliversEachFileOnlyItsOwnRunsAndTheDirectoryEverything) {
    Recorder all;
    Recorder a;
    Recorder c;
    watcher_->addDirectoryListener(all.callback());
    listenTo("a", a);
    listenTo("c", c);
    push("c", ChangeEvent::Modified);
    push("b", ChangeEvent::Added);
    push("a.tmp", ChangeEvent::Renamed, "a");
    push("a", ChangeEvent::Removed);
    watcher_->dispatch();

    ASSERT_EQ(all.calls.size(), 1u);
    std::vector<fs::path> order;
    for (const ChangeEvent& event : all.calls[0]) {
        order.push_back(event.path);
    }
    EXPECT_EQ(order, (std::vector<fs::path>{file("a"), file("a.tmp"), file("b"), file("c")}));

    // "a" removed, then renamed into place from "a.tmp": one run, sorted under the old names.
    ASSERT_EQ(a.calls.size(), 1u);
    ASSERT_EQ(a.calls[0].size(), 2u);
    EXPECT_EQ(a.calls[0][0].action, ChangeEvent::Removed);
    EXPECT_EQ(a.calls[0][1].action, ChangeEvent::Renamed);
    EXPECT_EQ(a.calls[0][1].newPath, file("a"));
    ASSERT_EQ(c.all().size(), 1u);
    EXPECT_EQ(c.all()[0].path, file("c"));
}

TEST_F(DirectoryWatcherTest, RenameBetweenTwoWatchedNamesReachesBoth) {
    Recorder a;
    Recorder b;
    listenTo("a", a);
    listenTo("b", b);
    push("a", ChangeEvent::Renamed, "b");
    watcher_->dispatch();
    ASSERT_EQ(a.all().size(), 1u);
    ASSERT_EQ(b.all().size(), 1u);
    EXPECT_EQ(b.all()[0].newPath, file("b"));
}

TEST_F(DirectoryWatcherTest, NamesThatDifferOnlyInCaseAreDifferentFiles) {
    Recorder lower;
    listenTo("shader.hlsl", lower);
    push("Shader.hlsl", ChangeEvent::Modified);
    watcher_->dispatch();
    EXPECT_TRUE(lower.calls.empty());
}

TEST_F(DirectoryWatcherTest, CountsListenerIdsFromOneSeparatelyPerKind) {
    Recorder r;
    EXPECT_EQ(watcher_->addDirectoryListener(r.callback()).id, 1);
    EXPECT_EQ(watcher_->addDirectoryListener(r.callback()).id, 2);
    const fsm::ListenerKey first = listenTo("a", r);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.kind, fsm::kFileListener);
    EXPECT_EQ(*first.file, file("a"));
    EXPECT_EQ(listenTo("b", r).id, 2);
    // Directory listeners plus files with listeners.
    EXPECT_EQ(watcher_->removeFileListener(file("a"), first.id), 3u);
    EXPECT_EQ(watcher_->removeDirectoryListener(1), 2u);
}

TEST_F(DirectoryWatcherTest, ListenerRemovedInsideDispatchIsSilencedAndErasedAtItsEnd) {
    Recorder second;
    fsm::ListenerKey secondKey;
    std::size_t countInside = 0;
    watcher_->addDirectoryListener([&](std::span<const ChangeEvent>) {
        countInside = watcher_->removeDirectoryListener(secondKey.id);
        watcher_->removeDirectoryListener(1); // itself: its callback keeps running
    });
    secondKey = watcher_->addDirectoryListener(second.callback());
    push("a", ChangeEvent::Modified);

    EXPECT_FALSE(watcher_->dispatch()) << "no listener left";
    EXPECT_EQ(countInside, 2u) << "removal waits for the end of the dispatch";
    EXPECT_TRUE(second.calls.empty());
}

TEST_F(DirectoryWatcherTest, ListenerAddedInsideDispatchHearsOnlyLaterBatches) {
    Recorder late;
    bool added = false;
    watcher_->addDirectoryListener([&](std::span<const ChangeEvent>) {
        if (!added) {
            added = true;
            watcher_->addFileListener(file("a"), late.callback());
        }
    });
    push("a", ChangeEvent::Modified);
    watcher_->dispatch();
    EXPECT_TRUE(late.calls.empty());
    push("a", ChangeEvent::Modified);
    watcher_->dispatch();
    EXPECT_EQ(late.calls.size(), 1u);
}

TEST_F(DirectoryWatcherTest, EmptyCallbackThrowsAndLeavesWatcherUsable) {
    watcher_->addDirectoryListener(fsm::ChangeCallback());
    push("a", ChangeEvent::Modified);
    EXPECT_THROW(watcher_->dispatch(), std::bad_function_call);
    EXPECT_FALSE(watcher_->isSettled()) << "the batch is not delivered twice";
    EXPECT_EQ(watcher_->removeDirectoryListener(1), 0u);
}

TEST_F(DirectoryWatcherTest, RetiredWatcherTakesNoListener) {
    EXPECT_TRUE(watcher_->retireIfUnused());
    Recorder r;
    fsm::ChangeCallback callback = r.callback();
    EXPECT_EQ(watcher_->addDirectoryListener(std::move(callback)).id, 0);
    EXPECT_TRUE(callback) << "a refused callback is left with the caller";
}

TEST_F(DirectoryWatcherTest, QueuesWhatItsThreadReadsWithFullPaths) {
    Recorder all;
    watcher_->addDirectoryListener(all.callback());
    reader_->deliver(
        ReadStatus::Changes,
        {{FileAction::Added, "n", ""}, {FileAction::Renamed, "old", "new"}, {FileAction::Modified, "m", ""}});
    watcher_->dispatch();
    const auto events = all.all();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].path, file("m"));
    EXPECT_EQ(events[0].action, ChangeEvent::Modified);
    EXPECT_EQ(events[1].path, file("n"));
    EXPECT_EQ(events[1].action, ChangeEvent::Added);
    EXPECT_EQ(events[2].path, file("old"));
    EXPECT_EQ(events[2].newPath, file("new"));
    EXPECT_EQ(events[2].action, ChangeEvent::Renamed);
    EXPECT_EQ(events[2].time, clock_.now());
}

std::string lossName(ReadStatus status) {
    return status == ReadStatus::Overflow ? "Overflow" : "DirectoryBack";
}

// Lost changes: every watched file, and the directory itself, count as modified.
class DirectoryWatcherLossTest : public DirectoryWatcherTest,
                                 public testing::WithParamInterface<ReadStatus> {};

TEST_P(DirectoryWatcherLossTest, ReportsEveryWatchedFileAsModified) {
    Recorder all;
    Recorder a;
    Recorder b;
    watcher_->addDirectoryListener(all.callback());
    listenTo("a", a);
    listenTo("b", b);
    reader_->deliver(GetParam());
    clock_.advance(kSettle + 1);
    ASSERT_TRUE(watcher_->isSettled());
    watcher_->dispatch();
    ASSERT_EQ(a.all().size(), 1u);
    EXPECT_EQ(a.all()[0].action, ChangeEvent::Modified);
    ASSERT_EQ(b.all().size(), 1u);
    const auto events = all.all();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].path, dir_);
}

INSTANTIATE_TEST_SUITE_P(Loss, DirectoryWatcherLossTest,
                         testing::Values(ReadStatus::Overflow, ReadStatus::Back),
                         [](const testing::TestParamInfo<ReadStatus>& info) { return lossName(info.param); });

} // namespace
