// Format conversion the way the CPU texture library drives it: one sampleTo per
// block into a one-element WideSample span, one writeTo per texel, over a
// 4096 x 4096 surface, writing back into the same format. One thread; the
// "MP/s" counter is megapixels per second.
#include "pixtype/BlockSampler.h"
#include "pixtype/TexelWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSide = 4096;

void BM_SampleAndWriteBack(benchmark::State& state) {
    const auto format = pixtype::Format(state.range(0));
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    const size_t texelBytes = info.blockByteSize;
    std::vector<uint8_t> source(size_t(kSide) * kSide * texelBytes);
    std::vector<uint8_t> destination(source.size());
    std::mt19937 random(42);
    for (uint8_t& b : source) {
        b = uint8_t(random());
    }
    const auto sampler = pixtype::createBlockSampler(format);
    const auto writer = pixtype::createWriter(format);
    const pixtype::BlockSurface surface{source.data(), source.size(), kSide, kSide, 1};
    pixtype::WideSample sample;
    for (auto _ : state) {
        uint8_t* out = destination.data();
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                sampler->sampleTo(surface, {x, y, 0}, std::span(&sample, 1));
                writer->writeTo(sample, std::span(out, texelBytes));
                out += texelBytes;
            }
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    const double pixels = double(kSide) * kSide;
    state.counters["MP/s"] =
        benchmark::Counter(pixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(texelBytes) + " bytes per texel");
}

BENCHMARK(BM_SampleAndWriteBack)
    ->ArgName("format")
    ->Arg(int64_t(pixtype::Format::R8G8B8A8_UNORM))
    ->Arg(int64_t(pixtype::Format::B8G8R8A8_SRGB))
    ->Arg(int64_t(pixtype::Format::R16G16B16A16_SFLOAT))
    ->Arg(int64_t(pixtype::Format::R32G32B32A32_SFLOAT))
    ->Arg(int64_t(pixtype::Format::A2B10G10R10_UNORM_PACK32))
    ->Arg(int64_t(pixtype::Format::B10G11R11_UFLOAT_PACK32))
    ->Arg(int64_t(pixtype::Format::R5G6B5_UNORM_PACK16))
    ->Unit(benchmark::kMillisecond);

} // namespace
