// The texture viewer's value-range analysis and texel reads, each beside a
// plain loop over the same data in the same run:
// - a 4096 x 4096 RGBA32F texture (256 MiB) through TextureHistogram against
//   a summing pass over its floats, with one worker against one summing
//   thread and with every worker against as many summing threads;
// - texels/s of TextureHistogram on 4096² RGBA8, BC1, BC7 and a 256³ R16F
//   volume (one worker) against a plain per-block min/max (one thread);
// - ns per Sampler::sample at random texels.
// The histogram runs as a task on its pool, as in the viewer, so a pool of N
// workers uses N threads.
#include "fennoth/analysis/TextureHistogram.h"
#include "hostimg/Sampler.h"
#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"
#include "pixtype/HalfFloat.h"
#include "vandril/core/TaskManager.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cfloat>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using pixtype::Format;

hostimg::UniqueTexture randomTexture(Format format, uint32_t width, uint32_t height, uint32_t depth = 1) {
    hostimg::TextureParams p;
    p.format = format;
    p.dimension = depth > 1 ? hostimg::TextureDimension::Texture3D : hostimg::TextureDimension::Texture2D;
    p.width = width;
    p.height = height;
    p.depth = depth;
    hostimg::UniqueTexture texture(p);
    std::mt19937 random(7);
    const auto words = texture.surfaceData<uint32_t>(0, 0, 0);
    if (format == Format::R32G32B32A32_SFLOAT) {
        // Finite floats in [-1000, 1000], so that the sums stay finite.
        std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
        for (uint32_t& w : words) {
            w = std::bit_cast<uint32_t>(value(random));
        }
    } else if (format == Format::R16_SFLOAT) {
        std::uniform_real_distribution<float> value(-60000.0f, 60000.0f);
        for (uint32_t& w : words) {
            w = pixtype::floatToHalf(value(random)) | uint32_t(pixtype::floatToHalf(value(random))) << 16;
        }
    } else {
        for (uint32_t& w : words) {
            w = random();
        }
    }
    return texture;
}

// Built once, shared by the benchmarks that read them.
const hostimg::UniqueTexture& texture(Format format) {
    static std::array<std::unique_ptr<hostimg::UniqueTexture>, pixtype::kFormatCount> cache;
    auto& slot = cache[uint32_t(format)];
    if (!slot) {
        slot = format == Format::R16_SFLOAT
                   ? std::make_unique<hostimg::UniqueTexture>(randomTexture(format, 256, 256, 256))
                   : std::make_unique<hostimg::UniqueTexture>(randomTexture(format, 4096, 4096));
    }
    return *slot;
}

uint64_t texelCount(const hostimg::UniqueTexture& t) {
    const hostimg::Extent3D& e = hostimg::TextureView(t).mipExtent(0);
    return uint64_t(e.width) * e.height * e.depth;
}

unsigned allWorkers() {
    return TaskManager::workerCountFor(std::thread::hardware_concurrency());
}

// TextureHistogram built by a task on a pool of `workers` workers.
void histogram(benchmark::State& state, Format format, unsigned workers) {
    const hostimg::UniqueTexture& t = texture(format);
    // workerCountFor(n + 1) is n for n >= 2; 0, 1 and 2 hardware threads give one worker.
    TaskManager pool(workers <= 1 ? 1 : workers + 1);
    const hostimg::TextureView view(t);
    for (auto _ : state) {
        std::future<TextureHistogram> result =
            pool.addTask(0, [&pool, view] { return TextureHistogram(pool, view); });
        benchmark::DoNotOptimize(result.get().surfaceRanges.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * texelCount(t)));
    state.counters["workers"] = double(pool.workerCount());
}

// Float sums per channel, four texels apart in four accumulators, so that the
// adds are not a chain waiting on itself: a pass bound by memory, like the scan.
std::array<float, 4> sumRows(const float* texels, size_t count) {
    std::array<std::array<float, 4>, 4> sums{};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (size_t k = 0; k < 4; ++k) {
            for (size_t c = 0; c < 4; ++c) {
                sums[k][c] += texels[(i + k) * 4 + c];
            }
        }
    }
    for (; i < count; ++i) {
        for (size_t c = 0; c < 4; ++c) {
            sums[0][c] += texels[i * 4 + c];
        }
    }
    std::array<float, 4> total{};
    for (size_t k = 0; k < 4; ++k) {
        for (size_t c = 0; c < 4; ++c) {
            total[c] += sums[k][c];
        }
    }
    return total;
}

// The summing pass over the RGBA32F texture on `threads` threads, each its share of rows.
void summingPass(benchmark::State& state, unsigned threads) {
    const hostimg::UniqueTexture& t = texture(Format::R32G32B32A32_SFLOAT);
    const auto floats = t.surfaceData<float>(0, 0, 0);
    const size_t texels = floats.size() / 4;
    TaskManager pool(threads <= 1 ? 1 : threads + 1);
    const size_t share = (texels + threads - 1) / threads;
    for (auto _ : state) {
        std::vector<std::future<std::array<float, 4>>> parts;
        for (size_t first = 0; first < texels; first += share) {
            const size_t count = std::min(share, texels - first);
            parts.push_back(pool.addTask(
                0, [&floats, first, count] { return sumRows(floats.data() + first * 4, count); }));
        }
        float total = 0;
        for (auto& part : parts) {
            total += part.get()[0];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * texels));
    state.counters["workers"] = double(pool.workerCount());
}

void BM_Rgba32fSumPass_OneThread(benchmark::State& state) {
    summingPass(state, 1);
}
void BM_Rgba32fHistogram_OneWorker(benchmark::State& state) {
    histogram(state, Format::R32G32B32A32_SFLOAT, 1);
}
void BM_Rgba32fSumPass_AllThreads(benchmark::State& state) {
    summingPass(state, allWorkers());
}
void BM_Rgba32fHistogram_AllWorkers(benchmark::State& state) {
    histogram(state, Format::R32G32B32A32_SFLOAT, allWorkers());
}
BENCHMARK(BM_Rgba32fSumPass_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rgba32fHistogram_OneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rgba32fSumPass_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rgba32fHistogram_AllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Plain per-block min/max on one thread: the block sampler decodes each block
// once and the loop keeps per-channel extremes of its floats. Uncompressed
// formats read their elements directly.
void BM_PlainMinMax(benchmark::State& state, Format format) {
    const hostimg::UniqueTexture& t = texture(format);
    const hostimg::Sampler sampler{hostimg::TextureView(t)};
    const hostimg::Extent3D& e = hostimg::TextureView(t).mipExtent(0);
    std::array<pixtype::WideSample, hostimg::kSampleScratchSize> scratch;
    for (auto _ : state) {
        std::array<float, 4> lo{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
        std::array<float, 4> hi{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        if (format == Format::R8G8B8A8_UNORM) {
            std::array<uint8_t, 4> l{255, 255, 255, 255};
            std::array<uint8_t, 4> h{};
            const auto bytes = t.surfaceData<uint8_t>(0, 0, 0);
            for (size_t i = 0; i < bytes.size(); i += 4) {
                for (size_t c = 0; c < 4; ++c) {
                    l[c] = std::min(l[c], bytes[i + c]);
                    h[c] = std::max(h[c], bytes[i + c]);
                }
            }
            for (size_t c = 0; c < 4; ++c) {
                lo[c] = float(l[c]) / 255.0f;
                hi[c] = float(h[c]) / 255.0f;
            }
        } else if (format == Format::R16_SFLOAT) {
            for (const uint16_t h : t.surfaceData<uint16_t>(0, 0, 0)) {
                const float v = pixtype::halfToFloat(h);
                lo[0] = std::min(lo[0], v);
                hi[0] = std::max(hi[0], v);
            }
        } else {
            for (uint32_t z = 0; z < e.depth; ++z) {
                const pixtype::BlockSurface grid = sampler.sliceBlocks(0, 0, 0, z);
                for (uint32_t by = 0; by < grid.height; ++by) {
                    for (uint32_t bx = 0; bx < grid.width; ++bx) {
                        sampler.blockSampler().sampleTo(grid, {bx, by, 0}, scratch);
                        for (uint32_t i = 0; i < sampler.blockSampler().blockTexelCount(); ++i) {
                            const auto& v = std::get<pixtype::Vec4<float>>(scratch[i]);
                            for (size_t c = 0; c < 4; ++c) {
                                lo[c] = std::min(lo[c], v[c]);
                                hi[c] = std::max(hi[c], v[c]);
                            }
                        }
                    }
                }
            }
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * texelCount(t)));
}

void BM_Histogram(benchmark::State& state, Format format) {
    histogram(state, format, 1);
}

BENCHMARK_CAPTURE(BM_PlainMinMax, Rgba8, Format::R8G8B8A8_UNORM)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Histogram, Rgba8, Format::R8G8B8A8_UNORM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainMinMax, Bc1, Format::BC1_RGBA_UNORM_BLOCK)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Histogram, Bc1, Format::BC1_RGBA_UNORM_BLOCK)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainMinMax, Bc7, Format::BC7_UNORM_BLOCK)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Histogram, Bc7, Format::BC7_UNORM_BLOCK)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainMinMax, R16fVolume, Format::R16_SFLOAT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Histogram, R16fVolume, Format::R16_SFLOAT)->Unit(benchmark::kMillisecond)->UseRealTime();

// One texel read at random places of a 1024² texture.
void BM_Sample(benchmark::State& state, Format format) {
    static std::array<std::unique_ptr<hostimg::UniqueTexture>, pixtype::kFormatCount> small;
    auto& slot = small[uint32_t(format)];
    if (!slot) {
        slot = std::make_unique<hostimg::UniqueTexture>(randomTexture(format, 1024, 1024));
    }
    const hostimg::Sampler sampler{hostimg::TextureView(*slot)};
    std::mt19937 random(3);
    std::vector<hostimg::TexelCoord> coords(4096);
    for (auto& c : coords) {
        c = {uint32_t(random() % 1024), uint32_t(random() % 1024), 0};
    }
    std::array<pixtype::WideSample, hostimg::kSampleScratchSize> scratch;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampler.sample(coords[i++ % coords.size()], scratch, 0, 0, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK_CAPTURE(BM_Sample, Rgba8, Format::R8G8B8A8_UNORM);
BENCHMARK_CAPTURE(BM_Sample, Rgba32f, Format::R32G32B32A32_SFLOAT);
BENCHMARK_CAPTURE(BM_Sample, Bc1, Format::BC1_RGBA_UNORM_BLOCK);
BENCHMARK_CAPTURE(BM_Sample, Bc7, Format::BC7_UNORM_BLOCK);
BENCHMARK_CAPTURE(BM_Sample, Astc12x12, Format::ASTC_12x12_UNORM_BLOCK);

} // namespace
