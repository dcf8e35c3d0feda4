// CPU texture library: creating a texture block, flipping and copying a
// 4096×4096 RGBA8 surface, beside a plain memcpy of the same bytes.
#include "hostimg/CopySurfaceRegion.h"
#include "hostimg/FlipVertically.h"
#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSide = 4096;
constexpr size_t kSurfaceBytes = size_t(kSide) * kSide * 4;

// Fresh blocks get their pages from the system on first touch; the surfaces
// are written once before timing so that the loops measure the copy alone,
// as the memcpy baseline does with its pre-filled vectors.
hostimg::UniqueTexture touched(hostimg::UniqueTexture texture) {
    const auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    std::memset(bytes.data(), 0x5A, bytes.size());
    return texture;
}

hostimg::TextureParams rgba8(uint32_t side, uint32_t mips) {
    hostimg::TextureParams p;
    p.format = pixtype::Format::R8G8B8A8_UNORM;
    p.width = side;
    p.height = side;
    p.mips = mips;
    return p;
}

// Full chain: 13 levels, about 4/3 of the top surface. The block's pages are
// zero pages until first written, so this is the cost of the call alone.
void BM_CreateFullMipChain(benchmark::State& state) {
    for (auto _ : state) {
        hostimg::UniqueTexture texture(rgba8(kSide, 32));
        benchmark::DoNotOptimize(texture.storage());
    }
}
BENCHMARK(BM_CreateFullMipChain)->Unit(benchmark::kMicrosecond);

// What a reader pays: the block and every byte written once, page faults included.
void BM_CreateFullMipChainWithData(benchmark::State& state) {
    const hostimg::UniqueTexture probe(rgba8(kSide, 32));
    const std::vector<uint8_t> data(probe.storage()->dataSize, 0x5A);
    for (auto _ : state) {
        hostimg::UniqueTexture texture(rgba8(kSide, 32), data);
        benchmark::DoNotOptimize(texture.storage());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CreateFullMipChainWithData)->Unit(benchmark::kMillisecond);

// The same bytes into a fresh allocation without any texture around them.
void BM_MallocAndMemcpyFullMipChain(benchmark::State& state) {
    const hostimg::UniqueTexture probe(rgba8(kSide, 32));
    const std::vector<uint8_t> data(probe.storage()->dataSize, 0x5A);
    for (auto _ : state) {
        void* block = std::malloc(data.size());
        std::memcpy(block, data.data(), data.size());
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_MallocAndMemcpyFullMipChain)->Unit(benchmark::kMillisecond);

void BM_MemcpySurface(benchmark::State& state) {
    std::vector<uint8_t> source(kSurfaceBytes, 0x5A);
    std::vector<uint8_t> destination(kSurfaceBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kSurfaceBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSurfaceBytes));
}
BENCHMARK(BM_MemcpySurface)->Unit(benchmark::kMillisecond);

void BM_FlipInPlace(benchmark::State& state) {
    hostimg::UniqueTexture texture = touched(hostimg::UniqueTexture(rgba8(kSide, 1)));
    const auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            hostimg::flipVertically(pixtype::Format::R8G8B8A8_UNORM, bytes, bytes, {kSide, kSide, 1}));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSurfaceBytes));
}
BENCHMARK(BM_FlipInPlace)->Unit(benchmark::kMillisecond);

void BM_FlipIntoOther(benchmark::State& state) {
    const hostimg::UniqueTexture source = touched(hostimg::UniqueTexture(rgba8(kSide, 1)));
    hostimg::UniqueTexture destination = touched(hostimg::UniqueTexture(rgba8(kSide, 1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            hostimg::flipVertically(pixtype::Format::R8G8B8A8_UNORM, source.surfaceData<uint8_t>(0, 0, 0),
                                    destination.surfaceData<uint8_t>(0, 0, 0), {kSide, kSide, 1}));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSurfaceBytes));
}
BENCHMARK(BM_FlipIntoOther)->Unit(benchmark::kMillisecond);

void BM_CopyWholeSurface(benchmark::State& state) {
    const hostimg::UniqueTexture source = touched(hostimg::UniqueTexture(rgba8(kSide, 1)));
    hostimg::UniqueTexture destination = touched(hostimg::UniqueTexture(rgba8(kSide, 1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(hostimg::copySurfaceRegion(
            pixtype::Format::R8G8B8A8_UNORM, hostimg::TextureView(source).surface(0, 0, 0), {},
            hostimg::TextureSpan(destination).surface(0, 0, 0), {}, {kSide, kSide, 1}));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSurfaceBytes));
}
BENCHMARK(BM_CopyWholeSurface)->Unit(benchmark::kMillisecond);

// The tiled-image path: one 64×64 tile surface placed at every tile position.
void BM_CopyTilesIntoSurface(benchmark::State& state) {
    const hostimg::UniqueTexture tile = touched(hostimg::UniqueTexture(rgba8(64, 1)));
    hostimg::UniqueTexture destination = touched(hostimg::UniqueTexture(rgba8(kSide, 1)));
    const hostimg::SurfaceView from = hostimg::TextureView(tile).surface(0, 0, 0);
    const hostimg::SurfaceSpan to = hostimg::TextureSpan(destination).surface(0, 0, 0);
    for (auto _ : state) {
        for (uint32_t y = 0; y < kSide; y += 64) {
            for (uint32_t x = 0; x < kSide; x += 64) {
                benchmark::DoNotOptimize(hostimg::copySurfaceRegion(pixtype::Format::R8G8B8A8_UNORM, from, {},
                                                                    to, {x, y, 0}, {64, 64, 1}));
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSurfaceBytes));
}
BENCHMARK(BM_CopyTilesIntoSurface)->Unit(benchmark::kMillisecond);

} // namespace
