// A texture file from the open request to its first frame drawn, as the viewer
// does it (the open task reads and decodes the file on a worker, the main
// thread reserves the GPU storage, adopts the document, creates and uploads
// its GPU texture and draws the frame), beside the bare work of the same run:
// the file's texel bytes read with pread() straight into a CPU texture,
// and the GPU texture created from it. The viewer runs on the real Direct3D 11
// plug-in (over OpenGL, on SDL's offscreen driver), its frames paced as in the
// program, its shader programs loaded.
// - a 16384 x 16384 RGBA8 DDS (1 GiB), one mip;
// - a 16384 x 16384 BC7 DDS (256 MiB), one mip;
// - an 8192 x 8192 RGB PNG (LargePng.h); its bare work is libpng's own decode
//   into an RGBA8 CPU texture (four channels, as under Direct3D 11) and the
//   GPU texture's creation.
// The files are written at start-up into a temporary folder of the run and
// removed at its end. Times are wall-clock. Each iteration's peak resident
// memory above what the process held before it (the kernel's high-water mark,
// reset before each iteration) is the counter added_peak_mib, its largest over
// the iterations; texels_mib is the CPU texture's size, for comparison.

#include "fennoth/app/FennothApplication.h"
#include "fennoth/app/ShaderPrograms.h"
#include "fennoth/dds/DDSWriter.h"
#include "fennoth/document/Document.h"
#include "fennoth/document/DocumentTexture.h"
#include "fennoth/render/DocumentRenderer.h"
#include "vandril/app/Application.h"
#include "vandril/core/Logger.h"
#include "vandril/render/RenderKernel.h"

#include "vandril/tests/support/KeepDriversLoaded.h"

#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"

#include "LargePng.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spdlog/sinks/null_sink.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kDdsSide = 16384;

// The resident high-water mark of the process in bytes, from /proc.
int64_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atoll(line.c_str() + prefix.size()) * 1024;
        }
    }
    return 0;
}

// Sets the high-water mark back to the present resident size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct PeakMeter {
    void start() {
        resetPeak();
        before = statusBytes("VmRSS");
    }
    void stop() { added = std::max(added, statusBytes("VmHWM") - before); }
    void report(benchmark::State& state, uint64_t texelBytes) const {
        state.counters["added_peak_mib"] = double(added) / double(1 << 20);
        state.counters["texels_mib"] = double(texelBytes) / double(1 << 20);
    }
    int64_t before = 0;
    int64_t added = 0;
};

// The run's folder and files, removed when the program ends.
struct BenchFiles {
    BenchFiles() {
        std::string pattern = (fs::temp_directory_path() / "document-on-screen-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder = pattern;
        rgba = writeDds(folder / "rgba8.dds", pixtype::Format::R8G8B8A8_UNORM);
        bc7 = writeDds(folder / "bc7.dds", pixtype::Format::BC7_UNORM_BLOCK);
        if (writeLargePng(folder / "large.png")) {
            png = folder / "large.png";
        }
    }
    ~BenchFiles() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Varying bytes; for BC7 every block a mode-6 block (its first byte's
    // bit 6 set, bits 0-5 clear) with varying endpoints and indices.
    static fs::path writeDds(const fs::path& path, pixtype::Format format) {
        hostimg::TextureParams params;
        params.format = format;
        params.width = kDdsSide;
        params.height = kDdsSide;
        params.mips = 1;
        hostimg::UniqueTexture texture(params);
        if (texture.empty()) {
            return {};
        }
        const bool bc7 = format == pixtype::Format::BC7_UNORM_BLOCK;
        const std::span<uint8_t> bytes = texture.surfaceData<uint8_t>(0, 0, 0);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = bc7 && i % 16 == 0 ? 0x40 : uint8_t(i * 2654435761u >> 24);
        }
        return writeDdsFile(hostimg::TextureView(texture), path) ? path : fs::path();
    }

    fs::path folder;
    fs::path rgba;
    fs::path bc7;
    fs::path png;
};

const BenchFiles& files() {
    static const BenchFiles made;
    return made;
}

// The application on the real plug-in with the viewer as its program, started
// once for the run (its settings in the run's folder) and ended before the
// folder is removed.
struct ViewerRun {
    ViewerRun() {
        const fs::path data = files().folder / "settings";
        keepDriversLoaded();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        consoleLogger = std::make_shared<spdlog::logger>("console", std::make_shared<spdlog::sinks::null_sink_mt>());
        Application& app = *Application::instance();
        if (files().folder.empty() || !app.initSdl()) {
            return;
        }
        app.basePath = BENCH_ZARN_DIR;
        app.applicationName = "DocumentOnScreenBench";
        app.dataDirectory = data;
        app.loadSettings();
        if (!app.initialize(GraphicsApi::Direct3D11)) {
            return;
        }
        auto made = std::make_unique<FennothApplication>(fs::path());
        fennoth = made.get();
        app.implementation = std::move(made);
        app.implementation->application = &app;
        requestShaderPrograms(app);
        app.finishTasks();
        for (int i = 0; i < 3; ++i) {
            app.frame();
        }
    }
    ~ViewerRun() {
        Application& app = *Application::instance();
        app.implementation.reset();
        app.finishTasks();
    }
    ViewerRun(const ViewerRun&) = delete;
    ViewerRun& operator=(const ViewerRun&) = delete;

    FennothApplication* fennoth = nullptr;
};

// The viewer, or null (with the reason in `state`) when it did not start.
FennothApplication* viewer(benchmark::State& state) {
    static const ViewerRun run;
    if (run.fennoth == nullptr) {
        state.SkipWithError("the viewer did not start on the Direct3D 11 plug-in");
    }
    return run.fennoth;
}

// The bytes of the CPU texture shown: RGBA8 for the PNG (four channels), the
// blocks or texels of the DDS.
uint64_t texelBytes(bool png, bool bc7) {
    return png ? uint64_t(kLargePngSide) * kLargePngSide * 4 : uint64_t(kDdsSide) * kDdsSide * (bc7 ? 1 : 4);
}

// The open request to the end of the frame that drew the document first.
void openToFirstFrame(benchmark::State& state, const fs::path& path, bool png) {
    FennothApplication* fennoth = viewer(state);
    if (fennoth == nullptr) {
        return;
    }
    if (path.empty()) {
        state.SkipWithError("the input file was not written");
        return;
    }
    Application& app = *Application::instance();
    PeakMeter peak;
    double readMs = 0.0;
    double drawMs = 0.0;
    for (auto _ : state) {
        peak.start();
        const Clock::time_point start = Clock::now();
        Clock::time_point adopted = start;
        fennoth->pendingPath = path;
        bool drawn = false;
        for (int frame = 0; frame < 100000 && !drawn; ++frame) {
            const Clock::time_point frameStart = Clock::now();
            const bool hadDocument = fennoth->document != nullptr;
            app.frame();
            const Document* document = fennoth->document.get();
            if (!hadDocument && document != nullptr) {
                adopted = frameStart;
            }
            drawn = document != nullptr && !document->textures.empty() &&
                    document->textures.front()->renderer->initialized;
        }
        const Clock::time_point end = Clock::now();
        peak.stop();
        readMs += std::chrono::duration<double, std::milli>(adopted - start).count();
        drawMs += std::chrono::duration<double, std::milli>(end - adopted).count();
        state.PauseTiming();
        const Document* document = fennoth->document.get();
        if (!drawn || !document->textures.front()->renderer->texture) {
            state.SkipWithError("the document was not drawn");
            break;
        }
        // The document and its value ranges go before the next one comes.
        fennoth->replaceDocument(nullptr);
        app.finishTasks();
        app.frame();
        app.frame();
        state.ResumeTiming();
    }
    peak.report(state, texelBytes(png, path == files().bc7));
    // Means over the iterations: from the request to the start of the frame
    // that adopted the document (the open task's part; the GPU storage is
    // reserved meanwhile), and from there to the end of the frame that drew
    // it (the texels' upload among them).
    state.counters["open_task_ms"] = readMs / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["adopt_to_drawn_ms"] = drawMs / double(std::max<int64_t>(state.iterations(), 1));
}

// One read of the DDS's texel bytes into a CPU texture, and its GPU texture.
void readAndCreate(benchmark::State& state, const fs::path& path, pixtype::Format format) {
    if (viewer(state) == nullptr) {
        return;
    }
    if (path.empty()) {
        state.SkipWithError("the input file was not written");
        return;
    }
    RenderKernel& kernel = *Application::instance()->renderKernel;
    PeakMeter peak;
    for (auto _ : state) {
        peak.start();
        hostimg::TextureParams params;
        params.format = format;
        params.width = kDdsSide;
        params.height = kDdsSide;
        params.mips = 1;
        std::shared_ptr<Texture> created;
        {
            hostimg::UniqueTexture texture(params);
            const std::span<uint8_t> bytes = texture.surfaceData<uint8_t>(0, 0, 0);
            // The texels end the file, after its header (and any extension).
            std::error_code ec;
            const uint64_t header = fs::file_size(path, ec) - bytes.size();
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            size_t got = 0;
            while (fd >= 0 && got < bytes.size()) {
                const ssize_t part = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(header + got));
                if (part <= 0) {
                    break;
                }
                got += size_t(part);
            }
            if (fd >= 0) {
                ::close(fd);
            }
            if (got != bytes.size()) {
                state.SkipWithError("one read did not return the texels");
                break;
            }
            TextureDesc desc;
            desc.minFilter = MinFilter::Nearest;
            desc.magFilter = MagFilter::Nearest;
            created = kernel.createTexture(desc, hostimg::TextureView(texture));
        }
        peak.stop();
        if (!created || !created->isValid()) {
            state.SkipWithError("the GPU texture was not created");
            break;
        }
        state.PauseTiming();
        created.reset();
        state.ResumeTiming();
    }
    peak.report(state, texelBytes(false, format == pixtype::Format::BC7_UNORM_BLOCK));
}

void BM_OnScreenRgba8Dds(benchmark::State& state) { openToFirstFrame(state, files().rgba, false); }
void BM_ReadAndCreateRgba8Dds(benchmark::State& state) {
    readAndCreate(state, files().rgba, pixtype::Format::R8G8B8A8_UNORM);
}
void BM_OnScreenBc7Dds(benchmark::State& state) { openToFirstFrame(state, files().bc7, false); }
void BM_ReadAndCreateBc7Dds(benchmark::State& state) {
    readAndCreate(state, files().bc7, pixtype::Format::BC7_UNORM_BLOCK);
}
void BM_OnScreenLargePng(benchmark::State& state) { openToFirstFrame(state, files().png, true); }

// libpng's decode of the PNG into an RGBA8 CPU texture, and its GPU texture.
void BM_DecodeAndCreateLargePng(benchmark::State& state) {
    if (viewer(state) == nullptr) {
        return;
    }
    const fs::path& path = files().png;
    if (path.empty()) {
        state.SkipWithError("the PNG was not written");
        return;
    }
    RenderKernel& kernel = *Application::instance()->renderKernel;
    PeakMeter peak;
    for (auto _ : state) {
        peak.start();
        std::shared_ptr<Texture> created;
        {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
                state.SkipWithError("libpng did not read the header");
                break;
            }
            image.format = PNG_FORMAT_RGBA;
            hostimg::TextureParams params;
            params.format = pixtype::Format::R8G8B8A8_UNORM;
            params.width = image.width;
            params.height = image.height;
            params.mips = 1;
            hostimg::UniqueTexture texture(params);
            if (png_image_finish_read(&image, nullptr, texture.surfaceData<uint8_t>(0, 0, 0).data(), 0, nullptr) ==
                0) {
                state.SkipWithError("libpng did not decode the image");
                break;
            }
            TextureDesc desc;
            desc.minFilter = MinFilter::Nearest;
            desc.magFilter = MagFilter::Nearest;
            created = kernel.createTexture(desc, hostimg::TextureView(texture));
        }
        peak.stop();
        if (!created || !created->isValid()) {
            state.SkipWithError("the GPU texture was not created");
            break;
        }
        state.PauseTiming();
        created.reset();
        state.ResumeTiming();
    }
    peak.report(state, texelBytes(true, false));
}

// Each opened file beside its bare work; repetitions give the spread.
#define ON_SCREEN_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
ON_SCREEN_BENCH(BM_OnScreenRgba8Dds);
ON_SCREEN_BENCH(BM_ReadAndCreateRgba8Dds);
ON_SCREEN_BENCH(BM_OnScreenBc7Dds);
ON_SCREEN_BENCH(BM_ReadAndCreateBc7Dds);
ON_SCREEN_BENCH(BM_OnScreenLargePng);
ON_SCREEN_BENCH(BM_DecodeAndCreateLargePng);

} // namespace
