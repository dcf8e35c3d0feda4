#include "vandril/core/Shell.h"

#include "platform/process/tests/MockProcessLauncher.h"
#include "platform/shell/DesktopShell.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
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
        EXPECT_CALL(launcher, run(Argv{"xdg-mime", "query", "filetype", file}))
            .WillOnce(Return(exited(0, "text/x-hlsl\n")));
        EXPECT_CALL(launcher, run(Argv{"xdg-mime", "query", "default", "text/x-hlsl"}))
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
    EXPECT_CALL(launcher, run(_)).WillOnce(Return(exited(5)));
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
    EXPECT_CALL(launcher, run(testing::AllOf(testing::Contains("org.freedesktop.FileManager1.ShowItems"),
                                             testing::Contains(uris))))
        .WillOnce(Return(exited(0, "()\n")));
    showInFolder(folder, shell);
}

TEST_F(ShellFolderTest, OpensAFolderWithoutUsableEntries) {
    fs::create_symlink(folder / "missing-target", folder / "dangling");
    EXPECT_CALL(launcher, start(Argv{"xdg-open", folder.string()}));
    showInFolder(folder, shell);
}

TEST_F(ShellFolderTest, OpensTheFolderWhenTheFileManagerIsNotThere) {
    std::ofstream(folder / "a.hlsl") << "x";
    EXPECT_CALL(launcher, run(_)).WillOnce(Return(exited(1, "Error: no session bus\n")));
    EXPECT_CALL(launcher, start(Argv{"xdg-open", folder.string()}));
    showInFolder(folder, shell);
}

TEST_F(ShellTest, UnlistableFolderThrows) {
    EXPECT_THROW(showInFolder(apps / "does-not-exist", shell), fs::filesystem_error);
}

} // namespace
