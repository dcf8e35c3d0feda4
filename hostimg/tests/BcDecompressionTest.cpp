// Store rules and special blocks of the BC decompressors.

#include "DecompressTestUtil.h"
#include "hostimg/Decompression.h"
#include "hostimg/internal/DecompressRoutes.h"
#include "pixtype/Bc6hDecoder.h"
#include "pixtype/Bc7Decoder.h"
#include "pixtype/BcDecoder.h"

#include <gtest/gtest.h>
#include <string>

using hostimg::UniqueTexture;
using pixtype::Format;
using namespace hostimg::test;

namespace {

struct StoreCase {
    const char* name;
    Format format;
    std::vector<uint8_t> block;
    // The first texels of the decoded block, row-major, as destination bytes.
    std::vector<uint8_t> expected;
};

std::ostream& operator<<(std::ostream& os, const StoreCase& c) {
    return os << c.name;
}

class BcDecompressionTest : public testing::TestWithParam<StoreCase> {};

TEST_P(BcDecompressionTest, StoresDecodedTexels) {
    const StoreCase& c = GetParam();
    UniqueTexture source = makeTexture(c.format, 4, 4);
    setBytes(source, c.block);
    bool ok = false;
    const UniqueTexture out =
        decompressed(source, pixtype::pixelFormatInfo(c.format).decompressedFormat, &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> texels = bytesOf(out);
    ASSERT_GE(texels.size(), c.expected.size());
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + long(c.expected.size())), c.expected);
}

// Colour words are little-endian 5:6:5; byte 4 holds the indices of row 0,
// texel x at bits 2x.
INSTANTIATE_TEST_SUITE_P(
    StoreRules, BcDecompressionTest,
    testing::Values(
        // Endpoint (31, 63, 31) stores (255, 255, 255).
        StoreCase{
            "Bc1WhiteEndpoint", Format::BC1_RGB_UNORM_BLOCK, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {255, 255, 255}},
        // 5-bit 16 and 6-bit 32 truncate to 131 and 129, not to the nearest 132 and 130.
        StoreCase{"Bc1EndpointsTruncate",
                  Format::BC1_RGB_UNORM_BLOCK,
                  {0x10, 0x84, 0, 0, 0, 0, 0, 0},
                  {131, 129, 131}},
        // Three-colour mode (colour0 <= colour1): index 3 is black, index 2
        // the midpoint of blue (0, 0, 31) and red (31, 0, 0): 0.5 stores 127.
        StoreCase{"Bc1RgbThreeColourMode",
                  Format::BC1_RGB_UNORM_BLOCK,
                  {0x1F, 0x00, 0x00, 0xF8, 0x0B, 0, 0, 0},
                  {0, 0, 0, 127, 0, 127}},
        StoreCase{"Bc1RgbaThreeColourModeIsTransparent",
                  Format::BC1_RGBA_UNORM_BLOCK,
                  {0x1F, 0x00, 0x00, 0xF8, 0x0B, 0, 0, 0},
                  {0, 0, 0, 0, 127, 0, 127, 255}},
        // Signed endpoints 127 and -127 (0x81) decode to 1.0 and -1.0 and
        // store 127 and -127; -128 is never stored.
        StoreCase{"Bc4SnormExtremes",
                  Format::BC4_SNORM_BLOCK,
                  {0x7F, 0x81, 0x08, 0, 0, 0, 0, 0},
                  {0x7F, 0x81, 0x7F, 0x7F}},
        StoreCase{
            "Bc4SnormMinusOneTwice", Format::BC4_SNORM_BLOCK, {0x80, 0x81, 0, 0, 0, 0, 0, 0}, {0x81, 0x81}},
        // Six-value ramp from -1 to 1: index 2 is -0.6 and index 3 -0.2,
        // stored -76 (0xB4) and -25 (0xE7).
        StoreCase{"Bc5SnormRamp",
                  Format::BC5_SNORM_BLOCK,
                  {0x81, 0x7F, 0x02, 0, 0, 0, 0, 0, 0x81, 0x7F, 0x03, 0, 0, 0, 0, 0},
                  {0xB4, 0xE7}},
        // A BC7 block whose first byte is zero has no mode: transparent black.
        StoreCase{
            "Bc7WithoutMode",
            Format::BC7_UNORM_BLOCK,
            {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
            std::vector<uint8_t>(64, 0)},
        // BC6H mode 19 is reserved: halves (0, 0, 0) in 6-byte texels.
        StoreCase{
            "Bc6hReservedMode",
            Format::BC6H_UFLOAT_BLOCK,
            {0x13, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5},
            std::vector<uint8_t>(96, 0)},
        // A BC6H block of mode 3 with zero endpoints: three zero halves per
        // texel, the decoder's alpha dropped.
        StoreCase{"Bc6hTexelsAreSixBytes",
                  Format::BC6H_SFLOAT_BLOCK,
                  {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                  std::vector<uint8_t>(96, 0)}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

} // namespace

// Every destination texel equals what the pixel-format library's block
// decoder gives for it, stored by the format's rule: unorm (limit to [0, 1],
// times 255 in single precision, truncate), snorm (limit to [-1, 1], times
// 127, truncate toward zero), BC6H halves copied. Random blocks whose ramp
// endpoints take every pair of byte values once, on a surface whose right and
// bottom blocks are clipped.

namespace {

struct DecoderCase {
    const char* name;
    Format format;
    uint32_t blockBytes;
    uint32_t channels;       // per decoded texel, and stored bytes per texel (BC6H: halves)
    bool isSigned;
    void (*decode)(const uint8_t*, float*); // null for BC6H
};

std::ostream& operator<<(std::ostream& os, const DecoderCase& c) {
    return os << c.name;
}

class BcSurfaceMatchesDecoderTest : public testing::TestWithParam<DecoderCase> {};

uint8_t storeByte(float v, bool isSigned) {
    const float low = isSigned ? -1.0f : 0.0f;
    const float limited = v > low ? v : low;
    return uint8_t(int32_t((limited < 1.0f ? limited : 1.0f) * (isSigned ? 127.0f : 255.0f)));
}

TEST_P(BcSurfaceMatchesDecoderTest, EveryTexel) {
    const DecoderCase& c = GetParam();
    constexpr uint32_t width = 2046;
    constexpr uint32_t height = 510;
    constexpr uint32_t blocksX = 512;
    constexpr uint32_t blocksY = 128;
    UniqueTexture source = makeTexture(c.format, width, height);
    fillRandom(source, 69 + uint32_t(c.format));
    const auto blocks = source.surfaceData<uint8_t>(0, 0, 0);
    ASSERT_EQ(blocks.size(), size_t(blocksX) * blocksY * c.blockBytes);
    // The two endpoints of every 8-byte ramp channel (BC3 alpha, BC4, BC5)
    // run through all 65536 pairs.
    if (c.format == Format::BC3_UNORM_BLOCK || c.format == Format::BC4_UNORM_BLOCK ||
        c.format == Format::BC4_SNORM_BLOCK || c.format == Format::BC5_UNORM_BLOCK ||
        c.format == Format::BC5_SNORM_BLOCK) {
        for (uint32_t i = 0; i < blocksX * blocksY; ++i) {
            uint8_t* block = blocks.data() + size_t(i) * c.blockBytes;
            block[0] = uint8_t(i);
            block[1] = uint8_t(i >> 8);
            if (c.format == Format::BC5_UNORM_BLOCK || c.format == Format::BC5_SNORM_BLOCK) {
                block[8] = uint8_t(i >> 8);
                block[9] = uint8_t(i);
            }
        }
    }
    const Format destinationFormat = pixtype::pixelFormatInfo(c.format).decompressedFormat;
    UniqueTexture out = makeTexture(destinationFormat, width, height);
    fill(out, kUntouched);
    ASSERT_TRUE(hostimg::TextureView(source).surface(0, 0, 0).decompressTo(hostimg::TextureSpan(out).surface(0, 0, 0)));
    const std::vector<uint8_t> texels = bytesOf(out);
    // The steps that any x86-64 runs give the same bytes as the ones chosen
    // for this processor.
    fill(out, kUntouched);
    ASSERT_EQ(hostimg::internal::bcBaselineEntry(c.format)(hostimg::TextureView(source).surface(0, 0, 0),
                                                           hostimg::TextureSpan(out).surface(0, 0, 0)),
              hostimg::kDecompressDone);
    EXPECT_TRUE(bytesOf(out) == texels);
    const uint32_t texelBytes = c.decode != nullptr ? c.channels : 6;
    uint32_t mismatches = 0;
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = blocks.data() + (size_t(by) * blocksX + bx) * c.blockBytes;
            uint8_t expected[16 * 6];
            if (c.decode != nullptr) {
                float decoded[64];
                c.decode(block, decoded);
                for (uint32_t i = 0; i < 16 * c.channels; ++i) {
                    expected[i] = storeByte(decoded[i], c.isSigned);
                }
            } else {
                uint16_t halves[64];
                pixtype::decompressBc6hBlockHalf(block, c.isSigned, halves);
                for (uint32_t t = 0; t < 16; ++t) {
                    std::memcpy(expected + 6 * t, halves + 4 * t, 6);
                }
            }
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
                    const size_t at = (size_t(by * 4 + y) * width + bx * 4 + x) * texelBytes;
                    if (std::memcmp(texels.data() + at, expected + (4 * y + x) * texelBytes, texelBytes) != 0 &&
                        ++mismatches <= 5) {
                        ADD_FAILURE() << "block (" << bx << ", " << by << ") texel (" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}


INSTANTIATE_TEST_SUITE_P(
    Formats, BcSurfaceMatchesDecoderTest,
    testing::Values(
        DecoderCase{"Bc1Rgb", Format::BC1_RGB_UNORM_BLOCK, 8, 3, false, pixtype::decompressBc1RgbBlock},
        DecoderCase{"Bc1RgbSrgb", Format::BC1_RGB_SRGB_BLOCK, 8, 3, false, pixtype::decompressBc1RgbBlock},
        DecoderCase{"Bc1Rgba", Format::BC1_RGBA_UNORM_BLOCK, 8, 4, false, pixtype::decompressBc1RgbaBlock},
        DecoderCase{"Bc2", Format::BC2_UNORM_BLOCK, 16, 4, false, pixtype::decompressBc2Block},
        DecoderCase{"Bc3", Format::BC3_UNORM_BLOCK, 16, 4, false, pixtype::decompressBc3Block},
        DecoderCase{"Bc3Srgb", Format::BC3_SRGB_BLOCK, 16, 4, false, pixtype::decompressBc3Block},
        DecoderCase{"Bc4Unorm", Format::BC4_UNORM_BLOCK, 8, 1, false, pixtype::decompressBc4UnormBlock},
        DecoderCase{"Bc4Snorm", Format::BC4_SNORM_BLOCK, 8, 1, true, pixtype::decompressBc4SnormBlock},
        DecoderCase{"Bc5Unorm", Format::BC5_UNORM_BLOCK, 16, 2, false, pixtype::decompressBc5UnormBlock},
        DecoderCase{"Bc5Snorm", Format::BC5_SNORM_BLOCK, 16, 2, true, pixtype::decompressBc5SnormBlock},
        DecoderCase{"Bc6hUfloat", Format::BC6H_UFLOAT_BLOCK, 16, 3, false, nullptr},
        DecoderCase{"Bc6hSfloat", Format::BC6H_SFLOAT_BLOCK, 16, 3, true, nullptr},
        DecoderCase{"Bc7", Format::BC7_UNORM_BLOCK, 16, 4, false, pixtype::decompressBc7Block},
        DecoderCase{"Bc7Srgb", Format::BC7_SRGB_BLOCK, 16, 4, false, pixtype::decompressBc7Block}),
    [](const testing::TestParamInfo<DecoderCase>& info) { return std::string(info.param.name); });

} // namespace
