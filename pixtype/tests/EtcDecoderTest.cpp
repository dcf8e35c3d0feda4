#include "pixtype/EtcDecoder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Block8 = std::array<uint8_t, 8>;

struct EtcColourCase {
    const char* name;
    Block8 block;
    bool punchThrough;
    int x; // texel checked
    int y;
    std::array<int, 4> rgba; // 8-bit; alpha 255 for opaque texels
};

// Hand-packed blocks, one per mode. Bytes are the standard's bit 63 (byte 0,
// most significant bit) downwards.
const EtcColourCase etcColourCases[] = {
    // Bit 33 clear: individual mode for RGB8 although R 31 + 3 would overflow.
    // Nibbles 15 and 11 widen to 255 and 187; the modifier +2 clamps at 255.
    {"IndividualLeftHalf", {0xFB, 0, 0, 0, 0, 0, 0, 0}, false, 1, 3, {255, 2, 2, 255}},
    {"IndividualRightHalf", {0xFB, 0, 0, 0, 0, 0, 0, 0}, false, 2, 0, {189, 2, 2, 255}},
    // The same bytes with punch-through are T mode: paint colour 0 is (255, 0, 0).
    {"SameBytesWithPunchThroughAreT", {0xFB, 0, 0, 0, 0, 0, 0, 0}, true, 2, 0, {255, 0, 0, 255}},
    // Differential: base 31 widens to 255; index value 2 subtracts 2.
    {"DifferentialFiveBitMaximum", {0xF8, 0, 0, 0x02, 0xFF, 0xFF, 0, 0}, false, 0, 0, {253, 0, 0, 255}},
    // Flip bit: top/bottom halves; second codeword 7 (+47) in the bottom half.
    {"DifferentialFlippedBottomHalf", {0x80, 0x80, 0x80, 0x1F, 0, 0, 0, 0}, false, 3, 2, {179, 179, 179, 255}},
    {"DifferentialFlippedTopHalf", {0x80, 0x80, 0x80, 0x1F, 0, 0, 0, 0}, false, 3, 1, {134, 134, 134, 255}},
    // T mode: C1 = (255, 0, 0), C2 = (136, 68, 34), distance 11.
    {"TIndex1IsC2PlusDistance", {0xFB, 0x00, 0x84, 0x26, 0, 0, 0, 0x01}, false, 0, 0, {147, 79, 45, 255}},
    {"TIndex0IsC1", {0xFB, 0x00, 0x84, 0x26, 0, 0, 0, 0x01}, false, 0, 1, {255, 0, 0, 255}},
    // H mode: C1 = (102, 17, 238) >= C2 = 0 gives distance index 1, distance 6.
    {"HIndex0IsC1PlusDistance", {0x30, 0xFB, 0x00, 0x02, 0, 0, 0, 0x02}, false, 0, 0, {108, 23, 244, 255}},
    {"HIndex1IsC1MinusDistance", {0x30, 0xFB, 0x00, 0x02, 0, 0, 0, 0x02}, false, 0, 1, {96, 11, 232, 255}},
    // Planar: O = 0, H and V red 63 (255): red = (255 x + 255 y + 2) >> 2, clamped.
    {"PlanarOrigin", {0, 0, 0x04, 0x7F, 0, 0x07, 0xE0, 0}, false, 0, 0, {0, 0, 0, 255}},
    {"PlanarOneRight", {0, 0, 0x04, 0x7F, 0, 0x07, 0xE0, 0}, false, 1, 0, {64, 0, 0, 255}},
    {"PlanarDiagonal", {0, 0, 0x04, 0x7F, 0, 0x07, 0xE0, 0}, false, 1, 1, {128, 0, 0, 255}},
    {"PlanarClamps", {0, 0, 0x04, 0x7F, 0, 0x07, 0xE0, 0}, false, 3, 3, {255, 0, 0, 255}},
    // Planar ignores punch-through: opaque although bit 33 (opaque flag) is clear
    // and texel (0, 1) has the index bits of value 2.
    {"PlanarPunchThroughIsOpaque", {0, 0, 0x04, 0x7D, 0, 0x07, 0xE0, 0}, true, 0, 1, {64, 0, 0, 255}},
    // Punch-through, opaque flag clear: index value 2 (even rows here) is
    // transparent black; index 0 adds nothing (the non-opaque table).
    {"PunchThroughIndex2IsTransparent", {0x80, 0x80, 0x80, 0x00, 0x55, 0x55, 0, 0}, true, 1, 2, {0, 0, 0, 0}},
    {"PunchThroughIndex0IsBaseColour", {0x80, 0x80, 0x80, 0x00, 0x55, 0x55, 0, 0}, true, 1, 1, {132, 132, 132, 255}},
    // Opaque flag set: the ordinary table, nothing transparent.
    {"OpaqueFlagIndex2", {0x80, 0x80, 0x80, 0x02, 0x55, 0x55, 0, 0}, true, 1, 2, {130, 130, 130, 255}},
    {"OpaqueFlagIndex0", {0x80, 0x80, 0x80, 0x02, 0x55, 0x55, 0, 0}, true, 1, 1, {134, 134, 134, 255}},
};

class EtcColourTest : public testing::TestWithParam<EtcColourCase> {};

TEST_P(EtcColourTest, DecodesTexel)
{
    const EtcColourCase& c = GetParam();
    const int i = 4 * c.y + c.x;
    float rgba[64];
    if (c.punchThrough) {
        pixtype::decompressEtc2Rgb8A1Block(c.block.data(), rgba);
    } else {
        float rgb[48];
        pixtype::decompressEtc2Rgb8Block(c.block.data(), rgb);
        for (int t = 0; t < 16; ++t) {
            rgba[4 * t] = rgb[3 * t];
            rgba[4 * t + 1] = rgb[3 * t + 1];
            rgba[4 * t + 2] = rgb[3 * t + 2];
            rgba[4 * t + 3] = 1.0f;
        }
    }
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(rgba[4 * i + ch], static_cast<float>(c.rgba[ch]) / 255.0f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Etc2, EtcColourTest, testing::ValuesIn(etcColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// EAC block with every texel's 3-bit index set to `index`.
Block8 eacBlock(uint8_t base, int multiplier, int table, int index)
{
    uint64_t bits = 0;
    for (int k = 0; k < 16; ++k) {
        bits = (bits << 3) | static_cast<uint64_t>(index);
    }
    Block8 block{base, static_cast<uint8_t>(multiplier << 4 | table)};
    for (int i = 0; i < 6; ++i) {
        block[2 + i] = static_cast<uint8_t>(bits >> (40 - 8 * i));
    }
    return block;
}

struct EacCase {
    const char* name;
    Block8 block;
    bool isSigned;
    int value;   // 11-bit result
    float unit;  // the float decoder's result
};

const EacCase eacCases[] = {
    // base * 8 + 4 + m * multiplier * 8, clamped to 2047.
    {"UnsignedClampsHigh", eacBlock(255, 15, 0, 7), false, 2047, 1.0f},
    {"UnsignedClampsLow", eacBlock(0, 15, 0, 3), false, 0, 0.0f},
    {"UnsignedMultiplier", eacBlock(100, 2, 0, 4), false, 804 + 2 * 2 * 8, 836 / 2047.0f},
    // Multiplier 0: the bare modifier (row 14, index 0: -4).
    {"UnsignedMultiplierZero", eacBlock(100, 0, 14, 0), false, 804 - 4, 800 / 2047.0f},
    // Signed: no +4, so base 0 with modifier 0 is exactly zero.
    {"SignedZeroIsRepresentable", eacBlock(0, 0, 13, 4), true, 0, 0.0f},
    {"SignedClampsHigh", eacBlock(127, 15, 0, 7), true, 1023, 1.0f},
    {"SignedClampsLow", eacBlock(0x80, 15, 0, 3), true, -1023, -1.0f},
    // -128 is read as -127.
    {"SignedMinus128IsMinus127", eacBlock(0x80, 0, 13, 4), true, -1016, -1016.0f / 1023.0f},
    {"SignedMultiplier", eacBlock(0xF0, 3, 0, 2), true, -128 - 9 * 3 * 8, -344.0f / 1023.0f},
};

class EacTest : public testing::TestWithParam<EacCase> {};

TEST_P(EacTest, DecodesEveryTexel)
{
    const EacCase& c = GetParam();
    const uint8_t* channels[1] = {c.block.data()};
    int32_t values[16];
    pixtype::decodeEacBlock(channels, values, 1, 0, 0, 4, 4, 16, c.isSigned);
    float r11[16];
    (c.isSigned ? pixtype::decompressEacR11SnormBlock : pixtype::decompressEacR11UnormBlock)(c.block.data(), r11);
    std::array<uint8_t, 16> rg{};
    std::copy(c.block.begin(), c.block.end(), rg.begin());
    const Block8 other = eacBlock(c.isSigned ? 0x80 : 0, 15, 0, 3); // clamps to the low end
    std::copy(other.begin(), other.end(), rg.begin() + 8);
    float rg11[32];
    (c.isSigned ? pixtype::decompressEacRg11SnormBlock : pixtype::decompressEacRg11UnormBlock)(rg.data(), rg11);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(values[i], c.value);
        EXPECT_FLOAT_EQ(r11[i], c.unit);
        EXPECT_EQ(rg11[2 * i], r11[i]);
        EXPECT_EQ(rg11[2 * i + 1], c.isSigned ? -1.0f : 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Eac, EacTest, testing::ValuesIn(eacCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EtcDecoderTest, EacExtremesAreExactFloats)
{
    float out[16];
    pixtype::decompressEacR11SnormBlock(eacBlock(127, 15, 0, 7).data(), out);
    EXPECT_EQ(out[0], 1.0f);
    pixtype::decompressEacR11SnormBlock(eacBlock(0x80, 15, 0, 3).data(), out);
    EXPECT_EQ(out[0], -1.0f);
    pixtype::decompressEacR11UnormBlock(eacBlock(255, 15, 0, 7).data(), out);
    EXPECT_EQ(out[0], 1.0f);
}

TEST(EtcDecoderTest, EacModifierIndexesTexelsColumnMajor)
{
    // Only texel k = 4 * col + row = 6 (col 1, row 2) has index 7 (+14 in row 0).
    Block8 block = eacBlock(0, 1, 0, 0);
    const uint64_t bits = uint64_t{7} << (45 - 3 * 6);
    for (int i = 0; i < 6; ++i) {
        block[2 + i] = static_cast<uint8_t>(block[2 + i] | (bits >> (40 - 8 * i)));
    }
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(pixtype::eacModifier(block.data(), col, row), col == 1 && row == 2 ? 14 : -3);
        }
    }
    float out[16];
    pixtype::decompressEacR11UnormBlock(block.data(), out);
    EXPECT_FLOAT_EQ(out[4 * 2 + 1], (4 + 14 * 8) / 2047.0f); // row-major element of (1, 2)
}

TEST(EtcDecoderTest, Rgba8AlphaWithMultiplierZeroIsTheBaseByte)
{
    std::array<uint8_t, 16> block{};
    const Block8 alpha = eacBlock(0x80, 0, 13, 7); // modifier 9, ignored
    std::copy(alpha.begin(), alpha.end(), block.begin());
    float out[64];
    pixtype::decompressEtc2Rgba8Block(block.data(), out);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[4 * i + 3], 128.0f / 255.0f);
    }
}

TEST(EtcDecoderTest, Rgba8AlphaFollowsTheEacBlock)
{
    std::array<uint8_t, 16> block{};
    const Block8 alpha = eacBlock(200, 2, 0, 7); // 200 + 14 * 2
    std::copy(alpha.begin(), alpha.end(), block.begin());
    float out[64];
    pixtype::decompressEtc2Rgba8Block(block.data(), out);
    EXPECT_EQ(out[3], 228.0f / 255.0f);
}

struct SurfaceCase {
    const char* name;
    int32_t kind;
    int blockBytes;
    int texelBytes;
};

const SurfaceCase surfaceCases[] = {
    {"EacR11Snorm", pixtype::EacR11Snorm, 8, 2},   {"EacR11Unorm", pixtype::EacR11Unorm, 8, 2},
    {"EacRg11Snorm", pixtype::EacRg11Snorm, 16, 4}, {"EacRg11Unorm", pixtype::EacRg11Unorm, 16, 4},
    {"Etc2Rgb8", pixtype::Etc2Rgb8, 8, 4},          {"Etc2Rgb8A1", pixtype::Etc2Rgb8A1, 8, 4},
    {"Etc2Rgba8", pixtype::Etc2Rgba8, 16, 4},
};

class EtcImageTest : public testing::TestWithParam<SurfaceCase> {};

TEST_P(EtcImageTest, SixBySixSurfaceWritesOnlyItsTexels)
{
    const SurfaceCase& c = GetParam();
    const std::vector<uint8_t> blocks(4 * c.blockBytes, 0xA7);
    // Exactly 6 rows of 6 texels, in its own allocation: AddressSanitizer
    // reports any texel of the edge blocks written past it.
    std::vector<uint8_t> destination(6 * 6 * c.texelBytes, 0x11);
    ASSERT_TRUE(pixtype::decompressEtcImage(blocks.data(), destination.data(), 8, 8, 6, 6, 6 * c.texelBytes,
                                            c.texelBytes, c.kind));
    // Texel (5, 5) comes from the last block, texel (1, 1) of it.
    std::vector<uint8_t> block(16 * c.texelBytes);
    ASSERT_TRUE(pixtype::decompressEtcImage(blocks.data(), block.data(), 4, 4, 4, 4, 4 * c.texelBytes,
                                            c.texelBytes, c.kind));
    for (int b = 0; b < c.texelBytes; ++b) {
        EXPECT_EQ(destination[(5 * 6 + 5) * c.texelBytes + b], block[(1 * 4 + 1) * c.texelBytes + b]);
    }
}

TEST_P(EtcImageTest, RejectsWrongTexelSizeAndWritesNothing)
{
    const SurfaceCase& c = GetParam();
    const std::vector<uint8_t> blocks(c.blockBytes, 0);
    std::vector<uint8_t> destination(64, 0x11);
    EXPECT_FALSE(pixtype::decompressEtcImage(blocks.data(), destination.data(), 4, 4, 4, 4, 16, c.texelBytes + 1,
                                             c.kind));
    EXPECT_EQ(destination, std::vector<uint8_t>(64, 0x11));
}

INSTANTIATE_TEST_SUITE_P(Etc, EtcImageTest, testing::ValuesIn(surfaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EtcDecoderTest, UnknownKindIsRejectedAndWritesNothing)
{
    const std::vector<uint8_t> blocks(16, 0);
    for (int32_t kind : {7, -1}) {
        std::vector<uint8_t> destination(64, 0x11);
        EXPECT_FALSE(pixtype::decompressEtcImage(blocks.data(), destination.data(), 4, 4, 4, 4, 16, 4, kind));
        EXPECT_EQ(destination, std::vector<uint8_t>(64, 0x11));
    }
}

TEST(EtcDecoderTest, NegativeSizesAndPitchAreRejected)
{
    const std::vector<uint8_t> blocks(16, 0);
    std::vector<uint8_t> destination(64, 0x11);
    EXPECT_FALSE(pixtype::decompressEtcImage(blocks.data(), destination.data(), 4, 4, 4, 4, -16, 4, pixtype::Etc2Rgb8));
    EXPECT_FALSE(pixtype::decompressEtcImage(blocks.data(), destination.data(), 4, 4, -4, 4, 16, 4, pixtype::Etc2Rgb8));
    EXPECT_FALSE(pixtype::decompressEtcImage(blocks.data(), destination.data(), -4, 4, 4, 4, 16, 4, pixtype::Etc2Rgb8));
    EXPECT_EQ(destination, std::vector<uint8_t>(64, 0x11));
}

TEST(EtcDecoderTest, EacCoreDecoderWritesNothingForThreeChannels)
{
    const Block8 block = eacBlock(10, 1, 0, 0);
    const uint8_t* channels[3] = {block.data(), block.data(), block.data()};
    std::vector<int32_t> destination(48, -5);
    pixtype::decodeEacBlock(channels, destination.data(), 3, 0, 0, 4, 4, 48, false);
    EXPECT_EQ(destination, std::vector<int32_t>(48, -5));
}

TEST(EtcDecoderTest, NoBlocksIsSuccess)
{
    EXPECT_TRUE(pixtype::decompressEtcImage(nullptr, nullptr, 0, 0, 0, 0, 0, 4, pixtype::Etc2Rgb8));
}

TEST(EtcDecoderTest, EacSurfaceElementsAreNormalised16Bit)
{
    // R11 blocks clamping to the extremes and one at zero.
    const Block8 high = eacBlock(127, 15, 0, 7);
    const Block8 low = eacBlock(0x80, 15, 0, 3);
    const Block8 zero = eacBlock(0, 0, 13, 4);
    std::vector<uint8_t> blocks;
    for (const Block8* b : {&high, &low, &zero}) {
        blocks.insert(blocks.end(), b->begin(), b->end());
    }
    std::vector<int16_t> snorm(12 * 4);
    ASSERT_TRUE(pixtype::decompressEtcImage(blocks.data(), reinterpret_cast<uint8_t*>(snorm.data()), 12, 4, 12, 4,
                                            24, 2, pixtype::EacR11Snorm));
    EXPECT_EQ(snorm[0], 32767);
    EXPECT_EQ(snorm[4], -32767);
    EXPECT_EQ(snorm[8], 0);
    const Block8 full = eacBlock(255, 15, 0, 7);
    std::vector<uint16_t> unorm(16);
    ASSERT_TRUE(pixtype::decompressEtcImage(full.data(), reinterpret_cast<uint8_t*>(unorm.data()), 4, 4, 4, 4, 8, 2,
                                            pixtype::EacR11Unorm));
    EXPECT_EQ(unorm[0], 65535);
}

TEST(EtcDecoderTest, DestinationOffsetsPastTwoGigabytesDoNotWrap)
{
    // Two block rows with a 512 MiB row pitch: the second starts 4 * 2^29 =
    // 2^31 bytes in, one past the largest 32-bit offset. The mapping reserves
    // no memory; only the pages written are touched.
    const size_t mappedBytes = size_t{1} << 32;
    void* mapping = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
        GTEST_SKIP() << "cannot reserve 4 GiB of address space";
    }
    auto* destination = static_cast<uint8_t*>(mapping);
    const Block8 top = {0x80, 0x80, 0x80, 0x02, 0, 0, 0, 0};    // (134, 134, 134)
    const Block8 bottom = {0xF8, 0, 0, 0x02, 0xFF, 0xFF, 0, 0}; // (253, 0, 0)
    std::vector<uint8_t> blocks(top.begin(), top.end());
    blocks.insert(blocks.end(), bottom.begin(), bottom.end());
    const int32_t pitch = int32_t{1} << 29;
    EXPECT_TRUE(pixtype::decompressEtcImage(blocks.data(), destination, 4, 8, 4, 8, pitch, 4, pixtype::Etc2Rgb8));
    EXPECT_EQ(destination[0], 134);
    const uint8_t* secondRow = destination + (size_t{1} << 31);
    EXPECT_EQ(secondRow[0], 253);
    EXPECT_EQ(secondRow[1], 0);
    EXPECT_EQ(secondRow[3], 255);
    munmap(mapping, mappedBytes);
}

TEST(EtcDecoderTest, ColourCoreDecoderHonoursPitchAndClip)
{
    const Block8 block = {0x80, 0x80, 0x80, 0x02, 0, 0, 0, 0}; // differential, (134, 134, 134)
    uint8_t alpha[16];
    for (int i = 0; i < 16; ++i) {
        alpha[i] = static_cast<uint8_t>(i);
    }
    // Block at texel origin (2, 1) of a 3 x 2 clip: only texel (0, 0) of the block is inside.
    std::vector<uint8_t> destination(2 * 40, 0xEE);
    pixtype::decodeEtc2ColorBlock(block.data(), destination.data(), 2, 1, 3, 2, 40, alpha, false);
    EXPECT_EQ(destination[0], 134);
    EXPECT_EQ(destination[3], 0);
    for (size_t i = 4; i < destination.size(); ++i) {
        EXPECT_EQ(destination[i], 0xEE) << "byte " << i;
    }
}

} // namespace
