/*
 * Exercises the inotify-backed ChangeReader end to end against a real folder: each test gets a
 * fresh one from mkdtemp, changes it with standard file calls, then checks the statuses and
 * changes that read() reports. Threads started with std::async show that stop() ends a read that
 * is blocked, whether it waits for changes or for a gone folder to return. readUntil keeps reading
 * because one file operation can arrive spread over several reads, and it returns on the first
 * status other than Changes.
 */
#include "platform/filewatch/ChangeReader.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::FileAction;
using platform::FileChange;
using platform::ReadStatus;

// A fresh directory under the system's temporary folder, removed afterwards.
class ChangeReaderTest : public testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the buffer itself, so the pattern string becomes the created
    // path; a null return fails the test before root_ is set.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "filewatch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // Errors are ignored so teardown never throws or adds a failure on top of the test's own.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::unique_ptr<platform::ChangeReader> open(const fs::path& dir) {
        auto reader = platform::openChangeReader(dir);
        // On failure the system's message is recorded and nullptr is returned, which each caller
        // stops on with ASSERT_TRUE.
        EXPECT_TRUE(reader.has_value()) << reader.error().message();
        return reader ? std::move(*reader) : nullptr;
    }

    static void write(const fs::path& file, const char* text) { std::ofstream(file) << text; }

    // Reads until a change with this action and name arrives; returns every
    // change read on the way, that one included.
    static std::vector<FileChange> readUntil(platform::ChangeReader& reader, FileAction action,
                                             const std::string& name) {
        std::vector<FileChange> all;
        for (;;) {
            // Only the changes this read appended are searched; earlier ones were checked on a
            // previous pass.
            const std::size_t from = all.size();
            const ReadStatus status = reader.read(all);
            EXPECT_EQ(status, ReadStatus::Changes);
            // Returning at once keeps the loop from reading again from a reader that is stopped,
            // failed or gone.
            if (status != ReadStatus::Changes) {
                return all;
            }
            for (std::size_t i = from; i < all.size(); ++i) {
                if (all[i].action == action && all[i].name == name) {
                    return all;
                }
            }
        }
    }

    fs::path root_;
};

TEST_F(ChangeReaderTest, RefusesWhatIsNotADirectory) {
    EXPECT_EQ(platform::openChangeReader(root_ / "missing").error(), std::errc::no_such_file_or_directory);
    write(root_ / "file", "x");
    EXPECT_EQ(platform::openChangeReader(root_ / "file").error(), std::errc::not_a_directory);
}

TEST_F(ChangeReaderTest, StopWakesBlockedReadAndLaterReads) {
    auto reader = open(root_);
    ASSERT_TRUE(reader);
    // The thread may reach read before or after stop(); both orders must give Stopped, since
    // stopped_ is checked first and the wake descriptor stays readable.
    auto blocked = std::async(std::launch::async, [&] {
        std::vector<FileChange> out;
        return reader->read(out);
    });
    reader->stop();
    EXPECT_EQ(blocked.get(), ReadStatus::Stopped);
    std::vector<FileChange> out;
    EXPECT_EQ(reader->read(out), ReadStatus::Stopped);
}

TEST_F(ChangeReaderTest, StopBeforeReadReturnsAtOnceEvenWithChangesQueued) {
    auto reader = open(root_);
    ASSERT_TRUE(reader);
    // The write queues records, but read checks stopped_ before waiting or reading, so none of
    // them is reported.
    write(root_ / "a", "x");
    reader->stop();
    std::vector<FileChange> out;
    EXPECT_EQ(reader->read(out), ReadStatus::Stopped);
}

TEST_F(ChangeReaderTest, ReportsCreateWriteAndDelete) {
    auto reader = open(root_);
    ASSERT_TRUE(reader);
    write(root_ / "a", "x");
    // Writing through ofstream creates the file and then writes it, so Added comes first and the
    // first Modified for "a" ends the loop.
    auto seen = readUntil(*reader, FileAction::Modified, "a");
    EXPECT_EQ(seen.front().action, FileAction::Added);
    fs::remove(root_ / "a");
    readUntil(*reader, FileAction::Removed, "a");
}

TEST_F(ChangeReaderTest, ReportsSaveThroughTemporaryFileAsRename) {
    write(root_ / "a", "old");
    write(root_ / "a.tmp", "new");
    auto reader = open(root_);
    ASSERT_TRUE(reader);
    // Both halves of the rename happen inside the watched folder and share a cookie, so read holds
    // the move-out until its move-in arrives and the two become one Renamed.
    fs::rename(root_ / "a.tmp", root_ / "a");
    std::vector<FileChange> out;
    ASSERT_EQ(reader->read(out), ReadStatus::Changes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].action, FileAction::Renamed);
    EXPECT_EQ(out[0].name, "a.tmp");
    EXPECT_EQ(out[0].newName, "a");
}

TEST_F(ChangeReaderTest, ReportsMoveOutAsRemovedAndMoveInAsAdded) {
    fs::create_directory(root_ / "watched");
    fs::create_directory(root_ / "other");
    write(root_ / "watched" / "leaving", "x");
    write(root_ / "other" / "arriving", "x");
    auto reader = open(root_ / "watched");
    ASSERT_TRUE(reader);
    // The move-in lands in an unwatched folder, so the held move-out never gets a partner; after
    // the short partner wait it is flushed as Removed, the only change.
    fs::rename(root_ / "watched" / "leaving", root_ / "other" / "leaving");
    auto seen = readUntil(*reader, FileAction::Removed, "leaving");
    EXPECT_EQ(seen.size(), 1u);
    fs::rename(root_ / "other" / "arriving", root_ / "watched" / "arriving");
    seen = readUntil(*reader, FileAction::Added, "arriving");
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ChangeReaderTest, ReportsDirectoryGoneAndBack) {
    const fs::path dir = root_ / "watched";
    fs::create_directory(dir);
    auto reader = open(dir);
    ASSERT_TRUE(reader);
    // Deleting the watched folder ends its watch: read returns Gone, and the next read retries the
    // path every 200 ms until it can be watched again.
    fs::remove(dir);
    std::vector<FileChange> out;
    ASSERT_EQ(reader->read(out), ReadStatus::Gone);
    fs::create_directory(dir);
    EXPECT_EQ(reader->read(out), ReadStatus::Back);
    write(dir / "a", "x");
    readUntil(*reader, FileAction::Added, "a");
}

TEST_F(ChangeReaderTest, StopEndsWaitForGoneDirectory) {
    const fs::path dir = root_ / "watched";
    fs::create_directory(dir);
    auto reader = open(dir);
    ASSERT_TRUE(reader);
    // A move away also counts as gone; the old watch is dropped rather than followed to
    // "elsewhere", so the waiting read returns only because of stop().
    fs::rename(dir, root_ / "elsewhere");
    std::vector<FileChange> out;
    ASSERT_EQ(reader->read(out), ReadStatus::Gone);
    auto waiting = std::async(std::launch::async, [&] {
        std::vector<FileChange> more;
        return reader->read(more);
    });
    reader->stop();
    EXPECT_EQ(waiting.get(), ReadStatus::Stopped);
}

} // namespace
