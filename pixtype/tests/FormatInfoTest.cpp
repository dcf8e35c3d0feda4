/*
 * Tests the per-format records that pixelFormatInfo returns for Format values. Undefined and
 * out-of-range values must yield an all-default record, a few rows are checked field by field, and
 * the parameterized FormatChannelTest pins channel bit layouts. The remaining tests loop over
 * values 1 to 196 and derive the expected sizes, kind flags, sRGB twins, compressed-block sizes
 * and API bits from each format's name. Those loops index formatNames by value, so they rely on
 * PIXTYPE_FORMAT_LIST listing formats in value order, which EnumeratorsSitAtTheirValues
 * spot-checks.
 */
#include "pixtype/FormatInfo.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pixtype::ChannelInfo;
using pixtype::Compression;
using pixtype::Format;
using pixtype::FormatInfo;
using pixtype::pixelFormatInfo;

// Expands PIXTYPE_FORMAT_LIST once, stringizing each entry's first argument, so element v names
// the format the list places at position v. The static vector is built on the first call and
// shared after that.
const std::vector<std::string_view>& formatNames() {
    static const std::vector<std::string_view> names = {
#define PIXTYPE_NAME(name, layout, kind) #name,
        PIXTYPE_FORMAT_LIST(PIXTYPE_NAME)
#undef PIXTYPE_NAME
    };
    return names;
}

// Converts any 32-bit value, including ones that no enumerator holds, so the lookup can be probed
// beyond the list.
Format formatOf(uint32_t value) { return Format(value); }

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The default record has zero sizes, counts, masks and API bits, every flag false, UNDEFINED as
// its decompressed format, and 0xFF in each channelElement slot, the value the rows below use for
// a channel the format lacks.
void expectDefault(const FormatInfo& info) {
    EXPECT_EQ(info.blockByteSize, 0u);
    EXPECT_EQ(info.blockExtent, (pixtype::Extent3D{0, 0, 0}));
    EXPECT_EQ(info.componentCount, 0u);
    EXPECT_EQ(info.wideBlockByteSize, 0u);
    EXPECT_FALSE(info.hasSampler);
    EXPECT_FALSE(info.hasWriter);
    EXPECT_FALSE(info.isCompressed);
    EXPECT_EQ(info.channelMask, 0u);
    EXPECT_EQ(info.apiSupport, 0u);
    EXPECT_EQ(info.decompressedFormat, Format::UNDEFINED);
    for (uint8_t e : info.channelElement) {
        EXPECT_EQ(e, 0xFF);
    }
}

// 197 is the count of names, one past the highest enumerator, so it and the two larger values all
// lie outside the list.
TEST(FormatInfoTest, UndefinedAndOutOfRangeValuesGiveTheDefaultRecord) {
    expectDefault(pixelFormatInfo(Format::UNDEFINED));
    expectDefault(pixelFormatInfo(formatOf(197)));
    expectDefault(pixelFormatInfo(formatOf(0xFFFFFFFFu))); // -1 as a 32-bit value
    expectDefault(pixelFormatInfo(formatOf(0x80000000u)));
}

// These values are pinned at family borders. If the list shifted, every name-driven loop below
// would pair names with the wrong records.
TEST(FormatInfoTest, EnumeratorsSitAtTheirValues) {
    EXPECT_EQ(uint32_t(Format::A4R4G4B4_UNORM_PACK16), 4u);
    EXPECT_EQ(uint32_t(Format::A8_UNORM), 17u);
    EXPECT_EQ(uint32_t(Format::B8G8R8X8_UNORM), 53u);
    EXPECT_EQ(uint32_t(Format::B8G8R8X8_SRGB), 54u);
    EXPECT_EQ(uint32_t(Format::A8B8G8R8_UNORM_PACK32), 55u);
    EXPECT_EQ(uint32_t(Format::R16_UNORM), 74u);
    EXPECT_EQ(uint32_t(Format::R64G64B64A64_SFLOAT), 125u);
    EXPECT_EQ(uint32_t(Format::B10G11R11_UFLOAT_PACK32), 126u);
    EXPECT_EQ(uint32_t(Format::D32_SFLOAT_S8_UINT), 134u);
    EXPECT_EQ(uint32_t(Format::BC1_RGB_UNORM_BLOCK), 135u);
    EXPECT_EQ(uint32_t(Format::EAC_R11G11_SNORM_BLOCK), 160u);
    EXPECT_EQ(uint32_t(Format::ASTC_4x4_UNORM_BLOCK), 161u);
    EXPECT_EQ(uint32_t(Format::ASTC_4x4_SRGB_BLOCK), 162u);
    EXPECT_EQ(uint32_t(Format::ASTC_12x12_SRGB_BLOCK), 188u);
    EXPECT_EQ(uint32_t(Format::PVRTC1_2BPP_UNORM_BLOCK_IMG), 189u);
    EXPECT_EQ(uint32_t(Format::PVRTC2_4BPP_SRGB_BLOCK_IMG), 196u);
    EXPECT_EQ(formatNames().size(), 197u);
}

// The telling rows, field by field.
TEST(FormatInfoTest, R8G8B8A8UnormRow) {
    const FormatInfo& i = pixelFormatInfo(Format::R8G8B8A8_UNORM);
    EXPECT_EQ(i.blockByteSize, 4u);
    EXPECT_EQ(i.blockExtent, (pixtype::Extent3D{1, 1, 1}));
    EXPECT_EQ(i.componentCount, 4u);
    // The narrow and wide sizes agree here: four components of 4 bytes each give 16 both ways, per
    // texel and per one-texel block.
    EXPECT_EQ(i.narrowTexelByteSize, 16u);
    EXPECT_EQ(i.narrowBlockByteSize, 16u);
    EXPECT_EQ(i.wideTexelByteSize, 16u);
    EXPECT_EQ(i.wideBlockByteSize, 16u);
    EXPECT_TRUE(i.hasAlpha && i.isNormalized);
    EXPECT_FALSE(i.isSigned || i.isScaled || i.isInteger || i.isFloat || i.isSRGB || i.isPacked || i.isDepth ||
                 i.isStencil || i.isCompressed);
    EXPECT_EQ(i.compression, Compression::None);
    EXPECT_EQ(i.apiSupport, 0xFu);
    EXPECT_EQ(i.channelMask, 0xFu);
    // Each ChannelInfo holds a mask, a bit count and a shift, and the mask is the low count bits
    // moved up by the shift: 0xFF << 8 = 0xFF00 for green.
    EXPECT_EQ(i.channels[0], (ChannelInfo{0xFF, 8, 0}));
    EXPECT_EQ(i.channels[1], (ChannelInfo{0xFF00, 8, 8}));
    EXPECT_EQ(i.channels[2], (ChannelInfo{0xFF0000, 8, 16}));
    EXPECT_EQ(i.channels[3], (ChannelInfo{0xFF000000, 8, 24}));
    EXPECT_EQ(i.channelElement, (std::array<uint8_t, 4>{0, 1, 2, 3}));
    EXPECT_TRUE(i.hasWriter && i.hasSampler);
}

TEST(FormatInfoTest, B8G8R8X8UnormRow) {
    const FormatInfo& i = pixelFormatInfo(Format::B8G8R8X8_UNORM);
    EXPECT_EQ(i.blockByteSize, 4u);
    EXPECT_EQ(i.componentCount, 3u);
    // Only three components count because X is skipped, so narrow is 3 * 4 = 12 while wide stays 4
    // * 4 = 16.
    EXPECT_EQ(i.narrowBlockByteSize, 12u);
    EXPECT_EQ(i.wideBlockByteSize, 16u);
    EXPECT_TRUE(i.isNormalized);
    EXPECT_FALSE(i.hasAlpha || i.isPacked);
    EXPECT_EQ(i.apiSupport, 0x7u);
    EXPECT_EQ(i.channelMask, 0x7u);
    // Blue takes the low byte, so red, channel 0, sits at shift 16.
    EXPECT_EQ(i.channels[0], (ChannelInfo{0xFF0000, 8, 16}));
    EXPECT_EQ(i.channels[1], (ChannelInfo{0xFF00, 8, 8}));
    EXPECT_EQ(i.channels[2], (ChannelInfo{0xFF, 8, 0}));
    EXPECT_EQ(i.channels[3], (ChannelInfo{}));
    // channelElement gives, for each of R, G, B and A, the element that holds it. Red is element 2
    // because blue comes first, and the absent alpha is 0xFF.
    EXPECT_EQ(i.channelElement, (std::array<uint8_t, 4>{2, 1, 0, 0xFF}));
    EXPECT_TRUE(i.hasWriter && i.hasSampler);
}

TEST(FormatInfoTest, R16G16B16UnormRow) {
    const FormatInfo& i = pixelFormatInfo(Format::R16G16B16_UNORM);
    EXPECT_EQ(i.blockByteSize, 6u);
    EXPECT_EQ(i.componentCount, 3u);
    EXPECT_EQ(i.narrowBlockByteSize, 12u);
    EXPECT_EQ(i.wideBlockByteSize, 16u);
    EXPECT_EQ(i.apiSupport, 0xCu);
    EXPECT_EQ(i.channelMask, 0x7u);
    // No masks are recorded for this row, yet channelElement still places its three components.
    for (const ChannelInfo& c : i.channels) {
        EXPECT_EQ(c, ChannelInfo{});
    }
    EXPECT_EQ(i.channelElement, (std::array<uint8_t, 4>{0, 1, 2, 0xFF}));
}

TEST(FormatInfoTest, D24UnormS8UintRow) {
    const FormatInfo& i = pixelFormatInfo(Format::D24_UNORM_S8_UINT);
    EXPECT_EQ(i.blockByteSize, 4u);
    EXPECT_EQ(i.componentCount, 2u);
    EXPECT_EQ(i.narrowBlockByteSize, 8u);
    EXPECT_EQ(i.wideBlockByteSize, 16u);
    EXPECT_TRUE(i.isNormalized && i.isDepth && i.isStencil);
    EXPECT_FALSE(i.isInteger || i.isPacked || i.hasAlpha);
    EXPECT_EQ(i.apiSupport, 0xFu);
    // channelMask 0x30 sets two bits above the four colour bits and none of the colour bits,
    // giving componentCount 2, while channelElement places no colour channel.
    EXPECT_EQ(i.channelMask, 0x30u);
    EXPECT_EQ(i.channelElement, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(i.hasWriter || i.hasSampler);
}

TEST(FormatInfoTest, Bc1RgbUnormRow) {
    const FormatInfo& i = pixelFormatInfo(Format::BC1_RGB_UNORM_BLOCK);
    EXPECT_EQ(i.blockByteSize, 8u);
    EXPECT_EQ(i.blockExtent, (pixtype::Extent3D{4, 4, 1}));
    EXPECT_EQ(i.componentCount, 3u);
    EXPECT_EQ(i.narrowTexelByteSize, 12u);
    // A 4 x 4 block of 16 texels decompresses to 16 * 3 * 4 = 192 narrow bytes and 16 * 16 = 256
    // wide bytes.
    EXPECT_EQ(i.narrowBlockByteSize, 192u);
    EXPECT_EQ(i.wideTexelByteSize, 16u);
    EXPECT_EQ(i.wideBlockByteSize, 256u);
    EXPECT_TRUE(i.isNormalized && i.isPacked && i.isCompressed);
    EXPECT_FALSE(i.hasAlpha || i.isSRGB);
    EXPECT_EQ(i.compression, Compression::BC);
    EXPECT_EQ(i.decompressedFormat, Format::R8G8B8_UNORM);
    EXPECT_EQ(i.decompressedRgbaFormat, Format::R8G8B8A8_UNORM);
    EXPECT_EQ(i.apiSupport, 0xCu);
    EXPECT_EQ(i.channelMask, 0x7u);
    EXPECT_FALSE(i.hasWriter);
    EXPECT_TRUE(i.hasSampler);
}

TEST(FormatInfoTest, Astc8x5UnormRow) {
    const FormatInfo& i = pixelFormatInfo(Format::ASTC_8x5_UNORM_BLOCK);
    EXPECT_EQ(i.blockByteSize, 16u);
    EXPECT_EQ(i.blockExtent, (pixtype::Extent3D{8, 5, 1}));
    EXPECT_EQ(i.componentCount, 4u);
    // 40 texels * 4 components * 4 bytes = 640, and with four components narrow equals wide.
    EXPECT_EQ(i.narrowBlockByteSize, 640u);
    EXPECT_EQ(i.wideBlockByteSize, 640u);
    EXPECT_TRUE(i.hasAlpha && i.isNormalized && i.isPacked && i.isCompressed);
    EXPECT_EQ(i.compression, Compression::ASTC);
    EXPECT_EQ(i.decompressedFormat, Format::R8G8B8A8_UNORM);
    // An already four-channel decompressed format leaves decompressedRgbaFormat UNDEFINED; only
    // three-channel families fill it, as CompressedBlocksFollowTheFamilyTable checks.
    EXPECT_EQ(i.decompressedRgbaFormat, Format::UNDEFINED);
    EXPECT_EQ(i.apiSupport, 0xCu);
    EXPECT_EQ(i.channelMask, 0xFu);
    EXPECT_TRUE(i.hasSampler);
}

TEST(FormatInfoTest, EdgeRows) {
    const FormatInfo& a8 = pixelFormatInfo(Format::A8_UNORM);
    EXPECT_TRUE(a8.hasAlpha);
    EXPECT_EQ(a8.channelMask, 0x8u);
    EXPECT_EQ(a8.componentCount, 1u);
    // The lone alpha byte fills slot 3 with mask 0xFF at shift 0, and channelElement maps alpha to
    // element 0.
    EXPECT_EQ(a8.channels[3], (ChannelInfo{0xFF, 8, 0}));
    EXPECT_EQ(a8.channelElement, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0}));

    EXPECT_EQ(pixelFormatInfo(Format::D16_UNORM_S8_UINT).blockByteSize, 4u);
    EXPECT_EQ(pixelFormatInfo(Format::D32_SFLOAT_S8_UINT).blockByteSize, 8u);
    EXPECT_TRUE(pixelFormatInfo(Format::D32_SFLOAT_S8_UINT).isSigned);
    EXPECT_TRUE(pixelFormatInfo(Format::D32_SFLOAT_S8_UINT).isFloat);
    EXPECT_TRUE(pixelFormatInfo(Format::S8_UINT).isInteger);
    const FormatInfo& x8d24 = pixelFormatInfo(Format::X8_D24_UNORM_PACK32);
    EXPECT_TRUE(x8d24.isPacked);
    EXPECT_EQ(x8d24.componentCount, 1u);

    const FormatInfo& pvrtc = pixelFormatInfo(Format::PVRTC1_2BPP_UNORM_BLOCK_IMG);
    EXPECT_EQ(pvrtc.blockByteSize, 8u);
    EXPECT_EQ(pvrtc.blockExtent, (pixtype::Extent3D{8, 4, 1}));
    // 8 x 4 = 32 texels * 4 components * 4 bytes = 512.
    EXPECT_EQ(pvrtc.narrowBlockByteSize, 512u);
    EXPECT_FALSE(pvrtc.hasSampler);
    EXPECT_EQ(pvrtc.compression, Compression::PVRTC);

    for (Format f : {Format::BC1_RGBA_UNORM_BLOCK, Format::BC1_RGBA_SRGB_BLOCK}) {
        EXPECT_EQ(pixelFormatInfo(f).decompressedRgbaFormat, Format::UNDEFINED);
    }
    EXPECT_EQ(pixelFormatInfo(Format::BC1_RGBA_UNORM_BLOCK).decompressedFormat, Format::R8G8B8A8_UNORM);
    EXPECT_EQ(pixelFormatInfo(Format::BC1_RGBA_SRGB_BLOCK).decompressedFormat, Format::R8G8B8A8_SRGB);
    EXPECT_EQ(pixelFormatInfo(Format::EAC_R11G11_SNORM_BLOCK).decompressedFormat, Format::R16G16_SNORM);
    EXPECT_EQ(pixelFormatInfo(Format::BC6H_SFLOAT_BLOCK).decompressedRgbaFormat, Format::R16G16B16A16_SFLOAT);
    EXPECT_TRUE(pixelFormatInfo(Format::BC6H_UFLOAT_BLOCK).isFloat);
    EXPECT_FALSE(pixelFormatInfo(Format::BC6H_UFLOAT_BLOCK).isSigned);
    EXPECT_EQ(pixelFormatInfo(Format::ASTC_12x10_SRGB_BLOCK).blockExtent, (pixtype::Extent3D{12, 10, 1}));
}

// PrintTo makes gtest show the case name instead of the struct's raw bytes in failure messages.
struct ChannelCase {
    const char* name;
    Format format;
    std::array<ChannelInfo, 4> channels;
    friend void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }
};

class FormatChannelTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(FormatChannelTest, ChannelsLieWhereTheNameSays) {
    EXPECT_EQ(pixelFormatInfo(GetParam().format).channels, GetParam().channels);
}

// The Empty cases expect all four ChannelInfo slots to be default, like R16G16B16 above. Packed
// rows put the first named channel in the high bits, as with alpha at 0xF000 in A4R4G4B4.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatChannelTest,
    testing::Values(
        ChannelCase{"R5G6B5", Format::R5G6B5_UNORM_PACK16, {{{0xF800, 5, 11}, {0x07E0, 6, 5}, {0x001F, 5, 0}, {}}}},
        ChannelCase{"B8G8R8", Format::B8G8R8_UNORM, {{{0xFF0000, 8, 16}, {0xFF00, 8, 8}, {0xFF, 8, 0}, {}}}},
        ChannelCase{"A2R10G10B10",
                    Format::A2R10G10B10_UNORM_PACK32,
                    {{{0x3FF00000, 10, 20}, {0xFFC00, 10, 10}, {0x3FF, 10, 0}, {0xC0000000, 2, 30}}}},
        ChannelCase{"A4R4G4B4",
                    Format::A4R4G4B4_UNORM_PACK16,
                    {{{0x0F00, 4, 8}, {0x00F0, 4, 4}, {0x000F, 4, 0}, {0xF000, 4, 12}}}},
        ChannelCase{"B10G11R11",
                    Format::B10G11R11_UFLOAT_PACK32,
                    {{{0x7FF, 11, 0}, {0x3FF800, 11, 11}, {0xFFC00000, 10, 22}, {}}}},
        ChannelCase{"E5B9G9R9",
                    Format::E5B9G9R9_UFLOAT_PACK32,
                    {{{0x1FF, 9, 0}, {0x3FE00, 9, 9}, {0x7FC0000, 9, 18}, {}}}},
        ChannelCase{"R32Sfloat", Format::R32_SFLOAT, {{{0xFFFFFFFF, 32, 0}, {}, {}, {}}}},
        ChannelCase{"R16G16Uint", Format::R16G16_UINT, {{{0xFFFF, 16, 0}, {0xFFFF0000, 16, 16}, {}, {}}}},
        ChannelCase{"R16G16B16A16Empty", Format::R16G16B16A16_UNORM, {}},
        ChannelCase{"R32G32Empty", Format::R32G32_SFLOAT, {}}, ChannelCase{"D16Empty", Format::D16_UNORM, {}}),
    [](const testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

// Bits of the channels named in an uncompressed format's name; X8 counts, the
// shared exponent E5 counts, D/S count.
uint32_t nameBits(std::string_view name) {
    uint32_t bits = 0;
    // Only the part before the first '_' is scanned, so UNORM or PACK16 adds nothing.
    for (size_t i = 0; i < name.size() && name[i] != '_'; ++i) {
        // A counted letter followed by digits adds that number: R5G6B5 gives 5 + 6 + 5 = 16, and
        // E5B9G9R9 gives 32.
        if (std::string_view("RGBAXDSE").find(name[i]) != std::string_view::npos && i + 1 < name.size() &&
            name[i + 1] >= '0' && name[i + 1] <= '9') {
            uint32_t n = 0;
            size_t j = i + 1;
            while (j < name.size() && name[j] >= '0' && name[j] <= '9') {
                n = n * 10 + uint32_t(name[j] - '0');
                ++j;
            }
            bits += n;
        }
    }
    // X8_D24 and D16_UNORM_S8 spread their channels over two name parts.
    const size_t second = name.find("_D");
    // For X8_D24_UNORM_PACK32, the first part gives 8 and the recursion on D24_UNORM_PACK32 adds
    // 24, for 32 in all.
    if (second != std::string_view::npos && name.starts_with("X8")) {
        bits += nameBits(name.substr(second + 1));
    }
    const size_t stencil = name.find("_S8");
    // D24_UNORM_S8_UINT gets 24 from its first part and 8 here, for 32 bits. The lone S8_UINT is
    // already counted by its first part and holds no "_S8".
    if (stencil != std::string_view::npos && name.starts_with("D")) {
        bits += 8;
    }
    return bits;
}

TEST(FormatInfoTest, UncompressedSizesFollowTheName) {
    for (uint32_t v = 1; v <= 134; ++v) {
        const std::string_view name = formatNames()[v];
        const FormatInfo& i = pixelFormatInfo(formatOf(v));
        SCOPED_TRACE(std::string(name));
        uint32_t expected = nameBits(name) / 8;
        // These two rows are wider than their name bits: 24 bits would give 3 bytes and 40 bits
        // would give 5.
        if (name == "D16_UNORM_S8_UINT") {
            expected = 4;
        } else if (name == "D32_SFLOAT_S8_UINT") {
            expected = 8;
        }
        EXPECT_EQ(i.blockByteSize, expected);
        EXPECT_EQ(i.blockExtent, (pixtype::Extent3D{1, 1, 1}));
        // Values 114 to 125 use 8-byte elements and every other uncompressed format uses 4, in
        // both the narrow and wide sizes.
        const uint32_t element = (v >= 114 && v <= 125) ? 8 : 4;
        // componentCount is the number of set channelMask bits: 0x30 for D24_UNORM_S8_UINT gives
        // 2.
        EXPECT_EQ(i.componentCount, uint32_t(__builtin_popcount(i.channelMask)));
        EXPECT_EQ(i.narrowTexelByteSize, i.componentCount * element);
        EXPECT_EQ(i.narrowBlockByteSize, i.narrowTexelByteSize);
        EXPECT_EQ(i.wideTexelByteSize, 4 * element);
        EXPECT_EQ(i.wideBlockByteSize, i.wideTexelByteSize);
        EXPECT_EQ(i.isPacked, contains(name, "_PACK"));
        // Writers and samplers stop at 127, so the depth-stencil values 128 to 134 have neither.
        EXPECT_EQ(i.hasWriter, v <= 127);
        EXPECT_EQ(i.hasSampler, v <= 127);
        EXPECT_FALSE(i.isCompressed);
        EXPECT_EQ(i.hasAlpha, (i.channelMask & 0x8) != 0);
    }
}

TEST(FormatInfoTest, KindFlagsFollowTheSuffix) {
    for (uint32_t v = 1; v < 197; ++v) {
        const std::string_view name = formatNames()[v];
        const FormatInfo& i = pixelFormatInfo(formatOf(v));
        SCOPED_TRACE(std::string(name));
        const bool depthStencil = v >= 128 && v <= 134;
        // For combined depth-stencil names, only the part before "_S8" decides the depth flags, so
        // D24_UNORM_S8_UINT is normalized but not integer. Without "_S8", find returns npos and
        // the whole name is kept.
        const std::string_view depthPart = depthStencil ? name.substr(0, name.find("_S8") == 0 ? name.size()
                                                                                                 : name.find("_S8"))
                                                        : name;
        EXPECT_EQ(i.isSRGB, contains(name, "SRGB"));
        EXPECT_EQ(i.isScaled, contains(name, "SCALED"));
        // SRGB counts as normalized even though the name has no NORM.
        EXPECT_EQ(i.isNormalized, contains(depthPart, "NORM") || contains(name, "SRGB"));
        EXPECT_EQ(i.isFloat, contains(depthPart, "FLOAT"));
        // The S-prefixed suffixes mark signed data, so D32_SFLOAT_S8_UINT is signed and float
        // through its depth part.
        EXPECT_EQ(i.isSigned,
                  contains(depthPart, "SNORM") || contains(depthPart, "SSCALED") || contains(depthPart, "SINT") ||
                      contains(depthPart, "SFLOAT"));
        // S8_UINT alone is integer, but a depth format with a stencil part is not, even though its
        // name contains UINT.
        const bool combined = depthStencil && contains(name, "_S8") && !name.starts_with("S8");
        EXPECT_EQ(i.isInteger, !combined && (contains(name, "UINT") || contains(name, "SINT")));
        EXPECT_EQ(i.isCompressed, v >= 135);
        // Depth is read from a leading D or an X8_D prefix. Stencil needs both the depth-stencil
        // range and S8 in the name.
        EXPECT_EQ(i.isDepth, name.starts_with("D") || name.starts_with("X8_D"));
        EXPECT_EQ(i.isStencil, depthStencil && contains(name, "S8"));
    }
}

TEST(FormatInfoTest, SrgbFormatsMatchTheirUnormTwins) {
    int twins = 0;
    for (uint32_t v = 1; v < 197; ++v) {
        const std::string name(formatNames()[v]);
        const size_t at = name.find("SRGB");
        if (at == std::string::npos) {
            continue;
        }
        // Replacing the four-letter SRGB with UNORM turns BC7_SRGB_BLOCK into BC7_UNORM_BLOCK. The
        // inner loop keeps the last value with that name, or 0 if there is none.
        const std::string twinName = name.substr(0, at) + "UNORM" + name.substr(at + 4);
        uint32_t twin = 0;
        for (uint32_t w = 1; w < 197; ++w) {
            twin = formatNames()[w] == twinName ? w : twin;
        }
        ASSERT_NE(twin, 0u) << name;
        ++twins;
        const FormatInfo& s = pixelFormatInfo(formatOf(v));
        const FormatInfo& u = pixelFormatInfo(formatOf(twin));
        SCOPED_TRACE(name);
        // The twins must share sizes, block extent, channel layout, and writer and sampler
        // support.
        EXPECT_TRUE(s.isNormalized && s.isSRGB);
        EXPECT_EQ(s.blockByteSize, u.blockByteSize);
        EXPECT_EQ(s.blockExtent, u.blockExtent);
        EXPECT_EQ(s.narrowBlockByteSize, u.narrowBlockByteSize);
        EXPECT_EQ(s.wideBlockByteSize, u.wideBlockByteSize);
        EXPECT_EQ(s.channelMask, u.channelMask);
        EXPECT_EQ(s.channels, u.channels);
        EXPECT_EQ(s.channelElement, u.channelElement);
        EXPECT_EQ(s.hasSampler, u.hasSampler);
        EXPECT_EQ(s.hasWriter, u.hasWriter);
    }
    EXPECT_EQ(twins, 7 + 1 + 5 + 3 + 14 + 4); // byte rows and B8G8R8X8, A8B8G8R8, BC, ETC2, ASTC, PVRTC
}

TEST(FormatInfoTest, CompressedBlocksFollowTheFamilyTable) {
    for (uint32_t v = 135; v < 197; ++v) {
        const std::string_view name = formatNames()[v];
        const FormatInfo& i = pixelFormatInfo(formatOf(v));
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(i.isPacked && i.isCompressed);
        EXPECT_FALSE(i.hasWriter);
        // Samplers stop at 188, the last ASTC value, so the PVRTC values 189 to 196 have none.
        EXPECT_EQ(i.hasSampler, v <= 188);
        // Narrow and wide sizes scale with the block's texel count, which is 40 for ASTC 8x5.
        const uint32_t texels = i.blockExtent.x * i.blockExtent.y * i.blockExtent.z;
        EXPECT_EQ(i.narrowBlockByteSize, i.componentCount * 4 * texels);
        EXPECT_EQ(i.wideBlockByteSize, 16 * texels);
        EXPECT_NE(i.decompressedFormat, Format::UNDEFINED);
        for (const ChannelInfo& c : i.channels) {
            EXPECT_EQ(c, ChannelInfo{});
        }
        if (name.starts_with("ASTC")) {
            EXPECT_EQ(i.blockByteSize, 16u);
            EXPECT_EQ(i.compression, Compression::ASTC);
        }
        // The trailing underscores keep names such as BC1_RGBA_... out, because they do not start
        // with BC1_RGB_. Only these families get an RGBA target and componentCount 3.
        const bool threeChannels = name.starts_with("BC1_RGB_") || name.starts_with("BC6H") ||
                                   name.starts_with("ETC2_R8G8B8_");
        EXPECT_EQ(i.decompressedRgbaFormat != Format::UNDEFINED, threeChannels);
        EXPECT_EQ(i.componentCount == 3, threeChannels);
    }
}

TEST(FormatInfoTest, ApiSupportFollowsTheFourLists) {
    for (uint32_t v = 1; v < 197; ++v) {
        const std::string_view name = formatNames()[v];
        const uint32_t api = pixelFormatInfo(formatOf(v)).apiSupport;
        SCOPED_TRACE(std::string(name));
        // apiSupport takes only four values, and its two low bits are always set or clear
        // together.
        EXPECT_TRUE(api == 0x7 || api == 0x8 || api == 0xC || api == 0xF);
        EXPECT_EQ((api & 1) != 0, (api & 2) != 0);
        // Values 4, 17, 53 and 54 are A4R4G4B4_UNORM_PACK16, A8_UNORM and the two B8G8R8X8
        // formats, as pinned above.
        if (v == 4 || v == 17 || v == 53 || v == 54) {
            EXPECT_EQ(api, 0x7u);
        } else if (v >= 114 && v <= 125) {
            EXPECT_EQ(api, 0x8u);
        } else if (contains(name, "SCALED") && !name.starts_with("R16G16B16A16")) {
            // R16G16B16A16 USCALED/SSCALED (97, 98) stand in the 0xC list.
            EXPECT_EQ(api, 0x8u);
        } else {
            // Every other format must carry bit 2 or bit 3.
            EXPECT_NE(api & 0xC, 0u);
        }
    }
    // These spot-check single values, including the R16G16B16A16 scaled exception and two depth
    // rows.
    EXPECT_EQ(pixelFormatInfo(Format::R16G16B16A16_USCALED).apiSupport, 0xCu);
    EXPECT_EQ(pixelFormatInfo(Format::B8G8R8A8_SRGB).apiSupport, 0xFu);
    EXPECT_EQ(pixelFormatInfo(Format::BC7_SRGB_BLOCK).apiSupport, 0xFu);
    EXPECT_EQ(pixelFormatInfo(Format::ETC2_R8G8B8_UNORM_BLOCK).apiSupport, 0xCu);
    EXPECT_EQ(pixelFormatInfo(Format::D24_UNORM_S8_UINT).apiSupport, 0xFu);
    EXPECT_EQ(pixelFormatInfo(Format::X8_D24_UNORM_PACK32).apiSupport, 0xCu);
}

} // namespace
