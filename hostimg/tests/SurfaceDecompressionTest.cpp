#include "DecompressTestUtil.h"
#include "hostimg/Decompression.h"
#include "hostimg/internal/BlockWalk.h"

#include <gtest/gtest.h>
#include <string>

using hostimg::decompressSurface;
using hostimg::TextureDimension;
using hostimg::TextureSpan;
using hostimg::TextureView;
using hostimg::UniqueTexture;
using pixtype::Format;
using namespace hostimg::test;

namespace {

constexpr uint32_t kFirstCompressed = uint32_t(Format::BC1_RGB_UNORM_BLOCK);
constexpr uint32_t kLastCompressed = uint32_t(Format::PVRTC2_4BPP_SRGB_BLOCK_IMG);

bool isPvrtc2(Format f) {
    return f == Format::PVRTC2_2BPP_UNORM_BLOCK_IMG || f == Format::PVRTC2_4BPP_UNORM_BLOCK_IMG ||
           f == Format::PVRTC2_2BPP_SRGB_BLOCK_IMG || f == Format::PVRTC2_4BPP_SRGB_BLOCK_IMG;
}

// --- Routes: every compressed format decodes into exactly its decompressed format

TEST(SurfaceDecompressionTest, EveryCompressedFormatDecodesIntoItsDecompressedFormatOnly) {
    for (uint32_t value = kFirstCompressed; value <= kLastCompressed; ++value) {
        const Format format = Format(value);
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
        UniqueTexture source = makeTexture(format, 32, 16);
        fillRandom(source, value);

        UniqueTexture right = makeTexture(info.decompressedFormat, 32, 16);
        const int32_t result = decompressIntoUntouched(source, 0, right);
        if (isPvrtc2(format)) {
            EXPECT_EQ(result, hostimg::kDecompressUnsupported) << value;
            EXPECT_TRUE(untouched(right)) << value;
            continue;
        }
        EXPECT_EQ(result, hostimg::kDecompressDone) << value;
        EXPECT_FALSE(untouched(right)) << value;

        // Any other destination format is refused before the source is read,
        // the sRGB twin and the four-channel format included.
        for (Format other : {Format::R32G32B32A32_SFLOAT, Format::R8G8B8A8_UNORM, Format::R8G8B8A8_SRGB,
                             Format::R8G8B8_UNORM, Format::R16G16B16A16_SFLOAT}) {
            if (other == info.decompressedFormat) {
                continue;
            }
            UniqueTexture wrong = makeTexture(other, 32, 16);
            EXPECT_EQ(decompressIntoUntouched(source, 0, wrong), hostimg::kDecompressRefused)
                << value << " into " << uint32_t(other);
            EXPECT_TRUE(untouched(wrong));
        }
    }
}

TEST(SurfaceDecompressionTest, DispatcherRefusesFormatsThatAreNotCompressed) {
    UniqueTexture source = makeTexture(Format::R8G8B8A8_UNORM, 4, 4);
    UniqueTexture destination = makeTexture(Format::R8G8B8A8_UNORM, 4, 4);
    for (uint32_t value : {0u, 39u, 134u, 197u, 0xFFFFFFFFu}) {
        EXPECT_EQ(decompressSurface(Format(value), TextureView(source).surface(0, 0, 0),
                                    TextureSpan(destination).surface(0, 0, 0)),
                  hostimg::kDecompressRefused)
            << value;
    }
}

// The destination's format is tested before the source: an empty source grid
// gives 2 only with the right destination.
TEST(SurfaceDecompressionTest, EmptySourceGivesTwoOnlyWithTheRightDestination) {
    UniqueTexture source = makeTexture(Format::BC1_RGB_UNORM_BLOCK, 8, 8);
    const hostimg::SurfaceView outOfRangeMip = TextureView(source).surface(0, 0, 5);
    UniqueTexture rgb = makeTexture(Format::R8G8B8_UNORM, 8, 8);
    UniqueTexture rgba = makeTexture(Format::R8G8B8A8_UNORM, 8, 8);
    EXPECT_EQ(
        decompressSurface(Format::BC1_RGB_UNORM_BLOCK, outOfRangeMip, TextureSpan(rgb).surface(0, 0, 0)),
        hostimg::kDecompressEmptySource);
    EXPECT_EQ(
        decompressSurface(Format::BC1_RGB_UNORM_BLOCK, outOfRangeMip, TextureSpan(rgba).surface(0, 0, 0)),
        hostimg::kDecompressRefused);
    EXPECT_EQ(decompressSurface(Format::BC1_RGB_UNORM_BLOCK, hostimg::SurfaceView(), hostimg::SurfaceSpan()),
              hostimg::kDecompressRefused);
}

// --- The gate on the surface view ----------------------------------------------

struct GateCase {
    const char* name;
    Format source;
    TextureDimension sourceDimension;
    uint32_t sourceWidth;
    uint32_t sourceLayer;
    Format destination;
    TextureDimension destinationDimension;
    uint32_t destinationWidth;
    uint32_t destinationLayer;
    uint32_t destinationFace;
    bool expected;
};

std::ostream& operator<<(std::ostream& os, const GateCase& c) {
    return os << c.name;
}

class DecompressToTest : public testing::TestWithParam<GateCase> {};

TEST_P(DecompressToTest, AcceptsOnlyMatchingSurfacesAndWritesNothingOtherwise) {
    const GateCase& c = GetParam();
    UniqueTexture source =
        makeTexture(c.source, c.sourceWidth, 8, {.dimension = c.sourceDimension, .arraySize = 2});
    fillRandom(source, 1, 0);
    fillRandom(source, 2, 1);
    UniqueTexture destination =
        makeTexture(c.destination, c.destinationWidth, 8, {.dimension = c.destinationDimension});
    for (uint32_t face = 0; face < TextureView(destination).faces(); ++face) {
        const auto bytes = destination.surfaceData<uint8_t>(0, face, 0);
        std::memset(bytes.data(), kUntouched, bytes.size());
    }
    const bool result =
        TextureView(source)
            .surface(c.sourceLayer, 0, 0)
            .decompressTo(TextureSpan(destination).surface(c.destinationLayer, c.destinationFace, 0));
    EXPECT_EQ(result, c.expected);
    if (!c.expected) {
        for (uint32_t face = 0; face < TextureView(destination).faces(); ++face) {
            for (uint8_t b : bytesOf(destination, 0, face)) {
                ASSERT_EQ(b, kUntouched);
            }
        }
    }
}

constexpr auto k2D = TextureDimension::Texture2D;

INSTANTIATE_TEST_SUITE_P(
    Gate, DecompressToTest,
    testing::Values(GateCase{"Bc1RgbaIntoUnorm", Format::BC1_RGBA_UNORM_BLOCK, k2D, 8, 0,
                             Format::R8G8B8A8_UNORM, k2D, 8, 0, 0, true},
                    GateCase{"AnyLayerIntoAnyLayer", Format::BC1_RGBA_UNORM_BLOCK, k2D, 8, 1,
                             Format::R8G8B8A8_UNORM, k2D, 8, 0, 0, true},
                    GateCase{"UncompressedSource", Format::R8G8B8A8_UNORM, k2D, 8, 0, Format::R8G8B8A8_UNORM,
                             k2D, 8, 0, 0, false},
                    GateCase{"Bc1RgbaIntoSrgb", Format::BC1_RGBA_UNORM_BLOCK, k2D, 8, 0,
                             Format::R8G8B8A8_SRGB, k2D, 8, 0, 0, false},
                    // Passes the gate as the four-channel decompressed format; the route refuses it.
                    GateCase{"Bc1RgbIntoFourChannels", Format::BC1_RGB_UNORM_BLOCK, k2D, 8, 0,
                             Format::R8G8B8A8_UNORM, k2D, 8, 0, 0, false},
                    GateCase{"TwoDimensionalIntoCube", Format::BC1_RGBA_UNORM_BLOCK, k2D, 8, 0,
                             Format::R8G8B8A8_UNORM, kCube, 8, 0, 0, false},
                    GateCase{"ExtentsDiffer", Format::BC3_UNORM_BLOCK, k2D, 8, 0, Format::R8G8B8A8_UNORM, k2D,
                             12, 0, 0, false},
                    GateCase{"SourceLayerOutOfRange", Format::BC7_UNORM_BLOCK, k2D, 8, 2,
                             Format::R8G8B8A8_UNORM, k2D, 8, 0, 0, false},
                    GateCase{"DestinationLayerOutOfRange", Format::BC7_UNORM_BLOCK, k2D, 8, 0,
                             Format::R8G8B8A8_UNORM, k2D, 8, 1, 0, false},
                    GateCase{"CubeFaceOutOfRange", Format::ETC2_R8G8B8A8_UNORM_BLOCK, kCube, 8, 0,
                             Format::R8G8B8A8_UNORM, kCube, 8, 0, 6, false},
                    GateCase{"EtcSourceLayerOutOfRange", Format::ETC2_R8G8B8_UNORM_BLOCK, k2D, 8, 2,
                             Format::R8G8B8_UNORM, k2D, 8, 0, 0, false},
                    GateCase{"EacDestinationLayerOutOfRange", Format::EAC_R11_UNORM_BLOCK, k2D, 8, 0,
                             Format::R16_UNORM, k2D, 8, 1, 0, false},
                    GateCase{"AstcSourceLayerOutOfRange", Format::ASTC_4x4_UNORM_BLOCK, k2D, 8, 2,
                             Format::R8G8B8A8_UNORM, k2D, 8, 0, 0, false},
                    GateCase{"PvrtcDestinationLayerOutOfRange", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, k2D, 8,
                             0, Format::R8G8B8A8_UNORM, k2D, 8, 1, 0, false},
                    GateCase{"PvrtcSourceLayerOutOfRange", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, k2D, 8, 2,
                             Format::R8G8B8A8_UNORM, k2D, 8, 0, 0, false}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// --- The block walk, called directly ---------------------------------------------

// Texel (i, j) of a decoded block holds the block's first byte and i, j.
void markStep(const uint8_t* block, hostimg::internal::TexelBytes<4>* scratch) {
    for (uint8_t j = 0; j < 3; ++j) {
        for (uint8_t i = 0; i < 4; ++i) {
            scratch[j * 4 + i].bytes = {block[0], i, j, 0x77};
        }
    }
}
using Rgba = hostimg::internal::TexelBytes<4>;
constexpr auto kWalk = hostimg::internal::decompressBlocks<4, 3, 2, Rgba, markStep>;

struct WalkCase {
    const char* name;
    uint32_t destinationWidth; // the grid is 5 x 4 blocks of 4 x 3 texels: 20 x 12
    uint32_t destinationHeight;
    int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const WalkCase& c) {
    return os << c.name;
}

class BlockWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(BlockWalkTest, PlacesEveryBlockAndClipsEdgeBlocks) {
    const WalkCase& c = GetParam();
    std::vector<uint8_t> blocks(5 * 4 * 2 * 2);
    for (size_t b = 0; b < blocks.size() / 2; ++b) {
        blocks[2 * b] = uint8_t(b);
    }
    const uint32_t depth = 2;
    std::vector<uint8_t> texels(size_t(c.destinationWidth) * c.destinationHeight * depth * 4 + 64,
                                kUntouched);
    const pixtype::BlockSurface grid{blocks.data(), blocks.size(), 5, 4, depth};
    const hostimg::TexelSurface image{texels.data(), texels.size() - 64, c.destinationWidth,
                                      c.destinationHeight, depth};
    ASSERT_EQ(kWalk(grid, image), c.expected);
    for (size_t i = texels.size() - 64; i < texels.size(); ++i) {
        ASSERT_EQ(texels[i], kUntouched);
    }
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < c.destinationHeight; ++y) {
            for (uint32_t x = 0; x < c.destinationWidth; ++x) {
                const uint8_t* t =
                    &texels[((size_t(z) * c.destinationHeight + y) * c.destinationWidth + x) * 4];
                const bool inGrid = x < 20 && y < 12;
                if (c.expected != hostimg::kDecompressDone || !inGrid) {
                    ASSERT_EQ(t[0], kUntouched) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(t[0], (z * 4 + y / 3) * 5 + x / 4) << x << "," << y << "," << z;
                ASSERT_EQ(t[1], x % 4);
                ASSERT_EQ(t[2], y % 3);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, BlockWalkTest,
    testing::Values(WalkCase{"SameAsGrid", 20, 12, hostimg::kDecompressDone},
                    WalkCase{"SmallestAllowed", 17, 10, hostimg::kDecompressDone},
                    WalkCase{"OneColumnTooNarrow", 16, 12, hostimg::kDecompressDestinationTooSmall},
                    WalkCase{"OneRowTooLow", 20, 9, hostimg::kDecompressDestinationTooSmall},
                    WalkCase{"OneWiderThanGrid", 21, 12, hostimg::kDecompressDone},
                    WalkCase{"LargerThanGrid", 26, 15, hostimg::kDecompressDone}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(SurfaceDecompressionTest, BlockWalkRefusesShortSourceAndDestinationBytes) {
    std::vector<uint8_t> blocks(5 * 4 * 2);
    std::vector<uint8_t> texels(20 * 12 * 4, kUntouched);
    const hostimg::TexelSurface image{texels.data(), texels.size(), 20, 12, 1};
    EXPECT_EQ(kWalk({blocks.data(), blocks.size() - 1, 5, 4, 1}, image), hostimg::kDecompressEmptySource);
    EXPECT_EQ(kWalk({nullptr, 0, 5, 4, 1}, image), hostimg::kDecompressEmptySource);
    EXPECT_EQ(kWalk({blocks.data(), blocks.size(), 0, 4, 1}, image), hostimg::kDecompressEmptySource);
    EXPECT_EQ(kWalk({blocks.data(), blocks.size(), 5, 4, 1}, {texels.data(), texels.size() - 1, 20, 12, 1}),
              hostimg::kDecompressDestinationTooSmall);
    EXPECT_EQ(kWalk({blocks.data(), blocks.size(), 5, 4, 1}, {texels.data(), texels.size(), 20, 12, 2}),
              hostimg::kDecompressDestinationTooSmall);
    for (uint8_t b : texels) {
        ASSERT_EQ(b, kUntouched);
    }
}

} // namespace

namespace {

// --- Block placement on whole surfaces of every block-by-block family --------

struct PlacementCase {
    const char* name;
    Format format;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

std::ostream& operator<<(std::ostream& os, const PlacementCase& c) {
    return os << c.name;
}

// Random blocks; for ASTC every other block is a void-extent block of a random
// colour, since most random ASTC bit patterns are illegal and decode to one
// colour.
std::vector<uint8_t> makeBlocks(Format format, size_t count, uint32_t seed) {
    const uint32_t blockBytes = pixtype::pixelFormatInfo(format).blockByteSize;
    std::vector<uint8_t> blocks(count * blockBytes);
    std::mt19937 random(seed);
    for (uint8_t& b : blocks) {
        b = uint8_t(random());
    }
    if (pixtype::pixelFormatInfo(format).compression == pixtype::Compression::ASTC) {
        constexpr uint8_t kVoidExtent[8] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        for (size_t i = 0; i < count; i += 2) {
            std::memcpy(&blocks[i * 16], kVoidExtent, 8);
        }
    }
    return blocks;
}

class BlockPlacementTest : public testing::TestWithParam<PlacementCase> {};

// Texel (x, y, z) of the surface equals texel (x mod BW, y mod BH) of its
// block decoded on its own as a one-block surface.
TEST_P(BlockPlacementTest, EveryTexelComesFromItsBlock) {
    const PlacementCase& c = GetParam();
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(c.format);
    const uint32_t bw = info.blockExtent.x;
    const uint32_t bh = info.blockExtent.y;
    const uint32_t blocksX = (c.width + bw - 1) / bw;
    const uint32_t blocksY = (c.height + bh - 1) / bh;
    const uint32_t blockBytes = info.blockByteSize;
    const uint32_t texelBytes = pixtype::pixelFormatInfo(info.decompressedFormat).blockByteSize;
    const std::vector<uint8_t> blocks =
        makeBlocks(c.format, size_t(blocksX) * blocksY * c.depth, c.width * 131 + c.height);

    UniqueTexture source = makeTexture(c.format, c.width, c.height, {.depth = c.depth});
    ASSERT_EQ(source.surfaceData<uint8_t>(0, 0, 0).size(), blocks.size());
    setBytes(source, blocks);
    bool ok = false;
    const UniqueTexture out = decompressed(source, info.decompressedFormat, &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint8_t> texels = bytesOf(out);
    ASSERT_EQ(texels.size(), size_t(c.width) * c.height * c.depth * texelBytes);

    // The whole-surface ETC2/EAC decoders decode only the first slice.
    const bool firstSliceOnly =
        info.compression == pixtype::Compression::ETC2 || info.compression == pixtype::Compression::EAC;
    for (uint32_t z = 0; z < c.depth; ++z) {
        for (uint32_t by = 0; by < blocksY; ++by) {
            for (uint32_t bx = 0; bx < blocksX; ++bx) {
                UniqueTexture one = makeTexture(c.format, bw, bh);
                const size_t index = (size_t(z) * blocksY + by) * blocksX + bx;
                setBytes(one, {blocks.begin() + long(index * blockBytes),
                               blocks.begin() + long((index + 1) * blockBytes)});
                const std::vector<uint8_t> reference = bytesOf(decompressed(one, info.decompressedFormat));
                for (uint32_t j = 0; j < bh && by * bh + j < c.height; ++j) {
                    for (uint32_t i = 0; i < bw && bx * bw + i < c.width; ++i) {
                        const size_t at =
                            ((size_t(z) * c.height + by * bh + j) * c.width + bx * bw + i) * texelBytes;
                        for (uint32_t k = 0; k < texelBytes; ++k) {
                            const uint8_t expected = z > 0 && firstSliceOnly
                                                         ? kUntouched
                                                         : reference[(j * bw + i) * texelBytes + k];
                            ASSERT_EQ(texels[at + k], expected)
                                << "block " << bx << "," << by << "," << z << " texel " << i << "," << j;
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, BlockPlacementTest,
    testing::Values(PlacementCase{"Bc3_16x16", Format::BC3_UNORM_BLOCK, 16, 16, 1},
                    PlacementCase{"Bc1Rgb_64x64", Format::BC1_RGB_UNORM_BLOCK, 64, 64, 1},
                    PlacementCase{"Bc7_30x30", Format::BC7_UNORM_BLOCK, 30, 30, 1},
                    PlacementCase{"Bc4_1x1", Format::BC4_UNORM_BLOCK, 1, 1, 1},
                    PlacementCase{"Bc4Snorm_6x6", Format::BC4_SNORM_BLOCK, 6, 6, 1},
                    PlacementCase{"Bc5_8x8x3", Format::BC5_UNORM_BLOCK, 8, 8, 3},
                    PlacementCase{"Bc5Snorm_7x5", Format::BC5_SNORM_BLOCK, 7, 5, 1},
                    PlacementCase{"Bc2Srgb_5x7", Format::BC2_SRGB_BLOCK, 5, 7, 1},
                    PlacementCase{"Bc6hSigned_10x6", Format::BC6H_SFLOAT_BLOCK, 10, 6, 1},
                    PlacementCase{"Astc4x4_16x16", Format::ASTC_4x4_UNORM_BLOCK, 16, 16, 1},
                    PlacementCase{"Astc8x8Srgb_64x32", Format::ASTC_8x8_SRGB_BLOCK, 64, 32, 1},
                    PlacementCase{"Astc4x4_17x17", Format::ASTC_4x4_UNORM_BLOCK, 17, 17, 1},
                    PlacementCase{"Astc12x12_1x1", Format::ASTC_12x12_UNORM_BLOCK, 1, 1, 1},
                    PlacementCase{"Astc6x6_13x13x4", Format::ASTC_6x6_UNORM_BLOCK, 13, 13, 4},
                    PlacementCase{"Astc10x8_100x50", Format::ASTC_10x8_UNORM_BLOCK, 100, 50, 1},
                    PlacementCase{"Astc5x4Srgb_9x9", Format::ASTC_5x4_SRGB_BLOCK, 9, 9, 1},
                    PlacementCase{"Etc2Rgb_8x8", Format::ETC2_R8G8B8_UNORM_BLOCK, 8, 8, 1},
                    PlacementCase{"Etc2Rgb8A1Srgb_6x6", Format::ETC2_R8G8B8A1_SRGB_BLOCK, 6, 6, 1},
                    PlacementCase{"Etc2Rgba_7x9", Format::ETC2_R8G8B8A8_UNORM_BLOCK, 7, 9, 1},
                    PlacementCase{"EacR11_5x5", Format::EAC_R11_UNORM_BLOCK, 5, 5, 1},
                    PlacementCase{"EacRg11Snorm_5x3", Format::EAC_R11G11_SNORM_BLOCK, 5, 3, 1},
                    PlacementCase{"Etc2Rgb_8x8x2", Format::ETC2_R8G8B8_UNORM_BLOCK, 8, 8, 2}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// sRGB sources decode to the same bytes as their UNORM twins; only the
// destination format tells them apart.
TEST(SurfaceDecompressionTest, SrgbAndUnormTwinsGiveIdenticalBytes) {
    const std::pair<Format, Format> twins[] = {
        {Format::BC1_RGB_UNORM_BLOCK, Format::BC1_RGB_SRGB_BLOCK},
        {Format::BC1_RGBA_UNORM_BLOCK, Format::BC1_RGBA_SRGB_BLOCK},
        {Format::BC3_UNORM_BLOCK, Format::BC3_SRGB_BLOCK},
        {Format::BC7_UNORM_BLOCK, Format::BC7_SRGB_BLOCK},
        {Format::ETC2_R8G8B8_UNORM_BLOCK, Format::ETC2_R8G8B8_SRGB_BLOCK},
        {Format::ETC2_R8G8B8A1_UNORM_BLOCK, Format::ETC2_R8G8B8A1_SRGB_BLOCK},
        {Format::ETC2_R8G8B8A8_UNORM_BLOCK, Format::ETC2_R8G8B8A8_SRGB_BLOCK},
        {Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, Format::PVRTC1_4BPP_SRGB_BLOCK_IMG},
        {Format::PVRTC1_2BPP_UNORM_BLOCK_IMG, Format::PVRTC1_2BPP_SRGB_BLOCK_IMG},
    };
    for (const auto& [unorm, srgb] : twins) {
        UniqueTexture a = makeTexture(unorm, 16, 16);
        UniqueTexture b = makeTexture(srgb, 16, 16);
        fillRandom(a, uint32_t(unorm));
        fillRandom(b, uint32_t(unorm));
        bool okA = false;
        bool okB = false;
        const UniqueTexture outA = decompressed(a, pixtype::pixelFormatInfo(unorm).decompressedFormat, &okA);
        const UniqueTexture outB = decompressed(b, pixtype::pixelFormatInfo(srgb).decompressedFormat, &okB);
        ASSERT_TRUE(okA && okB) << uint32_t(unorm);
        EXPECT_EQ(bytesOf(outA), bytesOf(outB)) << uint32_t(unorm);
    }
}

} // namespace
