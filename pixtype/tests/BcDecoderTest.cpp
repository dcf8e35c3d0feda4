#include "pixtype/BcDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Block8 = std::array<uint8_t, 8>;

// Colour part with the two 5:6:5 words and every texel's index set to `index`.
Block8 colourPart(uint16_t word0, uint16_t word1, int index)
{
    const uint8_t row = static_cast<uint8_t>(index * 0x55);
    return {static_cast<uint8_t>(word0), static_cast<uint8_t>(word0 >> 8), static_cast<uint8_t>(word1),
            static_cast<uint8_t>(word1 >> 8), row, row, row, row};
}

// Ramp channel with both endpoint bytes and every texel's 3-bit index set to `index`.
Block8 rampChannel(uint8_t e0, uint8_t e1, int index)
{
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        bits |= static_cast<uint64_t>(index) << (3 * i);
    }
    Block8 block{e0, e1};
    for (int i = 0; i < 6; ++i) {
        block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    return block;
}

std::array<uint8_t, 16> join(const Block8& first, const Block8& second)
{
    std::array<uint8_t, 16> block{};
    std::copy(first.begin(), first.end(), block.begin());
    std::copy(second.begin(), second.end(), block.begin() + 8);
    return block;
}

struct ColourCase {
    const char* name;
    uint16_t word0;
    uint16_t word1;
    int index;
    std::array<float, 4> bc1Rgba; // the RGB decoder gives the first three
    std::array<float, 3> bc2Bc3Rgb;
};

constexpr float third = 1.0f / 3.0f;
constexpr float twoThirds = 2.0f / 3.0f;

const ColourCase colourCases[] = {
    // Equal words: three-colour mode in BC1, four-colour (all equal) in BC2/BC3.
    {"EqualWordsIndex2IsEndpoint", 0xF800, 0xF800, 2, {1, 0, 0, 1}, {1, 0, 0}},
    {"EqualWordsIndex3IsTransparentBlack", 0xF800, 0xF800, 3, {0, 0, 0, 0}, {1, 0, 0}},
    {"EqualWordsIndex0IsOpaque", 0x07E0, 0x07E0, 0, {0, 1, 0, 1}, {0, 1, 0}},
    {"WhiteOverBlackIndex0", 0xFFFF, 0x0000, 0, {1, 1, 1, 1}, {1, 1, 1}},
    {"WhiteOverBlackIndex1", 0xFFFF, 0x0000, 1, {0, 0, 0, 1}, {0, 0, 0}},
    {"WhiteOverBlackIndex2", 0xFFFF, 0x0000, 2, {twoThirds, twoThirds, twoThirds, 1}, {twoThirds, twoThirds, twoThirds}},
    {"WhiteOverBlackIndex3", 0xFFFF, 0x0000, 3, {third, third, third, 1}, {third, third, third}},
    // colour0 < colour1: BC1 takes the midpoint and black, BC2/BC3 stay four-colour.
    {"BlackUnderWhiteIndex2", 0x0000, 0xFFFF, 2, {0.5f, 0.5f, 0.5f, 1}, {third, third, third}},
    {"BlackUnderWhiteIndex3", 0x0000, 0xFFFF, 3, {0, 0, 0, 0}, {twoThirds, twoThirds, twoThirds}},
    // Channel scales 1/31 and 1/63: red 1, green 1, blue 1.
    {"SmallestStepsPerChannel", 0x0821, 0x0000, 0, {1.0f / 31, 1.0f / 63, 1.0f / 31, 1}, {1.0f / 31, 1.0f / 63, 1.0f / 31}},
};

class BcColourTest : public testing::TestWithParam<ColourCase> {};

TEST_P(BcColourTest, DecodesPaletteEntry)
{
    const ColourCase& c = GetParam();
    const Block8 colour = colourPart(c.word0, c.word1, c.index);
    float rgb[48];
    float rgba[64];
    pixtype::decompressBc1RgbBlock(colour.data(), rgb);
    pixtype::decompressBc1RgbaBlock(colour.data(), rgba);
    const auto withAlpha = join(rampChannel(255, 255, 0), colour); // BC3 alpha 1.0 everywhere
    float bc2[64];
    float bc3[64];
    pixtype::decompressBc2Block(withAlpha.data(), bc2);
    pixtype::decompressBc3Block(withAlpha.data(), bc3);
    for (int texel = 0; texel < 16; ++texel) {
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_FLOAT_EQ(rgb[3 * texel + ch], c.bc1Rgba[ch]) << "BC1 RGB channel " << ch;
            EXPECT_FLOAT_EQ(rgba[4 * texel + ch], c.bc1Rgba[ch]) << "BC1 RGBA channel " << ch;
            EXPECT_FLOAT_EQ(bc2[4 * texel + ch], c.bc2Bc3Rgb[ch]) << "BC2 channel " << ch;
            EXPECT_FLOAT_EQ(bc3[4 * texel + ch], c.bc2Bc3Rgb[ch]) << "BC3 channel " << ch;
        }
        EXPECT_EQ(rgba[4 * texel + 3], c.bc1Rgba[3]);
        EXPECT_EQ(bc3[4 * texel + 3], 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Bc, BcColourTest, testing::ValuesIn(colourCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BcDecoderTest, WhiteEndpointIsExactlyOne)
{
    const Block8 colour = colourPart(0xFFFF, 0x0000, 0);
    float rgb[48];
    pixtype::decompressBc1RgbBlock(colour.data(), rgb);
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[1], 1.0f);
    EXPECT_EQ(rgb[2], 1.0f);
}

TEST(BcDecoderTest, Bc2AlphaNibblesAreRowWordsLowNibbleFirst)
{
    std::array<uint8_t, 16> block{};
    const Block8 colour = colourPart(0xFFFF, 0, 0);
    std::copy(colour.begin(), colour.end(), block.begin() + 8);
    block[0] = 0xF0; // row 0: texel 0 nibble 0, texel 1 nibble 15
    block[6] = 0x00;
    block[7] = 0x70; // row 3: texel 15 (x = 3) nibble 7
    float out[64];
    pixtype::decompressBc2Block(block.data(), out);
    EXPECT_EQ(out[4 * 0 + 3], 0.0f);
    EXPECT_EQ(out[4 * 1 + 3], 1.0f);
    EXPECT_FLOAT_EQ(out[4 * 15 + 3], 7.0f / 15.0f);
    EXPECT_EQ(out[4 * 14 + 3], 0.0f);
}

struct RampCase {
    const char* name;
    uint8_t e0;
    uint8_t e1;
    std::array<float, 8> unorm; // by index
    std::array<float, 8> snorm;
};

constexpr float m1 = -1.0f / 127.0f;

const RampCase rampCases[] = {
    // Equal endpoints take the six-value ramp: index 6 is the low value, 7 is 1.
    {"Both255", 255, 255, {1, 1, 1, 1, 1, 1, 0, 1}, {m1, m1, m1, m1, m1, m1, -1, 1}},
    {"Both0", 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, -1, 1}},
    // 0x81 and 0x80 are both -1 signed; compared raw (-127 > -128) and unsigned
    // (129 > 128) they pick eight values, all of them -1 in the signed decoder.
    {"MinusOneTwice", 0x81, 0x80,
     {129 / 255.0f, 128 / 255.0f, (6 * 129 + 128) / 1785.0f, (5 * 129 + 2 * 128) / 1785.0f,
      (4 * 129 + 3 * 128) / 1785.0f, (3 * 129 + 4 * 128) / 1785.0f, (2 * 129 + 5 * 128) / 1785.0f,
      (129 + 6 * 128) / 1785.0f},
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    // Swapped, both readings pick six values: index 6 is -1 and 7 is 1 when signed.
    {"MinusOneTwiceSwapped", 0x80, 0x81,
     {128 / 255.0f, 129 / 255.0f, (4 * 128 + 129) / 1275.0f, (3 * 128 + 2 * 129) / 1275.0f,
      (2 * 128 + 3 * 129) / 1275.0f, (128 + 4 * 129) / 1275.0f, 0, 1},
     {-1, -1, -1, -1, -1, -1, -1, 1}},
    // 0x7F > 0x00 in both readings: eight values from 1 down to 0.
    {"OneOverZero", 0x7F, 0x00,
     {127 / 255.0f, 0, 6 * 127 / 1785.0f, 5 * 127 / 1785.0f, 4 * 127 / 1785.0f, 3 * 127 / 1785.0f,
      2 * 127 / 1785.0f, 127 / 1785.0f},
     {1, 0, 6 / 7.0f, 5 / 7.0f, 4 / 7.0f, 3 / 7.0f, 2 / 7.0f, 1 / 7.0f}},
    // 0xFF (-1) < 0x01 signed but > unsigned: the two decoders pick different ramps.
    {"SignedOrderDiffers", 0xFF, 0x01,
     {1, 1 / 255.0f, (6 * 255 + 1) / 1785.0f, (5 * 255 + 2) / 1785.0f, (4 * 255 + 3) / 1785.0f,
      (3 * 255 + 4) / 1785.0f, (2 * 255 + 5) / 1785.0f, (255 + 6) / 1785.0f},
     {m1, 1 / 127.0f, -0.6f / 127, -0.2f / 127, 0.2f / 127, 0.6f / 127, -1, 1}},
};

class BcRampTest : public testing::TestWithParam<RampCase> {};

TEST_P(BcRampTest, Bc4AndBc5DecodeEveryIndex)
{
    const RampCase& c = GetParam();
    for (int index = 0; index < 8; ++index) {
        const Block8 channel = rampChannel(c.e0, c.e1, index);
        float unorm[16];
        float snorm[16];
        pixtype::decompressBc4UnormBlock(channel.data(), unorm);
        pixtype::decompressBc4SnormBlock(channel.data(), snorm);
        // BC5 with this ramp in red and a plain ramp in green.
        const auto bc5 = join(channel, rampChannel(255, 255, 6));
        float bc5Unorm[32];
        float bc5Snorm[32];
        pixtype::decompressBc5UnormBlock(bc5.data(), bc5Unorm);
        pixtype::decompressBc5SnormBlock(bc5.data(), bc5Snorm);
        for (int texel = 0; texel < 16; ++texel) {
            EXPECT_NEAR(unorm[texel], c.unorm[index], 1e-6f) << "index " << index;
            EXPECT_NEAR(snorm[texel], c.snorm[index], 1e-6f) << "index " << index;
            EXPECT_EQ(bc5Unorm[2 * texel], unorm[texel]);
            EXPECT_EQ(bc5Snorm[2 * texel], snorm[texel]);
            EXPECT_EQ(bc5Unorm[2 * texel + 1], 0.0f);
            EXPECT_EQ(bc5Snorm[2 * texel + 1], -1.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bc, BcRampTest, testing::ValuesIn(rampCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BcDecoderTest, SignedEndpointExtremesAreExact)
{
    float out[16];
    pixtype::decompressBc4SnormBlock(rampChannel(0x7F, 0x80, 0).data(), out);
    EXPECT_EQ(out[0], 1.0f);
    pixtype::decompressBc4SnormBlock(rampChannel(0x7F, 0x80, 1).data(), out);
    EXPECT_EQ(out[0], -1.0f);
    pixtype::decompressBc4SnormBlock(rampChannel(0x00, 0x81, 0).data(), out);
    EXPECT_EQ(out[0], 0.0f);
    pixtype::decompressBc4SnormBlock(rampChannel(0x00, 0x81, 1).data(), out);
    EXPECT_EQ(out[0], -1.0f);
}

TEST(BcDecoderTest, Bc5ChoosesEachChannelsRampFromItsOwnEndpoints)
{
    // Red 200 > 100: eight values; green 100 < 200: six values (index 6 is the low value).
    const auto block = join(rampChannel(200, 100, 6), rampChannel(100, 200, 6));
    float unorm[32];
    pixtype::decompressBc5UnormBlock(block.data(), unorm);
    EXPECT_FLOAT_EQ(unorm[0], (2 * 200 + 5 * 100) / 1785.0f);
    EXPECT_EQ(unorm[1], 0.0f);
    const auto signedBlock = join(rampChannel(100, 20, 7), rampChannel(20, 100, 7));
    float snorm[32];
    pixtype::decompressBc5SnormBlock(signedBlock.data(), snorm);
    EXPECT_FLOAT_EQ(snorm[0], (100 + 6 * 20) / 889.0f);
    EXPECT_EQ(snorm[1], 1.0f);
}

TEST(BcDecoderTest, TexelOrderIsRowMajor)
{
    // Index bits 3-5 belong to texel 1 (x = 1, y = 0); bits 12-14 to texel 4 (x = 0, y = 1).
    Block8 block = rampChannel(255, 0, 0);
    block[2] = 0x08; // texel 1 takes index 1
    float out[16];
    pixtype::decompressBc4UnormBlock(block.data(), out);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], i == 1 ? 0.0f : 1.0f) << "element " << i;
    }
    // Colour indices: byte 4 + y, texel x at bits 2x; set texel (3, 2) to index 1.
    Block8 colour = colourPart(0xFFFF, 0x0000, 0);
    colour[6] = 0x40;
    float rgb[48];
    pixtype::decompressBc1RgbBlock(colour.data(), rgb);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rgb[3 * i], i == 4 * 2 + 3 ? 0.0f : 1.0f) << "texel " << i;
    }
}

TEST(BcDecoderTest, RampBuilderFillsEntriesTwoToSeven)
{
    float ramp[8] = {1.0f, 0.0f, 9, 9, 9, 9, 9, 9};
    pixtype::expandBc4Ramp(false, -1.0f, ramp);
    EXPECT_FLOAT_EQ(ramp[2], 0.8f);
    EXPECT_FLOAT_EQ(ramp[5], 0.2f);
    EXPECT_EQ(ramp[6], -1.0f);
    EXPECT_EQ(ramp[7], 1.0f);
    pixtype::expandBc4Ramp(true, -1.0f, ramp);
    EXPECT_FLOAT_EQ(ramp[2], 6.0f / 7.0f);
    EXPECT_FLOAT_EQ(ramp[7], 1.0f / 7.0f);
}

} // namespace
