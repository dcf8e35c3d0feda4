#include "fennoth/texel/FillSurface.h"

#include "fennoth/tests/TestTextures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pixtype::Format;

constexpr uint8_t kUntouched = 0xCD;

// A texture whose every byte reads kUntouched.
hostimg::UniqueTexture texture(Format format, uint32_t width, uint32_t height, uint32_t depth = 1,
                               uint32_t mips = 1) {
    hostimg::UniqueTexture t = viewer_test::makeTexture(format, width, height, depth, mips);
    for (uint32_t mip = 0; mip < mips; ++mip) {
        const auto bytes = t.surfaceData<uint8_t>(0, 0, mip);
        std::memset(bytes.data(), kUntouched, bytes.size());
    }
    return t;
}

std::vector<uint8_t> surfaceBytes(const hostimg::UniqueTexture& t, uint32_t mip = 0) {
    const auto bytes = t.surfaceData<uint8_t>(0, 0, mip);
    return {bytes.begin(), bytes.end()};
}

struct FillCase {
    std::string name;
    Format format;
    std::array<double, 4> rgba;
    std::vector<uint8_t> texel; // memory order
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class FillSurfaceTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillSurfaceTest, StoresTheConvertedTexelInEveryTexel) {
    const FillCase& c = GetParam();
    hostimg::UniqueTexture t = texture(c.format, 3, 2);
    fillSurface(c.format, hostimg::TextureSpan(t).surface(0, 0, 0), c.rgba);
    const std::vector<uint8_t> bytes = surfaceBytes(t);
    ASSERT_EQ(bytes.size(), 6 * c.texel.size());
    for (size_t i = 0; i < 6; ++i) {
        const std::vector<uint8_t> texel(bytes.begin() + i * c.texel.size(),
                                         bytes.begin() + (i + 1) * c.texel.size());
        EXPECT_EQ(texel, c.texel) << "texel " << i;
    }
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// One or more rows per line of the fill table, values worked out by hand.
INSTANTIATE_TEST_SUITE_P(
    Formats, FillSurfaceTest,
    ::testing::Values(
        FillCase{"R4G4", Format::R4G4_UNORM_PACK8, {1, 0.5, 0, 0}, {0xF7}},
        FillCase{"R4G4B4A4", Format::R4G4B4A4_UNORM_PACK16, {1, 0.5, 0.2, 1}, {0x3F, 0xF7}},
        FillCase{"B4G4R4A4", Format::B4G4R4A4_UNORM_PACK16, {1, 0.5, 0.2, 1}, {0xFF, 0x37}},
        FillCase{"A4R4G4B4", Format::A4R4G4B4_UNORM_PACK16, {1, 0.5, 0.2, 1}, {0x73, 0xFF}},
        FillCase{"R5G6B5", Format::R5G6B5_UNORM_PACK16, {1, 0.5, 0, 1}, {0xE0, 0xFB}},
        FillCase{"B5G6R5", Format::B5G6R5_UNORM_PACK16, {1, 0.5, 0, 1}, {0xFF, 0x03}},
        FillCase{"R5G5B5A1", Format::R5G5B5A1_UNORM_PACK16, {1, 0, 0, 1}, {0x01, 0xF8}},
        FillCase{"R5G5B5A1AlphaBelowOne", Format::R5G5B5A1_UNORM_PACK16, {1, 0, 0, 0.99}, {0x00, 0xF8}},
        FillCase{"B5G5R5A1", Format::B5G5R5A1_UNORM_PACK16, {1, 0, 0, 1}, {0x3F, 0x00}},
        FillCase{"A1R5G5B5", Format::A1R5G5B5_UNORM_PACK16, {1, 0, 0, 1}, {0x00, 0xFC}},
        FillCase{"R8UnormHalfTruncates", Format::R8_UNORM, {0.5, 0, 0, 1}, {127}},
        FillCase{"R8UnormOne", Format::R8_UNORM, {1.0, 0, 0, 1}, {255}},
        FillCase{"R8UnormAboveOneClamps", Format::R8_UNORM, {1.5, 0, 0, 1}, {255}},
        FillCase{"R8UnormNegativeClamps", Format::R8_UNORM, {-0.5, 0, 0, 1}, {0}},
        FillCase{"R8UnormNanIsZero", Format::R8_UNORM, {kNan, 0, 0, 1}, {0}},
        FillCase{"R8Srgb", Format::R8_SRGB, {0.5, 0, 0, 1}, {127}},
        FillCase{"A8TakesAlpha", Format::A8_UNORM, {1, 1, 1, 0}, {0}},
        FillCase{"A8HalfAlpha", Format::A8_UNORM, {0, 0, 0, 0.5}, {127}},
        FillCase{"R8G8", Format::R8G8_UNORM, {0.5, 1, 0, 1}, {0x7F, 0xFF}},
        FillCase{"R8G8B8", Format::R8G8B8_UNORM, {1, 0.5, 0, 1}, {0xFF, 0x7F, 0x00}},
        FillCase{"B8G8R8", Format::B8G8R8_SRGB, {1, 0.5, 0, 1}, {0x00, 0x7F, 0xFF}},
        FillCase{"R8G8B8A8", Format::R8G8B8A8_UNORM, {1, 0.5, 0.25, 0}, {0xFF, 0x7F, 0x3F, 0x00}},
        FillCase{"B8G8R8A8", Format::B8G8R8A8_SRGB, {1, 0.5, 0.25, 0}, {0x3F, 0x7F, 0xFF, 0x00}},
        FillCase{"B8G8R8X8", Format::B8G8R8X8_UNORM, {1, 0.5, 0.25, 0}, {0x3F, 0x7F, 0xFF, 0xFF}},
        FillCase{"A8B8G8R8Unorm", Format::A8B8G8R8_UNORM_PACK32, {1, 0.5, 0.25, 0}, {0xFF, 0x7F, 0x3F, 0x00}},
        FillCase{"R8SnormMinusOne", Format::R8_SNORM, {-1, 0, 0, 1}, {0x81}},
        FillCase{"R8G8SnormTruncates", Format::R8G8_SNORM, {0.5, -0.5, 0, 1}, {0x3F, 0xC1}},
        FillCase{"R8G8B8A8SnormTruncates", Format::R8G8B8A8_SNORM, {0.5, -1, 1, 0}, {0x3F, 0x81, 0x7F, 0x00}},
        FillCase{"B8G8R8A8Snorm", Format::B8G8R8A8_SNORM, {0.5, -1, 1, 0}, {0x7F, 0x81, 0x3F, 0x00}},
        FillCase{
            "A8B8G8R8SnormRounds", Format::A8B8G8R8_SNORM_PACK32, {0.5, -1, 1, 0}, {0x40, 0x81, 0x7F, 0x00}},
        FillCase{"R8Uscaled", Format::R8_USCALED, {300, 0, 0, 1}, {0xFF}},
        FillCase{"R8G8UscaledTruncates", Format::R8G8_USCALED, {-5, 3.7, 0, 1}, {0x00, 0x03}},
        FillCase{
            "A8B8G8R8Uscaled", Format::A8B8G8R8_USCALED_PACK32, {300, 3.7, 0, 1}, {0xFF, 0x03, 0x00, 0x01}},
        FillCase{"R8Sscaled", Format::R8_SSCALED, {-200, 0, 0, 1}, {0x80}},
        FillCase{"A8B8G8R8Sscaled",
                 Format::A8B8G8R8_SSCALED_PACK32,
                 {-200, 100.9, -3.9, 0},
                 {0x80, 0x64, 0xFD, 0x00}},
        FillCase{"R8UintMinusOne", Format::R8_UINT, {-1, 0, 0, 1}, {0xFF}},
        FillCase{"R8G8B8A8Uint", Format::R8G8B8A8_UINT, {300, 7.9, 0, 1}, {0xFF, 0x07, 0x00, 0x01}},
        FillCase{"A8B8G8R8Uint", Format::A8B8G8R8_UINT_PACK32, {-1, 300, 7.9, 1}, {0xFF, 0xFF, 0x07, 0x01}},
        FillCase{"R8Sint", Format::R8_SINT, {-200, 0, 0, 1}, {0x80}},
        FillCase{"B8G8R8Sint", Format::B8G8R8_SINT, {200, -1.5, 3e10, 1}, {0x80, 0xFF, 0x7F}},
        FillCase{
            "A8B8G8R8Sint", Format::A8B8G8R8_SINT_PACK32, {-200, 200, -1.5, 5}, {0x80, 0x7F, 0xFF, 0x05}},
        FillCase{
            "A2R10G10B10Unorm", Format::A2R10G10B10_UNORM_PACK32, {1, 0.5, 0, 1}, {0x00, 0xFC, 0xF7, 0xFF}},
        FillCase{
            "A2B10G10R10Unorm", Format::A2B10G10R10_UNORM_PACK32, {1, 0.5, 0, 1}, {0xFF, 0xFF, 0x07, 0xC0}},
        FillCase{
            "A2R10G10B10Snorm", Format::A2R10G10B10_SNORM_PACK32, {1, -1, 0.5, -1}, {0x00, 0x05, 0xF8, 0xDF}},
        FillCase{
            "A2B10G10R10Snorm", Format::A2B10G10R10_SNORM_PACK32, {1, -1, 0.5, -1}, {0xFF, 0x05, 0x08, 0xD0}},
        FillCase{"A2R10G10B10Uscaled",
                 Format::A2R10G10B10_USCALED_PACK32,
                 {2000, 5.5, -1, 7},
                 {0x00, 0x14, 0xF0, 0xFF}},
        FillCase{"A2B10G10R10Uscaled",
                 Format::A2B10G10R10_USCALED_PACK32,
                 {2000, 5.5, -1, 7},
                 {0xFF, 0x17, 0x00, 0xC0}},
        FillCase{"A2R10G10B10Sscaled",
                 Format::A2R10G10B10_SSCALED_PACK32,
                 {-600, 5.5, 511.9, -3},
                 {0xFF, 0x15, 0x00, 0xA0}},
        FillCase{"A2B10G10R10Sscaled",
                 Format::A2B10G10R10_SSCALED_PACK32,
                 {-600, 5.5, 511.9, -3},
                 {0x00, 0x16, 0xF0, 0x9F}},
        FillCase{
            "A2R10G10B10Uint", Format::A2R10G10B10_UINT_PACK32, {-1, 5.9, 7, 2}, {0x07, 0x14, 0xF0, 0xBF}},
        FillCase{
            "A2B10G10R10Uint", Format::A2B10G10R10_UINT_PACK32, {-1, 5.9, 7, 2}, {0xFF, 0x17, 0x70, 0x80}},
        FillCase{"A2R10G10B10Sint",
                 Format::A2R10G10B10_SINT_PACK32,
                 {-600, 5.9, 511, -3},
                 {0xFF, 0x15, 0x00, 0xA0}},
        FillCase{"A2B10G10R10Sint",
                 Format::A2B10G10R10_SINT_PACK32,
                 {-600, 5.9, 511, -3},
                 {0x00, 0x16, 0xF0, 0x9F}},
        FillCase{"R16Unorm", Format::R16_UNORM, {0.5, 0, 0, 1}, {0xFF, 0x7F}},
        FillCase{"R16G16B16A16Unorm",
                 Format::R16G16B16A16_UNORM,
                 {1, 0.5, 0, 0.25},
                 {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0x3F}},
        FillCase{"R16Snorm", Format::R16_SNORM, {-1, 0, 0, 1}, {0x01, 0x80}},
        FillCase{"R16G16B16A16SnormTruncates",
                 Format::R16G16B16A16_SNORM,
                 {0.5, -1, 1, 0},
                 {0xFF, 0x3F, 0x01, 0x80, 0xFF, 0x7F, 0x00, 0x00}},
        FillCase{"R16Uscaled", Format::R16_USCALED, {70000, 0, 0, 1}, {0xFF, 0xFF}},
        FillCase{"R16G16Sscaled", Format::R16G16_SSCALED, {-40000, 2.5, 0, 1}, {0x00, 0x80, 0x02, 0x00}},
        FillCase{"R16UintMinusOne", Format::R16_UINT, {-1, 0, 0, 1}, {0xFF, 0xFF}},
        FillCase{"R16G16B16Sint",
                 Format::R16G16B16_SINT,
                 {40000, -40000, -2.5, 1},
                 {0xFF, 0x7F, 0x00, 0x80, 0xFE, 0xFF}},
        FillCase{"R16SfloatOverflow", Format::R16_SFLOAT, {70000, 0, 0, 1}, {0x00, 0x7C}},
        FillCase{"R16SfloatOne", Format::R16_SFLOAT, {1.0, 0, 0, 1}, {0x00, 0x3C}},
        FillCase{"R16G16B16A16Sfloat",
                 Format::R16G16B16A16_SFLOAT,
                 {1, -2, 0.5, 65504},
                 {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0xFF, 0x7B}},
        FillCase{"R32UintWraps", Format::R32_UINT, {4294967296.0, 0, 0, 1}, {0, 0, 0, 0}},
        FillCase{"R32G32UintLowBits",
                 Format::R32G32_UINT,
                 {-1, 4294967297.0, 0, 1},
                 {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}},
        FillCase{"R32SintOutOfRange", Format::R32_SINT, {3e9, 0, 0, 1}, {0x00, 0x00, 0x00, 0x80}},
        FillCase{"R32SintTruncates", Format::R32_SINT, {-5.9, 0, 0, 1}, {0xFB, 0xFF, 0xFF, 0xFF}},
        FillCase{"R32SfloatRounds", Format::R32_SFLOAT, {0.1, 0, 0, 1}, {0xCD, 0xCC, 0xCC, 0x3D}},
        FillCase{"R32SfloatOverflow", Format::R32_SFLOAT, {-1e300, 0, 0, 1}, {0x00, 0x00, 0x80, 0xFF}},
        FillCase{"R64UintMinusOneWraps",
                 Format::R64_UINT,
                 {-1, 0, 0, 1},
                 {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        FillCase{"R64UintAbove2To63",
                 Format::R64_UINT,
                 {9223372036854777856.0, 0, 0, 1},
                 {0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
        FillCase{"R64SintTruncates",
                 Format::R64_SINT,
                 {-5.5, 0, 0, 1},
                 {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        FillCase{"R64SfloatKeepsTheDouble",
                 Format::R64_SFLOAT,
                 {0.1, 0, 0, 1},
                 {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
        FillCase{"B10G11R11", Format::B10G11R11_UFLOAT_PACK32, {1, 1, 1, 1}, {0xC0, 0x03, 0x1E, 0x78}},
        FillCase{"E5B9G9R9", Format::E5B9G9R9_UFLOAT_PACK32, {1, 0, 0, 1}, {0x00, 0x01, 0x00, 0x80}}),
    [](const auto& info) { return info.param.name; });

TEST(FillSurfaceTest, LeavesFormatsWithoutARuleUntouched) {
    for (const Format format : {Format::BC1_RGBA_UNORM_BLOCK, Format::D32_SFLOAT, Format::D24_UNORM_S8_UINT,
                                Format::ASTC_12x12_SRGB_BLOCK, Format::PVRTC2_4BPP_SRGB_BLOCK_IMG}) {
        hostimg::UniqueTexture t = texture(format, 8, 8);
        const std::vector<uint8_t> before = surfaceBytes(t);
        fillSurface(format, hostimg::TextureSpan(t).surface(0, 0, 0), {1, 1, 1, 1});
        EXPECT_EQ(surfaceBytes(t), before) << int(format);
    }
    // A format value that is not the texture's and has no rule: 0 and beyond 196.
    hostimg::UniqueTexture t = texture(Format::R8G8B8A8_UNORM, 4, 4);
    const std::vector<uint8_t> before = surfaceBytes(t);
    for (const uint32_t value : {0u, 197u, 300u, 0xFFFFFFFFu}) {
        fillSurface(Format(value), hostimg::TextureSpan(t).surface(0, 0, 0), {1, 1, 1, 1});
        EXPECT_EQ(surfaceBytes(t), before) << value;
    }
}

TEST(FillSurfaceTest, SpanWithoutBytesWritesNothing) {
    hostimg::UniqueTexture t = texture(Format::R8_UNORM, 4, 4);
    const std::vector<uint8_t> before = surfaceBytes(t);
    fillSurface(Format::R8_UNORM, hostimg::TextureSpan(t).surface(1, 0, 0), {1, 1, 1, 1});
    fillSurface(Format::R8_UNORM, hostimg::TextureSpan(t).surface(0, 0, 3), {1, 1, 1, 1});
    fillSurface(Format::R8_UNORM, hostimg::SurfaceSpan(), {1, 1, 1, 1});
    EXPECT_EQ(surfaceBytes(t), before);
}

TEST(FillSurfaceTest, FillsEverySliceOfAVolumeMipAndNoOtherMip) {
    hostimg::UniqueTexture t = texture(Format::R16G16B16A16_SFLOAT, 8, 4, 4, 3);
    fillSurface(Format::R16G16B16A16_SFLOAT, hostimg::TextureSpan(t).surface(0, 0, 1), {0, 0, 0, 1});
    const std::vector<uint8_t> texel{0, 0, 0, 0, 0, 0, 0x00, 0x3C};
    const std::vector<uint8_t> mip1 = surfaceBytes(t, 1);
    ASSERT_EQ(mip1.size(), 4u * 2 * 2 * texel.size()); // 4 x 2 texels, 2 slices
    for (size_t i = 0; i < mip1.size(); i += texel.size()) {
        EXPECT_EQ(std::vector<uint8_t>(mip1.begin() + i, mip1.begin() + i + texel.size()), texel) << i;
    }
    for (const uint32_t mip : {0u, 2u}) {
        for (const uint8_t b : surfaceBytes(t, mip)) {
            ASSERT_EQ(b, kUntouched) << "mip " << mip;
        }
    }
}

} // namespace
