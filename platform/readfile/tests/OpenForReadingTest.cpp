#include "platform/readfile/OpenForReading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class OpenForReadingTest : public testing::Test {
protected:
    OpenForReadingTest() {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~OpenForReadingTest() override { fs::remove_all(folder); }

    fs::path folder = fs::temp_directory_path() / ("open-for-reading-" + std::to_string(getpid()));
};

TEST_F(OpenForReadingTest, ReadsARegularFileThroughALinkWithItsSize) {
    std::ofstream(folder / "file.bin", std::ios::binary) << "bytes";
    fs::create_symlink("file.bin", folder / "link.bin");
    for (const fs::path& path : {folder / "file.bin", folder / "link.bin"}) {
        auto opened = platform::openForReading(path);
        ASSERT_TRUE(opened) << path;
        EXPECT_EQ(opened->type, fs::file_type::regular);
        EXPECT_EQ(opened->size, 5u);
        ASSERT_TRUE(opened->stream);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*opened->stream), {}), "bytes");
    }
}

// A named pipe without a writer would hold a plain open until one came.
TEST_F(OpenForReadingTest, TellsWhatElseWasOpenedWithoutWaitingOrKeepingIt) {
    fs::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const std::pair<fs::path, fs::file_type> cases[] = {{folder / "folder", fs::file_type::directory},
                                                        {folder / "pipe", fs::file_type::fifo},
                                                        {"/dev/null", fs::file_type::character}};
    for (const auto& [path, type] : cases) {
        auto opened = platform::openForReading(path);
        ASSERT_TRUE(opened) << path;
        EXPECT_EQ(opened->type, type) << path;
        EXPECT_FALSE(opened->stream) << path;
    }
}

TEST_F(OpenForReadingTest, MissingFileIsAnError) {
    EXPECT_EQ(platform::openForReading(folder / "missing").error(), std::errc::no_such_file_or_directory);
}

} // namespace
