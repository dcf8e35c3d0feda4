#include "hostimg/Sampler.h"

#include "hostimg/tests/DecompressTestUtil.h"
#include "pixtype/HalfFloat.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hostimg {
namespace {

using pixtype::Format;
using pixtype::Vec4;
using pixtype::WideSample;
using test::makeTexture;

using Scratch = std::array<WideSample, kSampleScratchSize>;

bool isZeroSample(const WideSample& s) {
    return s.index() == pixtype::kWideFloat && std::get<Vec4<float>>(s) == Vec4<float>{0, 0, 0, 0};
}

// A texture whose every byte is 0x80, so that a readable texel is never the zero sample.
UniqueTexture filled(Format format, uint32_t width, uint32_t height, const test::TextureShape& shape = {}) {
    UniqueTexture texture = makeTexture(format, width, height, shape);
    const TextureView view(texture);
    for (uint32_t mip = 0; mip < view.mips(); ++mip) {
        for (uint32_t layer = 0; layer < view.arraySize(); ++layer) {
            const auto bytes = texture.surfaceData<uint8_t>(layer, 0, mip);
            std::memset(bytes.data(), 0x80, bytes.size());
        }
    }
    return texture;
}

struct ZeroCase {
    std::string name;
    std::function<UniqueTexture()> texture;
    TexelCoord texel;
    uint32_t layer = 0;
    uint32_t face = 0;
    uint32_t mip = 0;
    size_t scratch = kSampleScratchSize;
};

void PrintTo(const ZeroCase& c, std::ostream* os) {
    *os << c.name;
}

class SamplerZeroTest : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(SamplerZeroTest, GivesTheZeroSample) {
    const ZeroCase& c = GetParam();
    const UniqueTexture texture = c.texture();
    const Sampler sampler{TextureView(texture)};
    Scratch scratch;
    const WideSample s =
        sampler.sample(c.texel, std::span(scratch.data(), c.scratch), c.layer, c.face, c.mip);
    EXPECT_TRUE(isZeroSample(s)) << "alternative " << s.index();
}

UniqueTexture rgba8x16() {
    return filled(Format::R8G8B8A8_UNORM, 16, 16, {.arraySize = 2, .mips = 5});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SamplerZeroTest,
    ::testing::Values(
        ZeroCase{"NoStorage", [] { return UniqueTexture(); }, {0, 0, 0}},
        ZeroCase{"ScratchShorterThanBlock",
                 [] { return filled(Format::BC1_RGBA_UNORM_BLOCK, 8, 8); },
                 {0, 0, 0},
                 0,
                 0,
                 0,
                 15},
        ZeroCase{"EmptyScratch", rgba8x16, {0, 0, 0}, 0, 0, 0, 0},
        ZeroCase{"LayerOutOfRange", rgba8x16, {0, 0, 0}, 2},
        ZeroCase{"FaceOutOfRange", rgba8x16, {0, 0, 0}, 0, 1},
        ZeroCase{"MipOutOfRange", rgba8x16, {0, 0, 0}, 0, 0, 5},
        ZeroCase{"Mip20Of16x16", rgba8x16, {0, 0, 0}, 0, 0, 20},
        ZeroCase{"SliceOutOfRange", rgba8x16, {0, 0, 1}}, ZeroCase{"ColumnOutOfRange", rgba8x16, {16, 0, 0}},
        ZeroCase{"RowOutOfRange", rgba8x16, {0, 16, 0}},
        ZeroCase{"ColumnOutOfRangeOnMip2", rgba8x16, {4, 0, 0}, 0, 0, 2},
        ZeroCase{"PaddingTexelOfAnEdgeBlock",
                 [] { return filled(Format::BC1_RGBA_UNORM_BLOCK, 5, 5); },
                 {6, 0, 0}},
        ZeroCase{"DepthStencil", [] { return filled(Format::D24_UNORM_S8_UINT, 4, 4); }, {1, 1, 0}},
        ZeroCase{"Pvrtc", [] { return filled(Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, 16, 16); }, {3, 3, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(SamplerTest, ReadableTexelsOfTheZeroCaseTexturesAreNotZero) {
    // The zero-sample table above must fail for the reason it names, not
    // because its textures cannot be read at all.
    Scratch scratch;
    const UniqueTexture rgba = rgba8x16();
    EXPECT_FALSE(isZeroSample(Sampler(TextureView(rgba)).sample({15, 15, 0}, scratch, 1, 0, 0)));
    EXPECT_FALSE(isZeroSample(Sampler(TextureView(rgba)).sample({0, 0, 0}, scratch, 1, 0, 4)));
    const UniqueTexture bc1 = filled(Format::BC1_RGBA_UNORM_BLOCK, 5, 5);
    EXPECT_FALSE(
        isZeroSample(Sampler(TextureView(bc1)).sample({4, 4, 0}, std::span(scratch.data(), 16), 0, 0, 0)));
}

TEST(SamplerTest, KeepsTheSamplersAlternative) {
    UniqueTexture texture = makeTexture(Format::R8_UINT, 4, 4);
    texture.surfaceData<uint8_t>(0, 0, 0)[5] = 200;
    Scratch scratch;
    const WideSample s = Sampler(TextureView(texture)).sample({1, 1, 0}, scratch, 0, 0, 0);
    ASSERT_EQ(s.index(), pixtype::kWideUint32);
    EXPECT_EQ(std::get<Vec4<uint32_t>>(s), (Vec4<uint32_t>{200, 0, 0, 1}));
}

TEST(SamplerTest, ReadsEverySliceOfAVolume) {
    constexpr uint32_t kDepth = 5;
    UniqueTexture texture = makeTexture(Format::R16_SFLOAT, 3, 2, {.depth = kDepth});
    const auto halves = texture.surfaceData<uint16_t>(0, 0, 0);
    for (uint32_t z = 0; z < kDepth; ++z) {
        for (uint32_t i = 0; i < 6; ++i) {
            halves[z * 6 + i] = pixtype::floatToHalf(float(z * 10 + i));
        }
    }
    const Sampler sampler{TextureView(texture)};
    Scratch scratch;
    for (uint32_t z = 0; z < kDepth; ++z) {
        const WideSample s = sampler.sample({2, 1, z}, scratch, 0, 0, 0);
        ASSERT_EQ(s.index(), pixtype::kWideFloat);
        EXPECT_EQ(std::get<Vec4<float>>(s), (Vec4<float>{float(z * 10 + 5), 0, 0, 1})) << z;
    }
}

// Each texel of a compressed texture reads as the texel at the same place of
// the 8-bit texture that decompressSurface makes of it: equal once rounded to
// 8 bits, since the samplers keep the decoders' full precision (a BC1
// endpoint is n / 31, not a byte). BC1's interpolated colours are the one
// exception: the sampler mixes the endpoints in float, the decompressor in
// 8-bit integers, and the two may differ by one step.
TEST(SamplerTest, CompressedTexelsEqualTheDecompressedTexture) {
    struct Case {
        Format format;
        long tolerance; // in 8-bit steps
    };
    for (const Case c :
         {Case{Format::BC1_RGB_UNORM_BLOCK, 1}, Case{Format::BC7_UNORM_BLOCK, 0},
          Case{Format::ETC2_R8G8B8A8_UNORM_BLOCK, 0}, Case{Format::ASTC_12x12_UNORM_BLOCK, 0}}) {
        SCOPED_TRACE(int(c.format));
        // Edges that are not whole blocks, so that edge blocks are clipped.
        UniqueTexture texture = makeTexture(c.format, 27, 14);
        test::fillRandom(texture, 7);
        const Format plainFormat = pixtype::pixelFormatInfo(c.format).decompressedFormat;
        bool ok = false;
        const UniqueTexture plain = test::decompressed(texture, plainFormat, &ok);
        ASSERT_TRUE(ok);
        const uint32_t texelBytes = pixtype::pixelFormatInfo(plainFormat).blockByteSize;
        const auto plainBytes = plain.surfaceData<uint8_t>(0, 0, 0);
        const Sampler sampler{TextureView(texture)};
        Scratch scratch;
        for (uint32_t y = 0; y < 14; ++y) {
            for (uint32_t x = 0; x < 27; ++x) {
                const WideSample s = sampler.sample({x, y, 0}, scratch, 0, 0, 0);
                ASSERT_EQ(s.index(), pixtype::kWideFloat);
                const Vec4<float>& v = std::get<Vec4<float>>(s);
                for (uint32_t channel = 0; channel < texelBytes; ++channel) {
                    const long expected = plainBytes[(y * 27 + x) * texelBytes + channel];
                    ASSERT_LE(std::labs(std::lround(v[channel] * 255.0f) - expected), c.tolerance)
                        << x << ", " << y << " channel " << channel;
                }
                if (texelBytes == 3) {
                    ASSERT_EQ(v[3], 1.0f);
                }
            }
        }
    }
}

TEST(SamplerTest, ViewWithoutTextureHasFormatZeroAndNoSlices) {
    // Format 0 has a zero block extent in the format table, which must never
    // reach a division.
    const UniqueTexture none;
    const Sampler sampler{TextureView(none)};
    EXPECT_EQ(sampler.format(), Format::UNDEFINED);
    EXPECT_EQ(sampler.sliceBlocks(0, 0, 0, 0).data, nullptr);
    Scratch scratch;
    EXPECT_TRUE(isZeroSample(sampler.sample({0, 0, 0}, scratch, 0, 0, 0)));
}

} // namespace
} // namespace hostimg
