#include "vandril/core/FileCache.h"

#include "embedded/fileCacheBytesFiles.h"
#include "embedded/fileCacheSampleFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using CacheError = FileCache::Error;

std::vector<uint8_t> bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A row over a path and a text that the test keeps alive.
struct OwnedRow {
    fs::path path;
    std::string data;
    EmbeddedFile row() const {
        return {&path, reinterpret_cast<const uint8_t*>(data.data()), data.size()};
    }
};

struct KeyCase {
    const char* name;
    const char* a;
    const char* b;
    int order; // sign of a <=> b
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class FileCacheKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(FileCacheKeyTest, ComparesSeparatorsAlikeAndCaseExactly) {
    const KeyCase& c = GetParam();
    const FileCacheKey a{fs::path(c.a)};
    const FileCacheKey b{fs::path(c.b)};
    const auto order = a <=> b;
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order) << a.text() << " vs " << b.text();
    const auto reverse = b <=> a;
    EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -c.order);
    EXPECT_EQ(a == b, c.order == 0);
}

INSTANTIATE_TEST_SUITE_P(
    , FileCacheKeyTest,
    testing::Values(KeyCase{"Backslashes", "src\\vandril\\shaders\\hlsl\\Imgui.vs",
                            "src/vandril/shaders/hlsl/Imgui.vs", 0},
                    KeyCase{"DoubledSeparators", "src//vandril///shaders/hlsl/Imgui.vs",
                            "src/vandril/shaders/hlsl/Imgui.vs", 0},
                    KeyCase{"MixedRun", "a\\/\\b", "a/b", 0},
                    KeyCase{"RootedEqual", "\\\\a", "/a", 0},
                    KeyCase{"CaseMatters", "Docs/changes.md", "docs/changes.md", -1},
                    KeyCase{"UnrootedFirst", "z", "/a", -1},
                    KeyCase{"SeparatorBeforeOtherBytes", "a/b", "a-b", -1},
                    KeyCase{"SeparatorBeforeBytesBelowIt", "a/b", "a!b", -1},
                    KeyCase{"ShorterFirst", "a", "a/b", -1},
                    KeyCase{"TrailingSeparatorCounts", "a/", "a", 1},
                    KeyCase{"HighBytesAfterAscii", "\xC3\xA4", "z", 1}),
    [](const auto& info) { return std::string(info.param.name); });

class FileCacheTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("filecache-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path root_;
    FileCache cache_;
};

TEST_F(FileCacheTest, FindsCompiledInRowUnderAnySeparatorSpelling) {
    const OwnedRow row{"src/vandril/shaders/hlsl/Imgui.vs", "float4 vsmain();"};
    const EmbeddedFile rows[] = {row.row()};
    cache_.addFiles(rows);
    for (const char* key : {"src/vandril/shaders/hlsl/Imgui.vs", "src\\vandril\\shaders\\hlsl\\Imgui.vs",
                            "src//vandril///shaders/hlsl/Imgui.vs", "src\\vandril/shaders\\\\hlsl/Imgui.vs"}) {
        const FileCache::Result result = cache_.getFile(key, false);
        EXPECT_EQ(result.error, CacheError::Ok) << key;
        EXPECT_EQ(result.data, bytes(row.data)) << key;
        EXPECT_TRUE(cache_.exists(key)) << key;
    }
}

TEST_F(FileCacheTest, ServesCompiledInContentsWithoutOpeningTheDisk) {
    // The disk entry at the compiled-in path is a folder: opening it would fail.
    fs::create_directories(root_ / "docs/changes.md");
    write(root_ / "Docs/changes.md", "from disk");
    const OwnedRow row{root_ / "docs/changes.md", "compiled in"};
    const EmbeddedFile rows[] = {row.row()};
    cache_.addFiles(rows);

    FileCache::Result compiled = cache_.getFile(root_ / "docs/changes.md", false);
    EXPECT_EQ(compiled.error, CacheError::Ok);
    EXPECT_EQ(compiled.data, bytes("compiled in"));
    // Differing only in case, the key is not in the map: the disk answers.
    FileCache::Result disk = cache_.getFile(root_ / "Docs/changes.md", false);
    EXPECT_EQ(disk.error, CacheError::Ok);
    EXPECT_EQ(disk.data, bytes("from disk"));
}

TEST_F(FileCacheTest, ServesEmptyCompiledInFileAsOk) {
    const OwnedRow row{root_ / "empty.md", ""};
    write(root_ / "empty.md", "");
    const EmbeddedFile rows[] = {row.row()};
    cache_.addFiles(rows);
    const FileCache::Result result = cache_.getFile(root_ / "empty.md", true);
    EXPECT_EQ(result.error, CacheError::Ok);
    EXPECT_TRUE(result.data.empty());
}

struct DiskErrorCase {
    const char* name;
    std::function<fs::path(const fs::path& root)> make;
    CacheError error;
    bool exists;
};

void PrintTo(const DiskErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class FileCacheDiskErrorTest : public FileCacheTest, public testing::WithParamInterface<DiskErrorCase> {};

TEST_P(FileCacheDiskErrorTest, ReportsErrorWithEmptyDataAndKeepsNothing) {
    const DiskErrorCase& c = GetParam();
    const fs::path path = c.make(root_);
    for (bool keep : {false, true}) {
        const FileCache::Result result = cache_.getFile(path, keep);
        EXPECT_EQ(result.error, c.error) << FileCache::errorText(result.error);
        EXPECT_TRUE(result.data.empty());
    }
    EXPECT_EQ(cache_.exists(path), c.exists);
}

INSTANTIATE_TEST_SUITE_P(
    , FileCacheDiskErrorTest,
    testing::Values(
        DiskErrorCase{"Missing", [](const fs::path& root) { return root / "missing.txt"; },
                      CacheError::NotFound, false},
        DiskErrorCase{"MissingFolder", [](const fs::path& root) { return root / "no/such/file"; },
                      CacheError::NotFound, false},
        DiskErrorCase{"Directory",
                      [](const fs::path& root) {
                          fs::create_directories(root / "folder");
                          return root / "folder";
                      },
                      CacheError::OpenFailed, true},
        DiskErrorCase{"Fifo",
                      [](const fs::path& root) {
                          mkfifo((root / "pipe").c_str(), 0600);
                          return root / "pipe";
                      },
                      CacheError::OpenFailed, true},
        DiskErrorCase{"EmptyFile",
                      [](const fs::path& root) {
                          std::ofstream(root / "empty.txt");
                          return root / "empty.txt";
                      },
                      CacheError::ReadFailed, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileCacheTest, ReportsShortReadAsReadFailed) {
    // sysfs reports a page as the size of every attribute but delivers only the text.
    const fs::path attribute = "/sys/devices/system/cpu/online";
    std::error_code error;
    if (fs::file_size(attribute, error) <= 8 || error) {
        GTEST_SKIP() << "no sysfs attribute whose size exceeds its contents";
    }
    EXPECT_EQ(cache_.getFile(attribute, false).error, CacheError::ReadFailed);
}

TEST_F(FileCacheTest, RaisesExistenceFailuresOtherThanAbsence) {
    const fs::path tooLong = root_ / std::string(300, 'x') / "f";
    EXPECT_THROW(cache_.getFile(tooLong, false), fs::filesystem_error);
    try {
        cache_.exists(tooLong);
        FAIL();
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
    }
}

TEST_F(FileCacheTest, RereadsUnkeptFilesOnEveryRequest) {
    const fs::path file = root_ / "shader.ps";
    write(file, "first");
    EXPECT_EQ(cache_.getFile(file, false).data, bytes("first"));
    write(file, "second version");
    EXPECT_EQ(cache_.getFile(file, false).data, bytes("second version"));
    fs::remove(file);
    EXPECT_EQ(cache_.getFile(file, false).error, CacheError::NotFound);
}

TEST_F(FileCacheTest, KeptFilesOutliveChangesOnDisk) {
    const fs::path file = root_ / "font.ttf";
    write(file, "kept");
    EXPECT_EQ(cache_.getFile(file, true).data, bytes("kept"));
    write(file, "changed");
    EXPECT_EQ(cache_.getFile(file, false).data, bytes("kept"));
    fs::remove(file);
    const FileCache::Result result = cache_.getFile(file, true);
    EXPECT_EQ(result.error, CacheError::Ok);
    EXPECT_EQ(result.data, bytes("kept"));
    EXPECT_TRUE(cache_.exists(file));
}

TEST_F(FileCacheTest, ReadsBackslashPathsFromDisk) {
    write(root_ / "sub/file.txt", "disk");
    const fs::path spelled = root_.string() + "\\sub\\\\file.txt";
    EXPECT_EQ(cache_.getFile(spelled, false).data, bytes("disk"));
}

TEST_F(FileCacheTest, LaterRegistrationReplacesContents) {
    const fs::path file = root_ / "doc.md";
    write(file, "from disk");
    EXPECT_EQ(cache_.getFile(file, true).data, bytes("from disk"));
    const OwnedRow first{file, "first set"};
    const OwnedRow second{root_ / "doc.md", "second set"};
    const EmbeddedFile firstRows[] = {first.row()};
    const EmbeddedFile secondRows[] = {second.row()};
    cache_.addFiles(firstRows);
    EXPECT_EQ(cache_.getFile(file, false).data, bytes("first set"));
    cache_.addFiles(secondRows);
    cache_.addFiles(secondRows);
    EXPECT_EQ(cache_.getFile(file, false).data, bytes("second set"));
}

TEST_F(FileCacheTest, GeneratedTablesHoldTheSourceFilesByteForByte) {
    // Each set fills only the table of its kind.
    ASSERT_EQ(fileCacheSampleTextFiles.size(), 2u);
    EXPECT_TRUE(fileCacheSampleBinaryFiles.empty());
    EXPECT_TRUE(fileCacheBytesTextFiles.empty());
    EXPECT_EQ(*fileCacheSampleTextFiles[0].path, "src/vandril/tests/data/filecache/text.md");
    EXPECT_EQ(*fileCacheSampleTextFiles[1].path, "src/vandril/tests/data/filecache/empty.md");
    ASSERT_EQ(fileCacheBytesBinaryFiles.size(), 1u);
    EXPECT_EQ(*fileCacheBytesBinaryFiles[0].path, "src/vandril/tests/data/filecache/bytes.bin");

    cache_.addFiles(fileCacheSampleTextFiles);
    cache_.addFiles(fileCacheBytesBinaryFiles);
    EXPECT_EQ(cache_.getFile("src\\vandril\\tests\\data\\filecache\\text.md", false).data,
              bytes("Compiled-in text, line one\r\nline two \xc3\xa4\xe2\x82\xac\n"));
    const FileCache::Result empty = cache_.getFile("src/vandril/tests/data/filecache/empty.md", false);
    EXPECT_EQ(empty.error, CacheError::Ok);
    EXPECT_TRUE(empty.data.empty());
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(cache_.getFile("src/vandril/tests/data/filecache/bytes.bin", false).data, all);
}

TEST_F(FileCacheTest, RegistrationWhileAWorkerReadsIsSafe) {
    // Start-up order: the engine set is registered and a worker starts reading
    // it while the main thread goes on registering the other sets.
    const OwnedRow engine{"src/vandril/shaders/glsl/Imgui.vs", "void main() {}"};
    const EmbeddedFile engineRows[] = {engine.row()};
    cache_.addFiles(engineRows);
    std::vector<OwnedRow> later;
    for (int i = 0; i < 200; ++i) {
        later.push_back({"docs/file" + std::to_string(i) + ".md", std::string(i, 'x')});
    }
    std::atomic<bool> done = false;
    std::atomic<int> wrong = 0;
    std::thread worker([&] {
        while (!done) {
            const FileCache::Result result = cache_.getFile("src\\vandril\\shaders\\glsl\\Imgui.vs", false);
            if (result.error != CacheError::Ok || result.data != bytes(engine.data)) {
                ++wrong;
            }
        }
    });
    for (const OwnedRow& row : later) {
        const EmbeddedFile rows[] = {row.row()};
        cache_.addFiles(rows);
    }
    done = true;
    worker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cache_.getFile("docs/file199.md", false).data.size(), 199u);
}

} // namespace
