#include "pixtype/PvrtcDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Word bytes: modulation field, then colour field, each little-endian.
void putWord(std::vector<uint8_t>& data, size_t index, uint32_t modulation, uint32_t colour) {
    for (int i = 0; i < 4; ++i) {
        data[index * 8 + size_t(i)] = uint8_t(modulation >> (8 * i));
        data[index * 8 + 4 + size_t(i)] = uint8_t(colour >> (8 * i));
    }
}

std::vector<uint8_t> uniformWords(size_t count, uint32_t modulation, uint32_t colour) {
    std::vector<uint8_t> data(count * 8);
    for (size_t i = 0; i < count; ++i) putWord(data, i, modulation, colour);
    return data;
}

// Opaque 5-bit colours: A keeps 4 bits of blue (bits 1-4), B all 5; bit 0 is the mode flag.
uint32_t opaqueA(uint32_t r, uint32_t g, uint32_t b4) { return 0x8000 | r << 10 | g << 5 | b4 << 1; }
uint32_t opaqueB(uint32_t r, uint32_t g, uint32_t b5) { return (0x8000 | r << 10 | g << 5 | b5) << 16; }

struct Surface {
    uint32_t result;
    std::vector<uint8_t> texels;
    const uint8_t* at(uint32_t width, uint32_t x, uint32_t y) const { return &texels[(y * width + x) * 4]; }
};

Surface decode(const std::vector<uint8_t>& data, uint32_t is2bpp, uint32_t w, uint32_t h) {
    Surface s{0, std::vector<uint8_t>(size_t(w) * h * 4, 0xCD)};
    // A copy of exactly the data's size, so the sanitizer sees any over-read.
    const std::vector<uint8_t> exact(data);
    s.result = pixtype::decompressPvrtc(exact, is2bpp, w, h, s.texels.data());
    return s;
}

TEST(PvrtcDecoderTest, PadsSmallSurfacesAndReportsPaddedSize) {
    struct Case {
        const char* name;
        uint32_t is2bpp, width, height;
        size_t words;
    };
    const Case cases[] = {
        {"Four8x8NeedsNoPadding", 0, 8, 8, 4},
        {"Four4x4DecodesAs8x8", 0, 4, 4, 4},
        {"Two8x8PadsTo16x8", 1, 8, 8, 4},
        {"ModeTwoMeansFourBits", 2, 8, 8, 4},
    };
    const uint32_t colour = opaqueA(31, 31, 15) | opaqueB(31, 31, 31);
    for (const Case& c : cases) {
        const Surface s = decode(uniformWords(c.words, 0, colour), c.is2bpp, c.width, c.height);
        EXPECT_EQ(s.result, 32u) << c.name;
        for (size_t i = 0; i < s.texels.size(); ++i) {
            EXPECT_EQ(s.texels[i], 255) << c.name << " byte " << i;
        }
    }
}

TEST(PvrtcDecoderTest, WidensConstantColours) {
    // Every 5-bit channel c becomes 8c + c/4, whatever the modulation.
    const uint32_t colour = opaqueA(20, 5, 8) | opaqueB(20, 5, 17);
    const Surface s = decode(uniformWords(4, 0xA5A5A5A5, colour), 0, 8, 8);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t* t = s.at(8, x, y);
            EXPECT_EQ(t[0], 8 * 20 + 20 / 4);
            EXPECT_EQ(t[1], 8 * 5 + 5 / 4);
            EXPECT_EQ(t[2], 8 * 17 + 17 / 4);
            EXPECT_EQ(t[3], 255);
        }
    }
    // Translucent colours with a 3-bit alpha of 7 widen to 14, then 14 * 17.
    const uint32_t translucent = (7u << 12) | ((7u << 12) << 16);
    const Surface a = decode(uniformWords(4, 0, translucent), 0, 8, 8);
    EXPECT_EQ(a.at(8, 3, 5)[3], 238);
}

TEST(PvrtcDecoderTest, PunchThroughGivesAlphaZeroAtHalfWeight) {
    // Four bits mode 1 (colour bit 0 set): value 2 everywhere.
    const uint32_t colour = opaqueA(0, 0, 0) | 1u | opaqueB(31, 31, 31);
    const Surface s = decode(uniformWords(4, 0xAAAAAAAA, colour), 0, 8, 8);
    const uint8_t* t = s.at(8, 2, 6);
    EXPECT_EQ(t[0], 127);
    EXPECT_EQ(t[3], 0);
}

TEST(PvrtcDecoderTest, NumbersWordsInMortonOrderWithLongSideAbove) {
    // 16x8 at four bits is a 4x2 word grid. The texel at a word's centre takes that word's colours alone.
    std::vector<uint8_t> data = uniformWords(8, 0, 0x80008000);
    putWord(data, 7, 0, opaqueA(31, 31, 15) | opaqueB(31, 31, 31));
    putWord(data, 4, 0, opaqueA(31, 0, 0) | opaqueB(31, 0, 0));
    const Surface s = decode(data, 0, 16, 8);
    const uint8_t* word31 = s.at(16, 3 * 4 + 2, 1 * 4 + 2);
    const uint8_t* word20 = s.at(16, 2 * 4 + 2, 0 * 4 + 2);
    EXPECT_EQ(word31[0], 255);
    EXPECT_EQ(word31[1], 255);
    EXPECT_EQ(word20[0], 255);
    EXPECT_EQ(word20[1], 0);
    EXPECT_EQ(s.at(16, 2, 2)[0], 0);
}

TEST(PvrtcDecoderTest, TwoBitModeOneInterpolatesHorizontallyWhenAsked) {
    // Stored rows 0 and 2 hold 3 (weight 8), rows 1 and 3 hold 0; bit 0 set and bit 20 clear
    // ask for horizontal-only interpolation, so odd texels copy their row.
    const uint32_t modulation = 0x00EF00FF;
    const uint32_t colour = (opaqueA(0, 0, 0) | 1u) | opaqueB(31, 31, 31);
    const Surface s = decode(uniformWords(4, modulation, colour), 1, 16, 8);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            EXPECT_EQ(s.at(16, x, y)[0], y % 2 == 0 ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(PvrtcDecoderTest, RefusesSizesOutsideTheFormatBeforeReading) {
    struct Case {
        const char* name;
        uint32_t is2bpp, width, height;
        size_t bytes;
    };
    const Case cases[] = {
        {"WidthNotPowerOfTwo", 0, 24, 8, 24 * 8 / 2},
        {"HeightNotPowerOfTwo", 1, 16, 12, 16 * 12 / 4},
        {"DataShorterThanPaddedSurface", 0, 4, 4, 8},
        {"DataOneByteShort", 0, 16, 16, 16 * 16 / 2 - 1},
        {"NoData", 1, 8, 8, 0},
    };
    for (const Case& c : cases) {
        const Surface s = decode(std::vector<uint8_t>(c.bytes, 0x55), c.is2bpp, c.width, c.height);
        EXPECT_EQ(s.result, 0u) << c.name;
        for (uint8_t b : s.texels) {
            ASSERT_EQ(b, 0xCD) << c.name;
        }
    }
}

} // namespace
