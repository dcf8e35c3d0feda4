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
        const TextureView view(source);

        UniqueTexture right = makeTexture(info.decompressedFormat, 32, 16);
        fill(right, kUntouched);
        const int32_t result =
            decompressSurface(format, view.surface(0, 0, 0), TextureSpan(right).surface(0, 0, 0));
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
            fill(wrong, kUntouched);
            EXPECT_EQ(decompressSurface(format, view.surface(0, 0, 0), TextureSpan(wrong).surface(0, 0, 0)),
                      hostimg::kDecompressRefused)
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
    UniqueTexture source = makeTexture(c.source, c.sourceWidth, 8, 1, c.sourceDimension, 2);
    fillRandom(source, 1, 0);
    fillRandom(source, 2, 1);
    UniqueTexture destination = makeTexture(c.destination, c.destinationWidth, 8, 1, c.destinationDimension);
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
constexpr auto kCube = TextureDimension::TextureCube;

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
