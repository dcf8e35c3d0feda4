// The program as a process: a scratch copy of it (hard-linked, so its folder
// is the scratch folder) without the graphics plug-in beside it. Start-up
// then fails at the plug-in of the chosen API, which shows which API the
// command line chose; settings go to a scratch configuration folder.

#include "app/AppTestSupport.h"
#include "platform/process/ProcessLauncher.h"
#include "trelvin/app/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TrelvinCommandLineTest : public testing::Test {
protected:
    void SetUp() override {
        programFolder = scratch.path / "bin";
        fs::create_directories(programFolder);
        fs::create_hard_link(TRELVIN_PATH, programFolder / "trelvin");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", (scratch.path / "config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("XDG_CONFIG_HOME");
    }
    platform::ProcessOutput run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), (programFolder / "trelvin").string());
        auto result = platform::systemProcessLauncher().run(arguments);
        EXPECT_TRUE(result.has_value());
        return result.value_or(platform::ProcessOutput{-1, "not started", false, {}});
    }
    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    apptest::ScratchFolder scratch;
    fs::path programFolder;
};

struct ApiCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* plugin;
};

class TrelvinApiChoiceTest : public TrelvinCommandLineTest, public testing::WithParamInterface<ApiCase> {};

// Without a plug-in beside it the program cannot start: exit code 1 after
// "Failed to initialize application", and the plug-in it looked for shows
// which API the command line chose.
TEST_P(TrelvinApiChoiceTest, FailsToStartWithThePluginOfTheChosenApi) {
    const auto out = run(GetParam().arguments);
    EXPECT_EQ(out.exitCode, 1) << out.output;
    EXPECT_TRUE(contains(out.output, std::string("Failed to load ") + GetParam().plugin + " library")) << out.output;
    EXPECT_TRUE(contains(out.output, "Failed to initialize application")) << out.output;
}

INSTANTIATE_TEST_SUITE_P(
    Apis, TrelvinApiChoiceTest,
    testing::Values(ApiCase{"gl", {"-g", "gl"}, "opengl"}, ApiCase{"opengl", {"-g", "opengl"}, "opengl"},
                    ApiCase{"ogl", {"--graphicsapi=ogl"}, "opengl"}, ApiCase{"GL", {"-g", "GL"}, "zarn"},
                    ApiCase{"OpenGL", {"-g", "OpenGL"}, "zarn"}, ApiCase{"foo", {"-g", "foo"}, "zarn"},
                    ApiCase{"zarn", {"-g", "zarn"}, "zarn"}, ApiCase{"none", {}, "zarn"},
                    ApiCase{"workspaceOnly", {"a.qkzarn"}, "zarn"}),
    [](const testing::TestParamInfo<ApiCase>& info) { return std::string(info.param.name); });

TEST_F(TrelvinCommandLineTest, HelpListsValueNamesAndExitsWithZeroWithoutWindow) {
    const auto out = run({"-h"});
    EXPECT_EQ(out.exitCode, 0) << out.output;
    EXPECT_TRUE(contains(out.output, "<api>")) << out.output;
    EXPECT_TRUE(contains(out.output, "<workspace_file>")) << out.output;
    EXPECT_FALSE(contains(out.output, "Failed to initialize application")) << out.output;
    EXPECT_FALSE(fs::exists(scratch.path / "config")) << "no settings were read or written";
    // The help alone: no error line before it.
    EXPECT_FALSE(contains(out.output, "[error]")) << out.output;
    EXPECT_TRUE(contains(out.output, "trelvin: a shader playground")) << out.output;
}

TEST_F(TrelvinCommandLineTest, TwoWorkspacePathsAreAnErrorLoggedAndPrintedWithExitCodeOne) {
    const auto out = run({"a.qkzarn", "b.qkzarn"});
    EXPECT_EQ(out.exitCode, 1) << out.output;
    EXPECT_TRUE(contains(out.output, "[error] The following argument was not expected: b.qkzarn")) << out.output;
    EXPECT_TRUE(contains(out.output, "Run with --help for more information.")) << out.output;
    EXPECT_FALSE(contains(out.output, "Failed to initialize application")) << out.output;
}

TEST_F(TrelvinCommandLineTest, OptionWithoutValueIsAnError) {
    const auto out = run({"-g"});
    EXPECT_EQ(out.exitCode, 1) << out.output;
    EXPECT_FALSE(contains(out.output, "Failed to initialize application")) << out.output;
}

TEST(TrelvinGraphicsApiTextTest, MapsWholeTextCaseSensitively) {
    const struct {
        const char* text;
        GraphicsApi api;
    } cases[] = {{"gl", GraphicsApi::OpenGL},           {"opengl", GraphicsApi::OpenGL},
                 {"ogl", GraphicsApi::OpenGL},          {"zarn", GraphicsApi::Direct3D11},
                 {"directx11", GraphicsApi::Direct3D11}, {"d3d11", GraphicsApi::Direct3D11},
                 {"GL", GraphicsApi::Direct3D11},       {"OpenGL", GraphicsApi::Direct3D11},
                 {"gl ", GraphicsApi::Direct3D11},      {"", GraphicsApi::Direct3D11}};
    for (const auto& entry : cases) {
        EXPECT_EQ(trelvin::graphicsApiFromText(entry.text), entry.api) << entry.text;
    }
}

} // namespace
