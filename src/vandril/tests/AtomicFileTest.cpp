/*
 * Tests writeFileAtomically, which replaces a file by writing a temporary file and renaming it
 * over the target. The fixture gives each test an empty folder, and entries() lists what a save
 * left in it, so most tests also check that no temporary file remains. RecordingCalls wraps the
 * system's AtomicFileCalls to log the order of syncFile, rename and syncFolder and to inject their
 * failures. Parameterised suites cover permission refusals, saves through symbolic links, and
 * pipes or devices that must not be replaced; the last tests cover link loops and dangling links.
 */
#include "vandril/core/AtomicFile.h"

#include "support/FileNodes.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. remove_all first
        // clears what a run killed before TearDown left behind.
        folder_ = fs::temp_directory_path() / ("atomic-file-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        file_ = folder_ / "target.txt";
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // This reads the whole file as bytes; a file that cannot be opened gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const fs::path& path, const std::string& text) {
        // The temporary stream is closed, and so flushed, at the end of this statement.
        std::ofstream(path, std::ios::binary) << text;
    }
    // The mask drops everything outside the nine permission bits (such as the set-id and sticky
    // bits), so only those nine are compared.
    static fs::perms permissionsOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }
    // The names in the test folder (links not followed), sorted: what a save left behind.
    std::vector<std::string> entries(const fs::path& folder = {}) const {
        std::vector<std::string> names;
        // An empty argument means the fixture's folder.
        for (const auto& entry : fs::directory_iterator(folder.empty() ? folder_ : folder)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted before comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(AtomicFileTest, ReplacesContentsAndKeepsPermissions) {
    // The old contents are longer than the new, so a write over the old bytes without truncation
    // would leave a tail that the check below would catch.
    writeFile(file_, "old contents that are longer");
    // The narrowed mode 0600 shows whether the new file takes over the old permissions.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);

    const AtomicWriteResult result = writeFileAtomically(file_, "new");

    EXPECT_TRUE(result);
    EXPECT_EQ(readFile(file_), "new");
    EXPECT_EQ(permissionsOf(file_), fs::perms::owner_read | fs::perms::owner_write);
    // Only the target remains: the temporary file was renamed, not copied.
    EXPECT_EQ(entries(), std::vector<std::string>{"target.txt"});
}

// Whatever stands at the name the temporary file once had for sure (a link to
// another file, a folder, a file) is neither written through nor replaced.
TEST_F(AtomicFileTest, NothingAtTheOldTemporaryNameIsFollowedOrTouched) {
    // The planted name has no unique suffix after ".tmp" (compare the "*" in RecordingCalls), so a
    // save must choose another name and leave this one alone.
    const fs::path planted = folder_ / "target.txt.tmp";
    const fs::path victim = folder_ / "victim.txt";
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"link to another file", [&] { fs::create_symlink("victim.txt", planted); }},
        {"dangling link", [&] { fs::create_symlink("nowhere.txt", planted); }},
        {"folder", [&] { fs::create_directory(planted); }},
        {"file", [&] { writeFile(planted, "planted"); }},
    };
    for (const auto& c : cases) {
        // remove_all also clears a folder planted by the previous case.
        fs::remove_all(planted);
        writeFile(victim, "victim");
        writeFile(file_, "old");
        c.plant();
        // The snapshot is taken after planting, so the check below requires the planted entry to
        // survive the save.
        const auto before = entries();

        EXPECT_TRUE(writeFileAtomically(file_, "new")) << c.name;

        EXPECT_EQ(readFile(file_), "new") << c.name;
        EXPECT_EQ(readFile(victim), "victim") << c.name;
        EXPECT_EQ(entries(), before) << c.name;
        // For a dangling link, this checks that the save did not create the file the link names.
        if (fs::is_symlink(fs::symlink_status(planted))) {
            EXPECT_FALSE(fs::exists(folder_ / "nowhere.txt")) << c.name;
        } else if (fs::is_regular_file(planted)) {
            EXPECT_EQ(readFile(planted), "planted") << c.name;
        }
    }
}

TEST_F(AtomicFileTest, FailedRenameRemovesTheTemporaryFile) {
    // A non-empty folder at the target cannot be replaced by a file.
    fs::create_directories(file_ / "inside");

    const AtomicWriteResult result = writeFileAtomically(file_, "new");

    EXPECT_FALSE(result);
    EXPECT_EQ(result.failedStep, AtomicWriteStep::Rename);
    EXPECT_TRUE(fs::is_directory(file_ / "inside"));
    // The temporary file was removed after the failed rename.
    EXPECT_EQ(entries(), std::vector<std::string>{"target.txt"});
}

TEST_F(AtomicFileTest, MissingFolderFailsAtTheWrite) {
    // The parent folder does not exist, so the temporary file cannot be created; this fails at the
    // Write step with no_such_file_or_directory.
    const AtomicWriteResult result = writeFileAtomically(folder_ / "missing" / "file.txt", "x");

    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_EQ(result.error, std::errc::no_such_file_or_directory);
}

TEST_F(AtomicFileTest, StreamLeftFailedKeepsTheOldFileAndRemovesTheTemporaryFile) {
    writeFile(file_, "old");

    // The writer form takes a callback. Setting badbit after partial output tests that failure is
    // detected from the stream's state, not only from an exception.
    const AtomicWriteResult result = writeFileAtomically(file_, [](std::ostream& out) {
        out << "half";
        out.setstate(std::ios::badbit);
    });

    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(readFile(file_), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"target.txt"});
}

TEST_F(AtomicFileTest, WriterThatThrowsKeepsTheOldFileAndRemovesTheTemporaryFile) {
    writeFile(file_, "old");

    // The writer's exception reaches the caller instead of becoming a result, but the temporary
    // file is still removed.
    EXPECT_THROW(writeFileAtomically(file_,
                                     [](std::ostream& out) {
                                         out << "half";
                                         throw std::bad_alloc();
                                     }),
                 std::bad_alloc);

    EXPECT_EQ(readFile(file_), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"target.txt"});
}

TEST_F(AtomicFileTest, StreamWriterReplacesTheFile) {
    writeFile(file_, "old contents");

    EXPECT_TRUE(writeFileAtomically(file_, [](std::ostream& out) { out << "streamed"; }));
    EXPECT_EQ(readFile(file_), "streamed");
}

// Records each call by name and file (relative to the test folder, the
// temporary file's unique suffix shown as "*"), then makes the system's call.
class RecordingCalls {
public:
    // Each lambda holds its own copy of the system calls and makes the real call after recording.
    // The lambdas also capture this, so a RecordingCalls must stay where it was built while calls
    // is in use.
    explicit RecordingCalls(const fs::path& folder) : folder_(folder) {
        const AtomicFileCalls& system = AtomicFileCalls::system();
        calls.syncFile = [this, system](platform::NewFile& file) {
            record("syncFile " + name(file.path()));
            // The permissions are read at flush time;
            // OldPermissionsAreOnTheNewFileBeforeItIsFlushed compares them.
            permissionsAtFlush = fs::status(file.path()).permissions() & fs::perms::all;
            // An injected error is returned in place of the real call, which is then not made.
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
    std::string name(const fs::path& path) const {
        // The path is made relative to the folder with forward slashes; the folder itself becomes
        // ".".
        std::string text = path.lexically_relative(folder_).generic_string();
        const size_t at = text.rfind(".tmp-");
        // The 5 is the length of ".tmp-" and the 8 is the length of the unique suffix. For
        // example, "target.txt.tmp-abcdefgh" becomes "target.txt.tmp-*". A suffix of any other
        // length is left as it is.
        if (at != std::string::npos && text.size() == at + 5 + 8) {
            text.replace(at + 5, 8, "*");
        }
        return text;
    }
    void record(std::string call) { made.push_back(std::move(call)); }

    AtomicFileCalls calls;
    std::vector<std::string> made;
    fs::perms permissionsAtFlush = fs::perms::unknown;
    std::error_code syncFileError;
    std::error_code syncFolderError;

private:
    fs::path folder_;
};

TEST_F(AtomicFileTest, FlushesTheTemporaryFileBeforeTheRenameAndTheFolderAfterIt) {
    writeFile(file_, "old");
    RecordingCalls recording(folder_);

    EXPECT_TRUE(writeFileAtomically(file_, "new", recording.calls));

    // The temporary file is flushed before the rename, and the folder is flushed after it; "." is
    // the test folder.
    EXPECT_EQ(recording.made, (std::vector<std::string>{"syncFile target.txt.tmp-*",
                                                        "rename target.txt.tmp-* target.txt", "syncFolder ."}));
    EXPECT_EQ(readFile(file_), "new");
}

// A power loss right after the rename must not leave the file with other
// permissions than the user gave it: they are on the disk with its bytes.
TEST_F(AtomicFileTest, OldPermissionsAreOnTheNewFileBeforeItIsFlushed) {
    // The mode is 0640, narrower than what a newly created file would usually get.
    const fs::perms narrowed = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    writeFile(file_, "old");
    fs::permissions(file_, narrowed);
    RecordingCalls recording(folder_);

    EXPECT_TRUE(writeFileAtomically(file_, "new", recording.calls));

    // The old mode was already on the temporary file when its bytes were flushed, not added after
    // the rename.
    EXPECT_EQ(recording.permissionsAtFlush, narrowed);
    EXPECT_EQ(permissionsOf(file_), narrowed);
}

TEST_F(AtomicFileTest, FailedFlushKeepsTheOldFileAndRemovesTheTemporaryFile) {
    writeFile(file_, "old");
    RecordingCalls recording(folder_);
    recording.syncFileError = std::make_error_code(std::errc::io_error);

    const AtomicWriteResult result = writeFileAtomically(file_, "new", recording.calls);

    // A failed flush is reported as the Write step. The rename and folder flush never happen, and
    // the temporary file is removed.
    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_EQ(result.error, std::errc::io_error);
    EXPECT_EQ(recording.made, std::vector<std::string>{"syncFile target.txt.tmp-*"});
    EXPECT_EQ(readFile(file_), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"target.txt"});
}

TEST_F(AtomicFileTest, FailedFolderFlushIsLoggedAndTheNewFileStands) {
    writeFile(file_, "old");
    RecordingCalls recording(folder_);
    // By the time the folder is flushed, the rename is done; so the save still succeeds and only
    // logs a warning.
    recording.syncFolderError = std::make_error_code(std::errc::io_error);
    LogCapture log;

    EXPECT_TRUE(writeFileAtomically(file_, "new", recording.calls));

    EXPECT_EQ(readFile(file_), "new");
    EXPECT_NE(log.text().find("warning: Saved " + file_.string() + ", but its folder could not be flushed"),
              std::string::npos);
}

// Some file systems cannot flush a folder at all (invalid_argument): that is
// said once per folder, not at every save; any other failure at every save.
TEST_F(AtomicFileTest, FolderThatCannotBeFlushedIsReportedOnceOtherFailuresEachTime) {
    // Each case saves three times. invalid_argument must give 1 warning, and io_error must give 3.
    const struct {
        const char* folder;
        std::errc error;
        size_t warnings;
    } cases[] = {{"unsupported", std::errc::invalid_argument, 1}, {"failing", std::errc::io_error, 3}};
    for (const auto& c : cases) {
        const fs::path folder = folder_ / c.folder;
        // Each case writes into its own subfolder, so a folder remembered as unflushable in one
        // case cannot change the other case's count.
        fs::create_directory(folder);
        RecordingCalls recording(folder_);
        recording.syncFolderError = std::make_error_code(c.error);
        LogCapture log;

        for (int save = 0; save < 3; ++save) {
            EXPECT_TRUE(writeFileAtomically(folder / "file.txt", "new", recording.calls)) << c.folder;
        }

        const std::string text = log.text();
        size_t warnings = 0;
        // Each match restarts the search one past the match, so every warning is counted once.
        for (size_t at = text.find("warning: Saved "); at != std::string::npos;
             at = text.find("warning: Saved ", at + 1)) {
            ++warnings;
        }
        EXPECT_EQ(warnings, c.warnings) << c.folder << "\n" << text;
        // The log must also carry the system's text for the injected error.
        EXPECT_NE(text.find(std::make_error_code(c.error).message()), std::string::npos) << c.folder;
    }
}

struct RefusalCase {
    const char* name;
    fs::perms mode;
    bool ownedByAnotherUser; // made by the superuser only
    bool refused;
};

class AtomicFilePermissionTest : public AtomicFileTest, public testing::WithParamInterface<RefusalCase> {};

// The rename needs only the folder's permission; the file's own is what the
// user set to protect it. The superuser is held to the same bits, so these
// hold for every user (CI runs as the superuser).
TEST_P(AtomicFilePermissionTest, FileTheUserMayNotWriteIsRefusedAndLeftAsItWas) {
    const RefusalCase& c = GetParam();
    // Only the superuser can change a file's owner, so owned cases are skipped for other users.
    if (c.ownedByAnotherUser && geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to another user";
    }
    writeFile(file_, "old");
    if (c.ownedByAnotherUser) {
        // The owner is changed before the mode, so the mode set below applies to the file the
        // other user now owns.
        ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
    }
    fs::permissions(file_, c.mode);
    // The same file is also written through a link; both paths must get the same decision.
    fs::create_symlink("target.txt", folder_ / "link.txt");

    for (const fs::path& written : {file_, folder_ / "link.txt"}) {
        const AtomicWriteResult result = writeFileAtomically(written, "new");

        EXPECT_EQ(bool(result), !c.refused) << written;
        EXPECT_EQ(permissionsOf(file_), c.mode) << written;
        // The link is not replaced by a regular file, and no temporary file is left.
        EXPECT_EQ(entries(), (std::vector<std::string>{"link.txt", "target.txt"})) << written;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "link.txt")));
        if (c.refused) {
            EXPECT_EQ(result.failedStep, AtomicWriteStep::Permission) << written;
            EXPECT_EQ(result.error, std::errc::permission_denied) << written;
            // The result names the real file, even when the write went through the link.
            EXPECT_EQ(result.file, file_) << written;
            EXPECT_EQ(result.message(),
                      "You have no permission to write '" + file_.string() + "'; it was left as it was.");
            EXPECT_EQ(readFile(file_), "old") << written;
        } else {
            // Owner read is added for a moment because a mode such as write-only would stop
            // readFile; the case's mode is then put back.
            fs::permissions(file_, fs::perms::owner_read, fs::perm_options::add);
            EXPECT_EQ(readFile(file_), "new") << written;
            fs::permissions(file_, c.mode);
        }
    }
}

// A write-only file is accepted, which shows the check is about write permission, not read.
// Another user's file is accepted only when others may write it.
const RefusalCase refusalCases[] = {
    {"ReadOnlyForEveryone", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false, true},
    {"NoPermissionsAtAll", fs::perms::none, false, true},
    {"WritableOnlyByItsOwner", fs::perms::owner_write, false, false},
    {"AnotherUsersFileOnlyTheyMayWrite", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
     true, true},
    {"AnotherUsersFileEveryoneMayWrite",
     fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::others_write, true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFilePermissionTest, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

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

    // The save goes through the first link of each case.
    EXPECT_TRUE(writeFileAtomically(folder_ / c.links[0].first, "new", recording.calls));

    for (const auto& [link, names] : c.links) {
        EXPECT_TRUE(fs::is_symlink(folder_ / link)) << link;
    }
    // The temporary file was made in real/, beside the final target, and must be gone.
    for (const std::string& name : entries(folder_ / "real")) {
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
    EXPECT_EQ(readFile(folder_ / c.target), "new");
    const std::string target = c.target;
    // The flushed folder is the target's. For LinkToALinkInAnotherFolder, link.txt leads to
    // real/inner.txt, which leads to target.txt relative to real/; the synced folder is therefore
    // "real".
    const std::string targetFolder = recording.name((folder_ / c.target).parent_path());
    // The temporary file sits beside the resolved target, so the rename replaces that file and
    // leaves every link in place.
    EXPECT_EQ(recording.made, (std::vector<std::string>{"syncFile " + target + ".tmp-*",
                                                        "rename " + target + ".tmp-* " + target,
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

struct NodeCase {
    const char* name;
    filenodes::Kind kind;
    int links; // 0: the node itself is written to; else a chain of links in another folder leads to it
};

class AtomicFileNodeTest : public AtomicFileTest, public testing::WithParamInterface<NodeCase> {};

// A named pipe or a device (a link to /dev/null, as root) is no file to
// replace: renaming over it would put a regular file where the node stood.
// The write is refused and names the node; the node, the links and both
// folders stay as they were, and nothing goes into the node.
TEST_P(AtomicFileNodeTest, NamedPipeOrDeviceIsNeitherReplacedNorWrittenThrough) {
    const NodeCase& c = GetParam();
    // unavailable() returns why this kind of node cannot be made here; an empty string means it
    // can.
    if (const std::string why = filenodes::unavailable(c.kind); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere);
    // With no links the node sits in the test folder; otherwise it sits in elsewhere, and the
    // links go in the test folder.
    const fs::path node = (c.links == 0 ? folder_ : elsewhere) / "node";
    ASSERT_EQ(filenodes::make(c.kind, node), "");
    std::vector<fs::path> chain{node};
    for (int i = 0; i < c.links; ++i) {
        const fs::path link = folder_ / ("link" + std::to_string(i));
        // Each link names the previous entry of the chain, so chain.back() is the outermost link
        // and the path that is written.
        fs::create_symlink(chain.back(), link);
        chain.push_back(link);
    }
    std::vector<filenodes::State> before;
    for (const fs::path& path : chain) {
        before.push_back(filenodes::state(path));
    }
    const auto entriesBefore = entries();
    const auto elsewhereBefore = entries(elsewhere);
    // The test opens the pipe itself; drain() at the end must return nothing, which shows that no
    // bytes went in.
    std::optional<filenodes::HeldPipe> pipe;
    if (c.kind == filenodes::Kind::NamedPipe) {
        pipe.emplace(node);
        ASSERT_TRUE(pipe->isOpen());
    }

    const AtomicWriteResult result = writeFileAtomically(chain.back(), "new");

    EXPECT_EQ(result.failedStep, AtomicWriteStep::NotRegular);
    // The result names the node at the end of the chain, not the link the save went through.
    EXPECT_EQ(result.file, node);
    EXPECT_EQ(result.message(), "'" + node.string() +
                                    "' is not a regular file (a named pipe, device or socket); it was left as it was.");
    for (size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(filenodes::state(chain[i]), before[i]) << chain[i];
    }
    EXPECT_EQ(entries(), entriesBefore);
    EXPECT_EQ(entries(elsewhere), elsewhereBefore);
    if (pipe) {
        EXPECT_EQ(pipe->drain(), "");
    }
}

const NodeCase nodeCases[] = {
    {"NamedPipe", filenodes::Kind::NamedPipe, 0},
    {"LinkToANamedPipe", filenodes::Kind::NamedPipe, 1},
    {"LinkToALinkToANamedPipe", filenodes::Kind::NamedPipe, 2},
    {"NullDevice", filenodes::Kind::NullDevice, 0},
    {"LinkToANullDevice", filenodes::Kind::NullDevice, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileNodeTest, testing::ValuesIn(nodeCases),
                         [](const testing::TestParamInfo<NodeCase>& info) { return info.param.name; });

TEST_F(AtomicFileTest, LinkLoopFailsAtTheWriteAndLeavesTheLinks) {
    fs::create_symlink("b", folder_ / "a");
    fs::create_symlink("a", folder_ / "b");

    const AtomicWriteResult result = writeFileAtomically(folder_ / "a", "new");

    // The link loop stops resolution, so the save fails at the Write step with
    // too_many_symbolic_link_levels; both links stay, and no temporary file is left.
    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_EQ(result.error, std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(fs::read_symlink(folder_ / "a"), "b");
    EXPECT_EQ(fs::read_symlink(folder_ / "b"), "a");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AtomicFileTest, DanglingLinkIntoAMissingFolderFailsAtTheWriteAndLeavesTheLink) {
    fs::create_symlink("missing/target.txt", file_);

    // The target's folder does not exist, so the temporary file cannot be made beside it; the save
    // fails at the Write step and the link keeps its text.
    const AtomicWriteResult result = writeFileAtomically(file_, "new");

    EXPECT_EQ(result.failedStep, AtomicWriteStep::Write);
    EXPECT_EQ(result.error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(fs::read_symlink(file_), "missing/target.txt");
}

} // namespace
