// The playground as a whole program on its own virtual X server, with the
// real graphics plug-in beside it: what the first start shows, workspaces
// opened from the command line (window title, recent list, the older ".qkw"
// name), load failures that leave the program running, and the quit.
// Settings and the Documents folder are scratch folders; the update check
// is marked as done so that no network is tried.

#include "app/AppTestSupport.h"
#include "app/DisplayLoss.h"
#include "app/XvfbFixture.h"
#include "app/XvfbSupport.h"
#include "vandril/app/OskeldUpdateChecker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkspace =
    R"({"graphicsApi": "zarn", "scene": {"objects": [{"id": 1, "name": "A", "shader": {"stages": null}}]}, "version": 2})";

class TrelvinXvfbTest : public apptest::XvfbFixture {
protected:
    void SetUp() override {
        apptest::XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        documents = scratch.path / "docs";
        fs::create_directories(documents);
        fs::create_directories(settingsFile().parent_path());
        nlohmann::json settings;
        settings["general"]["updateCheckTimestamp"] = OskeldUpdateChecker::systemTimestamp();
        std::ofstream(settingsFile()) << settings.dump();
    }
    void TearDown() override {
        if (HasFailure() && x.display != nullptr) {
            const auto* info = testing::UnitTest::GetInstance()->current_test_info();
            x.saveScreenshot(fs::path(APP_SCRATCH_DIR) / (std::string(info->name()) + ".ppm"));
        }
    }
    fs::path settingsFile() const { return scratch.path / "config" / "Oskeld" / "trelvin" / "trelvin.config"; }

    void start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TRELVIN_PATH);
        setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
        program = apptest::startOnDisplay(arguments, x.name, scratch.path / "config");
        unsetenv("XDG_DOCUMENTS_DIR");
        ASSERT_GT(program->pid, 0);
    }
    // Asks the program to quit as the desktop does (SIGTERM becomes SDL's quit event).
    int quit() {
        kill(program->pid, SIGTERM);
        return program->finish();
    }
    // The title of the program's top-level window, once it equals `expected` or 20 s pass.
    std::string waitForTitle(const std::string& expected) {
        std::string title;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            title = currentTitle();
            if (title == expected) {
                break;
            }
            // Polling another process's window: nothing here to wait on.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return title;
    }
    std::string currentTitle() {
        ::Window root = DefaultRootWindow(x.display);
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        std::string title;
        if (XQueryTree(x.display, root, &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count; ++i) {
                char* name = nullptr;
                if (XFetchName(x.display, children[i], &name) != 0 && name != nullptr) {
                    title = name;
                    XFree(name);
                }
            }
            XFree(children);
        }
        return title;
    }
    fs::path writeWorkspace(const std::string& name, const std::string& text = kWorkspace) {
        fs::create_directories(scratch.path / "w");
        std::ofstream(scratch.path / "w" / name, std::ios::binary) << text;
        return scratch.path / "w" / name;
    }
    // Writes five workspaces (r0 to r4) and lists them, in that order, as
    // Direct3D 11's recent workspaces in `settings`, read from the settings
    // file; returns the list.
    std::vector<std::string> listFiveRecentWorkspaces(nlohmann::json& settings) {
        std::ifstream(settingsFile()) >> settings;
        std::vector<std::string> recent;
        for (int i = 0; i < 5; ++i) {
            recent.push_back(writeWorkspace("r" + std::to_string(i) + ".qkzarn").generic_string());
        }
        settings["directx11"]["recentWorkspaces"] = recent;
        return recent;
    }
    nlohmann::json savedSettings() {
        std::ifstream in(settingsFile());
        return nlohmann::json::parse(in, nullptr, false);
    }

    // Starts the program over stand-in compiler helpers. Each hands every
    // message to a real helper of its own and its answer back, except a
    // message holding `marker` (a compile of a shader whose source holds it):
    // that one is never answered, as by a compiler that hangs on the shader.
    // Messages are a 4-byte length and that many bytes, and alternate: each
    // message of the program's is answered by one of the helper's (an answer
    // or a request for an include file). Before it hangs, and when its input
    // ends, a stand-in ends its real helper and waits for it, so that only
    // the stand-in itself is left to end. The stand-ins list their ids in
    // helperPids("stand-ins"), the real helpers theirs in "real", and the
    // stand-ins that hang theirs in "hung".
    void startOverHangingHelpers(std::vector<std::string> arguments, const std::string& marker) {
        helpers = scratch.path / "helpers";
        fs::create_directories(helpers);
        const fs::path real = fs::path(TRELVIN_PATH).parent_path() / "d3d11-hlsl-compiler";
        ASSERT_TRUE(fs::exists(real)) << real;
        const fs::path standIn = scratch.path / "stand-in-helper";
        std::ofstream(standIn) << "#!/bin/bash\n"
                               << "runs='" << helpers.string() << "'\n"
                               << "echo $$ >> \"$runs/stand-ins\"\n"
                               << "coproc REAL { exec '" << real.string() << "' \"$@\"; }\n"
                               << "echo $REAL_PID >> \"$runs/real\"\n"
                               << "m=$(mktemp -d \"$runs/m.XXXXXX\")\n"
                               << "endReal() { exec {REAL[1]}>&-; wait $REAL_PID; rm -rf \"$m\"; }\n"
                               << "relay() { head -c 4 > \"$m/n\" && [ -s \"$m/n\" ] && "
                                  "head -c \"$(od -An -tu4 \"$m/n\")\" > \"$m/b\" && cat \"$m/n\" \"$m/b\"; }\n"
                               << "while relay > \"$m/message\"; do\n"
                               << "  if grep -q '" << marker << "' \"$m/message\"; then\n"
                               << "    endReal; echo $$ >> \"$runs/hung\"; exec sleep 600\n"
                               << "  fi\n"
                               << "  cat \"$m/message\" >&${REAL[1]}\n"
                               << "  relay <&${REAL[0]} || break\n"
                               << "done\n"
                               << "endReal\n";
        fs::permissions(standIn, fs::perms::owner_all);
        setenv("SUITE_HLSL_COMPILER", standIn.c_str(), 1);
        start(std::move(arguments));
        unsetenv("SUITE_HLSL_COMPILER");
    }
    std::vector<pid_t> helperPids(const char* list) const {
        std::vector<pid_t> listed;
        std::ifstream in(helpers / list);
        for (pid_t pid = 0; in >> pid;) {
            listed.push_back(pid);
        }
        return listed;
    }
    // Asks the program to quit and expects it to end soon (the bound is
    // generous: a compile left running would hold it for a minute) and to
    // leave none of the helpers running.
    void quitAndExpectNoHelperLeft() {
        kill(program->pid, SIGTERM);
        const std::optional<int> ended = program->finishWithin(std::chrono::seconds(10));
        EXPECT_EQ(ended, std::optional<int>(0)) << program->output;
        // Ended: no such process, or one that has ended and waits to be
        // reaped by whoever took it over.
        const auto gone = [](pid_t pid) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) {
                return true;
            }
            const size_t name = line.rfind(')');
            return name != std::string::npos && line.compare(name, 3, ") Z") == 0;
        };
        // The program reaps the stand-ins it started before it ends.
        EXPECT_GE(helperPids("stand-ins").size(), 1u);
        for (pid_t pid : helperPids("stand-ins")) {
            EXPECT_TRUE(gone(pid)) << "stand-in helper " << pid << " still runs";
        }
        // A real helper ends when its stand-in does (its input ends then), on
        // its own time when the stand-in was killed in the middle of a message.
        for (pid_t pid : helperPids("real")) {
            EXPECT_TRUE(apptest::waitUntil([&] { return gone(pid); }, std::chrono::seconds(10)))
                << "real helper " << pid << " still runs";
        }
        for (const char* list : {"stand-ins", "real"}) {
            for (pid_t pid : helperPids(list)) {
                if (!gone(pid)) {
                    kill(pid, SIGKILL);
                }
            }
        }
    }

    apptest::ScratchFolder scratch;
    fs::path documents;
    fs::path helpers;
    std::unique_ptr<apptest::Child> program;
};

TEST_F(TrelvinXvfbTest, FirstStartReportsTheMissingDefaultWorkspaceAndRunsWithoutOne) {
    start({});
    const std::string expected =
        "Failed to load workspace '" + (documents / "Trelvin" / "Pellmar.qkzarn").string() + "'. File does not exist.";
    EXPECT_TRUE(program->waitFor(expected)) << program->output;
    EXPECT_EQ(waitForTitle("trelvin"), "trelvin");
    EXPECT_EQ(quit(), 0) << program->output;
    EXPECT_FALSE(fs::exists(documents / "Trelvin")) << "init never creates a workspace";
    // Started outside the source tree, where the compiled-in shaders' folders
    // do not exist: they are not watched, and nothing complains about it.
    EXPECT_FALSE(fs::exists("src/trelvin/shaders")) << "the test runs outside the source tree";
    EXPECT_EQ(program->output.find("Cannot watch"), std::string::npos) << program->output;
}

TEST_F(TrelvinXvfbTest, OpenedWorkspaceNamesTheTitleAndTheRecentList) {
    const fs::path path = writeWorkspace("a.qkzarn");
    start({path.string()});
    EXPECT_EQ(waitForTitle("trelvin | DirectX 11 (" + path.string() + ")"),
              "trelvin | DirectX 11 (" + path.string() + ")")
        << program->output;
    EXPECT_EQ(quit(), 0) << program->output;
    const nlohmann::json settings = savedSettings();
    EXPECT_EQ(settings["directx11"]["recentWorkspaces"], nlohmann::json::array({path.generic_string()}))
        << settings.dump();
}

// A relative command-line path is made absolute, so the recent list names the file itself.
TEST_F(TrelvinXvfbTest, OlderWorkspaceFileIsRenamedForTheRunningApi) {
    const fs::path old = writeWorkspace("b.qkw");
    const fs::path renamed = scratch.path / "w" / "b.qkzarn";
    start({old.string()});
    EXPECT_EQ(waitForTitle("trelvin | DirectX 11 (" + renamed.string() + ")"),
              "trelvin | DirectX 11 (" + renamed.string() + ")")
        << program->output;
    EXPECT_EQ(quit(), 0) << program->output;
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_EQ(savedSettings()["directx11"]["recentWorkspaces"], nlohmann::json::array({renamed.generic_string()}));
}

TEST_F(TrelvinXvfbTest, RecentWorkspaceIsOpenedWithoutAPathAndOlderEntryIsMigrated) {
    const fs::path recent = writeWorkspace("recent.qkzarn");
    nlohmann::json settings;
    std::ifstream(settingsFile()) >> settings;
    settings["general"]["recentWorkspace"] = recent.generic_string();
    std::ofstream(settingsFile()) << settings.dump();
    start({});
    EXPECT_EQ(waitForTitle("trelvin | DirectX 11 (" + recent.string() + ")"),
              "trelvin | DirectX 11 (" + recent.string() + ")")
        << program->output;
    EXPECT_EQ(quit(), 0) << program->output;
    const nlohmann::json saved = savedSettings();
    EXPECT_FALSE(saved["general"].contains("recentWorkspace")) << saved.dump();
    EXPECT_EQ(saved["directx11"]["recentWorkspaces"], nlohmann::json::array({recent.generic_string()}));
}

// Reopening the third of five recent workspaces moves it to the front; the
// list stays at five without duplicates, and the other API's list is kept.
TEST_F(TrelvinXvfbTest, ReopeningARecentWorkspaceMovesItFirst) {
    nlohmann::json settings;
    const std::vector<std::string> recent = listFiveRecentWorkspaces(settings);
    settings["opengl"]["recentWorkspaces"] = {"/g/x.qkogl"};
    std::ofstream(settingsFile()) << settings.dump();
    start({recent[2]});
    EXPECT_EQ(waitForTitle("trelvin | DirectX 11 (" + recent[2] + ")"), "trelvin | DirectX 11 (" + recent[2] + ")")
        << program->output;
    EXPECT_EQ(quit(), 0) << program->output;
    const nlohmann::json saved = savedSettings();
    EXPECT_EQ(saved["directx11"]["recentWorkspaces"],
              nlohmann::json::array({recent[2], recent[0], recent[1], recent[3], recent[4]}))
        << saved.dump();
    EXPECT_EQ(saved["opengl"]["recentWorkspaces"], nlohmann::json::array({"/g/x.qkogl"}));
}

TEST_F(TrelvinXvfbTest, SixthRecentWorkspaceDropsTheOldest) {
    nlohmann::json settings;
    const std::vector<std::string> recent = listFiveRecentWorkspaces(settings);
    std::ofstream(settingsFile()) << settings.dump();
    const std::string sixth = writeWorkspace("r5.qkzarn").generic_string();
    start({sixth});
    EXPECT_EQ(waitForTitle("trelvin | DirectX 11 (" + sixth + ")"), "trelvin | DirectX 11 (" + sixth + ")")
        << program->output;
    EXPECT_EQ(quit(), 0) << program->output;
    EXPECT_EQ(savedSettings()["directx11"]["recentWorkspaces"],
              nlohmann::json::array({sixth, recent[0], recent[1], recent[2], recent[3]}));
}

// An OpenGL workspace asks for a restart in OpenGL, whose plug-in is not
// here: the switch falls back to Direct3D 11, which says so in an error
// dialog (its text logged too), drops that workspace instead of asking
// again, and opens its usual choice.
TEST_F(TrelvinXvfbTest, OpenGlWorkspaceRestartFailsBackToDirect3D11Once) {
    const fs::path path = writeWorkspace("g.qkogl", R"({"graphicsApi": "opengl", "version": 2})");
    start({path.string()});
    EXPECT_TRUE(program->waitFor("Opened 'opengl' workspace when application is using 'DirectX11'")) << program->output;
    EXPECT_TRUE(program->waitFor("Failed to load opengl library")) << program->output;
    EXPECT_TRUE(program->waitFor("The OpenGL back end is not available; the program stays on DirectX 11. The "
                                 "workspace '" + path.string() + "' is for OpenGL and was not opened."))
        << program->output;
    EXPECT_TRUE(program->waitFor("Pellmar.qkzarn'. File does not exist.")) << program->output;
    EXPECT_EQ(waitForTitle("trelvin"), "trelvin");
    EXPECT_EQ(quit(), 0) << program->output;
    size_t requests = 0;
    for (size_t at = 0; (at = program->output.find("Opened 'opengl' workspace", at)) != std::string::npos; ++at) {
        ++requests;
    }
    EXPECT_EQ(requests, 1u) << program->output;
}

// A named pipe is refused before it is opened: a load waiting in its open
// would hold the program's quit until some writer came.
TEST_F(TrelvinXvfbTest, NamedPipeWorkspaceIsRefusedAndTheProgramQuits) {
    fs::create_directories(scratch.path / "w");
    const fs::path pipe = scratch.path / "w" / "pipe.qkzarn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    start({pipe.string()});
    ASSERT_TRUE(program->waitFor("Failed to load workspace '" + pipe.string() + "'. Not a regular file."))
        << program->output;
    EXPECT_EQ(waitForTitle("trelvin"), "trelvin");
    EXPECT_EQ(quit(), 0) << program->output;
}

// Quitting while the compiler helper is busy on a compile that never ends:
// the workspace's pixel shader hangs its stand-in helper, the program's own
// shaders compile as usual. Asked to quit, the program ends that compile
// instead of waiting out the compile time limit (60 s), ends, and leaves
// none of the helpers it started running.
TEST_F(TrelvinXvfbTest, QuitsWhileACompileNeverEndsAndLeavesNoHelperBehind) {
    fs::create_directories(scratch.path / "w");
    std::ofstream(scratch.path / "w" / "o.vertex.hlsl")
        << "float4x4 gObjectToClip;\nfloat4 vsmain(float3 p : POSITION) : SV_Position { return mul(float4(p, 1), "
           "gObjectToClip); }\n";
    std::ofstream(scratch.path / "w" / "o.pixel.hlsl")
        << "// HANGS-THE-STAND-IN\nfloat4 psmain() : SV_Target { return 1; }\n";
    const fs::path path = writeWorkspace("hang.qkzarn", R"({"graphicsApi": "directx11", "version": 2, "scene": {
        "objects": [{"id": 1, "name": "A", "meshPrimitive": "cube", "shader": {"stages": {
            "vertex": {"file": "o.vertex.hlsl", "entryPoint": "vsmain"},
            "pixel": {"file": "o.pixel.hlsl", "entryPoint": "psmain"}}}}]}})");
    startOverHangingHelpers({path.string()}, "HANGS-THE-STAND-IN");
    ASSERT_TRUE(apptest::waitUntil([&] { return !helperPids("hung").empty(); }, std::chrono::seconds(60)))
        << program->output;
    quitAndExpectNoHelperLeft();
}

// A switch of graphics API waits for the loads of the API it leaves: a
// compile that never ends there (here the user interface's own shader, which
// every start compiles) is ended instead of holding the switch. The OpenGL
// workspace asks for a switch the program cannot make; it says so, and
// stays on Direct3D 11.
TEST_F(TrelvinXvfbTest, SwitchOfGraphicsApiEndsACompileThatNeverEnds) {
    const fs::path path = writeWorkspace("g.qkogl", R"({"graphicsApi": "opengl", "version": 2})");
    startOverHangingHelpers({path.string()}, "gEncodeSrgb");
    ASSERT_TRUE(apptest::waitUntil([&] { return !helperPids("hung").empty(); }, std::chrono::seconds(60)))
        << program->output;
    EXPECT_TRUE(program->waitFor("The OpenGL back end is not available", std::chrono::seconds(10)))
        << program->output;
    quitAndExpectNoHelperLeft();
}

struct FailureCase {
    const char* name;
    const char* text;
    const char* log;
};

class TrelvinLoadFailureTest : public TrelvinXvfbTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(TrelvinLoadFailureTest, FailedLoadLeavesTheProgramRunning) {
    fs::path path = scratch.path / "w" / "missing.qkzarn";
    if (std::string(GetParam().name) == "Folder") {
        path = scratch.path / "w" / "folder.qkzarn";
        fs::create_directories(path);
    } else if (GetParam().text != nullptr) {
        path = writeWorkspace("f.qkzarn", GetParam().text);
    }
    start({path.string()});
    EXPECT_TRUE(program->waitFor(GetParam().log)) << program->output;
    EXPECT_EQ(waitForTitle("trelvin"), "trelvin");
    EXPECT_EQ(quit(), 0) << program->output;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TrelvinLoadFailureTest,
    testing::Values(FailureCase{"Missing", nullptr, "File does not exist."},
                    FailureCase{"Folder", nullptr, "Could not open file stream."},
                    FailureCase{"NoGraphicsApi", R"({"version": 2})", "Failed to find a valid graphics api"},
                    FailureCase{"Malformed", "{", "Error deserializing workspace. Parse error"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The playground where no display can be reached, and where its display's
// server ends while it runs: each time it ends soon, saying why, with a
// failure code. Settings and Documents are scratch folders, as above.
class TrelvinDisplayLossTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(scratch.path / "docs");
        fs::create_directories(scratch.path / "config" / "Oskeld" / "trelvin");
        nlohmann::json settings;
        settings["general"]["updateCheckTimestamp"] = OskeldUpdateChecker::systemTimestamp();
        std::ofstream(scratch.path / "config" / "Oskeld" / "trelvin" / "trelvin.config") << settings.dump();
        environment.set("XDG_DOCUMENTS_DIR", (scratch.path / "docs").string());
    }
    apptest::ScratchFolder scratch;
    apptest::ScopedEnvironment environment;
};

struct NoDisplayCase {
    const char* name;
    // DISPLAY, or empty for none.
    std::string display;
};

class TrelvinNoDisplayTest : public TrelvinDisplayLossTest, public testing::WithParamInterface<NoDisplayCase> {};

TEST_P(TrelvinNoDisplayTest, SaysSoAndEndsWithAFailure) {
    const std::string& display = GetParam().display;
    if (!display.empty() && apptest::displayServed(display)) {
        GTEST_SKIP() << display << " is served here";
    }
    const auto program = apptest::startWithoutDisplay({TRELVIN_PATH}, display, scratch.path / "config");
    ASSERT_GT(program->pid, 0);
    const std::optional<int> code = program->finishWithin(std::chrono::seconds(60));
    ASSERT_TRUE(code.has_value()) << "still running without a display\n" << program->output;
    EXPECT_EQ(*code, 1) << program->output;
    EXPECT_NE(program->output.find("Cannot open a window: no display found"), std::string::npos) << program->output;
}

INSTANTIATE_TEST_SUITE_P(Displays, TrelvinNoDisplayTest,
                         testing::Values(NoDisplayCase{"Unset", ""}, NoDisplayCase{"WithoutAServer", apptest::kUnservedDisplay}),
                         [](const testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

class TrelvinLostDisplayTest : public TrelvinDisplayLossTest, public testing::WithParamInterface<apptest::DisplayLossMoment> {};

TEST_P(TrelvinLostDisplayTest, EndsWithAFailureSoonAfterItsDisplayGoes) {
    if (!apptest::xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    testsupport::OwnXServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    apptest::expectEndsWhenItsDisplayGoes({TRELVIN_PATH, "-g", "zarn"}, server, scratch.path / "config", GetParam());
}

// The first start reports the missing default workspace in its first frame.
INSTANTIATE_TEST_SUITE_P(Moments, TrelvinLostDisplayTest,
                         testing::Values(apptest::DisplayLossMoment{"WhileStarting", "", 0},
                                         apptest::DisplayLossMoment{"AtTheFirstFrame", "File does not exist.", 0},
                                         apptest::DisplayLossMoment{"HalfASecondIn", "File does not exist.", 500},
                                         apptest::DisplayLossMoment{"TwoSecondsIn", "File does not exist.", 2000}),
                         [](const testing::TestParamInfo<apptest::DisplayLossMoment>& info) { return std::string(info.param.name); });

} // namespace
