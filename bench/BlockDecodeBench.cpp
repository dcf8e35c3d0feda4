// BC, ETC2 and EAC block decoding of whole 4096x4096 surfaces on one thread,
// in megapixels per second. Blocks are the outside check's fixtures tiled over
// the surface: encoder output for a synthetic image (nvcompress for BC1-BC5,
// bc7enc for BC7, EtcTool for ETC2 and EAC); BC6H blocks, for want of an
// encoder, are random with every mode equally likely.
//
// Our decoders write 32-bit floats (or 16-bit halves for BC6H), four to sixteen
// times the bytes of the 8-bit output that published CPU decoders are quoted
// with (about 1,000 MPix/s BC1 and 120 MPix/s BC7 per thread), so each block
// row lands in one reused strip of 4 x 4096 texels: the store traffic stays in
// the cache, as for an 8-bit decoder, and the numbers compare decoding work.
#include "pixtype/Bc6hDecoder.h"
#include "pixtype/Bc7Decoder.h"
#include "pixtype/BcDecoder.h"
#include "pixtype/EtcDecoder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int surfaceSize = 4096;
constexpr int blocksPerRow = surfaceSize / 4;

std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/pixtype/tests/data/blocks/" + name + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reported as "pixels/s" (1G/s = 1,000 MPix/s).
void countPixels(benchmark::State& state)
{
    const double pixels = static_cast<double>(surfaceSize) * surfaceSize * static_cast<double>(state.iterations());
    state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
}

template <typename Out, typename Decode>
void decodeSurface(benchmark::State& state, const char* name, int blockBytes, int valuesPerTexel, Decode decode)
{
    const std::vector<uint8_t> blocks = fixture(name);
    if (blocks.size() < static_cast<size_t>(blockBytes)) {
        state.SkipWithError("fixture missing");
        return;
    }
    const size_t blockCount = blocks.size() / blockBytes;
    std::vector<Out> strip(static_cast<size_t>(blocksPerRow) * 16 * valuesPerTexel);
    for (auto _ : state) {
        size_t b = 0;
        for (int by = 0; by < blocksPerRow; ++by) {
            for (int bx = 0; bx < blocksPerRow; ++bx) {
                decode(&blocks[b * blockBytes], &strip[static_cast<size_t>(bx) * 16 * valuesPerTexel]);
                b = b + 1 == blockCount ? 0 : b + 1;
            }
            benchmark::DoNotOptimize(strip.data());
            benchmark::ClobberMemory();
        }
    }
    countPixels(state);
}

void BM_Bc1(benchmark::State& s) { decodeSurface<float>(s, "bc1_rgba_encoder", 8, 4, pixtype::decompressBc1RgbaBlock); }
void BM_Bc3(benchmark::State& s) { decodeSurface<float>(s, "bc3_encoder", 16, 4, pixtype::decompressBc3Block); }
void BM_Bc4(benchmark::State& s) { decodeSurface<float>(s, "bc4_unorm_encoder", 8, 1, pixtype::decompressBc4UnormBlock); }
void BM_Bc5(benchmark::State& s) { decodeSurface<float>(s, "bc5_unorm_encoder", 16, 2, pixtype::decompressBc5UnormBlock); }

void BM_Bc6hFloat(benchmark::State& s)
{
    decodeSurface<float>(s, "bc6h_ufloat_random", 16, 3,
                         [](const uint8_t* block, float* out) { pixtype::decompressBc6hBlock(block, false, out); });
}

void BM_Bc6hHalf(benchmark::State& s)
{
    decodeSurface<uint16_t>(s, "bc6h_ufloat_random", 16, 4, [](const uint8_t* block, uint16_t* out) {
        pixtype::decompressBc6hBlockHalf(block, false, out);
    });
}

void BM_Bc7(benchmark::State& s) { decodeSurface<float>(s, "bc7_encoder", 16, 4, pixtype::decompressBc7Block); }
void BM_Etc2Rgb8(benchmark::State& s) { decodeSurface<float>(s, "etc2_rgb8_encoder", 8, 3, pixtype::decompressEtc2Rgb8Block); }
void BM_Etc2Rgba8(benchmark::State& s) { decodeSurface<float>(s, "etc2_rgba8_encoder", 16, 4, pixtype::decompressEtc2Rgba8Block); }
void BM_EacRg11(benchmark::State& s) { decodeSurface<float>(s, "eac_rg11_unorm_encoder", 16, 2, pixtype::decompressEacRg11UnormBlock); }

// The whole-surface ETC2 RGBA8 path into 8-bit texels, the layout the CPU
// texture library asks for; writes a real 64 MiB destination.
void BM_Etc2Rgba8Image(benchmark::State& state)
{
    const std::vector<uint8_t> tile = fixture("etc2_rgba8_encoder");
    if (tile.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    std::vector<uint8_t> blocks(static_cast<size_t>(blocksPerRow) * blocksPerRow * 16);
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = tile[i % tile.size()];
    }
    std::vector<uint8_t> texels(static_cast<size_t>(surfaceSize) * surfaceSize * 4);
    for (auto _ : state) {
        pixtype::decompressEtcImage(blocks.data(), texels.data(), surfaceSize, surfaceSize, surfaceSize, surfaceSize,
                                    surfaceSize * 4, 4, pixtype::Etc2Rgba8);
        benchmark::DoNotOptimize(texels.data());
    }
    countPixels(state);
}

} // namespace

BENCHMARK(BM_Bc1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc6hFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc6hHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Etc2Rgb8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Etc2Rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EacRg11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Etc2Rgba8Image)->Unit(benchmark::kMillisecond);
