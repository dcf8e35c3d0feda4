#include "vandril/app/Application.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/OskeldUpdateChecker.h"
#include "vandril/core/FileCache.h"

#include "vandril/render/GraphicsContext.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"
#include "vandril/render/SamplerHashSelector.h"

#include "../support/FileNodes.h"
#include "../support/LogCapture.h"
#include "AppTestSupport.h"
#include "LoopbackOptions.h"
#include "SignalRecorder.h"
#include "TlsTestServer.h"
#include "embedded/documentFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <fstream>
#include <future>
#include <optional>

namespace {

namespace fs = std::filesystem;
using apptest::SignalRecorder;

// Records the shell's calls; canQuit answers from a list (true once empty),
// update runs a hook (the tests advance the fake clock there).
class RecordingImplementation : public AppImplementation {
public:
    void update() override {
        calls.push_back("update");
        if (onUpdate) {
            onUpdate();
        }
    }
    void shutdown() override {
        calls.push_back("shutdown");
        if (onShutdown) {
            onShutdown();
        }
    }
    void reinit() override {
        calls.push_back("reinit");
        failedApiAtReinit = application->failedGraphicsApi;
    }
    bool onlyWaiting() override { return waiting ? waiting() : false; }
    bool canQuit() override {
        calls.push_back("canQuit");
        if (answers.empty()) {
            return true;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void init() override { calls.push_back("init"); }

    std::vector<std::string> calls;
    std::deque<bool> answers;
    std::function<void()> onUpdate;
    std::function<void()> onShutdown;
    std::function<bool()> waiting;
    std::optional<GraphicsApi> failedApiAtReinit;
};

// An Application of its own per test: SDL on the offscreen driver, a scratch
// folder as the program's folder (plug-ins are copied in as needed) and as
// the data directory, and a fake clock whose sleeps advance it.
class ApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        keepDriversLoaded();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("RECORDING_PLUGIN_MODE");
        setenv("RECORDING_PLUGIN_LOG", (scratch.path / "plugin.log").c_str(), 1);
        savedDirectory = fs::current_path();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->initSdl());
        app->basePath = scratch.path / "bin";
        fs::create_directories(app->basePath);
        app->applicationName = "AppTest";
        app->dataDirectory = scratch.path / "data";
        ASSERT_TRUE(app->loadSettings());
        app->clock = [this] { return now; };
        app->sleep = [this](double ns) {
            sleeps.push_back(ns);
            now += int64_t(ns);
        };
        auto implementation = std::make_unique<RecordingImplementation>();
        impl = implementation.get();
        app->implementation = std::move(implementation);
        app->implementation->application = app.get();
    }
    void TearDown() override {
        app.reset();
        fs::current_path(savedDirectory);
        unsetenv("RECORDING_PLUGIN_MODE");
        unsetenv("RECORDING_PLUGIN_LOG");
        selectSamplerHash = selectSamplerNameHash;
    }
    void install(const std::string& variant, const std::string& file = "libzarn.so") {
        apptest::installPlugin(variant, app->basePath, file);
    }
    void pushQuit() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    std::string pluginLog() { return apptest::readText(scratch.path / "plugin.log"); }
    fs::path settingsFile() { return app->dataDirectory / "AppTest.config"; }

    apptest::ScratchFolder scratch;
    fs::path savedDirectory;
    std::unique_ptr<Application> app;
    RecordingImplementation* impl = nullptr;
    int64_t now = 1'000'000'000'000;
    std::vector<double> sleeps;
};

TEST_F(ApplicationTest, PacingSleepsTheRestOfTheFramePeriodFromThePreviousStart) {
    int64_t frameCost = 0;
    impl->onUpdate = [&] { now += frameCost; };
    app->frame(); // the first frame is measured from 0 and never sleeps
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(app->frameStartTime, now);
    frameCost = 20'000'000;
    app->frame();
    EXPECT_TRUE(sleeps.empty());
    const int64_t start = app->frameStartTime;
    frameCost = 5'000'000;
    app->frame();
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_DOUBLE_EQ(sleeps[0], 10.384614944458008 * 1e6);
    EXPECT_EQ(app->previousFrameStartTime, start);
    EXPECT_EQ(app->frameStartTime, now);
}

// While the implementation is only waiting, a frame sleeps on in slices of
// one frame period until the waiting period from its start has passed; it
// stops sooner when the implementation stops waiting or a callback for the
// main thread is queued.
TEST_F(ApplicationTest, PacingWhileOnlyWaitingSleepsInFramePeriodsUntilTheWaitingPeriod) {
    const double period = Application::kTargetFramePeriodMs * 1e6;
    const auto sleptSince = [&](size_t first) {
        double total = 0.0;
        for (size_t index = first; index < sleeps.size(); ++index) {
            EXPECT_LE(sleeps[index], period);
            total += sleeps[index];
        }
        return total;
    };
    app->frame(); // the first frame starts the measure
    impl->waiting = [] { return true; };
    int64_t start = app->frameStartTime;
    app->frame();
    EXPECT_GT(sleeps.size(), 2u);
    EXPECT_EQ(app->frameStartTime - start, Application::kWaitingFramePeriodNs);
    EXPECT_NEAR(sleptSince(0), double(Application::kWaitingFramePeriodNs), 10.0);

    // The implementation stops waiting after its second question.
    int questions = 0;
    impl->waiting = [&] { return ++questions <= 1; };
    size_t first = sleeps.size();
    start = app->frameStartTime;
    app->frame();
    EXPECT_EQ(sleeps.size() - first, 2u);
    EXPECT_NEAR(double(app->frameStartTime - start), 2 * period, 2.0);

    // A callback queued for the main thread ends the wait at once.
    struct Counting : TaskManager::ICallback {
        explicit Counting(int& counter) : count(counter) {}
        void run() override { ++count; }
        int& count;
    };
    impl->waiting = [] { return true; };
    int ran = 0;
    impl->onUpdate = [&] {
        if (ran == 0) {
            app->taskManager.findCallbackQueue(Application::kMainThreadQueue)
                ->push(std::make_unique<Counting>(ran));
        }
    };
    first = sleeps.size();
    app->frame();
    EXPECT_EQ(sleeps.size() - first, 1u);
    impl->onUpdate = nullptr;
    app->frame();
    EXPECT_EQ(ran, 1);
    impl->waiting = nullptr;
    first = sleeps.size();
    start = app->frameStartTime;
    app->frame();
    EXPECT_NEAR(double(app->frameStartTime - start), period, 1.0);
}

TEST_F(ApplicationTest, AutosaveWaitsForMoreThanOneSecondAndSavesOnce) {
    app->settings->setInt("test", "value", 7);
    const int64_t firstChange = app->settings->firstDirtyTime();
    now = firstChange + 900'000'000;
    app->frame();
    EXPECT_TRUE(app->settings->isDirty());
    EXPECT_FALSE(fs::exists(settingsFile()));
    now = firstChange + 1'100'000'000;
    app->frame();
    EXPECT_FALSE(app->settings->isDirty());
    ASSERT_TRUE(fs::exists(settingsFile()));
    fs::remove(settingsFile());
    now += 2'000'000'000;
    app->frame();
    EXPECT_FALSE(fs::exists(settingsFile()));
}

TEST_F(ApplicationTest, FailingAutosaveRetriesOnceASecondAndLogsOnce) {
    app->settings->setInt("test", "value", 7);
    // A folder where the file should be makes every save fail.
    fs::create_directories(settingsFile() / "blocker");
    LogCapture log;
    const int64_t firstChange = app->settings->firstDirtyTime();
    now = firstChange + 1'100'000'000;
    app->frame();
    now += 500'000'000;
    app->frame();
    now += 600'000'000;
    app->frame();
    const std::string text = log.text();
    size_t failures = 0;
    for (size_t at = text.find("Failed to save the settings"); at != std::string::npos;
         at = text.find("Failed to save the settings", at + 1)) {
        ++failures;
    }
    EXPECT_EQ(failures, 1u) << text;
    fs::remove_all(settingsFile());
    now += 1'100'000'000;
    app->frame();
    EXPECT_FALSE(app->settings->isDirty());
    EXPECT_TRUE(fs::is_regular_file(settingsFile()));
}

TEST_F(ApplicationTest, RunSavesSettingsAtTheEndEvenWhenClean) {
    impl->onUpdate = [&] {
        app->forceQuit = true;
        pushQuit();
    };
    app->run();
    EXPECT_TRUE(fs::exists(settingsFile()));
}

TEST_F(ApplicationTest, QuitAsksCanQuitUnlessForced) {
    impl->answers = {false};
    pushQuit();
    app->frame();
    EXPECT_TRUE(app->running);
    pushQuit();
    app->frame();
    EXPECT_FALSE(app->running);
    EXPECT_EQ(std::count(impl->calls.begin(), impl->calls.end(), "canQuit"), 2);
    app->running = true;
    app->forceQuit = true;
    pushQuit();
    app->frame();
    EXPECT_FALSE(app->running);
    EXPECT_EQ(std::count(impl->calls.begin(), impl->calls.end(), "canQuit"), 2);
}

TEST_F(ApplicationTest, EventsTheLoopDoesNotHandleAreLoggedAndNotPassedOn) {
    app->window = std::make_shared<Window>("AppTest", 320, 200, false);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    LogCapture log;
    // SDL copies the message a window-manager event points to; its header
    // (with X11's own Window type) stays out, a zeroed block larger than the
    // message stands in (an X event is 192 bytes).
    alignas(16) unsigned char message[1024] = {};
    for (uint32_t type : {uint32_t(SDL_SYSWMEVENT), uint32_t(SDL_TEXTEDITING)}) {
        SDL_Event event{};
        event.type = type;
        event.syswm.msg = type == SDL_SYSWMEVENT ? reinterpret_cast<SDL_SysWMmsg*>(message) : nullptr;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    app->frame();
    EXPECT_NE(log.text().find("debug: Unhandled sdl event 513\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("debug: Unhandled sdl event 770\n"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("in the window"), std::string::npos) << log.text();
}

TEST_F(ApplicationTest, KeyHeldOverThreeFramesIsPressedOnceAndHeldEachFrame) {
    app->window = std::make_shared<Window>("AppTest", 320, 200, false);
    SignalRecorder recorder;
    auto pressed = app->window->keyboard.pressed.connect(&recorder, &SignalRecorder::keyPressed);
    auto held = app->window->keyboard.held.connect(&recorder, &SignalRecorder::keyHeld);
    auto shortcut = app->addKeyboardShortcut(Keyboard::Key::A, {}).connect(&recorder, &SignalRecorder::shortcut);
    SDL_Event down = apptest::keyEvent(SDL_KEYDOWN, SDLK_a);
    SDL_PushEvent(&down);
    for (int frame = 0; frame < 3; ++frame) {
        app->frame();
    }
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"pressed 97", "shortcut 97", "held 97", "held 97", "held 97"}));
}

// Keys pressed and released between two frames (a short tap while a frame
// takes long) are each seen down for one frame: Ctrl+A reaches its shortcut,
// and a key tapped twice is pressed twice. Text typed after a key keeps its place.
TEST_F(ApplicationTest, KeysPressedAndReleasedWithinOneFrameAreEachSeenDown) {
    app->window = std::make_shared<Window>("AppTest", 320, 200, false);
    SignalRecorder recorder;
    auto pressed = app->window->keyboard.pressed.connect(&recorder, &SignalRecorder::keyPressed);
    auto held = app->window->keyboard.held.connect(&recorder, &SignalRecorder::keyHeld);
    auto shortcut = app->addKeyboardShortcut(Keyboard::Key::A, {KeyboardShortcut::Modifier::Ctrl})
                        .connect(&recorder, &SignalRecorder::shortcut);
    for (const auto& [type, sym] : {std::pair{SDL_KEYDOWN, SDLK_LCTRL}, std::pair{SDL_KEYDOWN, SDLK_a},
                                    std::pair{SDL_KEYUP, SDLK_a}, std::pair{SDL_KEYUP, SDLK_LCTRL},
                                    std::pair{SDL_KEYDOWN, SDLK_RETURN}, std::pair{SDL_KEYUP, SDLK_RETURN},
                                    std::pair{SDL_KEYDOWN, SDLK_RETURN}, std::pair{SDL_KEYUP, SDLK_RETURN}}) {
        SDL_Event event = apptest::keyEvent(type, sym);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    std::vector<std::vector<std::string>> frames;
    for (int frame = 0; frame < 5; ++frame) {
        recorder.events.clear();
        app->frame();
        frames.push_back(recorder.events);
    }
    using Events = std::vector<std::string>;
    EXPECT_EQ(frames, (std::vector<Events>{
                          {"pressed 33", "pressed 97", "shortcut 97", "held 33", "held 97"},
                          {"pressed 123", "held 123"},
                          {},
                          {"pressed 123", "held 123"},
                          {}}));
}

// --- Start-up over the recording plug-in.

TEST_F(ApplicationTest, InitializeLoadsThePluginAndInstallsTheDefaultStates) {
    install("zarn");
    ASSERT_TRUE(app->loadGraphicsApi(GraphicsApi::Direct3D11));
    EXPECT_EQ(app->graphicsApi, GraphicsApi::Direct3D11);
    EXPECT_EQ(app->resourceManager, nullptr);
    const RenderStateSet& states = app->renderKernel->defaultRenderStates;
    ASSERT_TRUE(states.blendState && states.depthStencilState && states.rasterState);
    BlendStateDesc blend;
    blend.targets[0].dstFactorColor = BlendFactor::One;
    blend.targets[0].dstFactorAlpha = BlendFactor::One;
    EXPECT_EQ(states.blendState->desc, blend);
    EXPECT_EQ(states.depthStencilState->desc, DepthStencilStateDesc{});
    RasterStateDesc raster;
    raster.depthClipEnabled = false;
    EXPECT_EQ(states.rasterState->desc, raster);
    EXPECT_NE(selectSamplerHash, selectSamplerNameHash);
    const uint64_t sampler = 1, texture = 2;
    EXPECT_EQ(selectSamplerHash(&sampler, &texture), &sampler);
}

struct ImguiCase {
    const char* name;
    const char* variant;
    const char* file;
    GraphicsApi api;
    const wchar_t* vertex;
    const wchar_t* pixel;
};

class ApplicationImguiTest : public ApplicationTest, public testing::WithParamInterface<ImguiCase> {};

TEST_P(ApplicationImguiTest, ImguiProgramComesFromTheKernelsShaderFolder) {
    install(GetParam().variant, GetParam().file);
    ASSERT_TRUE(app->initialize(GetParam().api));
    const auto& shader = app->resourceManager->findShader("Imgui");
    ASSERT_TRUE(shader);
    const ShaderDesc& desc = shader->loader()->desc;
    EXPECT_EQ(desc.stageFiles[size_t(ShaderStage::Vertex)], GetParam().vertex);
    EXPECT_EQ(desc.stageFiles[size_t(ShaderStage::Pixel)], GetParam().pixel);
    EXPECT_TRUE(desc.stageFiles[size_t(ShaderStage::Hull)].empty());
}

INSTANTIATE_TEST_SUITE_P(, ApplicationImguiTest,
                         testing::Values(ImguiCase{"Direct3D11", "zarn", "libzarn.so", GraphicsApi::Direct3D11,
                                                   L"src/vandril/shaders/hlsl/Imgui.vs",
                                                   L"src/vandril/shaders/hlsl/Imgui.ps"},
                                         ImguiCase{"OpenGL", "opengl", "libopengl.so", GraphicsApi::OpenGL,
                                                   L"src/vandril/shaders/glsl/Imgui.vs",
                                                   L"src/vandril/shaders/glsl/Imgui.ps"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    const char* variant; // "" installs nothing
    const char* file;
    const char* mode;    // RECORDING_PLUGIN_MODE, "" for none
    int api;
    const char* message; // "" when nothing is logged at error level
};

const FailureCase kFailureCases[] = {
    {"NoZarnLibrary", "", "", "", 1, "Failed to load zarn library"},
    {"NoZarnContextExport", "no-context", "libzarn.so", "", 1, "Failed to get zarn graphics context create function"},
    {"NoZarnKernelExport", "no-kernel", "libzarn.so", "", 1, "Failed to get zarn render kernel create function"},
    {"NoZarnSelectorExport", "no-selector", "libzarn.so", "", 1, "Failed to get zarn select sampler hash function."},
    {"NullZarnContext", "zarn", "libzarn.so", "null-context", 1, "Failed to create zarn graphics context"},
    {"NullZarnKernel", "zarn", "libzarn.so", "null-kernel", 1, "Failed to create render kernel."},
    {"InvalidZarnContext", "zarn", "libzarn.so", "invalid-context", 1, ""},
    {"NoOpenGlLibrary", "zarn", "libzarn.so", "", 2, "Failed to load opengl library"},
    {"NoOpenGlContextExport", "gl-no-context", "libopengl.so", "", 2,
     "Failed to get opengl graphics context create function"},
    {"NoOpenGlKernelExport", "gl-no-kernel", "libopengl.so", "", 2,
     "Failed to get opengl render kernel create function"},
    {"NoOpenGlSelectorExport", "gl-no-selector", "libopengl.so", "", 2,
     "Failed to get opengl select sampler hash function"},
    {"NullOpenGlContext", "opengl", "libopengl.so", "null-context", 2, "Failed to create opengl graphics context."},
    {"NullOpenGlKernel", "opengl", "libopengl.so", "null-kernel", 2, "Failed to create render kernel."},
    {"ApiZero", "zarn", "libzarn.so", "", 0, "No valid graphics api found. Tried to use api (0)"},
    {"ApiThree", "zarn", "libzarn.so", "", 3, "No valid graphics api found. Tried to use api (3)"},
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplicationFailureTest : public ApplicationTest, public testing::WithParamInterface<FailureCase> {};

// Every failure leaves the window made and initialize false; the error line
// is the only one at error level.
TEST_P(ApplicationFailureTest, InitializeFailsWithItsMessageAfterTheWindowExists) {
    const FailureCase& c = GetParam();
    if (*c.variant != '\0') {
        install(c.variant, c.file);
    }
    if (*c.mode != '\0') {
        setenv("RECORDING_PLUGIN_MODE", c.mode, 1);
    }
    LogCapture log;
    EXPECT_FALSE(app->initialize(GraphicsApi(c.api)));
    ASSERT_TRUE(app->window);
    // An invalid context comes from a load that succeeded.
    EXPECT_EQ(app->graphicsApi, GraphicsApi(*c.message == '\0' ? 1 : 0));
    EXPECT_EQ(app->resourceManager, nullptr);
    std::string errors;
    std::istringstream lines(log.text());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("error: ")) {
            errors += line.substr(7);
        }
    }
    EXPECT_EQ(errors, c.message);
    if (std::string_view(c.variant).ends_with("no-selector")) {
        EXPECT_EQ(selectSamplerHash, nullptr);
    }
    // Released at the end like after any start-up; the plug-in's objects go first.
    app.reset();
}

INSTANTIATE_TEST_SUITE_P(, ApplicationFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Window geometry in the settings.

TEST_F(ApplicationTest, WindowHandlersStoreLogicalSizeAndPositionUnlessMaximized) {
    install("zarn");
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    Window& window = *app->window;
    EXPECT_EQ(window.pixelSize, glm::ivec2(1024, 768));
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_MAXIMIZED));
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_RESIZED, 1200, 1000));
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_MOVED, 5, 6));
    window.endEvents();
    bool maximized = false;
    int width = 0;
    int posx = 0;
    EXPECT_TRUE(app->settings->getBool("mainWindow", "maximized", maximized, false));
    EXPECT_TRUE(maximized);
    EXPECT_FALSE(app->settings->getInt("mainWindow", "width", width, 0));
    EXPECT_FALSE(app->settings->getInt("mainWindow", "posx", posx, 0));
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    app->settings->getBool("mainWindow", "maximized", maximized, true);
    EXPECT_FALSE(maximized);

    // A size and place inside the offscreen driver's 1024 x 768 display,
    // where the next start keeps them.
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_RESTORED));
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_RESIZED, 800, 600));
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_MOVED, 40, 50));
    window.endEvents();
    int height = 0;
    int posy = 0;
    app->settings->getInt("mainWindow", "width", width, 0);
    app->settings->getInt("mainWindow", "height", height, 0);
    app->settings->getInt("mainWindow", "posx", posx, 0);
    app->settings->getInt("mainWindow", "posy", posy, 0);
    EXPECT_EQ(glm::ivec2(width, height), glm::ivec2(800, 600));
    EXPECT_EQ(glm::ivec2(posx, posy), window.position);

    // The next start opens the window at the stored size.
    app->windowConnections.clear();
    app->unloadGraphics();
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    EXPECT_EQ(app->window->pixelSize, glm::ivec2(800, 600));
    EXPECT_EQ(app->window->position, glm::ivec2(posx, posy));
}

TEST_F(ApplicationTest, StoredCoordinatesApplyOneByOneAndIntMinMeansUnset) {
    install("zarn");
    // Smaller than the offscreen driver's 1024 x 768 display, so that it can move on it.
    app->settings->setInt("mainWindow", "width", 800);
    app->settings->setInt("mainWindow", "height", 600);
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    const glm::ivec2 centred = app->window->position;
    app->windowConnections.clear();
    app->unloadGraphics();

    app->settings->setInt("mainWindow", "posx", centred.x + 37);
    app->settings->setInt("mainWindow", "posy", INT_MIN);
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    EXPECT_EQ(app->window->position, glm::ivec2(centred.x + 37, centred.y));
    app->windowConnections.clear();
    app->unloadGraphics();

    app->settings->setInt("mainWindow", "posx", INT_MIN);
    app->settings->setInt("mainWindow", "posy", centred.y + 11);
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    EXPECT_EQ(app->window->position, glm::ivec2(centred.x, centred.y + 11));
}

// --- Teardown and switching.

TEST_F(ApplicationTest, UnloadReleasesResourcesKernelContextWindowThenTheModule) {
    install("zarn");
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    // Stand-ins that see what is still there when each object goes; each
    // releases the real object at once.
    std::vector<std::string> order;
    Application* shell = app.get();
    auto kernel = app->renderKernel;
    app->renderKernel = std::shared_ptr<RenderKernel>(kernel.get(), [&order, shell, kernel](RenderKernel*) mutable {
        order.push_back(fmt::format("kernel resources={}", shell->resourceManager != nullptr));
        kernel.reset();
    });
    kernel.reset();
    auto context = app->graphicsContext;
    app->graphicsContext =
        std::shared_ptr<GraphicsContext>(context.get(), [&order, shell, context](GraphicsContext*) mutable {
            order.push_back(fmt::format("context kernel={}", shell->renderKernel != nullptr));
            context.reset();
        });
    context.reset();
    auto window = app->window;
    app->window = std::shared_ptr<Window>(window.get(), [&order, shell, window](Window*) mutable {
        order.push_back(fmt::format("window context={} module={}", shell->graphicsContext != nullptr,
                                    shell->pluginModule.isOpen()));
        window.reset();
    });
    window.reset();
    app->windowConnections.clear();
    app->unloadGraphics();
    EXPECT_EQ(order, (std::vector<std::string>{"kernel resources=false", "context kernel=false",
                                               "window context=false module=true"}));
    EXPECT_FALSE(app->pluginModule.isOpen());
    EXPECT_EQ(pluginLog(), "loaded\ncontext created\nkernel created\nkernel released\ncontext released\n"
                           "unloaded window=released\n");
}

TEST_F(ApplicationTest, SwitchToTheSameApiRunsTheWholeSequenceInTheProgramFolder) {
    install("zarn");
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    std::weak_ptr<Window> oldWindow = app->window;
    fs::current_path(scratch.path);
    app->requestedGraphicsApi = GraphicsApi::Direct3D11;
    app->frame();
    EXPECT_EQ(impl->calls, (std::vector<std::string>{"shutdown", "reinit", "update"}));
    EXPECT_FALSE(app->requestedGraphicsApi.has_value());
    EXPECT_TRUE(oldWindow.expired());
    ASSERT_TRUE(app->window);
    EXPECT_EQ(fs::current_path(), fs::canonical(app->basePath));
    EXPECT_EQ(pluginLog(), "loaded\ncontext created\nkernel created\nkernel released\ncontext released\n"
                           "unloaded window=released\nloaded\ncontext created\nkernel created\n");
    // The new window's signals reach the settings again.
    app->window->handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_MAXIMIZED));
    bool maximized = false;
    EXPECT_TRUE(app->settings->getBool("mainWindow", "maximized", maximized, false));
}

TEST_F(ApplicationTest, FailedSwitchFallsBackToThePreviousApiOnce) {
    install("zarn");
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    LogCapture log;
    app->requestedGraphicsApi = GraphicsApi::OpenGL;
    app->frame();
    EXPECT_NE(log.text().find("error: Failed to load opengl library"), std::string::npos);
    EXPECT_NE(log.text().find("error: Failed to switch to graphics api (2)"), std::string::npos);
    EXPECT_FALSE(app->requestedGraphicsApi.has_value());
    EXPECT_TRUE(app->running);
    EXPECT_EQ(app->graphicsApi, GraphicsApi::Direct3D11);
    ASSERT_TRUE(app->renderKernel);
    EXPECT_EQ(impl->calls, (std::vector<std::string>{"shutdown", "reinit", "update"}));
    // Said to the implementation's reinit, which tells the user.
    EXPECT_EQ(impl->failedApiAtReinit, GraphicsApi::OpenGL);

    // A switch that works clears it.
    app->requestedGraphicsApi = GraphicsApi::Direct3D11;
    app->frame();
    EXPECT_FALSE(app->failedGraphicsApi);
    EXPECT_FALSE(impl->failedApiAtReinit);

    // Neither API loads: the loop ends with a critical line.
    fs::remove(app->basePath / "libzarn.so");
    app->requestedGraphicsApi = GraphicsApi::OpenGL;
    app->frame();
    EXPECT_FALSE(app->running);
    EXPECT_FALSE(app->requestedGraphicsApi.has_value());
    EXPECT_NE(log.text().find("critical: Failed to restore graphics api (1)"), std::string::npos) << log.text();
    EXPECT_EQ(impl->calls.back(), "shutdown");
}

// A task still running when the switch starts finishes before the kernel it
// uses is released or its module unloaded.
TEST_F(ApplicationTest, SwitchWaitsForRunningTasksBeforeReleasingGraphics) {
    install("zarn");
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    RenderKernel* kernel = app->renderKernel.get();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> answers = 0;
    auto done = app->taskManager.addTask(0, [opened, kernel, &answers] {
        opened.wait();
        for (int i = 0; i < 1000; ++i) {
            answers += kernel->graphicsApi() == GraphicsApi::Direct3D11 ? 1 : 0;
        }
    });
    impl->onShutdown = [&] { gate.set_value(); };
    app->requestedGraphicsApi = GraphicsApi::Direct3D11;
    app->frame();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(answers, 1000);
}

// A callback still waiting for the main thread at exit may hold an object of
// the plug-in; it must go while the plug-in's code is still loaded.
TEST_F(ApplicationTest, DestructionDropsWaitingCallbacksBeforeUnloadingThePlugin) {
    install("zarn");
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    std::shared_ptr<Sampler> sampler(app->renderKernel->createSampler({}));
    app->taskManager.addCallbackTask([] { return 1; }, [sampler](int) {}, Application::kMainThreadQueue);
    sampler.reset();
    app.reset();
    EXPECT_NE(pluginLog().find("unloaded window=released"), std::string::npos);
}

// A program's implementation owns its update checker. Quitting while a check
// waits for a server that never answers ends the check: the destruction
// returns while the server still holds the connection open, long before the
// transfer's time-out. A watchdog closes the connection only if the
// destruction is still waiting after a generous while, so a failing test ends.
TEST_F(ApplicationTest, QuittingStopsAnUpdateCheckWaitingForASilentServer) {
    struct CheckingImplementation : RecordingImplementation {
        std::unique_ptr<OskeldUpdateChecker> checker;
    };
    std::promise<void> requested;
    testing_support::TlsTestServer server;
    server.onRequest([&requested](const std::string&) {
        requested.set_value();
        return testing_support::TlsTestReply{{}, false};
    });
    // No time-out of the transfer ends the wait before the watchdog's.
    platform::HttpsOptions patient = testing_support::loopbackOptions(server, std::chrono::minutes(10));
    patient.lowSpeedTime = std::chrono::minutes(10);
    auto implementation = std::make_unique<CheckingImplementation>();
    implementation->checker = std::make_unique<OskeldUpdateChecker>(app->settings.get(), &app->taskManager, nullptr,
                                                                    "127.0.0.1", patient);
    OskeldUpdateChecker& checker = *implementation->checker;
    app->implementation = std::move(implementation);
    LogCapture log;
    checker.check(true);
    requested.get_future().wait();

    std::promise<void> destroyed;
    auto watchdog = std::async(std::launch::async, [&server, done = destroyed.get_future()] {
        if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
            return false;
        }
        server.stop();
        return true;
    });
    app.reset();
    destroyed.set_value();

    EXPECT_FALSE(watchdog.get()) << "the destruction waited for the server";
    EXPECT_NE(log.text().find("info: The check for a new Oskeld version was stopped."), std::string::npos);
}

TEST_F(ApplicationTest, UnreadableSettingsFileIsKeptAndDefaultsAreUsed) {
    std::ofstream(settingsFile()) << "{ not json";
    LogCapture log;
    ASSERT_TRUE(app->loadSettings());
    fs::path kept = settingsFile();
    kept += ".unreadable";
    EXPECT_EQ(apptest::readText(kept), "{ not json");
    EXPECT_FALSE(fs::exists(settingsFile()));
    EXPECT_NE(log.text().find("error: Settings file"), std::string::npos);
    int width = 0;
    EXPECT_FALSE(app->settings->getInt("mainWindow", "width", width, 1024));
}

// A named pipe in the settings file's place would hang the start-up at its
// open: it is set aside like an unreadable file, and the program starts.
TEST_F(ApplicationTest, NamedPipeAtTheSettingsPathIsKeptAsideAndDefaultsAreUsed) {
    ASSERT_EQ(::mkfifo(settingsFile().c_str(), 0600), 0);
    LogCapture log;
    ASSERT_TRUE(app->loadSettings());
    fs::path kept = settingsFile();
    kept += ".unreadable";
    EXPECT_TRUE(fs::is_fifo(kept));
    EXPECT_FALSE(fs::exists(settingsFile()));
    EXPECT_NE(log.text().find("error: Settings file " + settingsFile().string() +
                              " cannot be read (not a regular file); using defaults, the file is kept as " +
                              kept.string()),
              std::string::npos)
        << log.text();
    app->settings->setInt("mainWindow", "width", 800);
    ASSERT_TRUE(app->settings->save());
    EXPECT_TRUE(fs::is_regular_file(settingsFile()));
}

// A settings file kept elsewhere and reached through a symbolic link (a
// folder of the user's own settings files) stays reached so: the file the link
// names is moved aside, and the next save writes it anew through the link.
TEST_F(ApplicationTest, UnreadableSettingsFileBehindALinkIsKeptAsideAndTheLinkStays) {
    const fs::path real = scratch.path / "dotfiles" / "AppTest.config";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "{ not json";
    fs::create_symlink(real, settingsFile());
    LogCapture log;

    ASSERT_TRUE(app->loadSettings());

    fs::path kept = real;
    kept += ".unreadable";
    EXPECT_EQ(apptest::readText(kept), "{ not json");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settingsFile())));
    EXPECT_EQ(fs::read_symlink(settingsFile()), real);
    EXPECT_NE(log.text().find("the file is kept as " + kept.string()), std::string::npos) << log.text();
    app->settings->setInt("mainWindow", "width", 800);
    ASSERT_TRUE(app->settings->save());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settingsFile())));
    EXPECT_NE(apptest::readText(real).find("800"), std::string::npos);
}

struct LinkedNodeCase {
    const char* name;
    filenodes::Kind kind;
    int links; // links from the settings path to the node, the rest in the node's folder
};

class ApplicationSettingsLinkTest : public ApplicationTest, public testing::WithParamInterface<LinkedNodeCase> {};

// Settings linked to something that is no file (a named pipe, or a device as
// /dev/null is, a common way to keep no settings): the start neither renames
// nor replaces the link or the node, nothing is written into the node, the
// defaults are used and saving, which succeeds, writes nothing. One warning
// says so. The node is made in the test's own folder, never the system's.
TEST_P(ApplicationSettingsLinkTest, LinkToANodeIsLeftAsItWasAndNothingIsSavedThroughIt) {
    const LinkedNodeCase& c = GetParam();
    if (const std::string why = filenodes::unavailable(c.kind); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const fs::path elsewhere = scratch.path / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path node = elsewhere / "settings-node";
    ASSERT_EQ(filenodes::make(c.kind, node), "");
    std::vector<fs::path> chain{node};
    for (int i = 1; i < c.links; ++i) {
        chain.push_back(elsewhere / ("link" + std::to_string(i)));
        fs::create_symlink(chain[chain.size() - 2], chain.back());
    }
    fs::create_symlink(chain.back(), settingsFile());
    chain.push_back(settingsFile());
    std::vector<filenodes::State> before;
    for (const fs::path& path : chain) {
        before.push_back(filenodes::state(path));
    }
    const auto listing = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto dataBefore = listing(app->dataDirectory);
    const auto elsewhereBefore = listing(elsewhere);
    std::optional<filenodes::HeldPipe> pipe;
    if (c.kind == filenodes::Kind::NamedPipe) {
        pipe.emplace(node);
        ASSERT_TRUE(pipe->isOpen());
    }
    LogCapture log;

    ASSERT_TRUE(app->loadSettings());
    int width = 0;
    EXPECT_FALSE(app->settings->getInt("mainWindow", "width", width, 1024));
    EXPECT_EQ(width, 1024);
    app->settings->setInt("mainWindow", "width", 800);
    EXPECT_TRUE(app->settings->save());
    EXPECT_FALSE(app->settings->isDirty());
    app->settings->setInt("mainWindow", "width", 900);
    app.reset();

    for (size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(filenodes::state(chain[i]), before[i]) << chain[i];
    }
    EXPECT_EQ(listing(scratch.path / "data"), dataBefore);
    EXPECT_EQ(listing(elsewhere), elsewhereBefore);
    if (pipe) {
        EXPECT_EQ(pipe->drain(), "");
    }
    const std::string warning = "warning: Settings file " + (scratch.path / "data/AppTest.config").string() +
                                " is a link to " + node.string() +
                                ", which is not a regular file; using defaults, and the settings are not saved\n";
    const std::string text = log.text();
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning), text.rfind(warning)) << text;
    EXPECT_EQ(text.find("error:"), std::string::npos) << text;
}

const LinkedNodeCase kLinkedNodeCases[] = {
    {"NamedPipe", filenodes::Kind::NamedPipe, 1},
    {"NamedPipeBehindTwoLinks", filenodes::Kind::NamedPipe, 2},
    {"NullDevice", filenodes::Kind::NullDevice, 1},
};

INSTANTIATE_TEST_SUITE_P(, ApplicationSettingsLinkTest, testing::ValuesIn(kLinkedNodeCases),
                         [](const testing::TestParamInfo<LinkedNodeCase>& info) { return info.param.name; });

struct SettingsShapeCase {
    const char* name;
    const char* document;
    bool keptAside; // refused as unreadable, or read with each wrong value defaulted
};

class ApplicationSettingsShapeTest : public ApplicationTest,
                                     public testing::WithParamInterface<SettingsShapeCase> {};

// No settings file may end the program: the window handlers write into the
// store at every resize, move, maximize and restore, and the store is saved.
TEST_P(ApplicationSettingsShapeTest, SettingsFileOfTheWrongShapeIsUsedWithoutEndingTheProgram) {
    const SettingsShapeCase& c = GetParam();
    std::ofstream(settingsFile()) << c.document;
    LogCapture log;
    ASSERT_TRUE(app->loadSettings());
    install("zarn");
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    EXPECT_EQ(app->window->pixelSize, glm::ivec2(1024, 768));

    Window& window = *app->window;
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_RESIZED, 1500, 900));
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_MOVED, 40, 50));
    window.endEvents();
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_MAXIMIZED));
    window.handleEvent(apptest::windowEvent(SDL_WINDOWEVENT_RESTORED));
    window.endEvents();
    ASSERT_TRUE(app->settings->save());

    int width = 0;
    bool maximized = true;
    EXPECT_TRUE(app->settings->getInt("mainWindow", "width", width, 0));
    EXPECT_EQ(width, 1500);
    EXPECT_TRUE(app->settings->getBool("mainWindow", "maximized", maximized, true));
    EXPECT_FALSE(maximized);
    fs::path kept = settingsFile();
    kept += ".unreadable";
    EXPECT_EQ(fs::exists(kept), c.keptAside);
    if (c.keptAside) {
        EXPECT_EQ(apptest::readText(kept), c.document);
        EXPECT_NE(log.text().find("error: Settings file"), std::string::npos);
    }
}

const SettingsShapeCase kSettingsShapeCases[] = {
    {"RootNumber", "0", true},
    {"RootArray", R"([{"mainWindow": {"width": 800}}])", true},
    {"RootString", R"("mainWindow")", true},
    {"SectionNumber", R"({"mainWindow": 0})", true},
    {"SectionArray", R"({"mainWindow": [1500, 900]})", true},
    {"SectionString", R"({"mainWindow": "maximized"})", true},
    {"ValuesOfOtherTypes",
     R"({"mainWindow": {"width": "wide", "height": [768], "posx": {"x": 1}, "posy": 2.5, "maximized": "yes"}})",
     false},
};

INSTANTIATE_TEST_SUITE_P(, ApplicationSettingsShapeTest, testing::ValuesIn(kSettingsShapeCases),
                         [](const testing::TestParamInfo<SettingsShapeCase>& info) { return info.param.name; });

TEST_F(ApplicationTest, DataDirectoryThatCannotBeMadeFailsLoadSettings) {
    std::ofstream(scratch.path / "file") << "x";
    app->dataDirectory = scratch.path / "file" / "below";
    LogCapture log;
    EXPECT_FALSE(app->loadSettings());
    EXPECT_NE(log.text().find("error: Failed to create the data directory"), std::string::npos);
}

TEST_F(ApplicationTest, DocumentsAreCompiledInAndNoDocsFolderIsRead) {
    install("zarn");
    fs::current_path(scratch.path); // TearDown restores the working directory
    fs::create_directories(scratch.path / "docs");
    std::ofstream(scratch.path / "docs/credits_acknowledgements.md") << "# planted";
    std::ofstream(scratch.path / "docs/changes.md") << "# planted";
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    ASSERT_EQ(documentTextFiles.size(), 3u);
    for (const EmbeddedFile& row : documentTextFiles) {
        const auto file = app->resourceManager->fileCache().getFile(*row.path, true);
        ASSERT_EQ(file.error, FileCache::Error::Ok) << row.path->string();
        const std::string text(file.data.begin(), file.data.end());
        EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(row.data), row.size));
        EXPECT_NE(text, "# planted");
    }
    EXPECT_EQ(*documentTextFiles[0].path, "docs/changes.md");
    EXPECT_EQ(*documentTextFiles[1].path, "docs/credits_acknowledgements.md");
    EXPECT_EQ(*documentTextFiles[2].path, "docs/LICENSE.md");
}

TEST_F(ApplicationTest, FailingAutosaveShowsOneErrorDialogPerFailingRun) {
    install("zarn");
    LogCapture log;
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    const fs::path file = settingsFile();
    auto dialogs = [&] {
        std::vector<std::string> messages;
        for (const auto& entry : app->imguiManager->sharedUis) {
            if (auto* dialog = dynamic_cast<ui::ErrorDialog*>(entry.ui.get())) {
                messages.push_back(dialog->message);
            }
        }
        return messages;
    };
    auto failingRun = [&] {
        app->settings->setInt("test", "value", int(now % 1000));
        now = std::max(now, app->settings->firstDirtyTime()); // the store times changes on the steady clock
        fs::remove_all(file);
        fs::create_directories(file / "blocker"); // a folder where the file should be
        for (int i = 0; i < 3; ++i) {
            now += 1'100'000'000;
            app->frame();
        }
        EXPECT_TRUE(app->settings->isDirty());
        fs::remove_all(file);
        now += 1'100'000'000;
        app->frame(); // saved: the run of failures ends
        EXPECT_FALSE(app->settings->isDirty());
    };
    failingRun();
    app->frame(); // the dialog added during the frame's autosave is taken in
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0], "Failed to save the settings to " + file.string() + ".");
    failingRun();
    app->frame();
    EXPECT_EQ(dialogs().size(), 2u);
    EXPECT_NE(log.text().find("error: Failed to save the settings to"), std::string::npos);
}

} // namespace
