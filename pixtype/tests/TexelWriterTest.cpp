#include "pixtype/TexelWriter.h"

#include "SamplerTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pixtype::Format;
using pixtype::Vec4;
using pixtype::WideSample;
using pixtype::WriteStatus;
using pixtype::test::bytesOf;
using pixtype::test::kInf;
using pixtype::test::kNan;

using F4 = Vec4<float>;
using I4 = Vec4<int32_t>;
using U4 = Vec4<uint32_t>;

struct WriteCase {
    const char* name;
    Format format;
    WideSample sample;
    std::vector<uint8_t> expected;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class TexelWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(TexelWriteTest, EncodesTheSample) {
    const WriteCase& c = GetParam();
    WriteStatus status = WriteStatus::FormatNotSupported;
    EXPECT_EQ(pixtype::createWriter(c.format)->write(c.sample, status), c.expected);
    EXPECT_EQ(status, WriteStatus::Ok);
}

std::vector<uint8_t> word32(uint32_t w) { return bytesOf<uint32_t>({w}); }
std::vector<uint8_t> word16(uint16_t w) { return bytesOf<uint16_t>({w}); }

INSTANTIATE_TEST_SUITE_P(
    Vectors, TexelWriteTest,
    testing::Values(
        WriteCase{"Rgba8UnormTruncates", Format::R8G8B8A8_UNORM, F4{0.5f, 0.25f, 1.0f, 0.0f}, {0x7F, 0x3F, 0xFF, 0x00}},
        WriteCase{"Rgba8SrgbAsUnorm", Format::R8G8B8A8_SRGB, F4{0.5f, 0.25f, 1.0f, 0.0f}, {0x7F, 0x3F, 0xFF, 0x00}},
        WriteCase{"Bgr8Unorm", Format::B8G8R8_UNORM, F4{1.0f, 0.5f, 0.0f, 0.3f}, {0x00, 0x7F, 0xFF}},
        WriteCase{"A8TakesAlpha", Format::A8_UNORM, F4{1.0f, 1.0f, 1.0f, 0.2f}, {0x33}},
        WriteCase{"R8UnormFromUintOne", Format::R8_UNORM, U4{1, 0, 0, 0}, {0xFF}},
        WriteCase{"R8UnormFromIntMinusOne", Format::R8_UNORM, I4{-1, 0, 0, 0}, {0x00}},
        WriteCase{"R8UnormNanIsZero", Format::R8_UNORM, F4{kNan, 0, 0, 0}, {0x00}},
        WriteCase{"R5G6B5", Format::R5G6B5_UNORM_PACK16, F4{1.0f, 0.5f, 0.25f, 0.0f}, word16(0xFBE7)},
        WriteCase{"R4G4", Format::R4G4_UNORM_PACK8, F4{0.5f, 0.25f, 0, 0}, {0x73}},
        WriteCase{"A1R5G5B5", Format::A1R5G5B5_UNORM_PACK16, F4{0, 0, 1.0f, 1.0f}, word16(0x801F)},
        WriteCase{"A2B10G10R10Unorm", Format::A2B10G10R10_UNORM_PACK32, F4{1.0f, 0.5f, 0.0f, 1.0f}, word32(0xC007FFFF)},
        WriteCase{"A8B8G8R8UnormClamps", Format::A8B8G8R8_UNORM_PACK32, F4{1.5f, -0.5f, 0.25f, 2.0f},
                  {0xFF, 0x00, 0x3F, 0xFF}},
        WriteCase{"A8B8G8R8SnormRounds", Format::A8B8G8R8_SNORM_PACK32, F4{0.5f, 0.5f, 0.5f, 0.5f},
                  {0x40, 0x40, 0x40, 0x40}},
        // Every SNORM writer rounds, so 0.5 * 127 = 63.5 stores 64.
        WriteCase{"Rgba8SnormRounds", Format::R8G8B8A8_SNORM, F4{0.5f, 0.5f, 0.5f, 0.5f}, {0x40, 0x40, 0x40, 0x40}},
        WriteCase{"Rgba8SnormNeverMinus128", Format::R8G8B8A8_SNORM, F4{-2.0f, -kInf, kNan, kInf},
                  {0x81, 0x81, 0x00, 0x7F}},
        WriteCase{"Rgb16Snorm", Format::R16G16B16_SNORM, F4{-1.0f, 0.5f, 1.0f, 0}, bytesOf<int16_t>({-32767, 16384, 32767})},
        WriteCase{"A2R10G10B10Snorm", Format::A2R10G10B10_SNORM_PACK32, F4{-1.0f, 0.5f, 0.5f, -0.5f},
                  word32(0xC0000000u | (0x201u << 20) | (0x100u << 10) | 0x100u)},
        WriteCase{"R8UscaledClamps", Format::R8_USCALED, F4{255.5f, 0, 0, 0}, {255}},
        WriteCase{"R8UscaledNegative", Format::R8_USCALED, F4{-0.5f, 0, 0, 0}, {0}},
        WriteCase{"R16SscaledClamps", Format::R16_SSCALED, F4{-70000.5f, 0, 0, 0}, bytesOf<int16_t>({-32768})},
        WriteCase{"A8B8G8R8SscaledHuge", Format::A8B8G8R8_SSCALED_PACK32, F4{1e20f, -1e20f, -kInf, -1.7f},
                  {0x7F, 0x80, 0x80, 0xFF}},
        WriteCase{"R8UintTruncates", Format::R8_UINT, F4{2.6f, 0, 0, 0}, {2}},
        WriteCase{"R8UintSaturates", Format::R8_UINT, U4{300, 0, 0, 0}, {255}},
        WriteCase{"R8UintNegativeIsZero", Format::R8_UINT, I4{-1, 0, 0, 0}, {0}},
        WriteCase{"R8UintFromHugeUint64", Format::R8_UINT, Vec4<uint64_t>{~0ull, 0, 0, 0}, {255}},
        WriteCase{"R16SintFromFloatBeyondInt32", Format::R16_SINT, F4{-1e30f, 0, 0, 0}, bytesOf<int16_t>({-32768})},
        WriteCase{"Rgba8Sint", Format::R8G8B8A8_SINT, I4{1, -1, 200, -200}, {0x01, 0xFF, 0x7F, 0x80}},
        WriteCase{"A2R10G10B10Uint", Format::A2R10G10B10_UINT_PACK32, U4{1023, 5, 2000, 7}, word32(0xFFF017FF)},
        WriteCase{"R32UintWrapsInt", Format::R32_UINT, I4{-1, 0, 0, 0}, word32(0xFFFFFFFF)},
        WriteCase{"R32UintSaturatesFloat", Format::R32_UINT, F4{-5.0f, 0, 0, 0}, word32(0)},
        WriteCase{"R32SintSaturatesFloat", Format::R32_SINT, F4{3e9f, 0, 0, 0}, bytesOf<int32_t>({INT32_MAX})},
        WriteCase{"R64UintFromIntMinusOne", Format::R64_UINT, I4{-1, 0, 0, 0}, bytesOf<uint64_t>({~0ull})},
        WriteCase{"R64UintFromUint32", Format::R64_UINT, U4{0xFFFFFFFF, 0, 0, 0}, bytesOf<uint64_t>({0xFFFFFFFFull})},
        WriteCase{"R64SintFromUint64Max", Format::R64_SINT, Vec4<uint64_t>{~0ull, 0, 0, 0}, bytesOf<int64_t>({-1})},
        WriteCase{"R64SintFromHugeDouble", Format::R64_SINT, Vec4<double>{1e300, 0, 0, 0},
                  bytesOf<int64_t>({INT64_MAX})},
        WriteCase{"R16SfloatFromInt", Format::R16_SFLOAT, I4{1, 0, 0, 0}, word16(0x3C00)},
        WriteCase{"Rgba16Sfloat", Format::R16G16B16A16_SFLOAT, F4{1.0f, -2.0f, 0.5f, 65504.0f},
                  bytesOf<uint16_t>({0x3C00, 0xC000, 0x3800, 0x7BFF})},
        WriteCase{"R32SfloatFromHugeDouble", Format::R32_SFLOAT, Vec4<double>{1e300, -1e300, 0, 0},
                  bytesOf<float>({kInf})},
        WriteCase{"R32SfloatJustAboveMax", Format::R32G32_SFLOAT, Vec4<double>{double(FLT_MAX) * (1 + 0x1p-26), 0, 0, 0},
                  bytesOf<float>({FLT_MAX, 0.0f})},
        WriteCase{"R64SfloatFromFloat", Format::R64_SFLOAT, F4{0.1f, 0, 0, 0},
                  bytesOf<uint64_t>({0x3FB99999A0000000ull})},
        WriteCase{"B10G11R11", Format::B10G11R11_UFLOAT_PACK32, F4{1.0f, 0.5f, 0.25f, 0}, word32(0x681C03C0)},
        WriteCase{"E5B9G9R9", Format::E5B9G9R9_UFLOAT_PACK32, F4{1.0f, 0.5f, 0.25f, 0}, word32(0x81010100)},
        WriteCase{"B8G8R8X8FillsTheSpareByte", Format::B8G8R8X8_UNORM, F4{1.0f, 0.0f, 0.2f, 0.0f},
                  {0x33, 0x00, 0xFF, 0xFF}}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(TexelWriterTest, UnsupportedFormatsGetTheUnsupportedWriter) {
    for (uint32_t value : {0u, 128u, 130u, 134u, 137u, 196u, 197u, 0xFFFFFFFFu}) {
        const auto writer = pixtype::createWriter(Format(value));
        ASSERT_NE(writer, nullptr);
        std::vector<uint8_t> none;
        EXPECT_EQ(writer->writeTo(F4{}, none), WriteStatus::FormatNotSupported) << value;
        WriteStatus status = WriteStatus::Ok;
        EXPECT_TRUE(writer->write(F4{}, status).empty());
        EXPECT_EQ(status, WriteStatus::FormatNotSupported);
    }
}

TEST(TexelWriterTest, WritesExactlyOneTexel) {
    const auto writer = pixtype::createWriter(Format::R16G16B16A16_SFLOAT);
    std::vector<uint8_t> seven(7, 0xAB);
    EXPECT_EQ(writer->writeTo(F4{1, 1, 1, 1}, seven), WriteStatus::OutputTooSmall);
    EXPECT_EQ(seven, std::vector<uint8_t>(7, 0xAB));
    std::vector<uint8_t> twelve(12, 0xAB);
    EXPECT_EQ(writer->writeTo(F4{1, 1, 1, 1}, twelve), WriteStatus::Ok);
    EXPECT_EQ(twelve, (std::vector<uint8_t>{0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C, 0xAB, 0xAB, 0xAB, 0xAB}));
    WriteStatus status;
    EXPECT_EQ(writer->write(F4{}, status).size(), 8u);
}

TEST(TexelWriterTest, EveryWritableFormatWritesItsBlockSize) {
    for (uint32_t v = 1; v <= 127; ++v) {
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(Format(v));
        ASSERT_TRUE(info.hasWriter);
        for (const WideSample& s : {WideSample(F4{0.5f, -7.0f, kNan, kInf}), WideSample(Vec4<uint64_t>{~0ull, 1, 2, 3}),
                                    WideSample(Vec4<double>{-1e300, 1e-300, 0.5, 2.0}), WideSample(I4{INT32_MIN, -1, 0, INT32_MAX})}) {
            WriteStatus status;
            EXPECT_EQ(pixtype::createWriter(Format(v))->write(s, status).size(), info.blockByteSize) << v;
            EXPECT_EQ(status, WriteStatus::Ok);
        }
    }
}

// A run is written exactly as texel-by-texel writes would write it, whatever
// the sample types mixed in it; a run that does not fit writes nothing.
TEST(TexelWriterTest, RunMatchesTexelByTexelWritesAndRefusesShortOutput) {
    const std::vector<WideSample> run = {F4{0.5f, -7.0f, kNan, kInf}, Vec4<uint64_t>{~0ull, 1, 2, 3},
                                         Vec4<double>{-1e300, 1e-300, 0.5, 2.0}, I4{INT32_MIN, -1, 0, INT32_MAX},
                                         F4{1.0f, 0.25f, 0.0f, 0.75f}, U4{0, 1, 255, 65535}};
    for (uint32_t v = 1; v <= 127; ++v) {
        const auto writer = pixtype::createWriter(Format(v));
        std::vector<uint8_t> expected;
        for (const WideSample& sample : run) {
            WriteStatus status;
            const std::vector<uint8_t> texel = writer->write(sample, status);
            expected.insert(expected.end(), texel.begin(), texel.end());
        }
        std::vector<uint8_t> out(expected.size(), 0xAB);
        ASSERT_EQ(writer->writeRunTo(run, out), WriteStatus::Ok) << v;
        EXPECT_EQ(out, expected) << v;

        std::vector<uint8_t> shortOut(expected.size() - 1, 0xCD);
        EXPECT_EQ(writer->writeRunTo(run, shortOut), WriteStatus::OutputTooSmall) << v;
        EXPECT_EQ(shortOut, std::vector<uint8_t>(expected.size() - 1, 0xCD)) << v;
    }
    std::vector<uint8_t> none(64);
    EXPECT_EQ(pixtype::createWriter(Format(0))->writeRunTo(run, none), WriteStatus::FormatNotSupported);
}

} // namespace
