// Per-format sample values of the uncompressed formats.
#include "pixtype/BlockSampler.h"
#include "pixtype/PackedFloat.h"

#include "SamplerTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

using pixtype::Format;
using pixtype::SampleStatus;
using pixtype::Vec4;
using pixtype::WideSample;
using pixtype::test::bytesOf;
using pixtype::test::surfaceOf;

using F4 = Vec4<float>;
using I4 = Vec4<int32_t>;
using U4 = Vec4<uint32_t>;

// One step of eight-bit SNORM: code 1 reads 1/127 and code 0x40 reads 64/127.
constexpr float kInv127 = 1.0f / 127.0f;

// One texel's raw bytes, the format to read them as, and the WideSample the sampler must return;
// PrintTo makes failures name the case.
struct ValueCase {
    const char* name;
    Format format;
    std::vector<uint8_t> texel;
    WideSample expected;
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class TexelValueTest : public testing::TestWithParam<ValueCase> {};

// The WideSample, wide and narrow forms agree with each other and with the expected texel.
TEST_P(TexelValueTest, DecodesTheTexel) {
    const ValueCase& c = GetParam();
    const auto sampler = pixtype::createBlockSampler(c.format);
    SampleStatus status;
    // A 1x1x1 surface holds one texel, so sample must return exactly one WideSample.
    const auto samples = sampler->sample(surfaceOf(c.texel), {}, status);
    ASSERT_EQ(status, SampleStatus::Ok);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0], c.expected);

    const auto wide = sampler->sampleWide(surfaceOf(c.texel), {}, status);
    // The expected wide form is the four channel values, red to alpha, in the sample's own element
    // type, taken as the Vec4's bytes.
    const auto expectedWide = std::visit(
        [](const auto& v) {
            std::vector<uint8_t> bytes(sizeof v);
            std::memcpy(bytes.data(), v.data(), sizeof v);
            return bytes;
        },
        c.expected);
    // Compares raw byte vectors, so every element's bits must match, not just its value.
    EXPECT_EQ(wide, expectedWide);

    // Narrow: the format's own channels, red to alpha, picked out of the wide form.
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(c.format);
    // The wide form has four equal elements, so a quarter of its size is one channel's width: 4
    // bytes for float and 8 for the 64-bit types.
    const size_t element = info.wideTexelByteSize / 4;
    std::vector<uint8_t> expectedNarrow;
    for (int ch = 0; ch < 4; ++ch) {
        // channelMask has bit ch set for each channel the format stores; the channels it lacks,
        // filled with 0 or 1 in the wide form, are left out of the narrow form.
        if (info.channelMask & (1u << ch)) {
            expectedNarrow.insert(expectedNarrow.end(), expectedWide.begin() + ch * element,
                                  expectedWide.begin() + (ch + 1) * element);
        }
    }
    EXPECT_EQ(sampler->sampleNarrow(surfaceOf(c.texel), {}, status), expectedNarrow);
}

// Builds a WideSample holding a Vec4<float> from four channel values.
WideSample f4(float r, float g, float b, float a) { return WideSample(F4{r, g, b, a}); }

// Channels a format lacks read 0 and a missing alpha reads 1, in the format's own type, so R8_UINT
// reads alpha 1 as an integer. SNORM codes -128 and -127 both read -1, and SRGB codes read as code
// / 255 like UNORM. B5G5R5A1 keeps alpha in bit 0 and red in bits 1-5, so 0x0002 is red 1/31 with
// alpha 0; B8G8R8A8_SINT bytes 1, 2, 0xFE, 0x80 give blue 1, green 2, red -2, alpha -128.
INSTANTIATE_TEST_SUITE_P(
    SmallAndByteFormats, TexelValueTest,
    testing::Values(
        ValueCase{"R8UnormMax", Format::R8_UNORM, {255}, f4(1, 0, 0, 1)},
        ValueCase{"R8UnormZero", Format::R8_UNORM, {0}, f4(0, 0, 0, 1)},
        ValueCase{"R8UnormDividesBy255", Format::R8_UNORM, {77}, f4(77.0f / 255.0f, 0, 0, 1)},
        ValueCase{"R8SnormMinus128", Format::R8_SNORM, {0x80}, f4(-1, 0, 0, 1)},
        ValueCase{"R8SnormMinus127", Format::R8_SNORM, {0x81}, f4(-1, 0, 0, 1)},
        ValueCase{"R8SnormMax", Format::R8_SNORM, {0x7F}, f4(1, 0, 0, 1)},
        ValueCase{"R8SnormOne", Format::R8_SNORM, {0x01}, f4(kInv127, 0, 0, 1)},
        ValueCase{"R8SnormZero", Format::R8_SNORM, {0x00}, f4(0, 0, 0, 1)},
        ValueCase{"R8SrgbIsStored", Format::R8_SRGB, {128}, f4(128.0f / 255.0f, 0, 0, 1)},
        ValueCase{"R8Uint", Format::R8_UINT, {200}, WideSample(U4{200, 0, 0, 1})},
        ValueCase{"R8Sint", Format::R8_SINT, {0xFF}, WideSample(I4{-1, 0, 0, 1})},
        ValueCase{"R8Sscaled", Format::R8_SSCALED, {0xFF}, f4(-1, 0, 0, 1)},
        ValueCase{"R8Uscaled", Format::R8_USCALED, {0xFF}, f4(255, 0, 0, 1)},
        ValueCase{"R5G6B5White", Format::R5G6B5_UNORM_PACK16, bytesOf<uint16_t>({0xFFFF}), f4(1, 1, 1, 1)},
        ValueCase{"R5G6B5Red", Format::R5G6B5_UNORM_PACK16, bytesOf<uint16_t>({0xF800}), f4(1, 0, 0, 1)},
        ValueCase{"R5G6B5Green", Format::R5G6B5_UNORM_PACK16, bytesOf<uint16_t>({0x0020}), f4(0, 1.0f / 63.0f, 0, 1)},
        ValueCase{"B5G6R5TopIsBlue", Format::B5G6R5_UNORM_PACK16, bytesOf<uint16_t>({0xF800}), f4(0, 0, 1, 1)},
        ValueCase{"R5G5B5A1Alpha", Format::R5G5B5A1_UNORM_PACK16, bytesOf<uint16_t>({0x0001}), f4(0, 0, 0, 1)},
        ValueCase{"B5G5R5A1", Format::B5G5R5A1_UNORM_PACK16, bytesOf<uint16_t>({0x0002}), f4(1.0f / 31.0f, 0, 0, 0)},
        ValueCase{"A1R5G5B5Alpha", Format::A1R5G5B5_UNORM_PACK16, bytesOf<uint16_t>({0x8000}), f4(0, 0, 0, 1)},
        ValueCase{"A4R4G4B4Alpha", Format::A4R4G4B4_UNORM_PACK16, bytesOf<uint16_t>({0xF000}), f4(0, 0, 0, 1)},
        ValueCase{"R4G4B4A4Red", Format::R4G4B4A4_UNORM_PACK16, bytesOf<uint16_t>({0xF000}), f4(1, 0, 0, 0)},
        ValueCase{"B4G4R4A4Blue", Format::B4G4R4A4_UNORM_PACK16, bytesOf<uint16_t>({0xF000}), f4(0, 0, 1, 0)},
        ValueCase{"R4G4", Format::R4G4_UNORM_PACK8, {0x5F}, f4(5.0f / 15.0f, 1, 0, 1)},
        ValueCase{"A8Max", Format::A8_UNORM, {255}, f4(0, 0, 0, 1)},
        ValueCase{"A8Zero", Format::A8_UNORM, {0}, f4(0, 0, 0, 0)},
        ValueCase{"B8G8R8", Format::B8G8R8_UNORM, {0, 0, 255}, f4(1, 0, 0, 1)},
        ValueCase{"B8G8R8X8IgnoresFourthByte", Format::B8G8R8X8_UNORM, {10, 20, 30, 0},
                  f4(30.0f / 255.0f, 20.0f / 255.0f, 10.0f / 255.0f, 1)},
        ValueCase{"B8G8R8X8SrgbAnyFourthByte", Format::B8G8R8X8_SRGB, {10, 20, 30, 99},
                  f4(30.0f / 255.0f, 20.0f / 255.0f, 10.0f / 255.0f, 1)},
        ValueCase{"B8G8R8A8Sint", Format::B8G8R8A8_SINT, {1, 2, 0xFE, 0x80}, WideSample(I4{-2, 2, 1, -128})},
        ValueCase{"R8G8Snorm", Format::R8G8_SNORM, {0x81, 0x40}, f4(-1, 64 * kInv127, 0, 1)}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Sixteen-bit SNORM clamps 0x8000 to -1 while SINT keeps -32768, and half channels 0x3C00, 0xC000,
// 0x0001, 0x7C00 read 1, -2, 2^-24 and infinity. Packed words are little-endian with red in the
// low byte for A8B8G8R8, so bytes 1, 0x7F, 0xFF, 0x80 read 1, 127, -1, -128. In 0x7FF00001 as
// A2R10G10B10_SINT, alpha bits 01 give 1, red 0x3FF gives -1 and blue gives 1. The 64-bit and
// double formats return a Vec4 of that type with alpha 1.
INSTANTIATE_TEST_SUITE_P(
    WideAndPackedFormats, TexelValueTest,
    testing::Values(
        ValueCase{"R16UnormMax", Format::R16_UNORM, bytesOf<uint16_t>({0xFFFF}), f4(1, 0, 0, 1)},
        ValueCase{"R16SnormMax", Format::R16_SNORM, bytesOf<uint16_t>({0x7FFF}), f4(1, 0, 0, 1)},
        ValueCase{"R16SnormOne", Format::R16_SNORM, bytesOf<uint16_t>({0x0001}), f4(1.0f / 32767.0f, 0, 0, 1)},
        ValueCase{"R16SnormMin", Format::R16_SNORM, bytesOf<uint16_t>({0x8000}), f4(-1, 0, 0, 1)},
        ValueCase{"R16Sint", Format::R16_SINT, bytesOf<uint16_t>({0x8000}), WideSample(I4{-32768, 0, 0, 1})},
        ValueCase{"R16G16B16A16Sfloat", Format::R16G16B16A16_SFLOAT,
                  bytesOf<uint16_t>({0x3C00, 0xC000, 0x0001, 0x7C00}),
                  f4(1, -2, std::ldexp(1.0f, -24), std::numeric_limits<float>::infinity())},
        ValueCase{"A8B8G8R8Sint", Format::A8B8G8R8_SINT_PACK32, {0x01, 0x7F, 0xFF, 0x80},
                  WideSample(I4{1, 127, -1, -128})},
        ValueCase{"A8B8G8R8SnormMin", Format::A8B8G8R8_SNORM_PACK32, {0x80, 0, 0, 0x7F}, f4(-1, 0, 0, 1)},
        ValueCase{"A8B8G8R8Srgb", Format::A8B8G8R8_SRGB_PACK32, {255, 0, 51, 255}, f4(1, 0, 0.2f, 1)},
        // R field 0x200 (-512) and alpha field 2 (-2) both clamp to -1.
        ValueCase{"A2B10G10R10SnormMin", Format::A2B10G10R10_SNORM_PACK32, bytesOf<uint32_t>({0x80000200}),
                  f4(-1, 0, 0, -1)},
        ValueCase{"A2R10G10B10UnormLowBitsAreBlue", Format::A2R10G10B10_UNORM_PACK32,
                  bytesOf<uint32_t>({0xC00003FF}), f4(0, 0, 1, 1)},
        ValueCase{"A2B10G10R10UintAllSet", Format::A2B10G10R10_UINT_PACK32, bytesOf<uint32_t>({0xFFFFFFFF}),
                  WideSample(U4{1023, 1023, 1023, 3})},
        ValueCase{"A2B10G10R10SscaledAlpha", Format::A2B10G10R10_SSCALED_PACK32, bytesOf<uint32_t>({0x80000000}),
                  f4(0, 0, 0, -2)},
        ValueCase{"A2R10G10B10Sint", Format::A2R10G10B10_SINT_PACK32, bytesOf<uint32_t>({0x7FF00001}),
                  WideSample(I4{-1, 0, 1, 1})},
        ValueCase{"R32Uint", Format::R32_UINT, bytesOf<uint32_t>({0xFFFFFFFF}), WideSample(U4{0xFFFFFFFF, 0, 0, 1})},
        ValueCase{"R32G32Sint", Format::R32G32_SINT, bytesOf<int32_t>({INT32_MIN, 5}),
                  WideSample(I4{INT32_MIN, 5, 0, 1})},
        ValueCase{"R64Sint", Format::R64_SINT, bytesOf<int64_t>({-5}), WideSample(Vec4<int64_t>{-5, 0, 0, 1})},
        ValueCase{"R64G64Uint", Format::R64G64_UINT, bytesOf<uint64_t>({~0ull, 3}),
                  WideSample(Vec4<uint64_t>{~0ull, 3, 0, 1})},
        ValueCase{"R64G64B64Sfloat", Format::R64G64B64_SFLOAT, bytesOf<double>({0.1, -2.5, 1e300}),
                  WideSample(Vec4<double>{0.1, -2.5, 1e300, 1.0})},
        ValueCase{"E5B9G9R9Halves", Format::E5B9G9R9_UFLOAT_PACK32,
                  bytesOf<uint32_t>({(15u << 27) | (256u << 18) | (256u << 9) | 256u}), f4(0.5f, 0.5f, 0.5f, 1)},
        ValueCase{"B10G11R11", Format::B10G11R11_UFLOAT_PACK32, bytesOf<uint32_t>({0x681C03C0}), f4(1, 0.5f, 0.25f, 1)},
        ValueCase{"B10G11R11Subnormal", Format::B10G11R11_UFLOAT_PACK32, bytesOf<uint32_t>({0x001}),
                  f4(std::ldexp(1.0f, -20), 0, 0, 1)}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Red is a NaN with a payload, green negative infinity and blue the smallest float subnormal; each
// is compared by its bits, because a NaN never equals itself.
TEST(TexelSamplingTest, ThirtyTwoBitFloatsKeepTheirBits) {
    const uint32_t nanWithPayload = 0x7FA12345;
    const std::vector<uint8_t> texel = bytesOf<uint32_t>({nanWithPayload, 0xFF800000, 0x00000001});
    SampleStatus status;
    const auto samples = pixtype::createBlockSampler(Format::R32G32B32_SFLOAT)->sample(surfaceOf(texel), {}, status);
    ASSERT_EQ(status, SampleStatus::Ok);
    // std::get throws std::bad_variant_access if the sample holds anything but floats, so this
    // also checks the sample's type.
    const F4 v = std::get<F4>(samples[0]);
    EXPECT_EQ(std::bit_cast<uint32_t>(v[0]), nanWithPayload);
    EXPECT_EQ(std::bit_cast<uint32_t>(v[1]), 0xFF800000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(v[2]), 1u);
    // A three-channel format fills alpha with 1.0.
    EXPECT_EQ(v[3], 1.0f);
}

// Each sRGB format must give wide bytes identical to its UNORM twin, so the sampler returns the
// stored code / 255 with no sRGB curve applied.
TEST(TexelSamplingTest, SrgbFormatsReadLikeTheirUnormTwins) {
    const std::pair<Format, Format> twins[] = {
        {Format::R8_SRGB, Format::R8_UNORM},           {Format::R8G8_SRGB, Format::R8G8_UNORM},
        {Format::R8G8B8_SRGB, Format::R8G8B8_UNORM},   {Format::B8G8R8_SRGB, Format::B8G8R8_UNORM},
        {Format::R8G8B8A8_SRGB, Format::R8G8B8A8_UNORM}, {Format::B8G8R8A8_SRGB, Format::B8G8R8A8_UNORM},
        {Format::B8G8R8X8_SRGB, Format::B8G8R8X8_UNORM}, {Format::A8B8G8R8_SRGB_PACK32, Format::A8B8G8R8_UNORM_PACK32}};
    // The same four bytes are given to both formats of every pair.
    const std::vector<uint8_t> texel = {12, 130, 201, 255};
    for (const auto& [srgb, unorm] : twins) {
        SampleStatus status;
        EXPECT_EQ(pixtype::createBlockSampler(srgb)->sampleWide(surfaceOf(texel), {}, status),
                  pixtype::createBlockSampler(unorm)->sampleWide(surfaceOf(texel), {}, status))
            << uint32_t(srgb);
    }
}

} // namespace
