// The flipbook split of a 4096² RGBA8 texture into a 16 × 16 grid (256 cells
// of 256² texels), each cell cut from mip 0 and written as a DDS file in the
// temporary folder; with and without "Generate Mips". The cells are removed
// between iterations, outside the timing, since the split refuses to
// overwrite them. Rates are over wall-clock time.
#include "fennoth/tools/FlipbookSplit.h"

#include "hostimg/UniqueTexture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

hostimg::UniqueTexture makeTexture() {
    hostimg::TextureParams p;
    p.format = pixtype::Format::R8G8B8A8_UNORM;
    p.width = 4096;
    p.height = 4096;
    p.alignment = 4;
    hostimg::UniqueTexture texture(p);
    const auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = uint8_t(i * 31 + (i >> 14));
    }
    return texture;
}

void BM_SplitFlipbook16x16(benchmark::State& state) {
    const hostimg::UniqueTexture texture = makeTexture();
    const hostimg::TextureView view(texture);
    const fs::path folder = fs::temp_directory_path() / ("flipbook-split-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const bool mips = state.range(0) != 0;
    uint64_t written = 0;
    for (auto _ : state) {
        const auto result = splitFlipbook(view, folder / "fire.png", "_", FlipbookNaming::ZeroPadded, {16, 16}, mips);
        state.PauseTiming();
        if (!result || result->written.size() != 256) {
            state.SkipWithError("the split did not write 256 cells");
            break;
        }
        for (const fs::path& cell : result->written) {
            written += fs::file_size(cell);
            fs::remove(cell);
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(written));
    state.counters["cells/s"] = benchmark::Counter(double(state.iterations()) * 256.0, benchmark::Counter::kIsRate);
    fs::remove_all(folder);
}
BENCHMARK(BM_SplitFlipbook16x16)->Arg(0)->Arg(1)->ArgName("mips")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
