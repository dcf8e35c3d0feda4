#include "vandril/core/AtomicFile.h"

#include "support/LogCapture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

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

// Records each call by name and file (relative to the test folder), then
// makes the system's call.
class RecordingCalls {
public:
    explicit RecordingCalls(const fs::path& folder) : folder_(folder) {
        const AtomicFileCalls& system = AtomicFileCalls::system();
        calls.syncFile = [this, system](const fs::path& file) {
            record("syncFile " + name(file));
            return syncFileError ? syncFileError : system.syncFile(file);
        };
        calls.rename = [this, system](const fs::path& from, const fs::path& to) {
            record("rename " + name(from) + " " + name(to));
            return system.rename(from, to);
        };
        calls.syncFolder = [this, system](const fs::path& folder) {
            record("syncFolder " + name(folder));
            return syncFolderError ? syncFolderError : system.syncFolder(folder);
        };
    }
    std::string name(const fs::path& path) const { return path.lexically_relative(folder_).generic_string(); }
    void record(std::string call) { made.push_back(std::move(call)); }

    AtomicFileCalls calls;
    std::vector<std::string> made;
    std::error_code syncFileError;
    std::error_code syncFolderError;

private:
    fs::path folder_;
};

TEST_F(AtomicFileTest, FlushesTheTemporaryFileBeforeTheRenameAndTheFolderAfterIt) {
    writeFile(file_, "old");
    RecordingCalls recording(folder_);

    EXPECT_TRUE(writeFileAtomically(file_, "new", recording.calls));

    EXPECT_EQ(recording.made, (std::vector<std::string>{"syncFile target.txt.tmp",
                                                        "rename target.txt.tmp target.txt", "syncFolder ."}));
    EXPECT_EQ(readFile(file_), "new");
}

TEST_F(AtomicFileTest, FailedFlushKeepsTheOldFileAndRemovesTheTemporaryFile) {
    writeFile(file_, "old");
    RecordingCalls recording(folder_);
    recording.syncFileError = std::make_error_code(std::errc::io_error);

    const AtomicWriteResult result = writeFileAtomically(file_, "new", recording.calls);

    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_EQ(result.error, std::errc::io_error);
    EXPECT_EQ(recording.made, std::vector<std::string>{"syncFile target.txt.tmp"});
    EXPECT_EQ(readFile(file_), "old");
    EXPECT_FALSE(fs::exists(temporary_));
}

TEST_F(AtomicFileTest, FailedFolderFlushIsLoggedAndTheNewFileStands) {
    writeFile(file_, "old");
    RecordingCalls recording(folder_);
    recording.syncFolderError = std::make_error_code(std::errc::io_error);
    LogCapture log;

    EXPECT_TRUE(writeFileAtomically(file_, "new", recording.calls));

    EXPECT_EQ(readFile(file_), "new");
    EXPECT_NE(log.text().find("warning: Saved " + file_.string() + ", but its folder could not be flushed"),
              std::string::npos);
}

struct LinkCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links; // link, what it names; the first is written to
    const char* target;                                     // the file that ends up with the bytes
};

class AtomicFileLinkTest : public AtomicFileTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(AtomicFileLinkTest, SaveThroughASymbolicLinkKeepsTheLinkAndChangesItsTarget) {
    const LinkCase& c = GetParam();
    fs::create_directories(folder_ / "real");
    writeFile(folder_ / "real/target.txt", "old");
    for (const auto& [link, names] : c.links) {
        // An absolute link names its file by its full path.
        const std::string text = names[0] == '/' ? (folder_ / (names + 1)).string() : names;
        fs::create_symlink(text, folder_ / link);
    }
    RecordingCalls recording(folder_);

    EXPECT_TRUE(writeFileAtomically(folder_ / c.links[0].first, "new", recording.calls));

    for (const auto& [link, names] : c.links) {
        EXPECT_TRUE(fs::is_symlink(folder_ / link)) << link;
        EXPECT_FALSE(fs::exists(folder_ / (std::string(link) + ".tmp"))) << link;
    }
    EXPECT_EQ(readFile(folder_ / c.target), "new");
    const std::string target = c.target;
    const std::string targetFolder = recording.name((folder_ / c.target).parent_path());
    EXPECT_EQ(recording.made, (std::vector<std::string>{"syncFile " + target + ".tmp",
                                                        "rename " + target + ".tmp " + target,
                                                        "syncFolder " + targetFolder}));
}

const LinkCase linkCases[] = {
    {"RelativeLink", {{"link.txt", "real/target.txt"}}, "real/target.txt"},
    {"AbsoluteLink", {{"link.txt", "/real/target.txt"}}, "real/target.txt"},
    {"LinkToALinkInAnotherFolder", {{"link.txt", "real/inner.txt"}, {"real/inner.txt", "target.txt"}},
     "real/target.txt"},
    {"DanglingLinkCreatesItsTarget", {{"link.txt", "real/new.txt"}}, "real/new.txt"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileLinkTest, testing::ValuesIn(linkCases),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST_F(AtomicFileTest, LinkLoopFailsAtTheWriteAndLeavesTheLinks) {
    fs::create_symlink("b", folder_ / "a");
    fs::create_symlink("a", folder_ / "b");

    const AtomicWriteResult result = writeFileAtomically(folder_ / "a", "new");

    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_EQ(result.error, std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(fs::read_symlink(folder_ / "a"), "b");
    EXPECT_EQ(fs::read_symlink(folder_ / "b"), "a");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "a.tmp")));
}

TEST_F(AtomicFileTest, DanglingLinkIntoAMissingFolderFailsAtTheWriteAndLeavesTheLink) {
    fs::create_symlink("missing/target.txt", file_);

    const AtomicWriteResult result = writeFileAtomically(file_, "new");

    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_EQ(result.error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(fs::read_symlink(file_), "missing/target.txt");
}

} // namespace
