// The framework as a whole program: the probe program starts from its own
// folder (a scratch copy of the program with the plug-in variant the test
// puts beside it), with its settings under a scratch configuration folder.

#include "platform/process/ProcessLauncher.h"
#include "platform/testsupport/ScopedEnvironment.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AppProbeTest : public testing::Test {
protected:
    void SetUp() override {
        keepDriversLoaded();
        programFolder = scratch.path / "bin";
        fs::create_directories(programFolder);
        // A hard link: the program's folder, as the program sees it, is the scratch folder.
        fs::create_hard_link(APP_PROBE_PATH, programFolder / "vandril_app_probe");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", (scratch.path / "config").c_str(), 1);
        setenv("RECORDING_PLUGIN_LOG", (scratch.path / "plugin.log").c_str(), 1);
        unsetenv("RECORDING_PLUGIN_MODE");
    }
    void TearDown() override {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("RECORDING_PLUGIN_LOG");
    }
    platform::ProcessOutput probe(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), (programFolder / "vandril_app_probe").string());
        auto result = platform::systemProcessLauncher().run(arguments);
        EXPECT_TRUE(result.has_value());
        return result.value_or(platform::ProcessOutput{-1, "not started", false, {}});
    }
    std::string pluginLog() { return apptest::readText(scratch.path / "plugin.log"); }

    apptest::ScratchFolder scratch;
    fs::path programFolder;
};

TEST_F(AppProbeTest, StartupWithoutPluginFailsAfterTheWindowExists) {
    const auto out = probe({});
    EXPECT_EQ(out.exitCode, 1) << out.output;
    EXPECT_NE(out.output.find("Failed to load zarn library"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("Failed to initialize application"), std::string::npos);
    EXPECT_NE(out.output.find("probe: window exists"), std::string::npos);
}

// Only the file beside the program counts: a library of the same name in the
// working directory or on the library path is never loaded.
TEST_F(AppProbeTest, PluginInTheWorkingDirectoryIsNeverLoaded) {
    const fs::path planted = scratch.path / "work";
    fs::create_directories(planted);
    apptest::installPlugin("zarn", planted, "libzarn.so");
    const auto out = [&] {
        const testing_support::ScopedEnvironment libraryPath("LD_LIBRARY_PATH", planted.string());
        return probe({"--cwd", planted.string()});
    }();
    EXPECT_EQ(out.exitCode, 1) << out.output;
    EXPECT_NE(out.output.find("Failed to load zarn library"), std::string::npos) << out.output;
    EXPECT_FALSE(fs::exists(scratch.path / "plugin.log")) << pluginLog();
}

TEST_F(AppProbeTest, MissingSelectorLeavesTheSelectorNull) {
    apptest::installPlugin("no-selector", programFolder, "libzarn.so");
    const auto out = probe({});
    EXPECT_EQ(out.exitCode, 1) << out.output;
    EXPECT_NE(out.output.find("Failed to get zarn select sampler hash function."), std::string::npos);
    EXPECT_NE(out.output.find("probe: selectSamplerHash null"), std::string::npos) << out.output;
}

TEST_F(AppProbeTest, RunsUntilQuitThenTearsDownInOrderAndSavesSettings) {
    apptest::installPlugin("zarn", programFolder, "libzarn.so");
    const auto out = probe({"--quit-after", "3"});
    EXPECT_EQ(out.exitCode, 0) << out.output;
    EXPECT_NE(out.output.find("probe: init"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("probe: loop ended"), std::string::npos);
    EXPECT_EQ(pluginLog(), "loaded\ncontext created\nkernel created\nkernel released\ncontext released\n"
                           "unloaded window=released\n");
    EXPECT_TRUE(fs::is_regular_file(scratch.path / "config" / "VandrilTests" / "AppProbe" / "AppProbe.config"));
}

TEST_F(AppProbeTest, SwitchToTheSameApiReinitialisesInTheProgramFolder) {
    apptest::installPlugin("zarn", programFolder, "libzarn.so");
    const auto out = probe({"--switch-to", "1", "--quit-after", "3", "--cwd", scratch.path.string()});
    EXPECT_EQ(out.exitCode, 0) << out.output;
    const size_t shutdown = out.output.find("probe: shutdown");
    const size_t reinit = out.output.find("probe: reinit cwd=" + fs::canonical(programFolder).string() + "\n");
    ASSERT_NE(shutdown, std::string::npos) << out.output;
    ASSERT_NE(reinit, std::string::npos) << out.output;
    EXPECT_LT(shutdown, reinit);
    EXPECT_EQ(pluginLog(), "loaded\ncontext created\nkernel created\nkernel released\ncontext released\n"
                           "unloaded window=released\nloaded\ncontext created\nkernel created\nkernel released\n"
                           "context released\nunloaded window=released\n");
}

} // namespace
