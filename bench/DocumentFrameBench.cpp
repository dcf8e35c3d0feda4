// The longest main-thread frame while a 4096 x 4096 RGBA8 document's renderer
// initialises: the viewer's application on the real Direct3D 11 plug-in (over
// OpenGL, on SDL's offscreen driver), pacing off, with its shader programs
// loaded. Each iteration makes the document outside the timing (as an open
// task would), hands it to the application and runs frames until its renderer
// has initialised (creating and uploading the 64 MiB GPU texture) and drawn
// once. The iteration's time is its longest frame (counter longest_frame_ms);
// the longest of five frames drawn afterwards, with the document shown, is
// the baseline of the same run (counter shown_frame_ms).

#include "fennoth/app/FennothApplication.h"
#include "fennoth/app/ShaderPrograms.h"
#include "fennoth/document/CompositeDocument.h"
#include "fennoth/render/DocumentRenderer.h"
#include "vandril/app/Application.h"
#include "vandril/core/Logger.h"

#include "vandril/tests/support/KeepDriversLoaded.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/null_sink.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double frameMs(Application& app) {
    const Clock::time_point start = Clock::now();
    app.frame();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts the application on the real plug-in with the viewer as its program;
// null (with the reason in `state`) when it does not start.
FennothApplication* startViewer(benchmark::State& state, const fs::path& data) {
    keepDriversLoaded();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    consoleLogger = std::make_shared<spdlog::logger>("console", std::make_shared<spdlog::sinks::null_sink_mt>());
    Application& app = *Application::instance();
    if (!app.initSdl()) {
        state.SkipWithError("SDL video did not start");
        return nullptr;
    }
    app.basePath = BENCH_ZARN_DIR;
    app.applicationName = "DocumentFrameBench";
    app.dataDirectory = data;
    app.loadSettings();
    if (!app.initialize(GraphicsApi::Direct3D11)) {
        state.SkipWithError("the Direct3D 11 plug-in did not start");
        return nullptr;
    }
    auto viewer = std::make_unique<FennothApplication>(fs::path());
    FennothApplication* fennoth = viewer.get();
    app.implementation = std::move(viewer);
    app.implementation->application = &app;
    app.sleep = [](double) {};
    // The programs the renderer looks up, compiled before the first document.
    requestShaderPrograms(app);
    app.finishTasks();
    for (int i = 0; i < 3; ++i) {
        app.frame();
    }
    return fennoth;
}

void BM_LongestFrameWhileRendererInitialises(benchmark::State& state) {
    const fs::path data = fs::temp_directory_path() / "document-frame-bench";
    Application& app = *Application::instance();
    FennothApplication* fennoth = startViewer(state, data);
    NewFileParams params;
    params.width = 4096;
    params.height = 4096;
    params.dataType = 0;
    double longestOverall = 0.0;
    double shownOverall = 0.0;
    for (auto _ : state) {
        if (fennoth == nullptr) {
            break;
        }
        std::unique_ptr<CompositeDocument> document = CompositeDocument::create(params);
        if (!document || document->textures.empty()) {
            state.SkipWithError("the document was not built");
            break;
        }
        const DocumentRenderer& renderer = *document->textures.front()->renderer;
        fennoth->replaceDocument(std::move(document));
        double longest = 0.0;
        // Up to the frame that initialises it, then the one after.
        int framesSinceInitialised = 0;
        for (int frame = 0; framesSinceInitialised < 2 && frame < 100; ++frame) {
            longest = std::max(longest, frameMs(app));
            framesSinceInitialised += renderer.initialized ? 1 : 0;
        }
        if (!renderer.initialized || !renderer.texture) {
            state.SkipWithError("the renderer made no GPU texture");
            break;
        }
        double shown = 0.0;
        for (int i = 0; i < 5; ++i) {
            shown = std::max(shown, frameMs(app));
        }
        state.SetIterationTime(longest / 1000.0);
        longestOverall = std::max(longestOverall, longest);
        shownOverall = std::max(shownOverall, shown);
        // The document and its value ranges go before the next one comes.
        fennoth->replaceDocument(nullptr);
        app.finishTasks();
        app.frame();
    }
    state.counters["longest_frame_ms"] = longestOverall;
    state.counters["shown_frame_ms"] = shownOverall;
    app.implementation.reset();
    app.finishTasks();
    std::error_code ec;
    fs::remove_all(data, ec);
}
BENCHMARK(BM_LongestFrameWhileRendererInitialises)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
