#include "pixtype/AstcDecoder.h"

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using pixtype::test::readFile;

using Block = std::array<uint8_t, 16>;

// Builds a block field by field: bits go in at increasing positions, and the
// weights go in downwards from bit 127 as the format lays them out.
class BlockBuilder {
public:
    BlockBuilder& put(int pos, int count, uint64_t value) {
        for (int i = 0; i < count; ++i) {
            setBit(pos + i, (value >> i) & 1);
        }
        return *this;
    }
    BlockBuilder& putWeightBits(int index, int count, uint64_t value) {
        for (int i = 0; i < count; ++i) {
            setBit(127 - (index + i), (value >> i) & 1);
        }
        return *this;
    }
    Block block() const { return bytes_; }

private:
    void setBit(int pos, bool on) {
        if (on) {
            bytes_[pos / 8] |= uint8_t(1u << (pos % 8));
        } else {
            bytes_[pos / 8] &= uint8_t(~(1u << (pos % 8)));
        }
    }
    Block bytes_{};
};

constexpr uint8_t kMagenta[4] = {255, 0, 255, 255};

struct Decoded {
    bool ok;
    std::vector<uint8_t> texels;
};

// Decodes into a buffer of exactly the footprint's size, so the sanitizer sees any overrun.
Decoded decode(const Block& block, bool srgb, int w = 4, int h = 4) {
    Decoded d{false, std::vector<uint8_t>(size_t(w * h * 4), 0xCD)};
    d.ok = pixtype::decompressAstcBlock(d.texels.data(), block.data(), srgb, w, h);
    return d;
}

bool isMagenta(const uint8_t* t) { return std::equal(t, t + 4, kMagenta); }

bool allMagenta(const Decoded& d) {
    for (size_t i = 0; i < d.texels.size(); i += 4) {
        if (!isMagenta(&d.texels[i])) return false;
    }
    return true;
}

// Void-extent block with the four extents and the 16-bit colour.
Block voidExtent(bool hdr, uint32_t minS, uint32_t maxS, uint32_t minT, uint32_t maxT,
                 std::array<uint16_t, 4> rgba) {
    BlockBuilder b;
    b.put(0, 9, 0x1FC).put(9, 1, hdr).put(10, 2, 3);
    b.put(12, 13, minS).put(25, 13, maxS).put(38, 13, minT).put(51, 13, maxT);
    for (int i = 0; i < 4; ++i) b.put(64 + 16 * i, 16, rgba[i]);
    return b.block();
}

// Block mode of a 4x4 weight grid: range bits select the levels (H = 0), D = dual plane.
// Low range bits 01 with bit 4 clear give 2 levels (1 bit); with bit 4 set, 3 levels (trits).
uint32_t mode4x4(bool trits, bool dual) { return 0x41u | (trits ? 0x10u : 0u) | (dual ? 0x400u : 0u); }

// Luminance-direct endpoints e0, e1 in one partition, every weight 32 (trit digit 1).
Block lumaWithMidWeights(uint8_t e0, uint8_t e1) {
    BlockBuilder b;
    b.put(0, 11, mode4x4(true, false)).put(11, 2, 0).put(13, 4, 0).put(17, 8, e0).put(25, 8, e1);
    // 16 trits of digit 1: three packed blocks of five (T = 181), then one value (T bits 01).
    for (int i = 0; i < 3; ++i) b.putWeightBits(8 * i, 8, 181);
    b.putWeightBits(24, 2, 1);
    return b.block();
}

TEST(AstcDecoderTest, VoidExtentGivesHighByteInBothModes) {
    const Block block = voidExtent(false, 0x1FFF, 0x1FFF, 0x1FFF, 0x1FFF, {0xFFFF, 0x00FF, 0x8000, 0x1234});
    for (bool srgb : {false, true}) {
        const Decoded d = decode(block, srgb);
        EXPECT_TRUE(d.ok);
        for (size_t i = 0; i < d.texels.size(); i += 4) {
            EXPECT_EQ(d.texels[i], 255);
            EXPECT_EQ(d.texels[i + 1], 0);
            EXPECT_EQ(d.texels[i + 2], 0x80);
            EXPECT_EQ(d.texels[i + 3], 0x12);
        }
    }
    // Proper extents decode too; the extents themselves are used for nothing else.
    EXPECT_TRUE(decode(voidExtent(false, 0, 10, 0, 10, {1, 2, 3, 4}), false).ok);
}

struct RejectCase {
    const char* name;
    Block block;
    int width;
    int height;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

std::vector<RejectCase> rejectCases() {
    std::vector<RejectCase> cases;
    cases.push_back({"HdrVoidExtent", voidExtent(true, 0x1FFF, 0x1FFF, 0x1FFF, 0x1FFF, {}), 4, 4});
    cases.push_back({"VoidExtentMinSEqualsMaxS", voidExtent(false, 5, 5, 0, 9, {}), 4, 4});
    cases.push_back({"VoidExtentMinTAboveMaxT", voidExtent(false, 0, 9, 7, 3, {}), 4, 4});
    cases.push_back({"ReservedBlockMode", BlockBuilder().put(0, 11, 0x7F0).block(), 4, 4});
    // A 6x4 grid of one-bit weights (bits 3:2 = 00, B = 2, A = 2) is wider than a 4x4 footprint.
    cases.push_back({"GridWiderThanFootprint", BlockBuilder().put(0, 11, 0x141).put(17, 16, 0xFF00).block(), 4, 4});
    cases.push_back({"FourPartitionsWithDualPlane",
                     BlockBuilder().put(0, 11, mode4x4(false, true)).put(11, 2, 3).block(), 4, 4});
    // A 12x5 grid with two planes needs 120 weights, more than 64.
    cases.push_back({"TooManyWeights", BlockBuilder().put(0, 11, 0x464).block(), 12, 12});
    // Four partitions sharing one RGBA-sized mode need 32 endpoint values, more than 18.
    cases.push_back({"TooManyEndpointValues",
                     BlockBuilder().put(0, 11, mode4x4(false, false)).put(11, 2, 3).put(23, 6, 0x3C).block(), 4, 4});
    cases.push_back({"HdrEndpointModeSinglePartition",
                     BlockBuilder().put(0, 11, mode4x4(false, false)).put(13, 4, 7).block(), 4, 4});
    return cases;
}

class AstcRejectTest : public testing::TestWithParam<RejectCase> {};

TEST_P(AstcRejectTest, GivesMagentaEverywhereAndFalseInBothModes) {
    const RejectCase& c = GetParam();
    for (bool srgb : {false, true}) {
        const Decoded d = decode(c.block, srgb, c.width, c.height);
        EXPECT_FALSE(d.ok) << (srgb ? "srgb" : "linear");
        EXPECT_TRUE(allMagenta(d)) << (srgb ? "srgb" : "linear");
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, AstcRejectTest, testing::ValuesIn(rejectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AstcDecoderTest, GridMatchingFootprintDecodes) {
    // The 6x2 grid that a 4x4 footprint refuses fits a 6x6 footprint.
    const Decoded d = decode(BlockBuilder().put(0, 11, 0x141).put(17, 16, 0xFF00).block(), false, 6, 6);
    EXPECT_TRUE(d.ok);
    EXPECT_FALSE(isMagenta(d.texels.data()));
}

TEST(AstcDecoderTest, InterpolatesIn16BitsAndKeepsHighByte) {
    struct Case {
        uint8_t e0, e1;
        uint8_t linear, srgb;
    };
    const Case cases[] = {{0, 255, 128, 128}, {0, 1, 0, 1}, {255, 255, 255, 255}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        const Block block = lumaWithMidWeights(c.e0, c.e1);
        const Decoded linear = decode(block, false);
        const Decoded srgb = decode(block, true);
        ASSERT_TRUE(linear.ok);
        ASSERT_TRUE(srgb.ok);
        for (size_t i = 0; i < linear.texels.size(); i += 4) {
            EXPECT_EQ(linear.texels[i], c.linear) << int(c.e0) << "-" << int(c.e1);
            EXPECT_EQ(srgb.texels[i], c.srgb) << int(c.e0) << "-" << int(c.e1);
            EXPECT_EQ(linear.texels[i + 3], 255);
        }
    }
}

TEST(AstcDecoderTest, DualPlaneGivesSecondWeightToSelectedChannel) {
    for (int selector = 0; selector < 4; ++selector) {
        BlockBuilder b;
        // 32 one-bit weights (4x4 grid, two planes): plane 0 all 0, plane 1 all 1 (64).
        b.put(0, 11, mode4x4(false, true)).put(13, 4, 0).put(17, 8, 0).put(25, 8, 255);
        for (int i = 0; i < 32; ++i) b.putWeightBits(i, 1, i % 2);
        b.put(128 - 32 - 2, 2, uint64_t(selector));
        const Decoded d = decode(b.block(), false);
        ASSERT_TRUE(d.ok);
        for (size_t i = 0; i < d.texels.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(d.texels[i + c], c == selector ? 255 : 0) << "selector " << selector;
            }
            EXPECT_EQ(d.texels[i + 3], 255);
        }
    }
}

// Two partitions of luminance-direct endpoints whose second partition uses `secondMode`.
Block twoPartitions(uint32_t secondMode) {
    BlockBuilder b;
    // 16 trit weights (26 bits), all digit 0.
    b.put(0, 11, mode4x4(true, false)).put(11, 2, 1).put(13, 10, 0x155);
    // Per-partition modes in class 0: selector bits 01, class bits 0 0, mode bits M0 = 0, M1 in the
    // two extra bits just below the weight bits.
    b.put(23, 6, 0x01).put(128 - 26 - 2, 2, secondMode);
    // Endpoints (4 values of 8 bits): partition 0 dark, partition 1 bright; all weights 0 pick e0.
    b.put(29, 8, 10).put(37, 8, 10).put(45, 8, 200).put(53, 8, 200);
    return b.block();
}

TEST(AstcDecoderTest, HdrPartitionIsMagentaOnlyInItsOwnTexels) {
    const Decoded ldr = decode(twoPartitions(0), true);
    ASSERT_TRUE(ldr.ok);
    std::set<int> brightTexels;
    for (int i = 0; i < 16; ++i) {
        if (ldr.texels[size_t(i) * 4] == 200) brightTexels.insert(i);
    }
    ASSERT_FALSE(brightTexels.empty());
    ASSERT_LT(brightTexels.size(), 16u);

    // Mode 2 is an HDR luminance mode with the same number of values.
    const Decoded hdr = decode(twoPartitions(2), true);
    EXPECT_FALSE(hdr.ok);
    for (int i = 0; i < 16; ++i) {
        const uint8_t* t = &hdr.texels[size_t(i) * 4];
        if (brightTexels.count(i)) {
            EXPECT_TRUE(isMagenta(t)) << i;
        } else {
            EXPECT_EQ(t[0], 10) << i;
        }
    }
}

TEST(AstcDecoderTest, WritesExactlyTheFootprint) {
    const int footprints[][2] = {{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6},
                                 {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    const Block block = voidExtent(false, 0x1FFF, 0x1FFF, 0x1FFF, 0x1FFF, {0x4000, 0x4000, 0x4000, 0xFFFF});
    for (const auto& f : footprints) {
        const Decoded d = decode(block, true, f[0], f[1]);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.texels.size(), size_t(f[0] * f[1] * 4));
        EXPECT_EQ(d.texels.back(), 255);
    }
}

TEST(AstcDecoderTest, RefusesOtherFootprintsWithoutWriting) {
    // 13x13 would overrun the 144-texel working storage; 1-wide footprints
    // would divide by zero in the weight infill; 4x5 is 5x4 transposed.
    const int refused[][2] = {{13, 13}, {0, 4}, {4, 0}, {-4, 4}, {1, 1}, {3, 3}, {4, 5}, {12, 11}, {16, 16}};
    const Block block = voidExtent(false, 0x1FFF, 0x1FFF, 0x1FFF, 0x1FFF, {0x4000, 0x4000, 0x4000, 0xFFFF});
    for (const auto& f : refused) {
        const size_t bytes = size_t(std::max(f[0] * f[1], 1)) * 4;
        std::vector<uint8_t> out(bytes, 0xCD);
        EXPECT_FALSE(pixtype::decompressAstcBlock(out.data(), block.data(), true, f[0], f[1]))
            << f[0] << "x" << f[1];
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xCD), std::ptrdiff_t(bytes)) << f[0] << "x" << f[1];
    }
}

struct AstcReferenceCase {
    const char* name;
    int width;
    int height;
    bool srgb;
    int tolerance;
};

void PrintTo(const AstcReferenceCase& c, std::ostream* os) { *os << c.name; }

class AstcReferenceTest : public testing::TestWithParam<AstcReferenceCase> {};

// Files made and decoded by an independent encoder: its sRGB decode matches
// exactly; its linear decode rounds where ours keeps the high byte, so within one.
TEST_P(AstcReferenceTest, MatchesIndependentDecoder) {
    const AstcReferenceCase& c = GetParam();
    const std::string base = std::string("tests/data/astc/") + c.name;
    const std::vector<uint8_t> file = readFile(base + ".astc");
    const std::vector<uint8_t> expected = readFile(base + ".rgba");
    ASSERT_GE(file.size(), 16u);
    const int imageW = file[7] | file[8] << 8 | file[9] << 16;
    const int imageH = file[10] | file[11] << 8 | file[12] << 16;
    ASSERT_EQ(file[4], c.width);
    ASSERT_EQ(file[5], c.height);
    ASSERT_EQ(expected.size(), size_t(imageW * imageH * 4));
    const int blocksX = (imageW + c.width - 1) / c.width;
    const int blocksY = (imageH + c.height - 1) / c.height;
    ASSERT_EQ(file.size(), 16u + size_t(blocksX * blocksY * 16));

    int mismatches = 0;
    std::vector<uint8_t> texels(size_t(c.width * c.height * 4));
    for (int by = 0; by < blocksY; ++by) {
        for (int bx = 0; bx < blocksX; ++bx) {
            const uint8_t* block = &file[16 + size_t(by * blocksX + bx) * 16];
            pixtype::decompressAstcBlock(texels.data(), block, c.srgb, c.width, c.height);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const int ix = bx * c.width + x, iy = by * c.height + y;
                    if (ix >= imageW || iy >= imageH) continue;
                    for (int ch = 0; ch < 4; ++ch) {
                        const int ours = texels[size_t((y * c.width + x) * 4 + ch)];
                        const int theirs = expected[size_t((iy * imageW + ix) * 4 + ch)];
                        if (std::abs(ours - theirs) > c.tolerance && ++mismatches <= 5) {
                            ADD_FAILURE() << "texel (" << ix << "," << iy << ") channel " << ch << ": " << ours
                                          << " vs " << theirs;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Encoded, AstcReferenceTest,
    testing::Values(AstcReferenceCase{"4x4_s", 4, 4, true, 0}, AstcReferenceCase{"4x4_l", 4, 4, false, 1},
                    AstcReferenceCase{"6x6_s", 6, 6, true, 0}, AstcReferenceCase{"6x6_l", 6, 6, false, 1},
                    AstcReferenceCase{"8x8_s", 8, 8, true, 0}, AstcReferenceCase{"8x8_l", 8, 8, false, 1},
                    AstcReferenceCase{"12x12_s", 12, 12, true, 0},
                    AstcReferenceCase{"12x12_l", 12, 12, false, 1}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), 'x', 'X');
        return "Footprint" + n;
    });

} // namespace
