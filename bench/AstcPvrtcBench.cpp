// ASTC and PVRTC decoding of large surfaces on one thread. ASTC blocks are the
// encoded test fixtures (an independent encoder's output at its thorough
// setting) tiled over a 4096x4096 surface; PVRTC words are pseudo-random.
#include "pixtype/AstcDecoder.h"
#include "pixtype/PvrtcDecoder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> fixtureBlocks(const std::string& footprint) {
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/pixtype/tests/data/astc/" + footprint + "_l.astc",
                     std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() <= 16) {
        return {};
    }
    return {file.begin() + 16, file.end()};
}

void astcSurface(benchmark::State& state, int bw, int bh, const char* footprint) {
    const std::vector<uint8_t> blocks = fixtureBlocks(footprint);
    if (blocks.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    const size_t blockCount = blocks.size() / 16;
    const int size = 4096;
    const int blocksX = (size + bw - 1) / bw, blocksY = (size + bh - 1) / bh;
    std::vector<uint8_t> texels(size_t(bw * bh * 4));
    for (auto _ : state) {
        for (int by = 0; by < blocksY; ++by) {
            for (int bx = 0; bx < blocksX; ++bx) {
                const size_t b = size_t(by * blocksX + bx) % blockCount;
                pixtype::decompressAstcBlock(texels.data(), &blocks[b * 16], false, bw, bh);
                benchmark::DoNotOptimize(texels.data());
            }
        }
    }
    state.counters["MP/s"] = benchmark::Counter(double(size) * size * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_Astc4x4(benchmark::State& s) { astcSurface(s, 4, 4, "4x4"); }
void BM_Astc6x6(benchmark::State& s) { astcSurface(s, 6, 6, "6x6"); }
void BM_Astc8x8(benchmark::State& s) { astcSurface(s, 8, 8, "8x8"); }
void BM_Astc12x12(benchmark::State& s) { astcSurface(s, 12, 12, "12x12"); }
BENCHMARK(BM_Astc4x4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Astc6x6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Astc8x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Astc12x12)->Unit(benchmark::kMillisecond);

void BM_Pvrtc(benchmark::State& state) {
    const uint32_t is2bpp = uint32_t(state.range(0));
    const uint32_t size = 2048;
    std::vector<uint8_t> data(size_t(size) * size / (is2bpp == 1 ? 4 : 2));
    std::mt19937 rng(1);
    for (uint8_t& b : data) b = uint8_t(rng());
    std::vector<uint8_t> out(size_t(size) * size * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pixtype::decompressPvrtc(data, is2bpp, size, size, out.data()));
    }
    state.counters["MP/s"] = benchmark::Counter(double(size) * size * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pvrtc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
