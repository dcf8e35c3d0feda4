// The viewer from launch to its picture: the program built beside this
// benchmark (fennoth, on the Direct3D 11 plug-in) started with a PNG on its
// command line on an X server of the run's own, timed until the window's
// image area shows the PNG's colour at its centre (read back with XGetImage
// every 2 ms). Then the program is ended. Beside it, the same launch of a
// bare OpenGL window cleared to that colour (LaunchFloorWindow): the floor
// that the window system and the OpenGL driver set. In the same run, the
// bare decode of the same file by libpng into an RGB buffer, the baseline
// of the large case. DocumentOpenBench opens the same large file as the
// program's open task does.
// - a 64 x 64 RGB PNG of one colour;
// - an 8192 x 8192 RGB PNG: gradients with noise in the low bits (which
//   deflate halves, about as it does a photograph) around a square of
//   that colour at its centre.
// The files, the settings (a 1280 x 720 window, no update check) and the X
// server are made at start-up in a temporary folder of the run.
// With BENCH_BASELINE_BIN naming the program folder of another build (an
// earlier commit's bin/), the same launch of that build's fennoth runs
// beside it, for a before-and-after in one run. Times are
// wall-clock and include the machine's load: run it on an idle machine, or
// say how loaded it was. Beside them, what the program had spent when its
// picture showed, which other programs' load changes less than the time:
// its processor seconds (all threads, in the kernel's 10 ms ticks) and its
// minor page faults (each page of memory it touched first, libraries'
// writable pages and the driver's buffers among them).
#include "vandril/tests/app/XvfbSupport.h"

#include "LargePng.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The run's folder: the two PNGs and the settings folder.
struct LaunchFiles {
    LaunchFiles() {
        std::string pattern = (fs::temp_directory_path() / "viewer-launch-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder = pattern;
        std::vector<uint8_t> uniform;
        for (int i = 0; i < 64 * 64; ++i) {
            uniform.insert(uniform.end(), {uint8_t(kPngColour >> 16), uint8_t(kPngColour >> 8), uint8_t(kPngColour)});
        }
        if (writeRgbPng(folder / "small.png", 64, 64, uniform)) {
            smallPng = folder / "small.png";
        }
        if (writeLargePng(folder / "large.png")) {
            largePng = folder / "large.png";
        }
        fs::create_directories(folder / "config" / "Oskeld" / "fennoth");
        fs::create_directories(folder / "home");
    }
    ~LaunchFiles() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Settings of an earlier run: a 1280 x 720 window and an update check
    // less than a day ago (in 100-nanosecond ticks), so none runs.
    void writeSettings() const {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long long stamp =
            std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10'000'000>>>(now).count();
        std::ofstream(folder / "config" / "Oskeld" / "fennoth" / "fennoth.config")
            << "{\"general\": {\"updateCheckTimestamp\": " << stamp
            << "}, \"mainWindow\": {\"width\": 1280, \"height\": 720}}";
    }

    fs::path folder;
    fs::path smallPng;
    fs::path largePng;
};

const LaunchFiles& files() {
    static const LaunchFiles made;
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

// Whether the window's image area shows the colour at its centre.
bool pictureShown(::Display* x, ::Window window) {
    return apptest::coloursWithin(apptest::readPixel(x, window, kWidth / 2, kHeight / 2), kPngColour, 2) &&
           apptest::coloursWithin(apptest::readPixel(x, window, kWidth / 2 - 40, kHeight / 2 + 40), kPngColour, 2);
}

// What process `pid` has spent so far, from /proc/<pid>/stat: processor
// seconds of all its threads (user and system) and minor page faults.
struct Spent {
    double cpuSeconds = 0.0;
    double minorFaults = 0.0;
};

Spent spentBy(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name in parentheses may hold spaces: fields are counted
    // from its closing parenthesis, the third field (state) first.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::vector<std::string> fields;
    for (size_t at = close + 2; at < line.size();) {
        const size_t end = std::min(line.find(' ', at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    // Fields 10 (minflt), 14 (utime) and 15 (stime), numbered from 1.
    if (fields.size() < 13) {
        return {};
    }
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return {(std::stod(fields[11]) + std::stod(fields[12])) / ticks, std::stod(fields[7])};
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

// Starts `command` until its window shows the PNG's colour, once per iteration.
void launchToColour(benchmark::State& state, const std::vector<std::string>& command) {
    apptest::VirtualDisplay& x = display();
    if (x.display == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    if (command.front().empty() || !fs::exists(command.front())) {
        state.SkipWithError("no such program (BENCH_BASELINE_BIN names the folder of another build's fennoth)");
        return;
    }
    double windowSeconds = 0.0;
    Spent spent;
    for (auto _ : state) {
        files().writeSettings();
        setenv("HOME", (files().folder / "home").c_str(), 1);
        const Clock::time_point launched = Clock::now();
        auto program = apptest::startOnDisplay(command, x.name, files().folder / "config");
        ::Window window = 0;
        bool shown = false;
        // An upper bound on the wait, not a measurement.
        while (!shown && Clock::now() - launched < std::chrono::seconds(120)) {
            if (window == 0 && (window = apptest::findMappedWindow(x.display, kWidth, kHeight)) != 0) {
                windowSeconds += std::chrono::duration<double>(Clock::now() - launched).count();
            }
            shown = window != 0 && pictureShown(x.display, window);
            if (!shown) {
                drainOutput(*program, 2);
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - launched).count();
        if (!shown) {
            state.SkipWithError("the picture was not shown within two minutes");
            return;
        }
        const Spent now = spentBy(program->pid);
        spent.cpuSeconds += now.cpuSeconds;
        spent.minorFaults += now.minorFaults;
        state.SetIterationTime(seconds);
        program.reset();
    }
    const double launches = double(state.iterations());
    state.counters["window_mapped_s"] = benchmark::Counter(windowSeconds / launches);
    state.counters["cpu_s"] = benchmark::Counter(spent.cpuSeconds / launches);
    state.counters["minflt"] = benchmark::Counter(spent.minorFaults / launches);
}

void launchToPicture(benchmark::State& state, const fs::path& png, const std::string& viewer = BENCH_FENNOTH_PATH) {
    if (png.empty()) {
        state.SkipWithError("the PNG was not written");
        return;
    }
    launchToColour(state, {viewer, "-g", "zarn", png.string()});
}

// The floor under any start on this machine: a bare OpenGL window cleared to
// the same colour, started and read the same way.
void BM_LaunchToColourBareWindow(benchmark::State& state) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", unsigned(kPngColour));
    launchToColour(state, {BENCH_LAUNCH_FLOOR_PATH, colour});
}
BENCHMARK(BM_LaunchToColourBareWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_LaunchToPictureSmallPng(benchmark::State& state) { launchToPicture(state, files().smallPng); }
BENCHMARK(BM_LaunchToPictureSmallPng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

std::string baselineProgram() {
    const char* bin = std::getenv("BENCH_BASELINE_BIN");
    return bin != nullptr && *bin != '\0' ? (fs::path(bin) / "fennoth").string() : std::string();
}

void BM_LaunchToPictureSmallPngBaseline(benchmark::State& state) {
    launchToPicture(state, files().smallPng, baselineProgram());
}
BENCHMARK(BM_LaunchToPictureSmallPngBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_LaunchToPictureLargePng(benchmark::State& state) { launchToPicture(state, files().largePng); }
BENCHMARK(BM_LaunchToPictureLargePng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_LibpngDecodeLargePng(benchmark::State& state) { decodeWithLibpng(state, files().largePng); }
BENCHMARK(BM_LibpngDecodeLargePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
