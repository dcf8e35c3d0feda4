/*
 * Checks the block sampler calls against a table of surfaces and coordinates, then against
 * hand-built data for single behaviours. Each table row goes through run(), which builds a sampler
 * with createBlockSampler, fills the surface with a fixed byte and the output with 0xEE, and
 * returns the status. Read together, the rows fix the order of checks: format, then data size,
 * then output size, then block index. The later tests cover what each call leaves in its output,
 * how coordinates flatten into one linear block index, and the sizes returned on failure. The last
 * tests drive DecodingSampler directly with decode steps whose values show each texel's position.
 */
#include "pixtype/BlockSampler.h"
#include "pixtype/internal/CompressedSampler.h"

#include "SamplerTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using pixtype::BlockCoord;
using pixtype::BlockSurface;
using pixtype::Format;
using pixtype::SampleStatus;
using pixtype::Vec4;
using pixtype::WideSample;
using pixtype::test::surfaceOf;

// ---- the common checks and their order ----

enum class Op { Sample, SampleNarrow, SampleWide, SampleTo, SampleAppend, SampleNarrowTo, SampleWideTo };

// One table row: the format, the data size, the surface extents, the coordinate, the call to make,
// the output size and the status it must return.
struct CheckCase {
    const char* name;
    Format format;
    // Only the size matters; run() fills every byte with the same value, because the checks look
    // at lengths and never at contents.
    size_t dataBytes;
    uint32_t width, height, depth;
    BlockCoord coord;
    Op op;
    size_t outputSize; // bytes for the byte spans, elements for sampleTo
    SampleStatus expected;
    // gtest prints a failing parameter with this, so a failure names the row instead of dumping
    // its bytes.
    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

// Makes the call named by c.op and returns its status. The three value-returning calls report
// through an out-parameter, the two WideSample calls return theirs, and the two byte-span calls
// are also checked to leave the 0xEE fill untouched on failure.
SampleStatus run(const CheckCase& c) {
    const auto sampler = pixtype::createBlockSampler(c.format);
    std::vector<uint8_t> data(c.dataBytes, 0x5A);
    const BlockSurface surface = surfaceOf(data, c.width, c.height, c.depth);
    SampleStatus status = SampleStatus::Ok;
    std::vector<uint8_t> bytes(c.outputSize, 0xEE);
    // Sized by outputSize as well, so sampleTo sees that many elements and sampleAppend starts
    // from that many.
    std::vector<WideSample> samples(c.outputSize);
    switch (c.op) {
    case Op::Sample:
        // The comma operator drops the returned vector and yields status, which the call has set
        // by then.
        return (void)sampler->sample(surface, c.coord, status), status;
    case Op::SampleNarrow:
        return (void)sampler->sampleNarrow(surface, c.coord, status), status;
    case Op::SampleWide:
        return (void)sampler->sampleWide(surface, c.coord, status), status;
    case Op::SampleTo:
        return sampler->sampleTo(surface, c.coord, samples);
    case Op::SampleAppend:
        return sampler->sampleAppend(surface, c.coord, samples);
    case Op::SampleNarrowTo:
        status = sampler->sampleNarrowTo(surface, c.coord, bytes);
        break;
    case Op::SampleWideTo:
        status = sampler->sampleWideTo(surface, c.coord, bytes);
        break;
    }
    // Only the byte spans are checked for writes here; the WideSample spans are covered by the
    // depth-stencil test below.
    if (status != SampleStatus::Ok) {
        for (uint8_t b : bytes) {
            EXPECT_EQ(b, 0xEE) << "a failed call wrote to the span";
        }
    }
    return status;
}

class SamplerCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(SamplerCheckTest, ReportsTheFirstFailingCheck) { EXPECT_EQ(run(GetParam()), GetParam().expected); }

constexpr Format kRgba8 = Format::R8G8B8A8_UNORM;
constexpr BlockCoord kOrigin{0, 0, 0};
using enum Op;
using enum SampleStatus;

// In the first rows, a 2 x 3 x 2 RGBA8 surface has 12 blocks of 4 bytes, 48 in all. {1, 2, 1} is
// index 1 + 2 * 2 + 1 * 6 = 11, the last; {0, 0, 2} is 12, one past. With 47 bytes even the origin
// fails, so the data check covers the whole surface and not only the block read. The {5, 5, 5}
// rows check data before output and output before range. B8G8R8 rows: 14 bytes still hold 4 whole
// blocks, so {0, 2, 0} (index 4) is out of range. The narrow and wide rows give the exact span
// each format needs. The depth-stencil row has no data and zero extents, yet fails on format
// first.
INSTANTIATE_TEST_SUITE_P(
    Order, SamplerCheckTest,
    testing::Values(
        CheckCase{"LastBlockReads", kRgba8, 2 * 3 * 2 * 4, 2, 3, 2, {1, 2, 1}, SampleWideTo, 16, Ok},
        CheckCase{"NextIndexIsOutOfRange", kRgba8, 2 * 3 * 2 * 4, 2, 3, 2, {0, 0, 2}, SampleWideTo, 16, BlockOutOfRange},
        CheckCase{"OneByteShortFailsAtOrigin", kRgba8, 2 * 3 * 2 * 4 - 1, 2, 3, 2, kOrigin, Sample, 0, DataTooSmall},
        CheckCase{"OneByteShortNarrow", kRgba8, 23, 2, 3, 2, kOrigin, SampleNarrow, 0, DataTooSmall},
        CheckCase{"OneByteShortWide", kRgba8, 23, 2, 3, 2, kOrigin, SampleWide, 0, DataTooSmall},
        CheckCase{"OneByteShortTo", kRgba8, 23, 2, 3, 2, kOrigin, SampleTo, 1, DataTooSmall},
        CheckCase{"OneByteShortAppend", kRgba8, 23, 2, 3, 2, kOrigin, SampleAppend, 0, DataTooSmall},
        CheckCase{"OneByteShortNarrowTo", kRgba8, 23, 2, 3, 2, kOrigin, SampleNarrowTo, 16, DataTooSmall},
        CheckCase{"ShortSpanBeforeRange", kRgba8, 4, 1, 1, 1, {5, 5, 5}, SampleWideTo, 15, OutputTooSmall},
        CheckCase{"DataBeforeShortSpan", kRgba8, 3, 1, 1, 1, {5, 5, 5}, SampleWideTo, 15, DataTooSmall},
        CheckCase{"ShortSampleSpan", kRgba8, 4, 1, 1, 1, kOrigin, SampleTo, 0, OutputTooSmall},
        CheckCase{"SampleToFitsOneElement", kRgba8, 4, 1, 1, 1, kOrigin, SampleTo, 1, Ok},
        CheckCase{"ThreeByteTexelWithSpareBytes", Format::B8G8R8_UNORM, 3 * 2 * 2 + 2, 2, 2, 1, {0, 2, 0}, Sample, 0,
                  BlockOutOfRange},
        CheckCase{"ThreeByteTexelLastWhole", Format::B8G8R8_UNORM, 3 * 2 * 2 + 2, 2, 2, 1, {1, 1, 0}, Sample, 0, Ok},
        CheckCase{"SixByteTexelInSevenBytes", Format::R16G16B16_UNORM, 7, 1, 1, 1, {1, 0, 0}, Sample, 0,
                  BlockOutOfRange},
        CheckCase{"SixByteTexelOrigin", Format::R16G16B16_UNORM, 7, 1, 1, 1, kOrigin, Sample, 0, Ok},
        CheckCase{"Rgb8NarrowNeedsTwelve", Format::R8G8B8_UNORM, 3, 1, 1, 1, kOrigin, SampleNarrowTo, 11,
                  OutputTooSmall},
        CheckCase{"Rgb8NarrowTwelve", Format::R8G8B8_UNORM, 3, 1, 1, 1, kOrigin, SampleNarrowTo, 12, Ok},
        CheckCase{"Rgb16NarrowNeedsTwelve", Format::R16G16B16_UNORM, 6, 1, 1, 1, kOrigin, SampleNarrowTo, 11,
                  OutputTooSmall},
        CheckCase{"Rg64NarrowNeedsSixteen", Format::R64G64_SFLOAT, 16, 1, 1, 1, kOrigin, SampleNarrowTo, 15,
                  OutputTooSmall},
        CheckCase{"R64WideNeedsThirtyTwo", Format::R64_UINT, 8, 1, 1, 1, kOrigin, SampleWideTo, 31, OutputTooSmall},
        CheckCase{"R64WideThirtyTwo", Format::R64_UINT, 8, 1, 1, 1, kOrigin, SampleWideTo, 32, Ok},
        // Extents so large that their product leaves 64 bits: no data can be large enough.
        CheckCase{"HugeExtentsAreTooLarge", kRgba8, 64, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, kOrigin, Sample, 0,
                  DataTooSmall},
        CheckCase{"DepthStencil", Format::D24_UNORM_S8_UINT, 0, 0, 0, 0, kOrigin, SampleTo, 1,
                  DepthStencilNotSupported},
        CheckCase{"Pvrtc", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, 64, 1, 1, 1, kOrigin, SampleWideTo, 256,
                  FormatNotSupported},
        CheckCase{"Undefined", Format::UNDEFINED, 64, 1, 1, 1, kOrigin, SampleNarrowTo, 64, FormatNotSupported}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Index is x + width * y, so x = 2 on a 2-wide surface is block 2, the same as {0, 1, 0}. Its
// bytes start at 8, giving 8 * 17 = 136, then 153, 170, 187.
TEST(BlockSamplerTest, CoordinatePastTheRowReadsTheNextRow) {
    std::vector<uint8_t> data(2 * 2 * 4);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = uint8_t(i * 17);
    }
    const auto sampler = pixtype::createBlockSampler(Format::R8G8B8A8_UINT);
    SampleStatus status;
    const auto past = sampler->sample(surfaceOf(data, 2, 2), {2, 0, 0}, status);
    ASSERT_EQ(status, SampleStatus::Ok);
    const auto next = sampler->sample(surfaceOf(data, 2, 2), {0, 1, 0}, status);
    EXPECT_EQ(past, next);
    EXPECT_EQ(std::get<Vec4<uint32_t>>(past[0]), (Vec4<uint32_t>{136, 153, 170, 187}));
}

// An R8 value of 255 widens to float 1.0 with green and blue 0 and alpha 1. Only element 0 is
// written, because the block has one texel.
TEST(BlockSamplerTest, SampleToReplacesTheElementsAlternative) {
    const std::vector<uint8_t> data = {255};
    std::vector<WideSample> out(2, WideSample(Vec4<uint64_t>{7, 7, 7, 7}));
    const auto sampler = pixtype::createBlockSampler(Format::R8_UNORM);
    ASSERT_EQ(sampler->sampleTo(surfaceOf(data), {}, out), SampleStatus::Ok);
    EXPECT_EQ(out[0], WideSample(Vec4<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(out[1], WideSample(Vec4<uint64_t>{7, 7, 7, 7})); // only blockTexelCount() elements are written
}

// Block 1 holds 51, and 51 / 255 = 0.2. One element is appended after the three already there. The
// out-of-range call then appends nothing.
TEST(BlockSamplerTest, SampleAppendKeepsWhatIsThere) {
    const std::vector<uint8_t> data = {0, 51};
    std::vector<WideSample> out(3, WideSample(Vec4<int32_t>{1, 2, 3, 4}));
    const auto sampler = pixtype::createBlockSampler(Format::R8_UNORM);
    ASSERT_EQ(sampler->sampleAppend(surfaceOf(data, 2), {1, 0, 0}, out), SampleStatus::Ok);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2], WideSample(Vec4<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(out[3], WideSample(Vec4<float>{0.2f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(sampler->sampleAppend(surfaceOf(data, 2), {2, 0, 0}, out), SampleStatus::BlockOutOfRange);
    EXPECT_EQ(out.size(), 4u);
}

// R16G16B16A16 needs 8 bytes and gets 3. The byte calls still return a full 16 bytes of zeros,
// while sample() returns an empty vector.
TEST(BlockSamplerTest, FailedByteSamplesStillHaveFullLength) {
    const std::vector<uint8_t> data = {1, 2, 3};
    const auto sampler = pixtype::createBlockSampler(Format::R16G16B16A16_UNORM);
    SampleStatus status;
    EXPECT_EQ(sampler->sampleWide(surfaceOf(data), {}, status), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(status, SampleStatus::DataTooSmall);
    EXPECT_EQ(sampler->sampleNarrow(surfaceOf(data), {}, status), std::vector<uint8_t>(16, 0));
    EXPECT_TRUE(sampler->sample(surfaceOf(data), {}, status).empty());
}

// Each of these values, 0 included, gets a sampler with a 1 x 1 x 1 block. It reports
// FormatNotSupported and returns zeroed bytes of the 4-byte narrow and 16-byte wide sizes.
// Appending adds nothing.
TEST(BlockSamplerTest, UndefinedSamplerForOutOfRangeValues) {
    for (uint32_t value : {0u, 197u, 0xFFFFFFFFu, 0x80000000u}) {
        const auto sampler = pixtype::createBlockSampler(Format(value));
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->blockExtent(), (pixtype::Extent3D{1, 1, 1}));
        EXPECT_EQ(sampler->blockTexelCount(), 1u);
        const std::vector<uint8_t> data(16, 1);
        SampleStatus status = SampleStatus::Ok;
        EXPECT_TRUE(sampler->sample(surfaceOf(data), {}, status).empty());
        EXPECT_EQ(status, SampleStatus::FormatNotSupported);
        EXPECT_EQ(sampler->sampleNarrow(surfaceOf(data), {}, status), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(sampler->sampleWide(surfaceOf(data), {}, status), std::vector<uint8_t>(16, 0));
        std::vector<WideSample> out;
        EXPECT_EQ(sampler->sampleAppend(surfaceOf(data), {}, out), SampleStatus::FormatNotSupported);
        EXPECT_TRUE(out.empty());
    }
}

// Depth-stencil samplers decode nothing, but they still size their zeroed output: 8 narrow bytes
// for D24S8, 4 for D16, and 16 wide. sampleTo leaves the caller's element as it was.
TEST(BlockSamplerTest, DepthStencilSamplersOnlyReport) {
    const std::vector<uint8_t> data(8, 0xFF);
    SampleStatus status = SampleStatus::Ok;
    const auto d24s8 = pixtype::createBlockSampler(Format::D24_UNORM_S8_UINT);
    EXPECT_TRUE(d24s8->sample(surfaceOf(data), {}, status).empty());
    EXPECT_EQ(status, SampleStatus::DepthStencilNotSupported);
    EXPECT_EQ(d24s8->sampleNarrow(surfaceOf(data), {}, status), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(d24s8->sampleWide(surfaceOf(data), {}, status), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(pixtype::createBlockSampler(Format::D16_UNORM)->sampleNarrow(surfaceOf(data), {}, status).size(), 4u);
    std::vector<WideSample> span(1, WideSample(Vec4<int64_t>{9, 9, 9, 9}));
    EXPECT_EQ(d24s8->sampleTo(surfaceOf(data), {}, span), SampleStatus::DepthStencilNotSupported);
    EXPECT_EQ(span[0], WideSample(Vec4<int64_t>{9, 9, 9, 9}));
}

// An 8 x 4 block has 32 texels, so wide output is 32 * 16 = 512 bytes. sample() returns an empty
// vector that has still reserved one slot per texel.
TEST(BlockSamplerTest, PvrtcSamplersOnlyReportWithTheirSizes) {
    const std::vector<uint8_t> data(64, 0xFF);
    SampleStatus status = SampleStatus::Ok;
    const auto sampler = pixtype::createBlockSampler(Format::PVRTC1_2BPP_UNORM_BLOCK_IMG);
    EXPECT_EQ(sampler->blockExtent(), (pixtype::Extent3D{8, 4, 1}));
    EXPECT_EQ(sampler->blockTexelCount(), 32u);
    EXPECT_EQ(sampler->sampleWide(surfaceOf(data), {}, status), std::vector<uint8_t>(512, 0));
    EXPECT_EQ(status, SampleStatus::FormatNotSupported);
    EXPECT_EQ(sampler->sample(surfaceOf(data), {}, status).capacity(), 32u);
}

// Format 0 has no table entry to compare against, so it only needs a sampler. The texel count is x
// * y, without depth.
TEST(BlockSamplerTest, EveryFormatHasASamplerWithItsExtent) {
    for (uint32_t v = 0; v < pixtype::kFormatCount; ++v) {
        const auto sampler = pixtype::createBlockSampler(Format(v));
        ASSERT_NE(sampler, nullptr) << v;
        if (v != 0) {
            const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(Format(v));
            EXPECT_EQ(sampler->blockExtent(), info.blockExtent) << v;
            EXPECT_EQ(sampler->blockTexelCount(), info.blockExtent.x * info.blockExtent.y) << v;
        }
    }
}

// ---- the compressed samplers' plumbing, with a stand-in decode step ----

// Writes texel t's channel c as t + c / 10 (one channel here), so every value shows where it went.
struct CountingRedStep {
    static constexpr bool kAvailable = true;
    // Texel t becomes t plus the block's first byte, so a value shows both the texel and the block
    // it came from.
    static void decode(const uint8_t* block, float* texels) {
        for (int t = 0; t < 16; ++t) {
            texels[t] = float(t) + float(block[0]);
        }
    }
};
struct CountingRgbaStep {
    static constexpr bool kAvailable = true;
    // Fills 16 texels of 4 channels: channel c of texel t becomes 4 * t + c plus the block's first
    // byte.
    static void decode(const uint8_t* block, float* texels) {
        for (int i = 0; i < 64; ++i) {
            texels[i] = float(i) + float(block[0]);
        }
    }
};

using RedSampler = pixtype::internal::DecodingSampler<
    pixtype::internal::CompressedTraits<Format::BC4_UNORM_BLOCK, CountingRedStep>>;
using RgbaSampler = pixtype::internal::DecodingSampler<
    pixtype::internal::CompressedTraits<Format::BC2_UNORM_BLOCK, CountingRgbaStep>>;

// Two 8-byte blocks side by side, with block 1 starting 100. The narrow float at byte 20 is texel
// 5: 5 + 100 = 105. The widened texels keep red and add 0, 0 and alpha 1: texel 15 is 115, and the
// wide texel 3 at byte 48 is 103.
TEST(CompressedSamplerTest, OneChannelDecodeWidensWithZeroAndOpaqueAlpha) {
    std::vector<uint8_t> data(2 * 8, 0);
    data[8] = 100; // block 1
    const RedSampler sampler;
    SampleStatus status;
    const auto narrow = sampler.sampleNarrow(surfaceOf(data, 2), {1, 0, 0}, status);
    ASSERT_EQ(status, SampleStatus::Ok);
    ASSERT_EQ(narrow.size(), 64u);
    float first;
    std::memcpy(&first, narrow.data() + 4 * 5, 4);
    EXPECT_EQ(first, 105.0f);
    const auto samples = sampler.sample(surfaceOf(data, 2), {1, 0, 0}, status);
    ASSERT_EQ(samples.size(), 16u);
    EXPECT_EQ(samples[15], WideSample(Vec4<float>{115.0f, 0.0f, 0.0f, 1.0f}));
    const auto wide = sampler.sampleWide(surfaceOf(data, 2), {1, 0, 0}, status);
    ASSERT_EQ(wide.size(), 256u);
    float texel[4];
    std::memcpy(texel, wide.data() + 16 * 3, 16);
    EXPECT_EQ(texel[0], 103.0f);
    EXPECT_EQ(texel[3], 1.0f);
}

// With four channels, the narrow and wide layouts are both 16 texels of 16 bytes. So 255 bytes or
// 15 elements are one short, and element 1 holds channels 4 to 7.
TEST(CompressedSamplerTest, FourChannelNarrowAndWideAreTheSame) {
    const std::vector<uint8_t> data(16, 0);
    const RgbaSampler sampler;
    SampleStatus status;
    const auto narrow = sampler.sampleNarrow(surfaceOf(data), {}, status);
    EXPECT_EQ(narrow, sampler.sampleWide(surfaceOf(data), {}, status));
    std::vector<uint8_t> span(255);
    EXPECT_EQ(sampler.sampleWideTo(surfaceOf(data), {}, span), SampleStatus::OutputTooSmall);
    std::vector<WideSample> out(15);
    EXPECT_EQ(sampler.sampleTo(surfaceOf(data), {}, out), SampleStatus::OutputTooSmall);
    out.resize(16);
    EXPECT_EQ(sampler.sampleTo(surfaceOf(data), {}, out), SampleStatus::Ok);
    EXPECT_EQ(out[1], WideSample(Vec4<float>{4.0f, 5.0f, 6.0f, 7.0f}));
}

// {1, 1, 0} is index 1 + 2 = 3, the last of four blocks; {2, 1, 0} is 4, one past.
TEST(CompressedSamplerTest, ChecksUseTheBlockSize) {
    const std::vector<uint8_t> data(31, 0); // a 2 x 2 BC2 surface needs 64 bytes
    const RgbaSampler sampler;
    std::vector<WideSample> out(16);
    EXPECT_EQ(sampler.sampleTo(surfaceOf(data, 2, 2), {}, out), SampleStatus::DataTooSmall);
    const std::vector<uint8_t> exact(64, 0);
    EXPECT_EQ(sampler.sampleTo(surfaceOf(exact, 2, 2), {1, 1, 0}, out), SampleStatus::Ok);
    EXPECT_EQ(sampler.sampleTo(surfaceOf(exact, 2, 2), {2, 1, 0}, out), SampleStatus::BlockOutOfRange);
}

} // namespace
