/*
 * Runs the real compressed decoders through createBlockSampler and checks the sizes, channel
 * widening, check order and decoded values that reach the caller. Sizes follow texels times
 * channels times 4 bytes for narrow output and texels times 16 for wide. Each test builds a small
 * surface of whole blocks with surfaceOf and reads the output bytes back as floats with asFloats.
 * Failure cases check that the status is set, that the returned bytes are zeroed at full size, and
 * that caller-owned vectors and spans keep their contents.
 */
#include "pixtype/BlockSampler.h"

#include "SamplerTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pixtype::BlockCoord;
using pixtype::BlockSurface;
using pixtype::Format;
using pixtype::SampleStatus;
using pixtype::test::surfaceOf;

// Reinterprets the bytes as native floats. Any trailing bytes short of a whole float are dropped.
std::vector<float> asFloats(const std::vector<uint8_t>& bytes) {
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
}

// BC1 block with colour0 <= colour1 (three-colour mode): white and black
// endpoints swapped so index 3 means transparent black; every texel index 3.
const std::array<uint8_t, 8> kBc1ThreeColour = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TEST(CompressedSamplerTest, SizesFollowTheFormatTable) {
    struct Case {
        Format format;
        pixtype::Extent3D extent;
        uint32_t texels, narrowBytes, wideBytes;
    };
    // Narrow bytes are texels * channels * 4: BC1 RGB gives 16 * 3 * 4 = 192, BC4 gives 64, ASTC
    // 5x4 gives 20 * 4 * 4 = 320. Wide bytes are always texels * 16, so four-channel formats give
    // the same size both ways.
    const Case cases[] = {
        {Format::BC1_RGB_UNORM_BLOCK, {4, 4, 1}, 16, 192, 256},
        {Format::BC4_UNORM_BLOCK, {4, 4, 1}, 16, 64, 256},
        {Format::BC5_SNORM_BLOCK, {4, 4, 1}, 16, 128, 256},
        {Format::BC6H_SFLOAT_BLOCK, {4, 4, 1}, 16, 192, 256},
        {Format::ETC2_R8G8B8_SRGB_BLOCK, {4, 4, 1}, 16, 192, 256},
        {Format::EAC_R11G11_UNORM_BLOCK, {4, 4, 1}, 16, 128, 256},
        {Format::ASTC_5x4_SRGB_BLOCK, {5, 4, 1}, 20, 320, 320},
        {Format::ASTC_12x12_UNORM_BLOCK, {12, 12, 1}, 144, 2304, 2304},
        {Format::PVRTC1_2BPP_UNORM_BLOCK_IMG, {8, 4, 1}, 32, 512, 512},
        {Format::PVRTC2_4BPP_SRGB_BLOCK_IMG, {4, 4, 1}, 16, 256, 256},
    };
    // No data and zero extents make every call fail, which shows the returned sizes do not depend
    // on success.
    const std::vector<uint8_t> noData;
    for (const Case& c : cases) {
        auto sampler = pixtype::createBlockSampler(c.format);
        EXPECT_EQ(sampler->blockExtent(), c.extent) << uint32_t(c.format);
        EXPECT_EQ(sampler->blockTexelCount(), c.texels) << uint32_t(c.format);
        SampleStatus status;
        EXPECT_EQ(sampler->sampleNarrow(surfaceOf(noData, 0, 0), {}, status).size(), c.narrowBytes);
        EXPECT_EQ(sampler->sampleWide(surfaceOf(noData, 0, 0), {}, status).size(), c.wideBytes);
    }
}

TEST(CompressedSamplerTest, Bc4GivesOneChannelNarrowAndFilledWide) {
    // Endpoints 255 and 0, every index 0: red 1.0 everywhere.
    const std::vector<uint8_t> block = {0xFF, 0x00, 0, 0, 0, 0, 0, 0};
    auto sampler = pixtype::createBlockSampler(Format::BC4_UNORM_BLOCK);
    SampleStatus status;
    // Narrow BC4 output holds one float per texel. The wide form and the samples add green and
    // blue 0 and alpha 1.
    const std::vector<float> narrow = asFloats(sampler->sampleNarrow(surfaceOf(block, 1, 1), {}, status));
    ASSERT_EQ(status, SampleStatus::Ok);
    EXPECT_EQ(narrow, std::vector<float>(16, 1.0f));
    const std::vector<float> wide = asFloats(sampler->sampleWide(surfaceOf(block, 1, 1), {}, status));
    const std::vector<pixtype::WideSample> samples = sampler->sample(surfaceOf(block, 1, 1), {}, status);
    ASSERT_EQ(samples.size(), 16u);
    for (int t = 0; t < 16; ++t) {
        const std::array<float, 4> expected = {1.0f, 0.0f, 0.0f, 1.0f};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(wide[size_t(4 * t + c)], expected[size_t(c)]);
        }
        // Decoded compressed samples are held in the float alternative of WideSample.
        ASSERT_EQ(samples[size_t(t)].index(), pixtype::kWideFloat);
        const auto& v = std::get<pixtype::kWideFloat>(samples[size_t(t)]);
        EXPECT_EQ(v[0], 1.0f);
        EXPECT_EQ(v[3], 1.0f);
    }
}

TEST(CompressedSamplerTest, Bc1RgbIgnoresSrgbAndKeepsAlphaOneWhereRgbaIsTransparent) {
    const std::vector<uint8_t> block(kBc1ThreeColour.begin(), kBc1ThreeColour.end());
    SampleStatus status;
    const auto unorm = pixtype::createBlockSampler(Format::BC1_RGB_UNORM_BLOCK)->sampleWide(surfaceOf(block, 1, 1), {}, status);
    const auto srgb = pixtype::createBlockSampler(Format::BC1_RGB_SRGB_BLOCK)->sampleWide(surfaceOf(block, 1, 1), {}, status);
    const auto rgba = pixtype::createBlockSampler(Format::BC1_RGBA_UNORM_BLOCK)->sampleWide(surfaceOf(block, 1, 1), {}, status);
    // The sRGB variant decodes the same bytes to the same values. Both RGB variants give alpha 1
    // where the RGBA variant gives the three-colour mode's transparent texel alpha 0.
    EXPECT_EQ(unorm, srgb);
    const std::vector<float> rgb = asFloats(unorm);
    const std::vector<float> withAlpha = asFloats(rgba);
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(rgb[size_t(4 * t + 3)], 1.0f);
        EXPECT_EQ(withAlpha[size_t(4 * t + 3)], 0.0f);
    }
}

TEST(CompressedSamplerTest, ChecksDataThenOutputThenIndex) {
    auto sampler = pixtype::createBlockSampler(Format::BC1_RGB_UNORM_BLOCK);
    // A 2 x 2 surface of 8-byte blocks. 192 bytes fit narrow BC1 RGB output exactly but fall short
    // of the 256 wide bytes. So wide192 is OutputTooSmall unless the data fails first.
    const std::vector<uint8_t> full(32, 0);   // 2x2 blocks of 8 bytes
    const std::vector<uint8_t> short31(31, 0);
    std::vector<uint8_t> out192(192), out191(191);

    struct Case {
        const char* name;
        SampleStatus narrow192, wide192, narrow191;
        const std::vector<uint8_t>* data;
        BlockCoord coord;
    };
    // Indexes are x + 2 * y: {0, 0, 1} and {2, 1, 0} are both 4, past the four blocks. {2, 0, 0}
    // is 2, inside. With 191 bytes, output fails before the index check.
    const Case cases[] = {
        {"LastBlock", SampleStatus::Ok, SampleStatus::OutputTooSmall, SampleStatus::OutputTooSmall, &full, {1, 1, 0}},
        {"DataOneByteShort", SampleStatus::DataTooSmall, SampleStatus::DataTooSmall, SampleStatus::DataTooSmall,
         &short31, {0, 0, 0}},
        {"IndexPastTheEnd", SampleStatus::BlockOutOfRange, SampleStatus::OutputTooSmall, SampleStatus::OutputTooSmall,
         &full, {0, 0, 1}},
        {"WidthOfLastRow", SampleStatus::BlockOutOfRange, SampleStatus::OutputTooSmall, SampleStatus::OutputTooSmall,
         &full, {2, 1, 0}},
        {"WidthOfFirstRowWrapsToNextRow", SampleStatus::Ok, SampleStatus::OutputTooSmall, SampleStatus::OutputTooSmall,
         &full, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        const BlockSurface s = surfaceOf(*c.data, 2, 2);
        EXPECT_EQ(sampler->sampleNarrowTo(s, c.coord, out192), c.narrow192) << c.name;
        EXPECT_EQ(sampler->sampleWideTo(s, c.coord, out192), c.wide192) << c.name;
        EXPECT_EQ(sampler->sampleNarrowTo(s, c.coord, out191), c.narrow191) << c.name;
    }
}

// A BC7 block needs 16 bytes and gets 15. The wide output is still 256 zero bytes, and the
// appended vector keeps its three elements.
TEST(CompressedSamplerTest, FailedCallsLeaveCallerDataAlone) {
    auto sampler = pixtype::createBlockSampler(Format::BC7_UNORM_BLOCK);
    const std::vector<uint8_t> data(15, 0);
    SampleStatus status;
    const std::vector<uint8_t> wide = sampler->sampleWide(surfaceOf(data, 1, 1), {}, status);
    EXPECT_EQ(status, SampleStatus::DataTooSmall);
    EXPECT_EQ(wide, std::vector<uint8_t>(256, 0));
    EXPECT_TRUE(sampler->sample(surfaceOf(data, 1, 1), {}, status).empty());
    std::vector<pixtype::WideSample> kept(3);
    EXPECT_EQ(sampler->sampleAppend(surfaceOf(data, 1, 1), {}, kept), SampleStatus::DataTooSmall);
    EXPECT_EQ(kept.size(), 3u);
}

TEST(CompressedSamplerTest, Bc6hSignedPassesNegativeValuesThrough) {
    // Mode 1 (two-bit mode 00 is mode 0 with 10-bit endpoints): all endpoint bits set in a signed
    // block give a negative value; only the sign is checked here, the decoder tests hold the values.
    std::vector<uint8_t> block(16, 0xFF);
    block[0] = 0x00;
    SampleStatus status;
    const std::vector<float> texels =
        asFloats(pixtype::createBlockSampler(Format::BC6H_SFLOAT_BLOCK)->sampleNarrow(surfaceOf(block, 1, 1), {}, status));
    ASSERT_EQ(status, SampleStatus::Ok);
    bool anyNegative = false;
    // Only the sign of any texel is checked, since a signed block that decodes to negatives shows
    // that signed values pass through.
    for (float f : texels) anyNegative |= f < 0.0f;
    EXPECT_TRUE(anyNegative);
}

TEST(CompressedSamplerTest, AstcDeliversBytesOver255AndMagentaForIllegalBlocks) {
    // Void-extent block (all extents 0x1FFF) of constant colour 0xFFFF: exactly 1.0.
    std::vector<uint8_t> voidExtent = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    voidExtent.resize(16, 0xFF);
    // Bits 0-3 clear: a reserved block mode.
    const std::vector<uint8_t> reserved = {0xF0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // UNORM and SRGB must give the same floats. A reserved block decodes to opaque magenta (1, 0,
    // 1, 1) with status Ok, not an error.
    for (Format f : {Format::ASTC_4x4_UNORM_BLOCK, Format::ASTC_4x4_SRGB_BLOCK}) {
        auto sampler = pixtype::createBlockSampler(f);
        SampleStatus status;
        const std::vector<float> white = asFloats(sampler->sampleWide(surfaceOf(voidExtent, 1, 1), {}, status));
        ASSERT_EQ(status, SampleStatus::Ok);
        EXPECT_EQ(white, std::vector<float>(64, 1.0f));
        const std::vector<float> magenta = asFloats(sampler->sampleWide(surfaceOf(reserved, 1, 1), {}, status));
        EXPECT_EQ(status, SampleStatus::Ok);
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(magenta[size_t(4 * t)], 1.0f);
            EXPECT_EQ(magenta[size_t(4 * t + 1)], 0.0f);
            EXPECT_EQ(magenta[size_t(4 * t + 2)], 1.0f);
            EXPECT_EQ(magenta[size_t(4 * t + 3)], 1.0f);
        }
    }
    // A mid grey of 0x8000 arrives as 128 / 255.
    std::vector<uint8_t> grey = voidExtent;
    // Writes 0x8000 little-endian into each of the four 16-bit colour words at bytes 8 to 15.
    for (int i = 8; i < 16; i += 2) {
        grey[size_t(i)] = 0x00;
        grey[size_t(i + 1)] = 0x80;
    }
    SampleStatus status;
    const auto samples = pixtype::createBlockSampler(Format::ASTC_12x12_UNORM_BLOCK)->sample(surfaceOf(grey, 1, 1), {}, status);
    ASSERT_EQ(samples.size(), 144u);
    // The expected 128 / 255 is 0x8000's top byte, 0x80, over 255. Texel 143 is the last of a 12 x
    // 12 block.
    EXPECT_EQ(std::get<pixtype::kWideFloat>(samples[143])[0], 128.0f / 255.0f);
}

// For each variant, the wide bytes come back zeroed, and the caller's 0xEE span stays as it was.
TEST(CompressedSamplerTest, PvrtcSamplersDecodeNothing) {
    const std::vector<uint8_t> data(1024, 0x5A);
    for (Format f : {Format::PVRTC1_2BPP_UNORM_BLOCK_IMG, Format::PVRTC1_4BPP_SRGB_BLOCK_IMG,
                     Format::PVRTC2_2BPP_UNORM_BLOCK_IMG, Format::PVRTC2_4BPP_SRGB_BLOCK_IMG}) {
        auto sampler = pixtype::createBlockSampler(f);
        SampleStatus status;
        const std::vector<uint8_t> wide = sampler->sampleWide(surfaceOf(data, 1, 1), {}, status);
        EXPECT_EQ(status, SampleStatus::FormatNotSupported);
        EXPECT_EQ(wide, std::vector<uint8_t>(wide.size(), 0));
        std::vector<uint8_t> out(512, 0xEE);
        EXPECT_EQ(sampler->sampleNarrowTo(surfaceOf(data, 1, 1), {}, out), SampleStatus::FormatNotSupported);
        EXPECT_EQ(out, std::vector<uint8_t>(512, 0xEE));
    }
}

} // namespace
