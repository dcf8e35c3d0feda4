// PVRTC surfaces: padding to whole words, the decoder's minimum image, and
// the sizes and data that are refused before anything is read.

#include "DecompressTestUtil.h"
#include "hostimg/Decompression.h"
#include "pixtype/PvrtcDecoder.h"

#include <gtest/gtest.h>
#include <string>

using hostimg::UniqueTexture;
using pixtype::Format;
using namespace hostimg::test;

namespace {

struct PvrtcCase {
    const char* name;
    Format format;
    uint32_t width;
    uint32_t height;
    // The image the decoder is given for reference (the surface rounded up
    // to whole words, at least 2 x 2 words), and how the surface's words
    // repeat to fill it.
    uint32_t decodedWidth;
    uint32_t decodedHeight;
};

std::ostream& operator<<(std::ostream& os, const PvrtcCase& c) {
    return os << c.name;
}

class PvrtcDecompressionTest : public testing::TestWithParam<PvrtcCase> {};

// The destination holds the top-left width x height texels of the decoded
// image, rows width * 4 bytes apart.
TEST_P(PvrtcDecompressionTest, PlacesTheTopLeftOfTheDecodedImage) {
    const PvrtcCase& c = GetParam();
    const bool twoBpp =
        c.format == Format::PVRTC1_2BPP_UNORM_BLOCK_IMG || c.format == Format::PVRTC1_2BPP_SRGB_BLOCK_IMG;
    UniqueTexture source = makeTexture(c.format, c.width, c.height);
    fillRandom(source, c.width * 7 + c.height);
    const std::vector<uint8_t> words = bytesOf(source);

    // Reference: the words of a surface smaller than the decoder's minimum
    // image (2 x 2 words) wrap around to fill it, as they would wrap around
    // in the decoder. In a 2 x 2 grid word (x, y) is number 2x + y.
    std::vector<uint8_t> data = words;
    if (words.size() < 4 * 8) {
        const uint32_t wordsX = (c.width + (twoBpp ? 7 : 3)) / (twoBpp ? 8 : 4);
        data.clear();
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t x = i >> 1;
            const uint32_t y = i & 1;
            const size_t word = wordsX == 2 ? x : (words.size() == 16 ? y : 0);
            data.insert(data.end(), words.begin() + long(word * 8), words.begin() + long(word * 8 + 8));
        }
    }
    std::vector<uint8_t> reference(size_t(c.decodedWidth) * c.decodedHeight * 4);
    ASSERT_NE(
        pixtype::decompressPvrtc(data, twoBpp ? 1 : 0, c.decodedWidth, c.decodedHeight, reference.data()),
        0u);

    bool ok = false;
    const UniqueTexture out =
        decompressed(source, pixtype::pixelFormatInfo(c.format).decompressedFormat, &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> texels = bytesOf(out);
    ASSERT_EQ(texels.size(), size_t(c.width) * c.height * 4);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width * 4; ++x) {
            ASSERT_EQ(texels[y * c.width * 4 + x], reference[y * c.decodedWidth * 4 + x])
                << x / 4 << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, PvrtcDecompressionTest,
    testing::Values(PvrtcCase{"FourBpp64x64", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, 64, 64, 64, 64},
                    PvrtcCase{"TwoBpp32x32Srgb", Format::PVRTC1_2BPP_SRGB_BLOCK_IMG, 32, 32, 32, 32},
                    // Padded to 8 x 8: the 6 x 6 destination gets rows 24 bytes apart.
                    PvrtcCase{"FourBpp6x6", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, 6, 6, 8, 8},
                    // Padded to 16 x 8 (2 x 2 words): 12 texels of each of 8 rows.
                    PvrtcCase{"TwoBpp12x8", Format::PVRTC1_2BPP_UNORM_BLOCK_IMG, 12, 8, 16, 8},
                    // One word (8 bytes) stands for the decoder's 2 x 2 words.
                    PvrtcCase{"FourBpp4x4OneWord", Format::PVRTC1_4BPP_SRGB_BLOCK_IMG, 4, 4, 8, 8},
                    PvrtcCase{"TwoBpp8x4OneWord", Format::PVRTC1_2BPP_UNORM_BLOCK_IMG, 8, 4, 16, 8},
                    PvrtcCase{"FourBpp1x1", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, 1, 1, 8, 8},
                    // One row of two words: the row repeats below itself.
                    PvrtcCase{"TwoBpp16x4OneRow", Format::PVRTC1_2BPP_UNORM_BLOCK_IMG, 16, 4, 16, 8},
                    // One column of two words: the column repeats beside itself.
                    PvrtcCase{"FourBpp4x8OneColumn", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, 4, 8, 8, 8}),
    [](const testing::TestParamInfo<PvrtcCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    Format format;
    Format destinationFormat;
    uint32_t width;
    uint32_t height;
    uint32_t mip; // 4 is out of range: the zero extent
    uint32_t destinationWidth;
    int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) {
    return os << c.name;
}

class PvrtcRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(PvrtcRefusalTest, RefusesBeforeWriting) {
    const RefusalCase& c = GetParam();
    UniqueTexture source = makeTexture(c.format, c.width, c.height);
    fillRandom(source, 9);
    UniqueTexture destination = makeTexture(c.destinationFormat, c.destinationWidth, c.height);
    expectDecompressResult(source, c.mip, destination, c.expected);
}

constexpr Format kPvrtc2Bpp = Format::PVRTC1_2BPP_UNORM_BLOCK_IMG;
constexpr Format kPvrtc4Bpp = Format::PVRTC1_4BPP_UNORM_BLOCK_IMG;

INSTANTIATE_TEST_SUITE_P(
    Refusals, PvrtcRefusalTest,
    testing::Values(
        RefusalCase{"EmptySource", kPvrtc2Bpp, kRgba8, 16, 8, 4, 16, hostimg::kDecompressEmptySource},
        RefusalCase{"SrgbDestinationOfUnormSource", kPvrtc2Bpp, Format::R8G8B8A8_SRGB, 16, 8, 0, 16,
                    hostimg::kDecompressRefused},
        // A 16-wide 2-bit surface: destinations down to 16 - 7 = 9 wide pass.
        RefusalCase{"SmallestDestination", kPvrtc2Bpp, kRgba8, 16, 8, 0, 9, hostimg::kDecompressDone},
        RefusalCase{"DestinationTooNarrow", kPvrtc2Bpp, kRgba8, 16, 8, 0, 8,
                    hostimg::kDecompressDestinationTooSmall},
        // 3 x 3 words: the decoder's word order would run past the data.
        RefusalCase{"NotPowerOfTwo", kPvrtc4Bpp, kRgba8, 12, 12, 0, 12, hostimg::kDecompressUnsupported},
        RefusalCase{"NotPowerOfTwoHeight", kPvrtc2Bpp, kRgba8, 16, 24, 0, 16,
                    hostimg::kDecompressUnsupported},
        // PVRTC2 blocks are not decoded with the PVRTC1 rules.
        RefusalCase{"Pvrtc2FourBpp", Format::PVRTC2_4BPP_UNORM_BLOCK_IMG, kRgba8, 16, 16, 0, 16,
                    hostimg::kDecompressUnsupported},
        RefusalCase{"Pvrtc2TwoBppSrgb", Format::PVRTC2_2BPP_SRGB_BLOCK_IMG, Format::R8G8B8A8_SRGB, 16, 8, 0,
                    16, hostimg::kDecompressUnsupported},
        RefusalCase{"Pvrtc2WrongDestination", Format::PVRTC2_2BPP_SRGB_BLOCK_IMG, kRgba8, 16, 8, 0, 16,
                    hostimg::kDecompressRefused}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

} // namespace
