#include "platform/shell/DesktopShell.h"

#include "platform/process/tests/MockProcessLauncher.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::test::exited;
using testing::_;
using testing::ElementsAre;
using testing::Return;
using Argv = std::vector<std::string>;

class DesktopShellTest : public testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(apps);
        fs::create_directories(apps);
        ON_CALL(launcher, start(_)).WillByDefault(Return(std::expected<void, std::error_code>()));
    }
    void TearDown() override { fs::remove_all(apps); }

    void addEntry(const std::string& id, const std::string& text) { std::ofstream(apps / id) << text; }
    void answerAssociation(const std::string& file, const std::string& desktopId) {
        EXPECT_CALL(launcher, run(ElementsAre("xdg-mime", "query", "filetype", file), _))
            .WillOnce(Return(exited(0, "text/x-hlsl\n")));
        EXPECT_CALL(launcher, run(ElementsAre("xdg-mime", "query", "default", "text/x-hlsl"), _))
            .WillOnce(Return(exited(0, desktopId + "\n")));
    }

    fs::path apps = fs::temp_directory_path() /
                    ("desktop-shell-" + std::to_string(getpid()) + "-" +
                     testing::UnitTest::GetInstance()->current_test_info()->name());
    testing::StrictMock<platform::test::MockProcessLauncher> launcher;
    platform::DesktopShell shell{launcher, {"/nonexistent-apps-dir", apps}};
};

TEST_F(DesktopShellTest, FindsTheProgramOfTheDefaultDesktopEntry) {
    addEntry("sublime_text.desktop", "[Desktop Action x]\nExec=/wrong\n[Desktop Entry]\nName=Sublime\n"
                                     "Exec = \"/opt/Sublime Text 3/sublime_text\" %F\n");
    answerAssociation("/work/a b.hlsl", "sublime_text.desktop");
    EXPECT_EQ(shell.associatedProgram("/work/a b.hlsl"), fs::path("/opt/Sublime Text 3/sublime_text"));
}

TEST_F(DesktopShellTest, LooksUpABareProgramNameAlongPath) {
    addEntry("sh.desktop", "[Desktop Entry]\nExec=sh -c x %f\n");
    answerAssociation("/work/a.hlsl", "sh.desktop;other.desktop");
    const auto program = shell.associatedProgram("/work/a.hlsl");
    ASSERT_TRUE(program.has_value());
    EXPECT_TRUE(program->is_absolute());
    EXPECT_EQ(program->filename(), "sh");
}

TEST_F(DesktopShellTest, AsksAboutTheAbsolutePathSoNoNameReadsAsAnOption) {
    const std::string absolute = (fs::current_path() / "-n42.hlsl").string();
    EXPECT_CALL(launcher, run(ElementsAre("xdg-mime", "query", "filetype", absolute), _)).WillOnce(Return(exited(1)));
    EXPECT_EQ(shell.associatedProgram("-n42.hlsl"), std::nullopt);
}

TEST_F(DesktopShellTest, FindsNothingWhenAnyStepFails) {
    const std::string file = "/work/a.hlsl";
    // No MIME type, a malformed answer, no default entry, an id that is a path,
    // an entry that does not exist, an entry without Exec.
    EXPECT_CALL(launcher, run(ElementsAre("xdg-mime", "query", "filetype", file), _))
        .WillOnce(Return(std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory))))
        .WillOnce(Return(exited(0, "not a type\n")))
        .WillRepeatedly(Return(exited(0, "text/x-hlsl\n")));
    EXPECT_CALL(launcher, run(ElementsAre("xdg-mime", "query", "default", "text/x-hlsl"), _))
        .WillOnce(Return(exited(0, "\n")))
        .WillOnce(Return(exited(0, "../../etc/evil.desktop\n")))
        .WillOnce(Return(exited(0, "missing.desktop\n")))
        .WillOnce(Return(exited(0, "noexec.desktop\n")));
    addEntry("noexec.desktop", "[Desktop Entry]\nName=x\n");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(shell.associatedProgram(file), std::nullopt) << "step " << i;
    }
}

TEST_F(DesktopShellTest, OpensAndStartsWithOneArgumentPerItem) {
    EXPECT_CALL(launcher, start(ElementsAre("xdg-open", "/work/a b.txt")));
    EXPECT_CALL(launcher, start(ElementsAre("xdg-open", (fs::current_path() / "-x").string())));
    EXPECT_CALL(launcher, start(ElementsAre("/opt/ed", "/work/a b.txt", "-n4")));
    shell.open("/work/a b.txt");
    shell.open("-x");
    shell.start("/opt/ed", {"/work/a b.txt", "-n4"});
}

TEST_F(DesktopShellTest, OpensOnlyHttpsAddressesAndPassesThemUnchanged) {
    EXPECT_CALL(launcher, start(ElementsAre("xdg-open", "https://example.test/get?v=1&x=%20")));
    EXPECT_TRUE(shell.openAddress("https://example.test/get?v=1&x=%20"));
    for (const char* refused : {"http://example.test/", "file:///etc/passwd", "/usr/bin/xterm", "-e x", "https://",
                                "https://a b", "https://a\nb", "javascript:alert(1)", "HTTPS://example.test/"}) {
        EXPECT_FALSE(shell.openAddress(refused)) << refused;
    }
}

TEST_F(DesktopShellTest, ShowsTheItemThroughTheFileManagerAndOpensTheFolderWhenThatFails) {
    EXPECT_CALL(launcher, startWithFallback(ElementsAre("gdbus", "call", "--session", "--timeout", "5", "--dest",
                                                        "org.freedesktop.FileManager1", "--object-path",
                                                        "/org/freedesktop/FileManager1", "--method",
                                                        "org.freedesktop.FileManager1.ShowItems",
                                                        "['file:///out/it%27s%20a%2C%5Bfile%5D.hlsl']", ""),
                                            ElementsAre("xdg-open", "/out")))
        .WillOnce(Return(std::expected<void, std::error_code>()));
    shell.showItem("/out", "/out/it's a,[file].hlsl");
}

TEST_F(DesktopShellTest, OpensTheFolderWithoutADBusCallWhenThereIsNoItem) {
    EXPECT_CALL(launcher, start(ElementsAre("xdg-open", "/out dir")));
    shell.showItem("/out dir", "");
}

struct ExecCase {
    const char* name;
    const char* exec;
    std::optional<std::string> program;
};

class DesktopExecTest : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExecTest, TakesTheFirstWord) {
    EXPECT_EQ(platform::desktopExecProgram(GetParam().exec), GetParam().program);
}

const ExecCase execCases[] = {
    {"Plain", "gedit %U", "gedit"},
    {"Quoted", "\"/opt/Sublime Text/sublime_text\" --new %F", "/opt/Sublime Text/sublime_text"},
    {"QuotedEscapes", "\"/opt/a\\\\\"b\\\\$c\" %f", "/opt/a\"b$c"},
    {"SpaceEscapeStillSeparates", "/opt/my\\sEditor/bin %f", "/opt/my"},
    {"LeadingBlanks", "  \t code %F", "code"},
    {"Empty", "", std::nullopt},
    {"OnlyBlanks", "   ", std::nullopt},
    {"EmptyQuotes", "\"\" x", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, DesktopExecTest, testing::ValuesIn(execCases),
                         [](const testing::TestParamInfo<ExecCase>& info) { return info.param.name; });

TEST(FileUriTest, EncodesEverythingButUnreservedBytesAndSlashes) {
    EXPECT_EQ(platform::fileUri("/a/B-c_d.e~f"), "file:///a/B-c_d.e~f");
    EXPECT_EQ(platform::fileUri("/x y/'q'\"%\xC3\xA4"), "file:///x%20y/%27q%27%22%25%C3%A4");
}

} // namespace
