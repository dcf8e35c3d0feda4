// CPU texture library: format conversion and surface decompression of
// 4096x4096 textures on one thread, in megapixels per second, each beside the
// plain loop of the pieces it is made of (the sampler and writer called
// directly, or the block decoder alone), so that the converter's own overhead
// shows as the gap between the two.
#include "hostimg/Converter.h"
#include "hostimg/Decompression.h"
#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"
#include "pixtype/AstcDecoder.h"
#include "pixtype/Bc7Decoder.h"
#include "pixtype/BcDecoder.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using pixtype::Format;

constexpr uint32_t kSide = 4096;

void countPixels(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// Fresh blocks get their pages from the system on first touch; every surface
// is written once before timing so that the loops measure the work alone.
hostimg::UniqueTexture texture(Format format) {
    hostimg::TextureParams p;
    p.format = format;
    p.width = kSide;
    p.height = kSide;
    hostimg::UniqueTexture t(p);
    const auto bytes = t.surfaceData<uint8_t>(0, 0, 0);
    std::memset(bytes.data(), 0x5A, bytes.size());
    return t;
}

// Pseudo-random bytes, or the encoded ASTC fixture's blocks tiled over the
// surface (random ASTC bits are mostly illegal blocks, which decode at once).
hostimg::UniqueTexture filledTexture(Format format) {
    hostimg::UniqueTexture t = texture(format);
    const auto bytes = t.surfaceData<uint8_t>(0, 0, 0);
    if (pixtype::pixelFormatInfo(format).compression == pixtype::Compression::ASTC) {
        std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/hostimg/tests/data/4x4_s.astc", std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (file.size() > 16) {
            for (size_t at = 0; at < bytes.size(); at += 16) {
                std::memcpy(&bytes[at], &file[16 + at % (file.size() - 16)], 16);
            }
            return t;
        }
    }
    std::mt19937 random(7);
    for (uint8_t& b : bytes) {
        b = uint8_t(random());
    }
    return t;
}

void convert(benchmark::State& state, Format from, Format to) {
    const hostimg::UniqueTexture source = filledTexture(from);
    hostimg::UniqueTexture destination = texture(to);
    const hostimg::Converter converter(from, to);
    for (auto _ : state) {
        if (converter.convert(source, destination) != hostimg::kConverted) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

void BM_ConvertRgba8ToRgba32f(benchmark::State& s) {
    convert(s, Format::R8G8B8A8_UNORM, Format::R32G32B32A32_SFLOAT);
}
void BM_ConvertRgba32fToRgba8(benchmark::State& s) {
    convert(s, Format::R32G32B32A32_SFLOAT, Format::R8G8B8A8_UNORM);
}
void BM_ConvertBgra8ToRgba8(benchmark::State& s) {
    convert(s, Format::B8G8R8A8_UNORM, Format::R8G8B8A8_UNORM);
}
void BM_ConvertBc1ToRgba8(benchmark::State& s) {
    convert(s, Format::BC1_RGBA_UNORM_BLOCK, Format::R8G8B8A8_UNORM);
}
void BM_ConvertBc7ToRgba8(benchmark::State& s) {
    convert(s, Format::BC7_UNORM_BLOCK, Format::R8G8B8A8_UNORM);
}
void BM_ConvertAstc4x4ToRgba8(benchmark::State& s) {
    convert(s, Format::ASTC_4x4_UNORM_BLOCK, Format::R8G8B8A8_UNORM);
}
// A compressed source into a format other than its decompressed one takes
// the sampler path: one virtual sample call per block, one write per texel.
void BM_ConvertBc1ToRgba32f(benchmark::State& s) {
    convert(s, Format::BC1_RGBA_UNORM_BLOCK, Format::R32G32B32A32_SFLOAT);
}

// Baseline of the uncompressed conversions: the same sampler and writer,
// called texel by texel over the surface without the converter around them.
void samplerWriterLoop(benchmark::State& state, Format from, Format to) {
    const hostimg::UniqueTexture source = filledTexture(from);
    hostimg::UniqueTexture destination = texture(to);
    const auto sampler = pixtype::createBlockSampler(from);
    const auto writer = pixtype::createWriter(to);
    const auto in = source.surfaceData<uint8_t>(0, 0, 0);
    const auto out = destination.surfaceData<uint8_t>(0, 0, 0);
    const uint32_t texelBytes = pixtype::pixelFormatInfo(to).blockByteSize;
    const pixtype::BlockSurface grid{in.data(), in.size(), kSide, kSide, 1};
    pixtype::WideSample sample;
    for (auto _ : state) {
        uint8_t* texel = out.data();
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x, texel += texelBytes) {
                sampler->sampleTo(grid, {x, y, 0}, std::span(&sample, 1));
                writer->writeTo(sample, std::span(texel, texelBytes));
            }
        }
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

void BM_PlainRgba8ToRgba32f(benchmark::State& s) {
    samplerWriterLoop(s, Format::R8G8B8A8_UNORM, Format::R32G32B32A32_SFLOAT);
}
void BM_PlainRgba32fToRgba8(benchmark::State& s) {
    samplerWriterLoop(s, Format::R32G32B32A32_SFLOAT, Format::R8G8B8A8_UNORM);
}
void BM_PlainBgra8ToRgba8(benchmark::State& s) {
    samplerWriterLoop(s, Format::B8G8R8A8_UNORM, Format::R8G8B8A8_UNORM);
}

// Baseline of the decompressions: the block decoder alone over every block,
// into one block-sized buffer, without placing anything.
template <class Decode> void decoderLoop(benchmark::State& state, Format format, Decode decode) {
    const hostimg::UniqueTexture source = filledTexture(format);
    const auto in = source.surfaceData<uint8_t>(0, 0, 0);
    const uint32_t blockBytes = pixtype::pixelFormatInfo(format).blockByteSize;
    for (auto _ : state) {
        for (size_t at = 0; at < in.size(); at += blockBytes) {
            decode(&in[at]);
        }
    }
    countPixels(state);
}

void BM_PlainBc1Decoder(benchmark::State& s) {
    float texels[16 * 4];
    decoderLoop(s, Format::BC1_RGBA_UNORM_BLOCK, [&](const uint8_t* block) {
        pixtype::decompressBc1RgbaBlock(block, texels);
        benchmark::DoNotOptimize(texels);
    });
}
void BM_PlainBc7Decoder(benchmark::State& s) {
    float texels[16 * 4];
    decoderLoop(s, Format::BC7_UNORM_BLOCK, [&](const uint8_t* block) {
        pixtype::decompressBc7Block(block, texels);
        benchmark::DoNotOptimize(texels);
    });
}
void BM_PlainAstc4x4Decoder(benchmark::State& s) {
    uint8_t texels[16 * 4];
    decoderLoop(s, Format::ASTC_4x4_UNORM_BLOCK, [&](const uint8_t* block) {
        pixtype::decompressAstcBlock(texels, block, false, 4, 4);
        benchmark::DoNotOptimize(texels);
    });
}

BENCHMARK(BM_ConvertRgba8ToRgba32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRgba8ToRgba32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRgba32fToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRgba32fToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertBgra8ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBgra8ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertBc1ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBc1Decoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertBc7ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBc7Decoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertAstc4x4ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAstc4x4Decoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertBc1ToRgba32f)->Unit(benchmark::kMillisecond);

} // namespace
