// The playground from launch to its first frame of a workspace: the program
// built beside this benchmark (trelvin, on the Direct3D 11 plug-in) started
// with a workspace of one cube, coloured by its pixel stage, on its command
// line, on an X server of the run's own; timed until the window shows that
// colour at its centre (read back with XGetImage every 2 ms). Then the
// program is ended.
// The workspace's own shaders are the user's: the first launch of a run
// compiles them, later ones find them in the shader cache of the run's home
// folder; the program's own shaders come from its build.
// With BENCH_BASELINE_BIN naming the program folder of another build (an
// earlier commit's bin/), the same launch of that build's trelvin runs
// beside it, for a before-and-after in one run.
// Times are wall-clock and include the machine's load: run it on an idle
// machine, or say how loaded it was.
#include "vandril/tests/app/XvfbSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr uint32_t kCubeColour = 0x3399E6;

// The run's folder: the workspace, its stages, the settings and home folders.
struct PlaygroundFiles {
    PlaygroundFiles() {
        std::string pattern = (fs::temp_directory_path() / "playground-launch-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder = pattern;
        fs::create_directories(folder / "ws");
        std::ofstream(folder / "ws" / "cube.vertex.hlsl") << "float4x4 gObjectToClip;\n"
                                                             "float4 vsmain(float3 position : POSITION) : SV_POSITION\n"
                                                             "{\n    return mul(gObjectToClip, float4(position, 1.0));\n}\n";
        std::ofstream(folder / "ws" / "cube.pixel.hlsl")
            << "float4 psmain() : SV_TARGET\n{\n    return float4(0.2, 0.6, 0.9, 1.0);\n}\n";
        workspace = folder / "ws" / "cube.qkzarn";
        std::ofstream(workspace)
            << R"({"version": 2, "graphicsApi": "directx11", "scene": {"objects": [{"id": 1, "name": "cube", )"
               R"("meshPrimitive": "cube", "shader": {"stages": {"vertex": {"entryPoint": "vsmain", "file": )"
               R"("cube.vertex.hlsl"}, "pixel": {"entryPoint": "psmain", "file": "cube.pixel.hlsl"}}}}]}})";
    }
    ~PlaygroundFiles() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A home and settings folder of the build's own (each build keeps its
    // own shader cache there), with a 1024 x 768 window and an update check
    // less than a day ago (in 100-nanosecond ticks), so none runs.
    fs::path prepare(const std::string& build) const {
        const fs::path config = folder / build / "config";
        fs::create_directories(config / "Oskeld" / "trelvin");
        fs::create_directories(folder / build / "home" / "Documents");
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long long stamp =
            std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10'000'000>>>(now).count();
        std::ofstream(config / "Oskeld" / "trelvin" / "trelvin.config")
            << "{\"general\": {\"updateCheckTimestamp\": " << stamp
            << "}, \"mainWindow\": {\"width\": 1024, \"height\": 768, \"posx\": 0, \"posy\": 0, \"maximized\": false}}";
        setenv("HOME", (folder / build / "home").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (folder / build / "home" / "Documents").c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
        unsetenv("SUITE_SHADER_CACHE");
        return config;
    }

    fs::path folder;
    fs::path workspace;
};

const PlaygroundFiles& files() {
    static const PlaygroundFiles made;
    return made;
}

apptest::VirtualDisplay& display() {
    static apptest::VirtualDisplay x;
    // A window read while it is unmapped or going away fails with an X
    // error, which by default ends this process; the read then returns
    // nothing and the wait goes on.
    static const bool ignoring = (XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; }), true);
    (void)ignoring;
    return x;
}

bool cubeShown(::Display* x, ::Window window) {
    return apptest::coloursWithin(apptest::readPixel(x, window, kWidth / 2, kHeight / 2), kCubeColour, 2) &&
           apptest::coloursWithin(apptest::readPixel(x, window, kWidth / 2 + 8, kHeight / 2 + 8), kCubeColour, 2);
}

// Reads what the program wrote, waiting up to `ms` for it: a full pipe would
// stop the program at its next log line.
void drainOutput(apptest::Child& program, int ms) {
    pollfd p{program.out, POLLIN, 0};
    char buffer[65536];
    if (poll(&p, 1, ms) > 0 && read(program.out, buffer, sizeof buffer) <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void launchToFirstFrame(benchmark::State& state, const std::string& program, const std::string& build) {
    apptest::VirtualDisplay& x = display();
    if (files().folder.empty() || x.display == nullptr) {
        state.SkipWithError(files().folder.empty() ? "the workspace was not written" : "no X server");
        return;
    }
    if (program.empty() || !fs::exists(program)) {
        state.SkipWithError("no such program (BENCH_BASELINE_BIN names the folder of another build's trelvin)");
        return;
    }
    double windowSeconds = 0.0;
    double firstSeconds = 0.0;
    for (auto _ : state) {
        const fs::path config = files().prepare(build);
        const Clock::time_point launched = Clock::now();
        auto child = apptest::startOnDisplay({program, "-g", "zarn", files().workspace.string()}, x.name, config);
        ::Window window = 0;
        bool shown = false;
        // An upper bound on the wait, not a measurement.
        while (!shown && Clock::now() - launched < std::chrono::seconds(120)) {
            if (window == 0 && (window = apptest::findMappedWindow(x.display, kWidth, kHeight)) != 0) {
                windowSeconds += std::chrono::duration<double>(Clock::now() - launched).count();
            }
            shown = window != 0 && cubeShown(x.display, window);
            if (!shown) {
                drainOutput(*child, 2);
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - launched).count();
        if (!shown) {
            state.SkipWithError("the cube was not shown within two minutes");
            return;
        }
        if (firstSeconds == 0.0) {
            firstSeconds = seconds;
        }
        state.SetIterationTime(seconds);
        child.reset();
    }
    state.counters["window_mapped_s"] = benchmark::Counter(windowSeconds / double(state.iterations()));
    state.counters["first_launch_s"] = benchmark::Counter(firstSeconds);
}

std::string baselineProgram() {
    const char* bin = std::getenv("BENCH_BASELINE_BIN");
    return bin != nullptr && *bin != '\0' ? (fs::path(bin) / "trelvin").string() : std::string();
}

void BM_PlaygroundLaunchToFirstFrame(benchmark::State& state) {
    launchToFirstFrame(state, BENCH_TRELVIN_PATH, "this");
}
BENCHMARK(BM_PlaygroundLaunchToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PlaygroundLaunchToFirstFrameBaseline(benchmark::State& state) {
    launchToFirstFrame(state, baselineProgram(), "baseline");
}
BENCHMARK(BM_PlaygroundLaunchToFirstFrameBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
