// ASTC surfaces against an outside decoder's output, and illegal blocks.

#include "DecompressTestUtil.h"
#include "hostimg/Decompression.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using hostimg::UniqueTexture;
using pixtype::Format;
using namespace hostimg::test;

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct FixtureCase {
    const char* name;
    const char* file;
    Format format;
    uint32_t footprint;
    uint32_t width; // the 48 x 48 image's blocks read as a surface of width x height
    uint32_t height;
};

std::ostream& operator<<(std::ostream& os, const FixtureCase& c) {
    return os << c.name;
}

class AstcDecompressionTest : public testing::TestWithParam<FixtureCase> {};

// The fixtures hold a 48 x 48 image; any surface whose grid has the same
// blocks (width and height above 48 minus the footprint) must match the
// outside decoder's top-left width x height texels exactly.
TEST_P(AstcDecompressionTest, MatchesTheOutsideDecoderOnTheTopLeftOfItsImage) {
    const FixtureCase& c = GetParam();
    const std::vector<uint8_t> file = readFile(std::string("tests/data/") + c.file + ".astc");
    const std::vector<uint8_t> reference = readFile(std::string("tests/data/") + c.file + ".rgba");
    ASSERT_EQ(reference.size(), 48u * 48 * 4);
    constexpr size_t kHeaderBytes = 16;
    ASSERT_EQ(file.size(), kHeaderBytes + (48 / c.footprint) * (48 / c.footprint) * 16);

    UniqueTexture source = makeTexture(c.format, c.width, c.height);
    setBytes(source, {file.begin() + kHeaderBytes, file.end()});
    bool ok = false;
    const UniqueTexture out = decompressed(source, Format::R8G8B8A8_SRGB, &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> texels = bytesOf(out);
    ASSERT_EQ(texels.size(), size_t(c.width) * c.height * 4);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            for (uint32_t k = 0; k < 4; ++k) {
                ASSERT_EQ(texels[(y * c.width + x) * 4 + k], reference[(y * 48 + x) * 4 + k])
                    << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, AstcDecompressionTest,
    testing::Values(FixtureCase{"Footprint4x4Whole", "4x4_s", Format::ASTC_4x4_SRGB_BLOCK, 4, 48, 48},
                    FixtureCase{"Footprint4x4Clipped", "4x4_s", Format::ASTC_4x4_SRGB_BLOCK, 4, 46, 45},
                    FixtureCase{"Footprint12x12Whole", "12x12_s", Format::ASTC_12x12_SRGB_BLOCK, 12, 48, 48},
                    FixtureCase{"Footprint12x12Clipped", "12x12_s", Format::ASTC_12x12_SRGB_BLOCK, 12, 37,
                                40}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// A block with a reserved block mode (all bits zero) in the middle of a 3 x 3
// grid of void-extent blocks shows as one opaque magenta footprint; the
// others keep their colour and the decompression succeeds.
TEST(AstcDecompressionTest, ReservedBlockModeShowsAsOneMagentaFootprint) {
    for (const bool srgb : {false, true}) {
        const Format format = srgb ? Format::ASTC_5x4_SRGB_BLOCK : Format::ASTC_5x4_UNORM_BLOCK;
        std::vector<uint8_t> blocks;
        for (int b = 0; b < 9; ++b) {
            const std::vector<uint8_t> grey = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0xFF, 0xFF};
            if (b == 4) {
                blocks.insert(blocks.end(), 16, 0);
            } else {
                blocks.insert(blocks.end(), grey.begin(), grey.end());
            }
        }
        UniqueTexture source = makeTexture(format, 15, 12);
        setBytes(source, blocks);
        bool ok = false;
        const UniqueTexture out =
            decompressed(source, srgb ? Format::R8G8B8A8_SRGB : Format::R8G8B8A8_UNORM, &ok);
        ASSERT_TRUE(ok);
        const std::vector<uint8_t> texels = bytesOf(out);
        for (uint32_t y = 0; y < 12; ++y) {
            for (uint32_t x = 0; x < 15; ++x) {
                const uint8_t* t = &texels[(y * 15 + x) * 4];
                const bool magenta = x / 5 == 1 && y / 4 == 1;
                EXPECT_EQ(t[0], magenta ? 255 : 0x40) << x << "," << y << " srgb " << srgb;
                EXPECT_EQ(t[1], magenta ? 0 : 0x40);
                EXPECT_EQ(t[2], magenta ? 255 : 0x40);
                EXPECT_EQ(t[3], 255);
            }
        }
    }
}

} // namespace
