#include "trelvin/app/CreatedPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One attempt in a scratch folder: what is there before, the folder the
// attempt makes, what someone else adds meanwhile, and what is left after
// the attempt is taken back.
struct CreatedCase {
    const char* name;
    std::vector<std::string> foldersBefore;
    std::vector<std::string> filesBefore;
    std::string made;
    bool fails;
    // Relative paths, outermost first.
    std::vector<std::string> recorded;
    std::vector<std::string> filesAddedMeanwhile;
    std::vector<std::string> left;
    std::vector<std::string> gone;
};

class CreatedPathsFixture : public testing::Test {
protected:
    CreatedPathsFixture() {
        static int instances = 0;
        root = fs::temp_directory_path() /
               ("trelvin-created-" + std::to_string(::getpid()) + "-" + std::to_string(++instances));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~CreatedPathsFixture() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void write(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "theirs";
    }

    fs::path root;
};

class CreatedPathsTest : public CreatedPathsFixture, public testing::WithParamInterface<CreatedCase> {};

TEST_P(CreatedPathsTest, RemovesOnlyWhatTheAttemptMade) {
    const CreatedCase& c = GetParam();
    for (const std::string& folder : c.foldersBefore) {
        fs::create_directories(root / folder);
    }
    for (const std::string& file : c.filesBefore) {
        write(root / file);
    }
    CreatedPaths created;
    std::error_code error;
    created.makeFolders(root / c.made, error);
    EXPECT_EQ(bool(error), c.fails) << error.message();
    std::vector<std::string> recorded;
    for (const fs::path& folder : created.folders()) {
        recorded.push_back(folder.lexically_relative(root).string());
    }
    EXPECT_EQ(recorded, c.recorded);
    for (const std::string& file : c.filesAddedMeanwhile) {
        write(root / file);
    }
    created.remove();
    EXPECT_TRUE(created.folders().empty());
    for (const std::string& path : c.left) {
        EXPECT_TRUE(fs::exists(root / path)) << path;
    }
    for (const std::string& path : c.gone) {
        EXPECT_FALSE(fs::exists(root / path)) << path;
    }
    EXPECT_TRUE(fs::is_directory(root));
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, CreatedPathsTest,
    testing::Values(
        CreatedCase{"AllMissing", {}, {}, "a/b/c", false, {"a", "a/b", "a/b/c"}, {}, {}, {"a"}},
        CreatedCase{"ParentThere", {"a"}, {}, "a/b/c", false, {"a/b", "a/b/c"}, {}, {"a"}, {"a/b"}},
        CreatedCase{"AllThere", {"a/b"}, {}, "a/b", false, {}, {}, {"a/b"}, {}},
        CreatedCase{"TrailingSeparator", {}, {}, "a/b/", false, {"a", "a/b"}, {}, {}, {"a"}},
        // A file someone put into a made folder keeps that folder and those above.
        CreatedCase{"FilledMeanwhile", {}, {}, "a/b/c", false, {"a", "a/b", "a/b/c"}, {"a/b/theirs.txt"},
                    {"a/b/theirs.txt"}, {"a/b/c"}},
        CreatedCase{"FileInTheWay", {}, {"a"}, "a/b", true, {}, {}, {"a"}, {"a/b"}}),
    [](const testing::TestParamInfo<CreatedCase>& info) { return std::string(info.param.name); });

// Recorded files go; a file the attempt did not record, or a folder that
// took a recorded file's name meanwhile, stays.
TEST_F(CreatedPathsFixture, RemovesRecordedFilesOnly) {
    std::error_code error;
    CreatedPaths created;
    created.makeFolders(root / "w", error);
    ASSERT_FALSE(error);
    write(root / "w" / "written.txt");
    created.addFile(root / "w" / "written.txt");
    write(root / "w" / "theirs.txt");
    created.addFile(root / "w" / "replaced.txt");
    fs::create_directories(root / "w" / "replaced.txt");
    created.remove();
    EXPECT_FALSE(fs::exists(root / "w" / "written.txt"));
    EXPECT_TRUE(fs::is_regular_file(root / "w" / "theirs.txt"));
    EXPECT_TRUE(fs::is_directory(root / "w" / "replaced.txt"));
}

// Kept attempts forget their records: a later remove takes nothing.
TEST_F(CreatedPathsFixture, ClearedAndAppendedRecords) {
    std::error_code error;
    CreatedPaths first;
    first.makeFolders(root / "a", error);
    CreatedPaths second;
    second.makeFolders(root / "a" / "b", error);
    first.append(std::move(second));
    EXPECT_TRUE(second.folders().empty());
    ASSERT_EQ(first.folders().size(), 2u);
    CreatedPaths kept = first;
    kept.clear();
    kept.remove();
    EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
    first.remove();
    EXPECT_FALSE(fs::exists(root / "a"));
}

// A made folder that something else took the place of meanwhile stays, and so
// does every folder above it: a link to an empty folder of the user's (which
// a check that follows links takes for the empty folder made), or another
// empty folder made under the same name.
struct ReplacedFolderCase {
    const char* name;
    // Replaces root/a/b, the innermost folder the attempt made.
    void (*replace)(const fs::path& made, const fs::path& usersFolder);
};

class ReplacedFolderTest : public CreatedPathsFixture, public testing::WithParamInterface<ReplacedFolderCase> {};

TEST_P(ReplacedFolderTest, StaysWithEveryFolderAboveIt) {
    const fs::path users = root / "users-empty";
    fs::create_directories(users);
    CreatedPaths created;
    std::error_code error;
    created.makeFolders(root / "a" / "b", error);
    ASSERT_FALSE(error);
    ASSERT_EQ(created.folders().size(), 2u);
    GetParam().replace(root / "a" / "b", users);
    created.remove();
    EXPECT_TRUE(fs::exists(fs::symlink_status(root / "a" / "b")));
    EXPECT_TRUE(fs::is_directory(root / "a"));
    EXPECT_TRUE(fs::is_directory(users));
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplacedFolderTest,
    testing::Values(ReplacedFolderCase{"LinkToAnEmptyFolder",
                                       [](const fs::path& made, const fs::path& users) {
                                           fs::remove(made);
                                           fs::create_directory_symlink(users, made);
                                       }},
                    ReplacedFolderCase{"AnotherEmptyFolder",
                                       [](const fs::path& made, const fs::path&) {
                                           // Made before the old one goes, so it cannot get its inode.
                                           fs::create_directory(made.string() + "-new");
                                           fs::remove(made);
                                           fs::rename(made.string() + "-new", made);
                                       }}),
    [](const testing::TestParamInfo<ReplacedFolderCase>& info) { return std::string(info.param.name); });

} // namespace
