/*
 * Checks pixtype::toGlFormat, which turns a pixel format into a GlFormatMapping. The mapping holds
 * an OpenGL internal format, pixel format, pixel type and four-entry swizzle in either its exact
 * slot or its fallback slot. A parameterized table pins individual formats to their expected
 * values and to the slot they must land in. Three loops then check the arithmetic layout of the
 * ASTC block sizes, a few enum values that must map to nothing, and the rule that every other
 * value below kFormatCount fills exactly one of the two slots.
 */
#include "vandril/image/GlFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using P = pixtype::Format;
using pixtype::GlFormat;
using pixtype::kGlAlpha;
using pixtype::kGlBlue;
using pixtype::kGlGreen;
using pixtype::kGlOne;
using pixtype::kGlRed;
using pixtype::kGlZero;

// Swizzle that passes each channel through unchanged; GlCase uses it unless a row gives its own.
constexpr std::array<uint32_t, 4> kIdentity = {kGlRed, kGlGreen, kGlBlue, kGlAlpha};
// Same as kIdentity except that alpha reads as kGlOne; the X8 rows use it.
constexpr std::array<uint32_t, 4> kOpaque = {kGlRed, kGlGreen, kGlBlue, kGlOne};

// One table row; the name field becomes the gtest case name through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P.
struct GlCase {
    const char* name;
    P format;
    // Expected OpenGL values in the order GlFormat is built from them; format_ carries an
    // underscore so it does not clash with the format field above. Block-compressed rows set the
    // last two to 0.
    uint32_t internalFormat, format_, type;
    // True when the mapping must land in exact, false when it must land in fallback; the other
    // slot has to stay empty either way.
    bool exact;
    // Default member initializer, so rows that list only the first six fields keep the
    // pass-through swizzle.
    std::array<uint32_t, 4> swizzle = kIdentity;
};

class GlFormatTest : public testing::TestWithParam<GlCase> {};

// Builds the whole expected GlFormat, swizzle included, and compares it with operator== against
// whichever slot the row selects.
TEST_P(GlFormatTest, MapsToItsOpenGlTriple) {
    const GlCase& c = GetParam();
    const pixtype::GlFormatMapping m = pixtype::toGlFormat(c.format);
    const GlFormat expected{c.internalFormat, c.format_, c.type, c.swizzle};
    // ASSERT rather than EXPECT on the chosen slot, because the dereference that follows would be
    // undefined on an empty optional.
    if (c.exact) {
        ASSERT_TRUE(m.exact);
        EXPECT_FALSE(m.fallback);
        EXPECT_EQ(*m.exact, expected);
    } else {
        ASSERT_TRUE(m.fallback);
        EXPECT_FALSE(m.exact);
        EXPECT_EQ(*m.fallback, expected);
    }
}

// Rows whose names end in Fallback are the ones with exact set to false. The A8 row reads alpha
// from the red channel and zeroes the three colour channels.
INSTANTIATE_TEST_SUITE_P(
    Rows, GlFormatTest,
    testing::Values(
        GlCase{"R4G4Fallback", P::R4G4_UNORM_PACK8, 0x804F, 0x1907, 0x1403, false},
        GlCase{"R4G4B4A4", P::R4G4B4A4_UNORM_PACK16, 0x8056, 0x1908, 0x8033, true},
        GlCase{"B4G4R4A4", P::B4G4R4A4_UNORM_PACK16, 0x8056, 0x80E1, 0x8033, true},
        GlCase{"A4R4G4B4", P::A4R4G4B4_UNORM_PACK16, 0x8056, 0x80E1, 0x8365, true},
        GlCase{"R5G6B5", P::R5G6B5_UNORM_PACK16, 0x8D62, 0x1907, 0x8363, true},
        GlCase{"B5G6R5", P::B5G6R5_UNORM_PACK16, 0x8D62, 0x80E0, 0x8363, true},
        GlCase{"R5G5B5A1", P::R5G5B5A1_UNORM_PACK16, 0x8057, 0x1908, 0x8034, true},
        GlCase{"B5G5R5A1", P::B5G5R5A1_UNORM_PACK16, 0x8057, 0x80E1, 0x8034, true},
        GlCase{"A1R5G5B5", P::A1R5G5B5_UNORM_PACK16, 0x8057, 0x80E1, 0x8366, true},
        GlCase{"A8", P::A8_UNORM, 0x8229, 0x1903, 0x1401, true, {kGlZero, kGlZero, kGlZero, kGlRed}},
        GlCase{"B8G8R8X8", P::B8G8R8X8_UNORM, 0x8058, 0x80E1, 0x1401, true, kOpaque},
        GlCase{"B8G8R8X8Srgb", P::B8G8R8X8_SRGB, 0x8C43, 0x80E1, 0x1401, true, kOpaque},
        GlCase{"B10G11R11", P::B10G11R11_UFLOAT_PACK32, 0x8C3A, 0x1907, 0x8C3B, true},
        GlCase{"E5B9G9R9", P::E5B9G9R9_UFLOAT_PACK32, 0x8C3D, 0x1907, 0x8C3E, true},
        GlCase{"D16", P::D16_UNORM, 0x81A5, 0x1902, 0x1403, true},
        GlCase{"X8D24", P::X8_D24_UNORM_PACK32, 0x81A6, 0x1902, 0x84FA, true},
        GlCase{"D32", P::D32_SFLOAT, 0x8CAC, 0x1902, 0x1406, true},
        GlCase{"S8", P::S8_UINT, 0x8D48, 0x1802, 0x1401, true},
        GlCase{"D24S8", P::D24_UNORM_S8_UINT, 0x88F0, 0x84F9, 0x84FA, true},
        GlCase{"D32S8", P::D32_SFLOAT_S8_UINT, 0x8CAD, 0x84F9, 0x8DAD, true},
        // Regular formats: channel set, width and kind.
        GlCase{"R8Unorm", P::R8_UNORM, 0x8229, 0x1903, 0x1401, true},
        GlCase{"R8Snorm", P::R8_SNORM, 0x8F94, 0x1903, 0x1400, true},
        GlCase{"R8UscaledFallback", P::R8_USCALED, 0x8232, 0x1903, 0x1401, false},
        GlCase{"R8SscaledFallback", P::R8_SSCALED, 0x8231, 0x1903, 0x1400, false},
        GlCase{"R8Uint", P::R8_UINT, 0x8232, 0x8D94, 0x1401, true},
        GlCase{"R8Srgb", P::R8_SRGB, 0x8FBD, 0x1903, 0x1401, true},
        GlCase{"R8G8SrgbFallback", P::R8G8_SRGB, 0x822B, 0x8227, 0x1401, false},
        GlCase{"R8G8B8Unorm", P::R8G8B8_UNORM, 0x8051, 0x1907, 0x1401, true},
        GlCase{"B8G8R8Srgb", P::B8G8R8_SRGB, 0x8C41, 0x80E0, 0x1401, true},
        GlCase{"B8G8R8Sint", P::B8G8R8_SINT, 0x8D8F, 0x8D9A, 0x1400, true},
        GlCase{"R8G8B8A8Unorm", P::R8G8B8A8_UNORM, 0x8058, 0x1908, 0x1401, true},
        GlCase{"R8G8B8A8Srgb", P::R8G8B8A8_SRGB, 0x8C43, 0x1908, 0x1401, true},
        GlCase{"B8G8R8A8Unorm", P::B8G8R8A8_UNORM, 0x8058, 0x80E1, 0x1401, true},
        GlCase{"B8G8R8A8Uint", P::B8G8R8A8_UINT, 0x8D7C, 0x8D9B, 0x1401, true},
        GlCase{"A8B8G8R8Unorm", P::A8B8G8R8_UNORM_PACK32, 0x8058, 0x1908, 0x8367, true},
        GlCase{"A8B8G8R8Snorm", P::A8B8G8R8_SNORM_PACK32, 0x8F97, 0x1908, 0x8367, true},
        GlCase{"A8B8G8R8Srgb", P::A8B8G8R8_SRGB_PACK32, 0x8C43, 0x1908, 0x8367, true},
        GlCase{"A2R10G10B10Unorm", P::A2R10G10B10_UNORM_PACK32, 0x8059, 0x80E1, 0x8368, true},
        GlCase{"A2R10G10B10Snorm", P::A2R10G10B10_SNORM_PACK32, 0x8059, 0x80E1, 0x8D9F, true},
        GlCase{"A2R10G10B10UscaledFallback", P::A2R10G10B10_USCALED_PACK32, 0x906F, 0x80E1, 0x8368, false},
        GlCase{"A2B10G10R10Uint", P::A2B10G10R10_UINT_PACK32, 0x906F, 0x8D99, 0x8368, true},
        GlCase{"A2B10G10R10Sint", P::A2B10G10R10_SINT_PACK32, 0x906F, 0x8D99, 0x8D9F, true},
        GlCase{"R16Unorm", P::R16_UNORM, 0x822A, 0x1903, 0x1403, true},
        GlCase{"R16G16Snorm", P::R16G16_SNORM, 0x8F99, 0x8227, 0x1402, true},
        GlCase{"R16G16B16Sfloat", P::R16G16B16_SFLOAT, 0x881B, 0x1907, 0x140B, true},
        GlCase{"R16G16B16A16Sint", P::R16G16B16A16_SINT, 0x8D88, 0x8D99, 0x1402, true},
        GlCase{"R16G16B16A16Sfloat", P::R16G16B16A16_SFLOAT, 0x881A, 0x1908, 0x140B, true},
        GlCase{"R32Uint", P::R32_UINT, 0x8236, 0x8D94, 0x1405, true},
        GlCase{"R32G32Sint", P::R32G32_SINT, 0x823B, 0x8228, 0x1404, true},
        GlCase{"R32G32B32Sfloat", P::R32G32B32_SFLOAT, 0x8815, 0x1907, 0x1406, true},
        GlCase{"R32G32B32A32Sfloat", P::R32G32B32A32_SFLOAT, 0x8814, 0x1908, 0x1406, true},
        // Block-compressed formats: internal format only.
        GlCase{"Bc1RgbUnorm", P::BC1_RGB_UNORM_BLOCK, 0x83F0, 0, 0, true},
        GlCase{"Bc1RgbaSrgb", P::BC1_RGBA_SRGB_BLOCK, 0x8C4D, 0, 0, true},
        GlCase{"Bc3Srgb", P::BC3_SRGB_BLOCK, 0x8C4F, 0, 0, true},
        GlCase{"Bc5Snorm", P::BC5_SNORM_BLOCK, 0x8DBE, 0, 0, true},
        GlCase{"Bc6hUfloat", P::BC6H_UFLOAT_BLOCK, 0x8E8F, 0, 0, true},
        GlCase{"Bc6hSfloat", P::BC6H_SFLOAT_BLOCK, 0x8E8E, 0, 0, true},
        GlCase{"Bc7Srgb", P::BC7_SRGB_BLOCK, 0x8E8D, 0, 0, true},
        GlCase{"Etc2Rgb", P::ETC2_R8G8B8_UNORM_BLOCK, 0x9274, 0, 0, true},
        GlCase{"Etc2RgbaSrgb", P::ETC2_R8G8B8A8_SRGB_BLOCK, 0x9279, 0, 0, true},
        GlCase{"EacR11Unorm", P::EAC_R11_UNORM_BLOCK, 0x9270, 0, 0, true},
        GlCase{"EacR11G11Snorm", P::EAC_R11G11_SNORM_BLOCK, 0x9273, 0, 0, true},
        GlCase{"Astc4x4", P::ASTC_4x4_UNORM_BLOCK, 0x93B0, 0, 0, true},
        GlCase{"Astc8x8Srgb", P::ASTC_8x8_SRGB_BLOCK, 0x93D7, 0, 0, true},
        GlCase{"Astc12x12", P::ASTC_12x12_UNORM_BLOCK, 0x93BD, 0, 0, true},
        GlCase{"Pvrtc1_2bpp", P::PVRTC1_2BPP_UNORM_BLOCK_IMG, 0x8C03, 0, 0, true},
        GlCase{"Pvrtc1_4bpp", P::PVRTC1_4BPP_UNORM_BLOCK_IMG, 0x8C02, 0, 0, true},
        GlCase{"Pvrtc2_2bpp", P::PVRTC2_2BPP_UNORM_BLOCK_IMG, 0x9137, 0, 0, true},
        GlCase{"Pvrtc2_4bpp", P::PVRTC2_4BPP_UNORM_BLOCK_IMG, 0x9138, 0, 0, true},
        GlCase{"Pvrtc1_2bppSrgb", P::PVRTC1_2BPP_SRGB_BLOCK_IMG, 0x8A56, 0, 0, true},
        GlCase{"Pvrtc1_4bppSrgb", P::PVRTC1_4BPP_SRGB_BLOCK_IMG, 0x8A57, 0, 0, true},
        GlCase{"Pvrtc2_2bppSrgb", P::PVRTC2_2BPP_SRGB_BLOCK_IMG, 0x93F0, 0, 0, true},
        GlCase{"Pvrtc2_4bppSrgb", P::PVRTC2_4BPP_SRGB_BLOCK_IMG, 0x93F1, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Relies on the ASTC enum values alternating between unorm and sRGB, so the k-th block size sits 2
// * k after the first value of each kind, while the OpenGL codes step by one. For k = 7 the sRGB
// code is 0x93D0 + 7 = 0x93D7, matching the Astc8x8Srgb row, and k = 13 gives 0x93BD, the
// Astc12x12 row.
TEST(GlFormatTest, EveryAstcBlockSizeFollowsTheNumbering) {
    for (uint32_t k = 0; k < 14; ++k) {
        const auto unorm = pixtype::toGlFormat(P(uint32_t(P::ASTC_4x4_UNORM_BLOCK) + 2 * k));
        const auto srgb = pixtype::toGlFormat(P(uint32_t(P::ASTC_4x4_SRGB_BLOCK) + 2 * k));
        // Streams k so a failure names the block-size index, and stops this iteration before an
        // empty exact is dereferenced.
        ASSERT_TRUE(unorm.exact && srgb.exact) << k;
        EXPECT_EQ(unorm.exact->internalFormat, 0x93B0 + k);
        EXPECT_EQ(srgb.exact->internalFormat, 0x93D0 + k);
    }
}

// Both slots must be empty for 0, for several values inside the range and for the all-ones value.
TEST(GlFormatTest, FormatsWithoutOpenGlFormHaveNoMapping) {
    for (uint32_t v : {0u, 114u, 119u, 125u, 132u, 197u, 0xFFFFFFFFu}) {
        const auto m = pixtype::toGlFormat(P(v));
        EXPECT_FALSE(m.exact || m.fallback) << v;
    }
}

TEST(GlFormatTest, EveryOtherFormatHasExactlyOneMapping) {
    for (uint32_t v = 1; v < pixtype::kFormatCount; ++v) {
        // Skips the same in-range values that the previous test expects to map to nothing; 0 is
        // excluded because the loop starts at 1.
        if (v == 132 || (v >= 114 && v <= 125)) {
            continue;
        }
        const auto m = pixtype::toGlFormat(P(v));
        // Comparing the two presence flags with EXPECT_NE fails both when neither slot is filled
        // and when both are.
        EXPECT_NE(bool(m.exact), bool(m.fallback)) << v;
    }
}

} // namespace
