// OpenEXR loading of a 4096x2048 RGBA half image, stored without compression
// and with ZIP, PIZ and DWAA, through the engine's reader beside the library's
// own RgbaInputFile reading the same file in the same run. Both read on one
// thread (the library's default global thread count, 0).
#include "vandril/image/ExrLoader.h"

#include <OpenEXR/ImfArray.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 2048;

// The files written for this run, removed when the program ends.
struct BenchFiles {
    std::vector<std::string> paths;
    ~BenchFiles() {
        for (const std::string& path : paths) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
};
BenchFiles gFiles;

// Smooth gradients with some detail, so that every codec has work to do.
std::string benchFile(Imf::Compression compression, const char* name) {
    const std::filesystem::path dir = std::filesystem::exists("/dev/shm")
                                          ? std::filesystem::path("/dev/shm")
                                          : std::filesystem::temp_directory_path();
    const std::string path =
        (dir / ("exr_bench_" + std::to_string(::getpid()) + "_" + name + ".exr")).string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    Imf::Array2D<Imf::Rgba> pixels(kHeight, kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = float(x) / kWidth, v = float(y) / kHeight;
            pixels[y][x] = Imf::Rgba(u, v, 0.5f * (u + v) + 0.01f * float((x * 7 + y * 13) % 17), 1.0f);
        }
    }
    Imf::RgbaOutputFile file(path.c_str(), kWidth, kHeight, Imf::WRITE_RGBA, 1, Imath::V2f(0, 0), 1,
                             Imf::INCREASING_Y, compression);
    file.setFrameBuffer(&pixels[0][0], 1, kWidth);
    file.writePixels(kHeight);
    gFiles.paths.push_back(path);
    return path;
}

void setRate(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void engineReader(benchmark::State& state, Imf::Compression compression, const char* name) {
    const std::string path = benchFile(compression, name);
    for (auto _ : state) {
        std::ifstream stream(path, std::ios::binary);
        OpenExrLoader reader;
        if (!reader.canLoad(stream)) {
            state.SkipWithError("not recognised");
            return;
        }
        reader.load(stream, 0);
        if (reader.status == ImageLoader::Status::Failed || reader.textures.empty()) {
            state.SkipWithError(reader.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(reader.textures.front().texture.storage());
    }
    setRate(state);
}

void libraryRgbaReader(benchmark::State& state, Imf::Compression compression, const char* name) {
    const std::string path = benchFile(compression, name);
    for (auto _ : state) {
        Imf::RgbaInputFile file(path.c_str());
        const Imath::Box2i window = file.dataWindow();
        Imf::Array2D<Imf::Rgba> pixels(window.max.y - window.min.y + 1, window.max.x - window.min.x + 1);
        file.setFrameBuffer(&pixels[0][0], 1, kWidth);
        file.readPixels(window.min.y, window.max.y);
        benchmark::DoNotOptimize(&pixels[0][0]);
    }
    setRate(state);
}

} // namespace

BENCHMARK_CAPTURE(engineReader, None, Imf::NO_COMPRESSION, "none")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libraryRgbaReader, None, Imf::NO_COMPRESSION, "none")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineReader, Zip, Imf::ZIP_COMPRESSION, "zip")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libraryRgbaReader, Zip, Imf::ZIP_COMPRESSION, "zip")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineReader, Piz, Imf::PIZ_COMPRESSION, "piz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libraryRgbaReader, Piz, Imf::PIZ_COMPRESSION, "piz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineReader, Dwaa, Imf::DWAA_COMPRESSION, "dwaa")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libraryRgbaReader, Dwaa, Imf::DWAA_COMPRESSION, "dwaa")->Unit(benchmark::kMillisecond);
