// openRegularFile and the readers that check through it: the file cache and
// the image loader read only regular files, by the type of the file they
// actually opened.

#include "vandril/core/FileCache.h"
#include "vandril/core/RegularFile.h"
#include "vandril/image/ImageLoader.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class RegularFileTest : public testing::Test {
protected:
    RegularFileTest() {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~RegularFileTest() override { fs::remove_all(folder); }

    fs::path folder = fs::temp_directory_path() / ("regular-file-test-" + std::to_string(getpid()));
};

TEST_F(RegularFileTest, OpensARegularFileThroughALink) {
    std::ofstream(folder / "file.txt", std::ios::binary) << "bytes";
    fs::create_symlink("file.txt", folder / "link.txt");
    auto file = openRegularFile(folder / "link.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*file->stream), {}), "bytes");
}

TEST_F(RegularFileTest, RefusesWhatIsNoRegularFile) {
    fs::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", folder / "link-to-pipe");
    const std::pair<fs::path, RegularFileError> cases[] = {
        {folder / "missing", RegularFileError::NotFound},
        {folder / "missing" / "below", RegularFileError::NotFound},
        {folder / "folder", RegularFileError::NotRegular},
        {folder / "pipe", RegularFileError::NotRegular},
        {folder / "link-to-pipe", RegularFileError::NotRegular},
        {"/dev/null", RegularFileError::NotRegular},
    };
    for (const auto& [path, error] : cases) {
        const auto file = openRegularFile(path);
        ASSERT_FALSE(file) << path;
        EXPECT_EQ(file.error(), error) << path;
    }
}

// A path whose link is turned, again and again, between a regular file and a
// named pipe with no writer. A reader that checked the path and then opened it
// by name would now and then open the pipe and wait there for a writer.
class SwappingPath {
public:
    explicit SwappingPath(const fs::path& folder) : folder_(folder), path(folder / "swapped") {
        std::ofstream(folder / "file", std::ios::binary) << "contents";
        if (::mkfifo((folder / "pipe").c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        fs::create_symlink("file", path);
        swapper_ = std::thread([this] {
            for (bool toPipe = true; !stop_; toPipe = !toPipe) {
                std::error_code ignored;
                fs::remove(folder_ / "next", ignored);
                fs::create_symlink(toPipe ? "pipe" : "file", folder_ / "next", ignored);
                fs::rename(folder_ / "next", path, ignored);
            }
        });
    }
    ~SwappingPath() {
        stop_ = true;
        swapper_.join();
    }
    // Lets a reader waiting in the pipe's open go: a writer that opens and closes.
    void releaseReaders() const { ::close(::open((folder_ / "pipe").c_str(), O_WRONLY | O_NONBLOCK)); }

private:
    fs::path folder_;

public:
    const fs::path path;

private:
    std::atomic<bool> stop_{false};
    std::thread swapper_;
};

struct ReaderCase {
    const char* name;
    std::function<void(const fs::path&)> read;
};

class RegularFileReaderTest : public RegularFileTest, public testing::WithParamInterface<ReaderCase> {};

// The count of reads makes a wait in the old check-then-open all but certain;
// the wait below only keeps a failing test from hanging.
TEST_P(RegularFileReaderTest, NeverWaitsInAPipeSwappedInForTheFile) {
    SwappingPath swapping(folder);
    auto reads = std::async(std::launch::async, [&] {
        for (int i = 0; i < 3000; ++i) {
            GetParam().read(swapping.path);
        }
    });
    const bool finished = reads.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    while (reads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        swapping.releaseReaders();
    }
    EXPECT_TRUE(finished) << "a read waited in the pipe's open";
}

INSTANTIATE_TEST_SUITE_P(Readers, RegularFileReaderTest,
                         testing::Values(ReaderCase{"FileCache",
                                                    [](const fs::path& path) {
                                                        FileCache cache;
                                                        const auto result = cache.getFile(path, false);
                                                        EXPECT_NE(result.error, FileCache::Error::ReadFailed);
                                                    }},
                                         ReaderCase{"ImageLoader",
                                                    [](const fs::path& path) {
                                                        (void)ImageLoader::loadFile(path, {}, 0);
                                                    }}),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

} // namespace
