#include "vandril/core/Shell.h"

#include "platform/process/tests/MockProcessLauncher.h"
#include "platform/shell/DesktopShell.h"
#include "support/Eventually.h"

#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::test::exited;
using testing::_;
using testing::ElementsAreArray;
using testing::Return;
using Argv = std::vector<std::string>;

fs::path scratchFolder(const char* kind) {
    return fs::temp_directory_path() / (std::string(kind) + "-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A desktop whose association for every file is one desktop entry with the
// given program, and a launcher that records what it is asked to start.
class ShellTest : public testing::Test {
protected:
    ShellTest() { ON_CALL(launcher, start(_)).WillByDefault(Return(std::expected<void, std::error_code>())); }
    void SetUp() override { fs::create_directories(apps); }
    void TearDown() override { fs::remove_all(apps); }

    void associate(const std::string& file, const std::optional<std::string>& program) {
        EXPECT_CALL(launcher, run(Argv{"xdg-mime", "query", "filetype", file}, _))
            .WillOnce(Return(exited(0, "text/x-hlsl\n")));
        EXPECT_CALL(launcher, run(Argv{"xdg-mime", "query", "default", "text/x-hlsl"}, _))
            .WillOnce(Return(exited(0, program ? "editor.desktop\n" : "\n")));
        if (program) {
            std::ofstream(apps / "editor.desktop") << "[Desktop Entry]\nExec=\"" << *program << "\" %F\n";
        }
    }

    fs::path apps = scratchFolder("shell-apps");
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    platform::DesktopShell shell{launcher, {apps}};
};

struct EditorCase {
    const char* name;
    std::optional<std::string> program; // the associated program, none for no association
    const char* file;
    Argv started;                       // "<file>" stands for the absolute file path
};

class ShellEditorTest : public ShellTest, public testing::WithParamInterface<EditorCase> {};

TEST_P(ShellEditorTest, StartsTheEditorWithTheFileAsOneArgument) {
    const EditorCase& c = GetParam();
    const std::string file = fs::absolute(c.file).string();
    associate(file, c.program);
    Argv expected;
    for (std::string arg : c.started) {
        if (const size_t at = arg.find("<file>"); at != std::string::npos) {
            arg.replace(at, 6, file);
        }
        expected.push_back(arg);
    }
    EXPECT_CALL(launcher, start(ElementsAreArray(expected)));
    openInEditor(c.file, 42, shell);
}

const EditorCase editorCases[] = {
    {"SublimeGetsFileColonLine", "/opt/Sublime Text 3/sublime_text.exe", "/work/a.hlsl",
     {"/opt/Sublime Text 3/sublime_text.exe", "<file>:42"}},
    {"NotepadPlusPlusGetsFileAndDashN", "/opt/Notepad++/notepad++.exe", "/work/a.hlsl",
     {"/opt/Notepad++/notepad++.exe", "<file>", "-n42"}},
    {"PathWithBlanksStaysOneArgument", "/opt/Notepad++/notepad++.exe", "/work/my shaders/a b.hlsl",
     {"/opt/Notepad++/notepad++.exe", "<file>", "-n42"}},
    {"ShellCharactersStayLiteral", "/opt/sublime_text/sublime_text", "/work/$(x);'q'.hlsl",
     {"/opt/sublime_text/sublime_text", "<file>:42"}},
    {"LeadingDashMadeAbsolute", "/usr/bin/subl", "-n7.hlsl", {"/usr/bin/subl", "<file>:42"}},
    {"LinuxExecutableName", "/snap/bin/notepad-plus-plus", "/work/a.hlsl",
     {"/snap/bin/notepad-plus-plus", "<file>", "-n42"}},
    {"LetterCaseMustMatch", "/opt/NOTEPAD++/NOTEPAD++.EXE", "/work/a.hlsl", {"xdg-open", "<file>"}},
    {"NameMustBeWholeOnLinux", "/usr/bin/sublime_text_helper", "/work/a.hlsl", {"xdg-open", "<file>"}},
    {"OtherEditorGetsFileAlone", "/usr/bin/gedit", "/work/a.hlsl", {"xdg-open", "<file>"}},
    {"NoAssociationGoesToOpener", std::nullopt, "/work/a.hlsl", {"xdg-open", "<file>"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShellEditorTest, testing::ValuesIn(editorCases),
                         [](const testing::TestParamInfo<EditorCase>& info) { return info.param.name; });

TEST_F(ShellTest, FailingTypeQueryStillOpensTheFile) {
    EXPECT_CALL(launcher, run(_, _)).WillOnce(Return(exited(5)));
    EXPECT_CALL(launcher, start(Argv{"xdg-open", "/work/a.hlsl"}));
    openInEditor("/work/a.hlsl", 3, shell);
}

// A folder made for one test and removed after it.
class ShellFolderTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(folder);
    }
    void TearDown() override {
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    fs::path folder = scratchFolder("shell folder");
};

TEST_F(ShellFolderTest, SelectsTheFirstEntryEvenWhenItIsASubfolder) {
    fs::create_directory(folder / "sub dir");
    const std::string uris = "['" + platform::fileUri(folder / "sub dir") + "']";
    EXPECT_CALL(launcher, startWithFallback(testing::AllOf(testing::Contains("org.freedesktop.FileManager1.ShowItems"),
                                                           testing::Contains(uris)),
                                            Argv{"xdg-open", folder.string()}))
        .WillOnce(Return(std::expected<void, std::error_code>()));
    showInFolder(folder, shell);
}

TEST_F(ShellFolderTest, OpensAFolderWithoutUsableEntries) {
    fs::create_symlink(folder / "missing-target", folder / "dangling");
    EXPECT_CALL(launcher, start(Argv{"xdg-open", folder.string()}));
    showInFolder(folder, shell);
}

// The children of this process, with their state letters ('Z' for a zombie).
std::vector<std::string> childProcesses() {
    std::vector<std::string> children;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t close = stat.rfind(')');
        std::istringstream rest(close == std::string::npos ? std::string() : stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == getpid()) {
            children.push_back(stat.substr(0, close + 1) + " " + state);
        }
    }
    return children;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stand-ins for "gdbus" and "xdg-open" found first along PATH, started by the
// real process launcher. The D-Bus stand-in behaves like a call that no file
// manager answers: it runs until the test releases it (10 s at most), writes
// its arguments into a marker only then, and fails.
class ShellStandInTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bin);
        fs::create_directories(folder);
        std::ofstream(folder / "a.hlsl") << "x";
        writeScript("gdbus", "i=0\n"
                             "while [ ! -e '" + (bin / "release").string() + "' ] && [ $i -lt 100 ]; do\n"
                             "  sleep 0.1; i=$((i + 1))\n"
                             "done\n"
                             "printf '%s\\n' \"$@\" > '" + (bin / "gdbus.tmp").string() + "'\n"
                             "mv '" + (bin / "gdbus.tmp").string() + "' '" + gdbusEnded.string() + "'\n"
                             "exit 1\n");
        writeScript("xdg-open", "printf '%s\\n' \"$@\" > '" + (bin / "open.tmp").string() + "'\n"
                                "mv '" + (bin / "open.tmp").string() + "' '" + opened.string() + "'\n");
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "/usr/bin:/bin";
        setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(bin);
        fs::remove_all(folder);
    }
    void writeScript(const std::string& name, const std::string& body) {
        std::ofstream(bin / name) << "#!/bin/sh\n" << body;
        fs::permissions(bin / name, fs::perms::owner_all);
    }

    fs::path bin = scratchFolder("shell-stand-ins");
    fs::path folder = scratchFolder("shell shown folder");
    fs::path gdbusEnded = bin / "gdbus-ended";
    fs::path opened = bin / "opened";
    std::string savedPath;
};

TEST_F(ShellStandInTest, ReturnsWhileTheFileManagerCallRunsThenOpensTheFolderAndLeavesNoZombie) {
    platform::DesktopShell shell(platform::systemProcessLauncher(), {});
    showInFolder(folder, shell);
    EXPECT_FALSE(fs::exists(gdbusEnded)) << "showInFolder waited for the D-Bus call";
    EXPECT_FALSE(fs::exists(opened));

    std::ofstream(bin / "release").close();
    ASSERT_TRUE(eventually([&] { return fs::exists(opened); })) << "the folder was never opened";
    // The folder is opened only after the D-Bus call has ended.
    EXPECT_TRUE(fs::exists(gdbusEnded));
    EXPECT_THAT(readText(gdbusEnded), testing::HasSubstr(platform::fileUri(folder / "a.hlsl")));
    EXPECT_EQ(readText(opened), folder.string() + "\n");
    EXPECT_TRUE(eventually([] { return childProcesses().empty(); }))
        << testing::PrintToString(childProcesses());
}

TEST_F(ShellTest, UnlistableFolderThrows) {
    EXPECT_THROW(showInFolder(apps / "does-not-exist", shell), fs::filesystem_error);
}

} // namespace
