// BC1-BC7 decoding of a 2048x2048 surface on one thread, three ways side by
// side, in pixels per second:
//   Block/<format>    the pixel-format library's block function, float output
//                     (BC6H: also its half output), each block row into one
//                     reused strip of 4 x 2048 texels that stays in the cache;
//   Surface/<format>  the CPU texture library's surface decompression into a
//                     whole destination texture of the format's decompressed
//                     format (8-bit unorm or snorm, BC6H 16-bit halves), the
//                     path the viewer and the exports take (BC6H also
//                     "/baseline": the form run without AVX2, BMI2 and F16C);
//   Peer/<format>     a public single-header decoder, when the build is given
//                     one (below), into a whole 2048x2048 destination of its
//                     own output (RGBA8, R8, RG8, RGB halves or floats).
//
// The peer is never part of the repository nor downloaded by the build:
// configure with -DBENCH_PEER_BCDEC=/path/to/bcdec.h to compile its rows in.
//
// Blocks are the outside check's encoder fixtures (BC6H: random blocks, for
// want of an encoder) tiled over the surface. Run with repetitions, e.g.
// --benchmark_repetitions=7 --benchmark_report_aggregates_only=true, and read
// the medians: the machine is shared.
#include "hostimg/Decompression.h"
#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"
#include "hostimg/internal/DecompressRoutes.h"
#include "pixtype/Bc6hDecoder.h"
#include "pixtype/Bc7Decoder.h"
#include "pixtype/BcDecoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef BENCH_PEER_BCDEC
#define BCDEC_IMPLEMENTATION
#define BCDEC_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include BENCH_PEER_BCDEC
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#endif

namespace {

using pixtype::Format;

constexpr uint32_t kSide = 2048;
constexpr uint32_t kBlocksPerRow = kSide / 4;

std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/pixtype/tests/data/blocks/" + name + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole surface's blocks: the fixture repeated block by block.
std::vector<uint8_t> surfaceBlocks(const std::string& name, uint32_t blockBytes)
{
    const std::vector<uint8_t> tile = fixture(name);
    if (tile.size() < blockBytes) {
        return {};
    }
    std::vector<uint8_t> blocks(size_t(kBlocksPerRow) * kBlocksPerRow * blockBytes);
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = tile[i % (tile.size() / blockBytes * blockBytes)];
    }
    return blocks;
}

void countPixels(benchmark::State& state)
{
    const double pixels = double(kSide) * kSide * double(state.iterations());
    state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
}

struct Case {
    const char* name;    // shown in the benchmark name
    const char* fixture; // pixtype/tests/data/blocks/<fixture>.bin
    Format format;
    uint32_t blockBytes;
};

constexpr Case kBc1{"BC1", "bc1_rgba_encoder", Format::BC1_RGBA_UNORM_BLOCK, 8};
constexpr Case kBc2{"BC2", "bc2_encoder", Format::BC2_UNORM_BLOCK, 16};
constexpr Case kBc3{"BC3", "bc3_encoder", Format::BC3_UNORM_BLOCK, 16};
constexpr Case kBc4{"BC4", "bc4_unorm_encoder", Format::BC4_UNORM_BLOCK, 8};
constexpr Case kBc5{"BC5", "bc5_unorm_encoder", Format::BC5_UNORM_BLOCK, 16};
constexpr Case kBc6hU{"BC6H_UF16", "bc6h_ufloat_random", Format::BC6H_UFLOAT_BLOCK, 16};
constexpr Case kBc6hS{"BC6H_SF16", "bc6h_sfloat_random", Format::BC6H_SFLOAT_BLOCK, 16};
constexpr Case kBc7{"BC7", "bc7_encoder", Format::BC7_UNORM_BLOCK, 16};

// The block function into a strip of one block row, Out values per texel.
template <typename Out, void (*Decode)(const uint8_t*, Out*)>
void blockLoop(benchmark::State& state, const Case& c, uint32_t valuesPerTexel)
{
    const std::vector<uint8_t> blocks = surfaceBlocks(c.fixture, c.blockBytes);
    if (blocks.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    std::vector<Out> strip(size_t(kBlocksPerRow) * 16 * valuesPerTexel);
    for (auto _ : state) {
        const uint8_t* block = blocks.data();
        for (uint32_t by = 0; by < kBlocksPerRow; ++by) {
            for (uint32_t bx = 0; bx < kBlocksPerRow; ++bx, block += c.blockBytes) {
                Decode(block, &strip[size_t(bx) * 16 * valuesPerTexel]);
            }
            benchmark::DoNotOptimize(strip.data());
            benchmark::ClobberMemory();
        }
    }
    countPixels(state);
}

void bc6hUfloat(const uint8_t* b, float* o) { pixtype::decompressBc6hBlock(b, false, o); }
void bc6hSfloat(const uint8_t* b, float* o) { pixtype::decompressBc6hBlock(b, true, o); }
void bc6hUhalf(const uint8_t* b, uint16_t* o) { pixtype::decompressBc6hBlockHalf(b, false, o); }
void bc6hShalf(const uint8_t* b, uint16_t* o) { pixtype::decompressBc6hBlockHalf(b, true, o); }

// The surface decompression into a whole texture of the decompressed format;
// `baseline`: the form that processors without AVX2 run.
void surface(benchmark::State& state, const Case& c, bool baseline = false)
{
    const std::vector<uint8_t> blocks = surfaceBlocks(c.fixture, c.blockBytes);
    if (blocks.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    hostimg::TextureParams sourceParams;
    sourceParams.format = c.format;
    sourceParams.width = kSide;
    sourceParams.height = kSide;
    const hostimg::UniqueTexture source(sourceParams, blocks);
    hostimg::TextureParams destinationParams = sourceParams;
    destinationParams.format = pixtype::pixelFormatInfo(c.format).decompressedFormat;
    hostimg::UniqueTexture destination(destinationParams);
    const hostimg::SurfaceSpan target = hostimg::TextureSpan(destination).surface(0, 0, 0);
    // Pages touched before timing, as the peer's destination is.
    std::memset(target.data<uint8_t>().data(), 0, target.data<uint8_t>().size());
    const hostimg::SurfaceView from = hostimg::TextureView(source).surface(0, 0, 0);
    for (auto _ : state) {
        const int32_t result = baseline ? hostimg::internal::bcBaselineEntry(c.format)(from, target)
                                        : hostimg::decompressSurface(c.format, from, target);
        if (result != hostimg::kDecompressDone) {
            state.SkipWithError("decompression failed");
            return;
        }
        benchmark::DoNotOptimize(target.data<uint8_t>().data());
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

#ifdef BENCH_PEER_BCDEC
// The peer into a whole destination of `texelBytes` bytes per texel.
template <typename Decode>
void peer(benchmark::State& state, const Case& c, uint32_t texelBytes, Decode decode)
{
    const std::vector<uint8_t> blocks = surfaceBlocks(c.fixture, c.blockBytes);
    if (blocks.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    const int pitch = int(kSide * texelBytes);
    std::vector<uint8_t> destination(size_t(kSide) * kSide * texelBytes);
    for (auto _ : state) {
        const uint8_t* block = blocks.data();
        for (uint32_t by = 0; by < kBlocksPerRow; ++by) {
            uint8_t* row = destination.data() + size_t(by) * 4 * size_t(pitch);
            for (uint32_t bx = 0; bx < kBlocksPerRow; ++bx, block += c.blockBytes) {
                decode(block, row + size_t(bx) * 4 * texelBytes, pitch);
            }
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
#endif

void registerAll()
{
    const auto reg = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond);
    };
    reg("Block/BC1", [](benchmark::State& s) { blockLoop<float, pixtype::decompressBc1RgbaBlock>(s, kBc1, 4); });
    reg("Block/BC2", [](benchmark::State& s) { blockLoop<float, pixtype::decompressBc2Block>(s, kBc2, 4); });
    reg("Block/BC3", [](benchmark::State& s) { blockLoop<float, pixtype::decompressBc3Block>(s, kBc3, 4); });
    reg("Block/BC4", [](benchmark::State& s) { blockLoop<float, pixtype::decompressBc4UnormBlock>(s, kBc4, 1); });
    reg("Block/BC5", [](benchmark::State& s) { blockLoop<float, pixtype::decompressBc5UnormBlock>(s, kBc5, 2); });
    reg("Block/BC6H_UF16/float", [](benchmark::State& s) { blockLoop<float, bc6hUfloat>(s, kBc6hU, 3); });
    reg("Block/BC6H_UF16/half", [](benchmark::State& s) { blockLoop<uint16_t, bc6hUhalf>(s, kBc6hU, 4); });
    reg("Block/BC6H_SF16/float", [](benchmark::State& s) { blockLoop<float, bc6hSfloat>(s, kBc6hS, 3); });
    reg("Block/BC6H_SF16/half", [](benchmark::State& s) { blockLoop<uint16_t, bc6hShalf>(s, kBc6hS, 4); });
    reg("Block/BC7", [](benchmark::State& s) { blockLoop<float, pixtype::decompressBc7Block>(s, kBc7, 4); });

    for (const Case* c : {&kBc1, &kBc2, &kBc3, &kBc4, &kBc5, &kBc6hU, &kBc6hS, &kBc7}) {
        reg(std::string("Surface/") + c->name, [c](benchmark::State& s) { surface(s, *c); });
    }
    reg("Surface/BC6H_UF16/baseline", [](benchmark::State& s) { surface(s, kBc6hU, true); });
    reg("Surface/BC6H_SF16/baseline", [](benchmark::State& s) { surface(s, kBc6hS, true); });

#ifdef BENCH_PEER_BCDEC
    reg("Peer/BC1", [](benchmark::State& s) { peer(s, kBc1, 4, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc1(b, d, p); }); });
    reg("Peer/BC2", [](benchmark::State& s) { peer(s, kBc2, 4, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc2(b, d, p); }); });
    reg("Peer/BC3", [](benchmark::State& s) { peer(s, kBc3, 4, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc3(b, d, p); }); });
    reg("Peer/BC4", [](benchmark::State& s) { peer(s, kBc4, 1, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc4(b, d, p); }); });
    reg("Peer/BC5", [](benchmark::State& s) { peer(s, kBc5, 2, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc5(b, d, p); }); });
    reg("Peer/BC6H_UF16/float", [](benchmark::State& s) {
        peer(s, kBc6hU, 12, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc6h_float(b, d, p / 4, 0); });
    });
    reg("Peer/BC6H_UF16/half", [](benchmark::State& s) {
        peer(s, kBc6hU, 6, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc6h_half(b, d, p / 2, 0); });
    });
    reg("Peer/BC6H_SF16/float", [](benchmark::State& s) {
        peer(s, kBc6hS, 12, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc6h_float(b, d, p / 4, 1); });
    });
    reg("Peer/BC6H_SF16/half", [](benchmark::State& s) {
        peer(s, kBc6hS, 6, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc6h_half(b, d, p / 2, 1); });
    });
    reg("Peer/BC7", [](benchmark::State& s) { peer(s, kBc7, 4, [](const uint8_t* b, uint8_t* d, int p) { bcdec_bc7(b, d, p); }); });
#endif
}

const bool registered = (registerAll(), true);

} // namespace
