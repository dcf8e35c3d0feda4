/*
 * Checks the two ETC2 image decoders, run once per ImageCase, against the single-block decoders on
 * a two-by-two grid of blocks. A good decode into a 6 x 6 destination must hold each block's
 * texels, clipped at the edges and rounded to bytes. A truncated source or an unfit destination
 * must make the decode return false and leave the destination bytes untouched.
 */
#include "pixtype/BlockSampler.h"
#include "pixtype/EtcDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Block8 = std::array<uint8_t, 8>;

// Four blocks of different modes: differential, T, H and planar.
std::vector<uint8_t> fourBlocks()
{
    const Block8 blocks[4] = {{0x80, 0x80, 0x80, 0x00, 0x55, 0x55, 0, 0},
                              {0xFB, 0x00, 0x84, 0x26, 0, 0, 0, 0x01},
                              {0x30, 0xFB, 0x00, 0x02, 0, 0, 0, 0x02},
                              {0, 0, 0x04, 0x7F, 0, 0x07, 0xE0, 0}};
    std::vector<uint8_t> bytes;
    for (const Block8& b : blocks) {
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

// Selects the image decoder through punchThrough and gives texelBytes, the output bytes per texel:
// 3 for Rgb8, 4 for Rgb8A1.
struct ImageCase {
    const char* name;
    bool punchThrough;
    int texelBytes;
};

class EtcImageDecoderTest : public testing::TestWithParam<ImageCase> {
protected:
    bool decode(const pixtype::BlockSurface& source, const pixtype::TexelSurface& destination) const
    {
        return GetParam().punchThrough ? pixtype::decompressEtc2Rgb8A1Image(source, destination)
                                       : pixtype::decompressEtc2Rgb8Image(source, destination);
    }
};

TEST_P(EtcImageDecoderTest, SixBySixSurfaceHoldsTheClippedBlocks)
{
    const int texelBytes = GetParam().texelBytes;
    const std::vector<uint8_t> blocks = fourBlocks();
    // Exactly 6 x 6 texels in its own allocation, so AddressSanitizer sees any overrun.
    std::vector<uint8_t> texels(6 * 6 * texelBytes);
    ASSERT_TRUE(decode({blocks.data(), blocks.size(), 2, 2, 1}, {texels.data(), texels.size(), 6, 6, 1}));
    for (int b = 0; b < 4; ++b) {
        float rgba[64];
        // Both single-block decoders run on every block, but only the one matching the case is
        // read below, as 16 texels of 4 or 3 floats.
        pixtype::decompressEtc2Rgb8A1Block(blocks.data() + 8 * b, rgba);
        float rgb[48];
        pixtype::decompressEtc2Rgb8Block(blocks.data() + 8 * b, rgb);
        // Blocks sit row-major, two per row, so block b starts at texel (4*(b%2), 4*(b/2)). The
        // bounds drop texels past 6: block 1 checks x = 0..1 only, covering columns 4 and 5.
        for (int y = 0; y < 4 && 4 * (b / 2) + y < 6; ++y) {
            for (int x = 0; x < 4 && 4 * (b % 2) + x < 6; ++x) {
                // For Rgb8, block 3 with x = y = 1 is texel (5, 5), at byte (5*6+5)*3 = 105.
                const uint8_t* t = &texels[((4 * (b / 2) + y) * 6 + 4 * (b % 2) + x) * texelBytes];
                for (int c = 0; c < texelBytes; ++c) {
                    const float expected = GetParam().punchThrough ? rgba[4 * (4 * y + x) + c] : rgb[3 * (4 * y + x) + c];
                    // Adding 0.5 and then truncating rounds to nearest: 0.5 gives 127.5 + 0.5 =
                    // 128.
                    EXPECT_EQ(t[c], static_cast<uint8_t>(expected * 255.0f + 0.5f)) << "block " << b;
                }
            }
        }
    }
}

TEST_P(EtcImageDecoderTest, FailsCleanlyOnEveryTruncatedSource)
{
    const int texelBytes = GetParam().texelBytes;
    const std::vector<uint8_t> blocks = fourBlocks();
    // Every prefix from 0 to 31 of the 32 source bytes is at least one byte short and must be
    // refused.
    for (size_t size = 0; size < blocks.size(); ++size) {
        std::vector<uint8_t> prefix(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(size));
        std::vector<uint8_t> texels(8 * 8 * texelBytes, 0x5A);
        EXPECT_FALSE(decode({prefix.data(), prefix.size(), 2, 2, 1}, {texels.data(), texels.size(), 8, 8, 1}))
            << size << " bytes";
        // The 0x5A fill must survive, so a refused decode writes nothing, not even the blocks it
        // could have read.
        EXPECT_EQ(texels, std::vector<uint8_t>(8 * 8 * texelBytes, 0x5A));
    }
}

TEST_P(EtcImageDecoderTest, RejectsDestinationItCannotFillOrHold)
{
    const int texelBytes = GetParam().texelBytes;
    const std::vector<uint8_t> blocks = fourBlocks();
    std::vector<uint8_t> texels(8 * 8 * texelBytes, 0x5A);
    // One byte short of 8 x 8 texels.
    EXPECT_FALSE(decode({blocks.data(), blocks.size(), 2, 2, 1}, {texels.data(), texels.size() - 1, 8, 8, 1}));
    // 9 texels wide needs three blocks per row.
    EXPECT_FALSE(decode({blocks.data(), blocks.size(), 2, 2, 1}, {texels.data(), texels.size(), 9, 4, 1}));
    // Sizes past the 32-bit clip coordinates.
    EXPECT_FALSE(decode({blocks.data(), blocks.size(), 2, 2, 1}, {texels.data(), texels.size(), 0x80000000u, 1, 1}));
    EXPECT_EQ(texels, std::vector<uint8_t>(8 * 8 * texelBytes, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(Etc2, EtcImageDecoderTest,
                         testing::Values(ImageCase{"Rgb8", false, 3}, ImageCase{"Rgb8A1", true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
