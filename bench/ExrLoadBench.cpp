// OpenEXR loading of a 4096x2048 RGBA half image, stored without compression
// and with ZIP, PIZ and DWAA, through the engine's reader beside the library's
// own RgbaInputFile reading the same file in the same run. Both read on one
// thread (the library's default global thread count, 0).
#include "vandril/image/ExrLoader.h"

#include "GradientExr.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The image is 4096 × 2048 = 8,388,608 pixels, so each iteration adds 8.388608 megapixels to the
// MP/s counter.
constexpr int kWidth = 4096;
constexpr int kHeight = 2048;

// The files written for this run, removed when the program ends.
struct BenchFiles {
    // Holds only the paths benchFile wrote itself, one per compression name, so each file is
    // removed once.
    std::vector<std::string> paths;
    ~BenchFiles() {
        for (const std::string& path : paths) {
            // The error_code overload keeps a file that is already gone from throwing while the
            // program exits.
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
};
BenchFiles gFiles;

// Both readers of a codec pass the same name, so the first call writes the file and the second
// finds it and reads the same bytes. The process id keeps concurrent runs apart, and /dev/shm is
// used where it exists.
std::string benchFile(Imf::Compression compression, const char* name) {
    const std::filesystem::path dir = std::filesystem::exists("/dev/shm")
                                          ? std::filesystem::path("/dev/shm")
                                          : std::filesystem::temp_directory_path();
    const std::string path =
        (dir / ("exr_bench_" + std::to_string(::getpid()) + "_" + name + ".exr")).string();
    if (std::filesystem::exists(path)) {
        return path;
    }
    writeGradientExr(path, kWidth, kHeight, compression);
    gFiles.paths.push_back(path);
    return path;
}

void setRate(benchmark::State& state) {
    // kIsRate divides the counted megapixels by the run's measured time; 10 iterations count 83.89
    // megapixels.
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void engineReader(benchmark::State& state, Imf::Compression compression, const char* name) {
    const std::string path = benchFile(compression, name);
    // A fresh stream and loader each iteration puts opening and recognising the file into the
    // timing, as the library read also opens its file every time.
    for (auto _ : state) {
        std::ifstream stream(path, std::ios::binary);
        OpenExrLoader reader;
        if (!reader.canLoad(stream)) {
            state.SkipWithError("not recognised");
            return;
        }
        reader.load(stream, 0);
        // A failed status or a load that yields no texture ends the run with the loader's own
        // message.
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
        readExrWithLibrary(path);
    }
    setRate(state);
}

} // namespace

// Each codec registers the engine reader and then the library reader, so their results sit side by
// side.
BENCHMARK_CAPTURE(engineReader, None, Imf::NO_COMPRESSION, "none")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libraryRgbaReader, None, Imf::NO_COMPRESSION, "none")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineReader, Zip, Imf::ZIP_COMPRESSION, "zip")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libraryRgbaReader, Zip, Imf::ZIP_COMPRESSION, "zip")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineReader, Piz, Imf::PIZ_COMPRESSION, "piz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libraryRgbaReader, Piz, Imf::PIZ_COMPRESSION, "piz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineReader, Dwaa, Imf::DWAA_COMPRESSION, "dwaa")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libraryRgbaReader, Dwaa, Imf::DWAA_COMPRESSION, "dwaa")->Unit(benchmark::kMillisecond);
