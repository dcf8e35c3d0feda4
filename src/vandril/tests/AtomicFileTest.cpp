#include "vandril/core/AtomicFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("atomic-file-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        file_ = folder_ / "target.txt";
        temporary_ = folder_ / "target.txt.tmp";
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path folder_;
    fs::path file_;
    fs::path temporary_;
};

TEST_F(AtomicFileTest, ReplacesContentsAndKeepsPermissions) {
    writeFile(file_, "old contents that are longer");
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);

    const AtomicWriteResult result = writeFileAtomically(file_, "new");

    EXPECT_TRUE(result);
    EXPECT_EQ(readFile(file_), "new");
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(temporary_));
}

TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileWhole) {
    writeFile(file_, "old");
    // A folder where the temporary file belongs cannot be opened for writing.
    fs::create_directory(temporary_);

    const AtomicWriteResult result = writeFileAtomically(file_, "new");

    EXPECT_FALSE(result);
    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(readFile(file_), "old");
}

TEST_F(AtomicFileTest, FailedRenameRemovesTheTemporaryFile) {
    // A non-empty folder at the target cannot be replaced by a file.
    fs::create_directories(file_ / "inside");

    const AtomicWriteResult result = writeFileAtomically(file_, "new");

    EXPECT_FALSE(result);
    EXPECT_EQ(result.failedStep, AtomicWriteStep::Rename);
    EXPECT_TRUE(fs::is_directory(file_ / "inside"));
    EXPECT_FALSE(fs::exists(temporary_));
}

TEST_F(AtomicFileTest, MissingFolderFailsAtTheWrite) {
    const AtomicWriteResult result = writeFileAtomically(folder_ / "missing" / "file.txt", "x");

    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_EQ(result.error, std::errc::no_such_file_or_directory);
}

TEST_F(AtomicFileTest, StreamLeftFailedKeepsTheOldFileAndRemovesTheTemporaryFile) {
    writeFile(file_, "old");

    const AtomicWriteResult result = writeFileAtomically(file_, [](std::ostream& out) {
        out << "half";
        out.setstate(std::ios::badbit);
    });

    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(readFile(file_), "old");
    EXPECT_FALSE(fs::exists(temporary_));
}

TEST_F(AtomicFileTest, StreamWriterReplacesTheFile) {
    writeFile(file_, "old contents");

    EXPECT_TRUE(writeFileAtomically(file_, [](std::ostream& out) { out << "streamed"; }));
    EXPECT_EQ(readFile(file_), "streamed");
}

} // namespace
