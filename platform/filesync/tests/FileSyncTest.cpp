#include "platform/filesync/FileSync.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FileSyncTest : public testing::Test {
protected:
    FileSyncTest() {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~FileSyncTest() override { fs::remove_all(folder); }

    fs::path folder = fs::temp_directory_path() / ("filesync-" + std::to_string(getpid()));
};

TEST_F(FileSyncTest, FlushesAFileAndItsFolder) {
    const fs::path file = folder / "file.txt";
    std::ofstream(file) << "bytes";
    EXPECT_FALSE(platform::syncFile(file));
    EXPECT_FALSE(platform::syncFolder(folder));
}

TEST_F(FileSyncTest, FlushesAFileItsOwnerMayOnlyWrite) {
    const fs::path file = folder / "write-only.txt";
    std::ofstream(file) << "bytes";
    fs::permissions(file, fs::perms::owner_write);
    EXPECT_FALSE(platform::syncFile(file));
}

TEST_F(FileSyncTest, MissingFileOrFolderIsAnError) {
    EXPECT_EQ(platform::syncFile(folder / "missing"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(platform::syncFolder(folder / "missing"), std::errc::no_such_file_or_directory);
}

TEST_F(FileSyncTest, AFileIsNotAFolder) {
    const fs::path file = folder / "file.txt";
    std::ofstream(file) << "bytes";
    EXPECT_EQ(platform::syncFolder(file), std::errc::not_a_directory);
}

} // namespace
