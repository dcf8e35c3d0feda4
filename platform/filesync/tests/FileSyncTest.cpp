#include "platform/filesync/FileSync.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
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

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder = fs::temp_directory_path() / ("filesync-" + std::to_string(getpid()));
};

TEST_F(FileSyncTest, CreatesWritesAndFlushesANewFileAndItsFolder) {
    auto file = platform::NewFile::create(folder / "file.txt.tmp-", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->path().parent_path(), folder);
    EXPECT_TRUE(file->path().filename().string().starts_with("file.txt.tmp-"));
    EXPECT_FALSE(file->write("bytes"));
    EXPECT_FALSE(file->sync());
    EXPECT_FALSE(file->close());
    EXPECT_EQ(file->close(), std::errc::bad_file_descriptor);
    EXPECT_EQ(readFile(file->path()), "bytes");
    EXPECT_FALSE(platform::syncFolder(folder));
}

// The flush goes through the descriptor the file was created with, which is
// opened only for writing: it needs no permission to read the file, and no
// name, so it works on a file its owner may only write for every user. The
// name is taken away first: a flush that opened the file again by name (for
// reading, which the superuser is always granted) fails here too.
TEST_F(FileSyncTest, FlushesAFileItsOwnerMayOnlyWriteThroughItsOwnDescriptor) {
    auto file = platform::NewFile::create(folder / "write-only-", fs::perms::owner_write);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->setPermissions(fs::perms::owner_write));
    EXPECT_EQ(fs::status(file->path()).permissions() & fs::perms::all, fs::perms::owner_write);
    EXPECT_FALSE(file->write("bytes"));
    fs::remove(file->path());
    EXPECT_FALSE(file->sync());
}

TEST_F(FileSyncTest, NewFilesGetNamesOfTheirOwn) {
    std::set<fs::path> names;
    for (int i = 0; i < 20; ++i) {
        auto file = platform::NewFile::create(folder / "same-", fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(file);
        EXPECT_TRUE(names.insert(file->path()).second) << file->path();
    }
}

TEST_F(FileSyncTest, MissingFolderIsAnError) {
    EXPECT_EQ(platform::NewFile::create(folder / "missing" / "file-", fs::perms::owner_write).error(),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(platform::syncFolder(folder / "missing"), std::errc::no_such_file_or_directory);
}

TEST_F(FileSyncTest, AFileIsNotAFolder) {
    const fs::path file = folder / "file.txt";
    std::ofstream(file) << "bytes";
    EXPECT_EQ(platform::syncFolder(file), std::errc::not_a_directory);
}

struct WriteCase {
    const char* name;
    fs::perms mode;
    bool mayWrite;
};

class UserMayWriteTest : public FileSyncTest, public testing::WithParamInterface<WriteCase> {};

// The file's own bits decide, for the superuser as for anyone: the system
// would let the superuser write a read-only file.
TEST_P(UserMayWriteTest, FollowsTheWriteBitOfTheOwnersClass) {
    const fs::path file = folder / "file.txt";
    std::ofstream(file) << "bytes";
    fs::permissions(file, GetParam().mode);
    fs::create_symlink("file.txt", folder / "link.txt");
    for (const fs::path& path : {file, folder / "link.txt"}) {
        const auto mayWrite = platform::userMayWrite(path);
        ASSERT_TRUE(mayWrite) << path;
        EXPECT_EQ(*mayWrite, GetParam().mayWrite) << path;
    }
}

const WriteCase writeCases[] = {
    {"ReadWrite", fs::perms::owner_read | fs::perms::owner_write, true},
    {"WriteOnly", fs::perms::owner_write, true},
    {"ReadOnly", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
    {"OthersMayWriteButNotTheOwner", fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write, false},
    {"None", fs::perms::none, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, UserMayWriteTest, testing::ValuesIn(writeCases),
                         [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST_F(FileSyncTest, UserMayWriteOfAMissingFileIsAnError) {
    EXPECT_EQ(platform::userMayWrite(folder / "missing").error(), std::errc::no_such_file_or_directory);
}

} // namespace

namespace {

// A folder replaced by a link to another folder under its name is seen as the
// link (the system may give the link the folder's freed inode number, so the
// type tells them apart); a file renamed over another one is another file,
// and a file's writes show in its size.
TEST_F(FileSyncTest, FileIdentityTellsAFileFromOneThatTookItsName) {
    fs::create_directory(folder / "made");
    fs::create_directory(folder / "other");
    const auto made = platform::fileIdentity(folder / "made", false);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->type, fs::file_type::directory);
    fs::remove(folder / "made");
    fs::create_directory_symlink(folder / "other", folder / "made");
    const auto link = platform::fileIdentity(folder / "made", false);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, fs::file_type::symlink);
    const auto followed = platform::fileIdentity(folder / "made", true);
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->type, fs::file_type::directory);
    EXPECT_TRUE(followed->sameFile(*platform::fileIdentity(folder / "other", false)));

    std::ofstream(folder / "a.dds") << "12345";
    const auto file = platform::fileIdentity(folder / "a.dds", true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->type, fs::file_type::regular);
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(*platform::fileIdentity(folder / "a.dds", true), *file);
    std::ofstream(folder / "a.dds", std::ios::app) << "6";
    EXPECT_EQ(platform::fileIdentity(folder / "a.dds", true)->size, 6u);
    std::ofstream(folder / "b.dds") << "12345";
    fs::rename(folder / "b.dds", folder / "a.dds");
    EXPECT_FALSE(platform::fileIdentity(folder / "a.dds", true)->sameFile(*file));

    EXPECT_EQ(platform::fileIdentity(folder / "missing", true).error(), std::errc::no_such_file_or_directory);
}

} // namespace
