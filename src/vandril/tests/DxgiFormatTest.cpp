#include "vandril/image/DxgiFormat.h"

#include "hostimg/Converter.h"
#include "hostimg/UniqueTexture.h"
#include "pixtype/FormatInfo.h"

#include <algorithm>
#include <array>
#include <optional>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using P = pixtype::Format;
using D = dxgi::Format;

struct Pair {
    P format;
    D dxgi;
};

// Every format with an exact DXGI equivalent, row by row.
const std::vector<Pair> kExact = {
    {P::A4R4G4B4_UNORM_PACK16, D::B4G4R4A4_UNORM}, {P::R5G6B5_UNORM_PACK16, D::B5G6R5_UNORM},
    {P::A1R5G5B5_UNORM_PACK16, D::B5G5R5A1_UNORM}, {P::R8_UNORM, D::R8_UNORM}, {P::R8_SNORM, D::R8_SNORM},
    {P::R8_UINT, D::R8_UINT}, {P::R8_SINT, D::R8_SINT}, {P::A8_UNORM, D::A8_UNORM},
    {P::R8G8_UNORM, D::R8G8_UNORM}, {P::R8G8_SNORM, D::R8G8_SNORM}, {P::R8G8_UINT, D::R8G8_UINT},
    {P::R8G8_SINT, D::R8G8_SINT}, {P::R8G8B8A8_UNORM, D::R8G8B8A8_UNORM}, {P::R8G8B8A8_SNORM, D::R8G8B8A8_SNORM},
    {P::R8G8B8A8_UINT, D::R8G8B8A8_UINT}, {P::R8G8B8A8_SINT, D::R8G8B8A8_SINT},
    {P::R8G8B8A8_SRGB, D::R8G8B8A8_UNORM_SRGB}, {P::B8G8R8A8_UNORM, D::B8G8R8A8_UNORM},
    {P::B8G8R8A8_SRGB, D::B8G8R8A8_UNORM_SRGB}, {P::B8G8R8X8_UNORM, D::B8G8R8X8_UNORM},
    {P::B8G8R8X8_SRGB, D::B8G8R8X8_UNORM_SRGB}, {P::A2B10G10R10_UNORM_PACK32, D::R10G10B10A2_UNORM},
    {P::A2B10G10R10_UINT_PACK32, D::R10G10B10A2_UINT}, {P::R16_UNORM, D::R16_UNORM}, {P::R16_SNORM, D::R16_SNORM},
    {P::R16_UINT, D::R16_UINT}, {P::R16_SINT, D::R16_SINT}, {P::R16_SFLOAT, D::R16_FLOAT},
    {P::R16G16_UNORM, D::R16G16_UNORM}, {P::R16G16_SNORM, D::R16G16_SNORM}, {P::R16G16_UINT, D::R16G16_UINT},
    {P::R16G16_SINT, D::R16G16_SINT}, {P::R16G16_SFLOAT, D::R16G16_FLOAT},
    {P::R16G16B16A16_UNORM, D::R16G16B16A16_UNORM}, {P::R16G16B16A16_SNORM, D::R16G16B16A16_SNORM},
    {P::R16G16B16A16_UINT, D::R16G16B16A16_UINT}, {P::R16G16B16A16_SINT, D::R16G16B16A16_SINT},
    {P::R16G16B16A16_SFLOAT, D::R16G16B16A16_FLOAT}, {P::R32_UINT, D::R32_UINT}, {P::R32_SINT, D::R32_SINT},
    {P::R32_SFLOAT, D::R32_FLOAT}, {P::R32G32_UINT, D::R32G32_UINT}, {P::R32G32_SINT, D::R32G32_SINT},
    {P::R32G32_SFLOAT, D::R32G32_FLOAT}, {P::R32G32B32_UINT, D::R32G32B32_UINT},
    {P::R32G32B32_SINT, D::R32G32B32_SINT}, {P::R32G32B32_SFLOAT, D::R32G32B32_FLOAT},
    {P::R32G32B32A32_UINT, D::R32G32B32A32_UINT}, {P::R32G32B32A32_SINT, D::R32G32B32A32_SINT},
    {P::R32G32B32A32_SFLOAT, D::R32G32B32A32_FLOAT}, {P::B10G11R11_UFLOAT_PACK32, D::R11G11B10_FLOAT},
    {P::E5B9G9R9_UFLOAT_PACK32, D::R9G9B9E5_SHAREDEXP}, {P::D16_UNORM, D::D16_UNORM},
    {P::D32_SFLOAT, D::D32_FLOAT}, {P::D24_UNORM_S8_UINT, D::D24_UNORM_S8_UINT},
    {P::D32_SFLOAT_S8_UINT, D::D32_FLOAT_S8X24_UINT}, {P::BC1_RGBA_UNORM_BLOCK, D::BC1_UNORM},
    {P::BC1_RGBA_SRGB_BLOCK, D::BC1_UNORM_SRGB}, {P::BC2_UNORM_BLOCK, D::BC2_UNORM},
    {P::BC2_SRGB_BLOCK, D::BC2_UNORM_SRGB}, {P::BC3_UNORM_BLOCK, D::BC3_UNORM}, {P::BC3_SRGB_BLOCK, D::BC3_UNORM_SRGB},
    {P::BC4_UNORM_BLOCK, D::BC4_UNORM}, {P::BC4_SNORM_BLOCK, D::BC4_SNORM}, {P::BC5_UNORM_BLOCK, D::BC5_UNORM},
    {P::BC5_SNORM_BLOCK, D::BC5_SNORM}, {P::BC6H_UFLOAT_BLOCK, D::BC6H_UF16}, {P::BC6H_SFLOAT_BLOCK, D::BC6H_SF16},
    {P::BC7_UNORM_BLOCK, D::BC7_UNORM}, {P::BC7_SRGB_BLOCK, D::BC7_UNORM_SRGB},
};

// Every format that only a converted DXGI format can hold.
std::vector<Pair> fallbackRows() {
    std::vector<Pair> rows = {
        {P::R4G4_UNORM_PACK8, D::B4G4R4A4_UNORM}, {P::R4G4B4A4_UNORM_PACK16, D::B4G4R4A4_UNORM},
        {P::B4G4R4A4_UNORM_PACK16, D::B4G4R4A4_UNORM}, {P::B5G6R5_UNORM_PACK16, D::B5G6R5_UNORM},
        {P::R5G5B5A1_UNORM_PACK16, D::B5G5R5A1_UNORM}, {P::B5G5R5A1_UNORM_PACK16, D::B5G5R5A1_UNORM},
        {P::R8_USCALED, D::R8_UINT}, {P::R8G8_USCALED, D::R8G8_UINT}, {P::R16_USCALED, D::R16_UINT},
        {P::R16G16_USCALED, D::R16G16_UINT}, {P::R16G16B16A16_USCALED, D::R16G16B16A16_UINT},
        {P::R8G8B8A8_USCALED, D::R8G8B8A8_UINT}, {P::R8_SSCALED, D::R8_SINT}, {P::R8G8_SSCALED, D::R8G8_SINT},
        {P::R16_SSCALED, D::R16_SINT}, {P::R16G16_SSCALED, D::R16G16_SINT},
        {P::R16G16B16A16_SSCALED, D::R16G16B16A16_SINT}, {P::R8G8B8A8_SSCALED, D::R8G8B8A8_SINT},
        {P::R8_SRGB, D::R8G8B8A8_UNORM_SRGB}, {P::R8G8_SRGB, D::R8G8B8A8_UNORM_SRGB},
        {P::R8G8B8_UNORM, D::R8G8B8A8_UNORM}, {P::R8G8B8_SNORM, D::R8G8B8A8_SNORM},
        {P::R8G8B8_USCALED, D::R8G8B8A8_UINT}, {P::R8G8B8_SSCALED, D::R8G8B8A8_SINT},
        {P::R8G8B8_UINT, D::R8G8B8A8_UINT}, {P::R8G8B8_SINT, D::R8G8B8A8_SINT},
        {P::R8G8B8_SRGB, D::R8G8B8A8_UNORM_SRGB}, {P::B8G8R8_UNORM, D::B8G8R8X8_UNORM},
        {P::B8G8R8_SRGB, D::B8G8R8X8_UNORM_SRGB}, {P::B8G8R8_SNORM, D::R8G8B8A8_SNORM},
        {P::B8G8R8_USCALED, D::R8G8B8A8_UINT}, {P::B8G8R8_SSCALED, D::R8G8B8A8_SINT},
        {P::B8G8R8_UINT, D::R8G8B8A8_UINT}, {P::B8G8R8_SINT, D::R8G8B8A8_SINT},
        {P::B8G8R8A8_SNORM, D::R8G8B8A8_SNORM}, {P::B8G8R8A8_USCALED, D::R8G8B8A8_UINT},
        {P::B8G8R8A8_SSCALED, D::R8G8B8A8_SINT}, {P::B8G8R8A8_UINT, D::R8G8B8A8_UINT},
        {P::B8G8R8A8_SINT, D::R8G8B8A8_SINT}, {P::A8B8G8R8_UNORM_PACK32, D::R8G8B8A8_UNORM},
        {P::A8B8G8R8_SNORM_PACK32, D::R8G8B8A8_SNORM}, {P::A8B8G8R8_USCALED_PACK32, D::R8G8B8A8_UINT},
        {P::A8B8G8R8_SSCALED_PACK32, D::R8G8B8A8_SINT}, {P::A8B8G8R8_UINT_PACK32, D::R8G8B8A8_UINT},
        {P::A8B8G8R8_SINT_PACK32, D::R8G8B8A8_SINT}, {P::A8B8G8R8_SRGB_PACK32, D::R8G8B8A8_UNORM_SRGB},
        {P::A2R10G10B10_UNORM_PACK32, D::R10G10B10A2_UNORM}, {P::A2R10G10B10_SNORM_PACK32, D::R16G16B16A16_SNORM},
        {P::A2R10G10B10_USCALED_PACK32, D::R10G10B10A2_UINT}, {P::A2R10G10B10_SSCALED_PACK32, D::R16G16B16A16_SINT},
        {P::A2R10G10B10_UINT_PACK32, D::R10G10B10A2_UINT}, {P::A2R10G10B10_SINT_PACK32, D::R16G16B16A16_SINT},
        {P::A2B10G10R10_SNORM_PACK32, D::R16G16B16A16_SNORM}, {P::A2B10G10R10_USCALED_PACK32, D::R10G10B10A2_UINT},
        {P::A2B10G10R10_SSCALED_PACK32, D::R16G16B16A16_SINT}, {P::A2B10G10R10_SINT_PACK32, D::R16G16B16A16_SINT},
        {P::R16G16B16_UNORM, D::R16G16B16A16_UNORM}, {P::R16G16B16_SNORM, D::R16G16B16A16_SNORM},
        {P::R16G16B16_USCALED, D::R16G16B16A16_UINT}, {P::R16G16B16_SSCALED, D::R16G16B16A16_SINT},
        {P::R16G16B16_UINT, D::R16G16B16A16_UINT}, {P::R16G16B16_SINT, D::R16G16B16A16_SINT},
        {P::R16G16B16_SFLOAT, D::R16G16B16A16_FLOAT}, {P::X8_D24_UNORM_PACK32, D::D24_UNORM_S8_UINT},
        {P::BC1_RGB_UNORM_BLOCK, D::R8G8B8A8_UNORM}, {P::BC1_RGB_SRGB_BLOCK, D::R8G8B8A8_UNORM_SRGB},
        {P::EAC_R11_UNORM_BLOCK, D::R16_UNORM}, {P::EAC_R11_SNORM_BLOCK, D::R16_SNORM},
        {P::EAC_R11G11_UNORM_BLOCK, D::R16G16_UNORM}, {P::EAC_R11G11_SNORM_BLOCK, D::R16G16_SNORM},
    };
    // ETC2, ASTC and PVRTC alternate unorm and sRGB in their runs.
    for (uint32_t v = uint32_t(P::ETC2_R8G8B8_UNORM_BLOCK); v <= uint32_t(P::ETC2_R8G8B8A8_SRGB_BLOCK); ++v) {
        rows.push_back({P(v), v % 2 == 1 ? D::R8G8B8A8_UNORM : D::R8G8B8A8_UNORM_SRGB});
    }
    for (uint32_t v = uint32_t(P::ASTC_4x4_UNORM_BLOCK); v <= uint32_t(P::ASTC_12x12_SRGB_BLOCK); ++v) {
        rows.push_back({P(v), v % 2 == 1 ? D::R8G8B8A8_UNORM : D::R8G8B8A8_UNORM_SRGB});
    }
    for (uint32_t v = 189; v <= 192; ++v) {
        rows.push_back({P(v), D::R8G8B8A8_UNORM});
    }
    for (uint32_t v = 193; v <= 196; ++v) {
        rows.push_back({P(v), D::R8G8B8A8_UNORM_SRGB});
    }
    return rows;
}

TEST(DxgiFormatTest, ExactFormatsTranslateBothWays) {
    ASSERT_EQ(kExact.size(), 70u);
    for (const Pair& row : kExact) {
        const auto mapping = pixtype::toDxgiFormat(row.format);
        EXPECT_EQ(mapping.exact, uint32_t(row.dxgi)) << "format " << uint32_t(row.format);
        EXPECT_FALSE(mapping.fallback) << "format " << uint32_t(row.format);
        EXPECT_EQ(pixtype::fromDxgiFormat(uint32_t(row.dxgi)), row.format) << "dxgi " << uint32_t(row.dxgi);
    }
}

TEST(DxgiFormatTest, FallbackFormatsHaveOnlyTheirClosestForm) {
    const std::vector<Pair> rows = fallbackRows();
    ASSERT_EQ(rows.size(), 112u);
    for (const Pair& row : rows) {
        const auto mapping = pixtype::toDxgiFormat(row.format);
        EXPECT_FALSE(mapping.exact) << "format " << uint32_t(row.format);
        EXPECT_EQ(mapping.fallback, uint32_t(row.dxgi)) << "format " << uint32_t(row.format);
    }
}

TEST(DxgiFormatTest, FifteenFormatsHaveNoDxgiForm) {
    std::set<uint32_t> none = {0, 131, 132};
    for (uint32_t v = 114; v <= 125; ++v) {
        none.insert(v);
    }
    ASSERT_EQ(none.size(), 15u);
    std::set<uint32_t> covered;
    for (const Pair& row : kExact) {
        covered.insert(uint32_t(row.format));
    }
    for (const Pair& row : fallbackRows()) {
        covered.insert(uint32_t(row.format));
    }
    for (uint32_t v = 0; v < 200; ++v) {
        const auto mapping = pixtype::toDxgiFormat(P(v));
        if (v >= pixtype::kFormatCount || none.contains(v)) {
            EXPECT_FALSE(mapping.exact || mapping.fallback) << "format " << v;
        } else {
            EXPECT_TRUE(covered.contains(v)) << "format " << v << " is in no table";
        }
    }
}

TEST(DxgiFormatTest, FallbacksReadBackAsTheirExactTwin) {
    EXPECT_EQ(pixtype::fromDxgiFormat(*pixtype::toDxgiFormat(P::X8_D24_UNORM_PACK32).fallback),
              P::D24_UNORM_S8_UINT);
}

// The viewer and the texture loader convert a texture whose format has only a
// fallback into the fallback's format: every such conversion must exist,
// except from depth formats and PVRTC, which nothing samples.
TEST(DxgiFormatTest, EveryFallbackIsAFormatTheTexelsConvertInto) {
    for (uint32_t v = 1; v < pixtype::kFormatCount; ++v) {
        const auto mapping = pixtype::toDxgiFormat(P(v));
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(P(v));
        if (mapping.exact || !mapping.fallback || info.isDepth || info.isStencil ||
            (v >= uint32_t(P::PVRTC1_2BPP_UNORM_BLOCK_IMG) && v <= uint32_t(P::PVRTC2_4BPP_SRGB_BLOCK_IMG))) {
            continue;
        }
        const std::optional<P> target = pixtype::fromDxgiFormat(*mapping.fallback);
        ASSERT_TRUE(target) << "format " << v;
        hostimg::TextureParams params;
        params.format = P(v);
        params.width = 8;
        params.height = 8;
        hostimg::UniqueTexture source(params);
        params.format = *target;
        hostimg::UniqueTexture converted(params);
        ASSERT_FALSE(source.empty() || converted.empty()) << "format " << v;
        EXPECT_EQ(hostimg::Converter(P(v), *target).convert(source, converted), hostimg::kConverted)
            << "format " << v << " into " << uint32_t(*target);
    }
}

TEST(DxgiFormatTest, RgbBc1IsShownDecodedAndOpaque) {
    // One block in three-colour mode (colour 0 not above colour 1) whose
    // texels all take index 3: black, and opaque since the format has no alpha.
    hostimg::TextureParams params;
    params.format = P::BC1_RGB_UNORM_BLOCK;
    params.width = 4;
    params.height = 4;
    hostimg::UniqueTexture source(params);
    const std::array<uint8_t, 8> block = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::ranges::copy(block, source.surfaceData<uint8_t>(0, 0, 0).begin());
    const P target = *pixtype::fromDxgiFormat(*pixtype::toDxgiFormat(P::BC1_RGB_UNORM_BLOCK).fallback);
    params.format = target;
    hostimg::UniqueTexture converted(params);
    ASSERT_EQ(hostimg::Converter(P::BC1_RGB_UNORM_BLOCK, target).convert(source, converted), hostimg::kConverted);
    const auto texels = converted.surfaceData<uint8_t>(0, 0, 0);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(texels[i * 4 + 3], 255) << "texel " << i;
        EXPECT_EQ(texels[i * 4], 0) << "texel " << i;
    }
}

TEST(DxgiFormatTest, NonExactDxgiValuesHaveNoFormat) {
    std::set<uint32_t> exact;
    for (const Pair& row : kExact) {
        exact.insert(uint32_t(row.dxgi));
    }
    for (uint32_t v : {0u, 1u, 27u, 70u, 66u, 68u, 89u, 100u, 114u, 116u, 130u, 132u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(pixtype::fromDxgiFormat(v)) << "dxgi " << v;
    }
    for (uint32_t v = 0; v < 140; ++v) {
        EXPECT_EQ(pixtype::fromDxgiFormat(v).has_value(), exact.contains(v)) << "dxgi " << v;
    }
}

struct NameCase {
    const char* name;
    uint32_t value;
    const char* expected;
};

class DxgiFormatNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DxgiFormatNameTest, NamesTheValue) { EXPECT_EQ(dxgiFormatName(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Values, DxgiFormatNameTest,
    testing::Values(NameCase{"Unknown", 0, "DXGI_FORMAT_UNKNOWN"},
                    NameCase{"First", 1, "DXGI_FORMAT_R32G32B32A32_TYPELESS"},
                    NameCase{"Typeless", 27, "DXGI_FORMAT_R8G8B8A8_TYPELESS"},
                    NameCase{"DepthStencil", 45, "DXGI_FORMAT_D24_UNORM_S8_UINT"},
                    NameCase{"Bc1", 71, "DXGI_FORMAT_BC1_UNORM"},
                    NameCase{"Bc7Srgb", 99, "DXGI_FORMAT_BC7_UNORM_SRGB"},
                    NameCase{"Opaque420", 106, "DXGI_FORMAT_420_OPAQUE"},
                    NameCase{"Last", 115, "DXGI_FORMAT_B4G4R4A4_UNORM"},
                    NameCase{"AfterLast", 116, "DXGI_FORMAT_UNKNOWN"},
                    NameCase{"P208", 130, "DXGI_FORMAT_P208"}, NameCase{"V208", 131, "DXGI_FORMAT_V208"},
                    NameCase{"V408", 132, "DXGI_FORMAT_V408"},
                    NameCase{"SamplerFeedbackIsNotNamed", 189, "DXGI_FORMAT_UNKNOWN"},
                    NameCase{"Gap", 0x7FFFFFFF, "DXGI_FORMAT_UNKNOWN"},
                    NameCase{"ForceUint", 0xFFFFFFFF, "DXGI_FORMAT_FORCE_UINT"}),
    [](const auto& info) { return std::string(info.param.name); });

class D3dFormatNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(D3dFormatNameTest, NamesTheValue) { EXPECT_STREQ(d3dFormatName(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Values, D3dFormatNameTest,
    testing::Values(NameCase{"Unknown", 0, "D3DFMT_UNKNOWN"}, NameCase{"R8G8B8", 20, "D3DFMT_R8G8B8"},
                    NameCase{"A16B16G16R16", 36, "D3DFMT_A16B16G16R16"}, NameCase{"Gap37", 37, ""},
                    NameCase{"Gap38", 38, ""}, NameCase{"P8", 41, "D3DFMT_P8"}, NameCase{"L8", 50, "D3DFMT_L8"},
                    NameCase{"A2W10V10U10", 67, "D3DFMT_A2W10V10U10"}, NameCase{"D24FS8", 83, "D3DFMT_D24FS8"},
                    NameCase{"NotNamed84", 84, ""}, NameCase{"NotNamed85", 85, ""},
                    NameCase{"Index32", 102, "D3DFMT_INDEX32"}, NameCase{"XrBias", 119, "D3DFMT_A2B10G10R10_XR_BIAS"},
                    NameCase{"BinaryBuffer", 199, "D3DFMT_BINARYBUFFER"}, NameCase{"FourCC", 0x31545844, ""},
                    NameCase{"ForceDword", 0x7FFFFFFF, "D3DFMT_FORCE_DWORD"},
                    NameCase{"AllOnes", 0xFFFFFFFF, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
