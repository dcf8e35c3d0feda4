// Store rules and special blocks of the BC decompressors.

#include "DecompressTestUtil.h"
#include "hostimg/Decompression.h"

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
