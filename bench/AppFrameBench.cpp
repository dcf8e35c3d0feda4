// One frame of the application's main loop with the recording graphics
// plug-in loaded and pacing off: event polling on an idle queue, the window's
// per-frame input, shortcuts, callbacks, held keys, file watching, the
// program's update and the kernel's frame and present. Time per frame.

#include "vandril/app/Application.h"

#include "vandril/tests/support/KeepDriversLoaded.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

class IdleImplementation : public AppImplementation {
public:
    void update() override {}
    void shutdown() override {}
    void reinit() override {}
    bool canQuit() override { return true; }
    void init() override {}
};

void BM_AppFrame(benchmark::State& state) {
    keepDriversLoaded();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path data = fs::temp_directory_path() / "vandril-app-frame-bench";
    {
        auto app = std::make_unique<Application>();
        if (!app->initSdl()) {
            state.SkipWithError("SDL video did not start");
            return;
        }
        app->basePath = BENCH_PLUGIN_DIR;
        app->applicationName = "AppFrameBench";
        app->dataDirectory = data;
        app->loadSettings();
        if (!app->initialize(GraphicsApi::Direct3D11)) {
            state.SkipWithError("the recording plug-in did not load");
            return;
        }
        app->implementation = std::make_unique<IdleImplementation>();
        app->implementation->application = app.get();
        app->sleep = [](double) {};
        for (int i = 0; i < 10; ++i) {
            app->addKeyboardShortcut(Keyboard::Key(int(Keyboard::Key::A) + i), {KeyboardShortcut::Modifier::Ctrl});
        }
        for (auto _ : state) {
            app->frame();
        }
    }
    fs::remove_all(data);
}
BENCHMARK(BM_AppFrame)->Unit(benchmark::kMicrosecond);

} // namespace
