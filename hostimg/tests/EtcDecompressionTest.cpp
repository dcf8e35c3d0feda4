// What the ETC2 and EAC decompressors store, and their size checks.

#include "DecompressTestUtil.h"
#include "hostimg/Decompression.h"

#include <gtest/gtest.h>
#include <string>

using hostimg::UniqueTexture;
using pixtype::Format;
using namespace hostimg::test;

namespace {

// An EAC block with every texel on one index: base, multiplier 0, table 0.
// The indices are sixteen 3-bit fields, big-endian from byte 2.
std::vector<uint8_t> eacBlock(uint8_t base, bool index7) {
    if (index7) {
        return {base, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    }
    return {base, 0x00, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24}; // index 4: modifier +2
}

std::vector<uint16_t> halves(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

struct WidenCase {
    const char* name;
    Format format;
    std::vector<uint8_t> block;
    uint16_t expected; // every channel of every texel
};

std::ostream& operator<<(std::ostream& os, const WidenCase& c) {
    return os << c.name;
}

class EacWideningTest : public testing::TestWithParam<WidenCase> {};

// 11-bit EAC results widen to 16 bits by bit replication: unsigned v gives
// (v << 5) | (v >> 6), signed magnitudes m give (m << 5) | (m >> 5) with the
// sign kept, so 2047 and 1023 reach the ends of the 16-bit ranges.
TEST_P(EacWideningTest, WidensElevenBitResultsByBitReplication) {
    const WidenCase& c = GetParam();
    UniqueTexture source = makeTexture(c.format, 4, 4);
    std::vector<uint8_t> block = c.block;
    if (pixtype::pixelFormatInfo(c.format).blockByteSize == 16) {
        block.insert(block.end(), c.block.begin(), c.block.end());
    }
    setBytes(source, block);
    bool ok = false;
    const UniqueTexture out =
        decompressed(source, pixtype::pixelFormatInfo(c.format).decompressedFormat, &ok);
    ASSERT_TRUE(ok);
    for (uint16_t v : halves(bytesOf(out))) {
        ASSERT_EQ(v, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Widening, EacWideningTest,
    testing::Values(
        // 255 * 8 + 14 + 4 clamps to 2047.
        WidenCase{"UnsignedTop", Format::EAC_R11_UNORM_BLOCK, eacBlock(255, true), 0xFFFF},
        // 128 * 8 + 2 + 4 = 1030: (1030 << 5) | (1030 >> 6) = 32976.
        WidenCase{"UnsignedMiddle", Format::EAC_R11_UNORM_BLOCK, eacBlock(128, false), 32976},
        WidenCase{"UnsignedPairMiddle", Format::EAC_R11G11_UNORM_BLOCK, eacBlock(128, false), 32976},
        // 127 * 8 + 14 clamps to 1023: 32767.
        WidenCase{"SignedTop", Format::EAC_R11_SNORM_BLOCK, eacBlock(0x7F, true), 0x7FFF},
        // 8 * 8 + 2 = 66: (66 << 5) | (66 >> 5) = 2114.
        WidenCase{"SignedSmall", Format::EAC_R11_SNORM_BLOCK, eacBlock(8, false), 2114},
        // -8 * 8 + 2 = -62: -((62 << 5) | (62 >> 5)) = -1985.
        WidenCase{"SignedNegative", Format::EAC_R11G11_SNORM_BLOCK, eacBlock(0xF8, false), uint16_t(-1985)}),
    [](const testing::TestParamInfo<WidenCase>& info) { return std::string(info.param.name); });

// ETC2 RGBA: alpha from the EAC block in the first 8 bytes, colour from the
// ETC2 block in the second. An all-zero colour block is individual mode with
// base 0, table 0 and index 0: modifier +2.
TEST(EtcDecompressionTest, Rgba8TakesAlphaFromTheFirstHalfAndColourFromTheSecond) {
    UniqueTexture source = makeTexture(Format::ETC2_R8G8B8A8_UNORM_BLOCK, 4, 4);
    std::vector<uint8_t> block = {200, 0x00, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24};
    block.resize(16, 0);
    setBytes(source, block);
    bool ok = false;
    const UniqueTexture out = decompressed(source, Format::R8G8B8A8_UNORM, &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> texels = bytesOf(out);
    for (size_t t = 0; t < 16; ++t) {
        EXPECT_EQ(texels[4 * t + 0], 2) << t;
        EXPECT_EQ(texels[4 * t + 1], 2) << t;
        EXPECT_EQ(texels[4 * t + 2], 2) << t;
        EXPECT_EQ(texels[4 * t + 3], 200) << t;
    }
}

// --- Size checks of both groups of entry points ------------------------------

struct SizeCase {
    const char* name;
    Format format;
    uint32_t sourceWidth;
    uint32_t sourceMip; // 3 is out of range: the zero extent
    uint32_t destinationWidth;
    int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const SizeCase& c) {
    return os << c.name;
}

class EtcSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(EtcSizeTest, ChecksSourceAndDestinationBeforeWriting) {
    const SizeCase& c = GetParam();
    UniqueTexture source = makeTexture(c.format, c.sourceWidth, 8);
    fillRandom(source, 3);
    const Format target = pixtype::pixelFormatInfo(c.format).decompressedFormat;
    UniqueTexture destination = makeTexture(target, c.destinationWidth, 8);
    expectDecompressResult(source, c.sourceMip, destination, c.expected);
}

// A source 10 wide has a grid 12 wide: destinations down to 9 wide pass.
INSTANTIATE_TEST_SUITE_P(
    Sizes, EtcSizeTest,
    testing::Values(SizeCase{"ImageDecoderSmallest", Format::ETC2_R8G8B8_UNORM_BLOCK, 10, 0, 9, 0},
                    SizeCase{"ImageDecoderTooNarrow", Format::ETC2_R8G8B8_UNORM_BLOCK, 10, 0, 8, 3},
                    SizeCase{"ImageDecoderEmptySource", Format::ETC2_R8G8B8A1_UNORM_BLOCK, 10, 3, 9, 2},
                    SizeCase{"KindDecoderSmallest", Format::EAC_R11G11_SNORM_BLOCK, 10, 0, 9, 0},
                    SizeCase{"KindDecoderTooNarrow", Format::EAC_R11G11_SNORM_BLOCK, 10, 0, 8, 3},
                    SizeCase{"KindDecoderEmptySource", Format::ETC2_R8G8B8A8_SRGB_BLOCK, 10, 3, 9, 2}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

} // namespace
