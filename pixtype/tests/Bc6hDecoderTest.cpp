#include "pixtype/Bc6hDecoder.h"
#include "pixtype/HalfFloat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Block = std::array<uint8_t, 16>;

struct Bc6hDecoded {
    float rgb[48];
    uint16_t rgba[64];
};

Bc6hDecoded decodeBc6h(const Block& block, bool isSigned)
{
    Bc6hDecoded d;
    pixtype::decompressBc6hBlock(block.data(), isSigned, d.rgb);
    pixtype::decompressBc6hBlockHalf(block.data(), isSigned, d.rgba);
    return d;
}

void expectEveryTexel(const Bc6hDecoded& d, float value, uint16_t half)
{
    for (int texel = 0; texel < 16; ++texel) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(d.rgb[3 * texel + c], value) << "texel " << texel;
            EXPECT_EQ(d.rgba[4 * texel + c], half) << "texel " << texel;
        }
        EXPECT_EQ(d.rgba[4 * texel + 3], 0x3C00);
    }
}

class Bc6hReservedModeTest : public testing::TestWithParam<int> {};

TEST_P(Bc6hReservedModeTest, DecodesToOpaqueBlackWhateverTheOtherBits)
{
    for (uint8_t fill : {0x00, 0xFF, 0xA5}) {
        Block block;
        block.fill(fill);
        block[0] = static_cast<uint8_t>((fill & 0xE0) | GetParam());
        for (bool isSigned : {false, true}) {
            expectEveryTexel(decodeBc6h(block, isSigned), 0.0f, 0x0000);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bc6h, Bc6hReservedModeTest, testing::Values(19, 23, 27, 31),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

TEST(Bc6hDecoderTest, AllZeroBlockIsZero)
{
    const Block block{};
    expectEveryTexel(decodeBc6h(block, false), 0.0f, 0x0000);
    expectEveryTexel(decodeBc6h(block, true), 0.0f, 0x0000);
}

TEST(Bc6hDecoderTest, LargestUnsignedEndpointsGiveLargestFiniteHalf)
{
    // Mode value 3: one region, 10-bit endpoints, no transform; every bit above the mode set.
    Block block;
    block.fill(0xFF);
    block[0] = 0xE3;
    expectEveryTexel(decodeBc6h(block, false), 65504.0f, 0x7BFF);
}

TEST(Bc6hDecoderTest, SignedVariantSignExtendsTheSameBits)
{
    // The same bits read signed are the endpoint -1 of 10 bits: unquantised to
    // -96, scaled by 31/32 to magnitude 93, stored as sign and magnitude.
    Block block;
    block.fill(0xFF);
    block[0] = 0xE3;
    expectEveryTexel(decodeBc6h(block, true), -93.0f / (1 << 24), 0x805D);
}

TEST(Bc6hDecoderTest, SignedZeroIsNeverNegative)
{
    // Random signed blocks of every mode (the outside check's data) and the
    // all-zero block never produce the pattern of negative zero.
    std::ifstream in("tests/data/blocks/bc6h_sfloat_random.bin", std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    data.resize(data.size() + 16, 0);
    for (size_t offset = 0; offset + 16 <= data.size(); offset += 16) {
        uint16_t out[64];
        pixtype::decompressBc6hBlockHalf(data.data() + offset, true, out);
        for (uint16_t half : out) {
            ASSERT_NE(half, 0x8000) << "block at " << offset;
        }
    }
}

TEST(Bc6hDecoderTest, FloatOutputIsTheHalfOutputWidened)
{
    Block block{};
    block[0] = 0xE3; // mode value 3; red endpoint A (bits 5-14) = 0x3FF, all else 0
    block[1] = 0x7F;
    const Bc6hDecoded d = decodeBc6h(block, false);
    EXPECT_EQ(d.rgba[0], 0x7BFF);
    EXPECT_EQ(d.rgb[0], 65504.0f);
    EXPECT_EQ(d.rgba[1], 0x0000);
    EXPECT_EQ(d.rgb[1], 0.0f);
}

// The row decoder's two forms (the one chosen for this processor and the
// one any processor runs) and the float decoder against the RGBA half
// decoder, over random blocks of every mode value and both variants: the
// same halves, four texels of six bytes per row at an odd, unaligned pitch,
// and not a byte written between the rows; each float the widened half.
TEST(Bc6hDecoderTest, RowFormsMatchTheHalfDecoder)
{
    constexpr size_t kPitch = 29;
    constexpr size_t kBytes = 1 + 3 * kPitch + 24 + 5;
    std::mt19937 random(69);
    int mismatches = 0;
    for (const bool isSigned : {false, true}) {
        for (int blockNumber = 0; blockNumber < 32 * 256; ++blockNumber) {
            Block block;
            for (uint8_t& byte : block) {
                byte = static_cast<uint8_t>(random());
            }
            block[0] = static_cast<uint8_t>((block[0] & ~31) | (blockNumber % 32));
            std::array<uint8_t, kBytes> chosen;
            std::array<uint8_t, kBytes> baseline;
            chosen.fill(0xA5);
            baseline.fill(0xA5);
            pixtype::decompressBc6hBlockRgbHalf(block.data(), isSigned, chosen.data() + 1, kPitch);
            pixtype::decompressBc6hBlockRgbHalfBaseline(block.data(), isSigned, baseline.data() + 1, kPitch);
            uint16_t rgba[64];
            pixtype::decompressBc6hBlockHalf(block.data(), isSigned, rgba);
            std::array<uint8_t, kBytes> expected;
            expected.fill(0xA5);
            for (size_t texel = 0; texel < 16; ++texel) {
                std::memcpy(expected.data() + 1 + (texel / 4) * kPitch + (texel % 4) * 6, rgba + 4 * texel, 6);
            }
            float floats[48];
            pixtype::decompressBc6hBlock(block.data(), isSigned, floats);
            bool floatsMatch = true;
            for (size_t i = 0; i < 48; ++i) {
                const float widened = pixtype::halfToFloat(rgba[4 * (i / 3) + i % 3]);
                floatsMatch = floatsMatch && std::memcmp(&floats[i], &widened, sizeof(float)) == 0;
            }
            if ((chosen != expected || baseline != expected || !floatsMatch) && ++mismatches <= 5) {
                ADD_FAILURE() << "mode value " << blockNumber % 32 << (isSigned ? " signed" : " unsigned")
                              << (chosen != expected ? " chosen form" : "")
                              << (baseline != expected ? " baseline form" : "") << (floatsMatch ? "" : " floats");
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
