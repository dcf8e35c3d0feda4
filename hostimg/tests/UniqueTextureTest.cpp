/*
 * Tests UniqueTexture creation and the single storage block it owns: building mip chains,
 * rejecting invalid or oversized parameters, surface-table sizes, offsets and alignment, surface
 * order, copying initial data, accessor bounds and element alignment, depth slicing, moves and
 * header normalisation. The helpers read the block's raw layout through the header offsets: a mip
 * table of Extent3D entries, a surface table of 16-byte entries and the data area. This checks the
 * layout apart from the accessors. Parameterised suites take their test names from each case's
 * name field.
 */
#include "hostimg/UniqueTexture.h"

#include "DecompressTestUtil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

using hostimg::Extent3D;
using hostimg::TextureDimension;
using hostimg::TextureParams;
using hostimg::UniqueTexture;
using hostimg::test::kCube;
using hostimg::test::kRgba8;
using pixtype::Format;

namespace {

// Sets only format, the 2D dimension, size and mip count; depth, faces, arraySize and alignment
// keep their defaults.
TextureParams params2D(Format format, uint32_t width, uint32_t height, uint32_t mips = 1) {
    TextureParams p;
    p.format = format;
    p.dimension = TextureDimension::Texture2D;
    p.width = width;
    p.height = height;
    p.mips = mips;
    return p;
}

// Reads as many extents as the stored, normalised mip count, which may be fewer than requested.
// memcpy avoids assuming that the raw bytes are aligned for Extent3D.
std::vector<Extent3D> mipExtents(const UniqueTexture& texture) {
    const hostimg::TextureStorage* block = texture.storage();
    std::vector<Extent3D> extents(block->params.mips);
    std::memcpy(extents.data(), reinterpret_cast<const uint8_t*>(block) + block->mipTableOffset,
                extents.size() * sizeof(Extent3D));
    return extents;
}

// Entries lie 16 bytes apart from surfaceTableOffset, the same stride the header test checks
// against dataOffset. The index counts surfaces in (layer, face, mip) order.
hostimg::SurfaceEntry surfaceEntry(const UniqueTexture& texture, uint32_t index) {
    const hostimg::TextureStorage* block = texture.storage();
    hostimg::SurfaceEntry entry;
    std::memcpy(&entry, reinterpret_cast<const uint8_t*>(block) + block->surfaceTableOffset + 16 * index,
                sizeof(entry));
    return entry;
}

// Surface offsets in the table count from this address.
const uint8_t* dataArea(const UniqueTexture& texture) {
    return reinterpret_cast<const uint8_t*>(texture.storage()) + texture.storage()->dataOffset;
}

// --- Mip chains -------------------------------------------------------------

struct ChainCase {
    const char* name;
    TextureDimension dimension;
    // A zero height or depth is passed through unchanged to test how creation fills it in.
    Extent3D extent;
    uint32_t mips;
    std::vector<Extent3D> expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.name;
}

// Lists the widths from `from` halving down to `to`, one entry per level. The break at 1 ends the
// loop even when `to` is 0, where 0 / 2 stays 0. For example (32768, 1) gives 16 entries and
// (65536, 4) gives the 15 widths from 65536 down to 4.
std::vector<Extent3D> halvingChain1D(uint32_t from, uint32_t to) {
    std::vector<Extent3D> chain;
    for (uint32_t w = from; w >= to; w /= 2) {
        chain.push_back({w, 1, 1});
        if (w == 1) {
            break;
        }
    }
    return chain;
}

// 2×2×3 as a 2D texture: the depth never halves, so the chain stops at the cut.
std::vector<Extent3D> keptDepthChain() {
    // Fifteen levels: 2×2×3 first, then fourteen of 1×1×3, since width and height bottom out at 1
    // while the depth stays.
    std::vector<Extent3D> chain(15, Extent3D{1, 1, 3});
    chain[0] = {2, 2, 3};
    return chain;
}

// Requests longer than the chain are trimmed to it: 256 halves to 1 in nine levels, and 5×3 rounds
// down to 2×1 and then 1×1. The long 1D cases pin the limits: a 16-level chain ending at 1 is kept
// whole, one that needs 17 levels stops at 15, and a request of 15 gets 15.
const ChainCase kChainCases[] = {
    {"Square256AllLevels",
     TextureDimension::Texture2D,
     {256, 256, 0},
     100,
     {{256, 256, 1},
      {128, 128, 1},
      {64, 64, 1},
      {32, 32, 1},
      {16, 16, 1},
      {8, 8, 1},
      {4, 4, 1},
      {2, 2, 1},
      {1, 1, 1}}},
    {"NonPowerOfTwo5x3", TextureDimension::Texture2D, {5, 3, 0}, 10, {{5, 3, 1}, {2, 1, 1}, {1, 1, 1}}},
    {"OneDimensionalHeightZero",
     TextureDimension::Texture1D,
     {8, 0, 0},
     10,
     {{8, 1, 1}, {4, 1, 1}, {2, 1, 1}, {1, 1, 1}}},
    {"VolumeHalvesDepth", TextureDimension::Texture3D, {4, 4, 2}, 10, {{4, 4, 2}, {2, 2, 1}, {1, 1, 1}}},
    {"CubeHalvesWidthAndHeight",
     TextureDimension::TextureCube,
     {8, 4, 0},
     10,
     {{8, 4, 1}, {4, 2, 1}, {2, 1, 1}, {1, 1, 1}}},
    {"FewerLevelsThanFullChain", TextureDimension::Texture2D, {64, 64, 1}, 2, {{64, 64, 1}, {32, 32, 1}}},
    {"SingleTexelHasOneLevel", TextureDimension::Texture2D, {1, 1, 1}, 5, {{1, 1, 1}}},
    {"SixteenLevelChainKeptWhole", TextureDimension::Texture1D, {32768, 1, 1}, 20, halvingChain1D(32768, 1)},
    {"LongerChainCutToFifteen", TextureDimension::Texture1D, {65536, 1, 1}, 20, halvingChain1D(65536, 4)},
    {"SixteenLevelsNeedSixteenRequested",
     TextureDimension::Texture1D,
     {32768, 1, 1},
     15,
     halvingChain1D(32768, 2)},
    // Only 3D textures reduce their depth, so a 2D texture with depth never
    // reaches 1×1×1 and runs to the cut of 15 levels (or the request).
    {"TwoDimensionalKeepsDepth",
     TextureDimension::Texture2D,
     {4, 4, 3},
     6,
     {{4, 4, 3}, {2, 2, 3}, {1, 1, 3}, {1, 1, 3}, {1, 1, 3}, {1, 1, 3}}},
    {"TwoDimensionalWithDepthCutAtFifteen", TextureDimension::Texture2D, {2, 2, 3}, 40, keptDepthChain()},
};

class MipChainTest : public testing::TestWithParam<ChainCase> {};

TEST_P(MipChainTest, BuildsLevels) {
    const ChainCase& c = GetParam();
    // Built from params2D, then dimension, depth and faces are overridden so that every dimension
    // shares one path.
    TextureParams p = params2D(Format::R8G8B8A8_UNORM, c.extent.width, c.extent.height, c.mips);
    p.dimension = c.dimension;
    // Depth goes in as given, so a 0 checks that the stored header replaces it.
    p.depth = c.extent.depth;
    p.faces = c.dimension == TextureDimension::TextureCube ? 6 : 1;
    const UniqueTexture texture(p);
    ASSERT_FALSE(texture.empty());
    // The header holds the trimmed count, not c.mips.
    EXPECT_EQ(texture.storage()->params.mips, c.expected.size());
    EXPECT_EQ(mipExtents(texture), c.expected);
}

INSTANTIATE_TEST_SUITE_P(UniqueTextureTest, MipChainTest, testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Rejections -------------------------------------------------------------

struct RejectCase {
    const char* name;
    TextureParams params;
};

// Test names and failure messages show the case by its name.
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

// Short names keep the designated initialisers below on one line.
constexpr TextureDimension k1D = TextureDimension::Texture1D;
constexpr TextureDimension k3D = TextureDimension::Texture3D;

// Designated initialisers must follow the fields' declaration order, and omitted fields keep their
// defaults. Worked sizes for the overflow cases: 0x2AAAAAAB × 6 is 0x100000002, which wraps to 2
// surfaces in 32 bits. 65536 × 65537 texels is 65536 over 2^32, and 2^32 texels of 16 bytes is
// 2^36 bytes. 0xFFFFFFFD + 3 reaches 2^32, so a 32-bit round-up to whole BC1 blocks would wrap.
const RejectCase kRejectCases[] = {
    {"UndefinedFormat", {.format = Format::UNDEFINED, .width = 16, .height = 16}},
    {"FormatWithoutDescription", {.format = Format(197), .width = 16, .height = 16}},
    {"ZeroMips", {.format = kRgba8, .width = 16, .height = 16, .mips = 0}},
    {"ZeroArraySize", {.format = kRgba8, .width = 16, .height = 16, .arraySize = 0}},
    {"ZeroWidth", {.format = kRgba8, .width = 0, .height = 16}},
    {"OneDimensionalZeroWidth", {.format = kRgba8, .dimension = k1D, .width = 0}},
    {"TwoDimensionalZeroHeight", {.format = kRgba8, .width = 16, .height = 0}},
    {"VolumeZeroDepth", {.format = kRgba8, .dimension = k3D, .width = 16, .height = 16, .depth = 0}},
    {"CubeWithFiveFaces", {.format = kRgba8, .dimension = kCube, .width = 16, .height = 16, .faces = 5}},
    {"CubeWithoutFaces", {.format = kRgba8, .dimension = kCube, .width = 16, .height = 16, .faces = 0}},
    {"CubeZeroHeight", {.format = kRgba8, .dimension = kCube, .width = 16, .height = 0, .faces = 6}},
    {"DimensionOutsideEnumeration",
     {.format = kRgba8, .dimension = TextureDimension(4), .width = 16, .height = 16}},
    // Extremes a file header can hold: none may wrap a size or reach the allocator.
    {"MaximalWidthAndHeight", {.format = kRgba8, .width = 0xFFFFFFFF, .height = 0xFFFFFFFF}},
    {"MaximalVolume",
     {.format = kRgba8, .dimension = k3D, .width = 0xFFFFFFFF, .height = 0xFFFFFFFF, .depth = 0xFFFFFFFF}},
    {"CompressedWidthNearWrap", {.format = Format::BC1_RGB_UNORM_BLOCK, .width = 0xFFFFFFFD, .height = 4}},
    {"SurfaceCountWrapsThirtyTwoBits",
     {.format = kRgba8, .dimension = kCube, .width = 1, .height = 1, .arraySize = 0x2AAAAAAB, .faces = 6}},
    {"MaximalLayersAndFaces",
     {.format = kRgba8, .width = 1, .height = 1, .arraySize = 0xFFFFFFFF, .faces = 0xFFFFFFFF}},
    {"MaximalMipsOfLargeLayers", // about 1.33 GiB a layer with its chain
     {.format = kRgba8, .width = 16384, .height = 16384, .arraySize = 17, .mips = 0xFFFFFFFF}},
    {"TexelsJustAboveSurfaceLimit", {.format = Format::R8_UNORM, .width = 65536, .height = 65537}},
    {"BytesAboveTextureLimit", // 2^32 texels of 16 bytes
     {.format = Format::R32G32B32A32_SFLOAT, .width = 65536, .height = 65536}},
    {"HugeAlignment", {.format = kRgba8, .width = 1, .height = 1, .arraySize = 16, .alignment = 0xFFFFFFFF}},
};

class InvalidParamsTest : public testing::TestWithParam<RejectCase> {};

TEST_P(InvalidParamsTest, GivesEmptyTexture) {
    // A rejected creation leaves no block at all, so every check is on the empty state.
    const UniqueTexture texture(GetParam().params);
    EXPECT_TRUE(texture.empty());
    // The bool conversion reports false for an empty texture.
    EXPECT_FALSE(texture);
    EXPECT_EQ(texture.storage(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(UniqueTextureTest, InvalidParamsTest, testing::ValuesIn(kRejectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Surface table ----------------------------------------------------------

struct Bc1LayoutCase {
    // Expected per-mip sizes and offsets, plus the total data size, for one alignment.
    const char* name;
    uint32_t alignment;
    std::vector<uint64_t> sizes;
    std::vector<uint64_t> offsets;
    uint64_t dataSize;
};

// Test names and failure messages show the case by its name.
void PrintTo(const Bc1LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// At alignment 1 the sizes are 9, 4, 1 and 1 blocks of 8 bytes (72, 32, 8, 8), packed at 0, 72,
// 104 and 112 for 120 bytes. At 16 each size is itself rounded up, 72 to 80 and 8 to 16, so the
// offsets become 0, 80, 112 and 128 and the total 144.
const Bc1LayoutCase kBc1Layouts[] = {
    {"Alignment1", 1, {72, 32, 8, 8}, {0, 72, 104, 112}, 120},
    {"Alignment16", 16, {80, 32, 16, 16}, {0, 80, 112, 128}, 144},
    {"AlignmentZeroActsAsOne", 0, {72, 32, 8, 8}, {0, 72, 104, 112}, 120},
};

class Bc1LayoutTest : public testing::TestWithParam<Bc1LayoutCase> {};

// A 10×10 BC1 texture: ⌈10/4⌉² = 9 blocks of 8 bytes, then 4, 1 and 1 blocks.
TEST_P(Bc1LayoutTest, SizesAndOffsets) {
    const Bc1LayoutCase& c = GetParam();
    TextureParams p = params2D(Format::BC1_RGB_UNORM_BLOCK, 10, 10, 4);
    p.alignment = c.alignment;
    const UniqueTexture texture(p);
    ASSERT_FALSE(texture.empty());
    const hostimg::TextureStorage& header = *texture.storage();
    // The stored alignment is raised to at least 1, so a requested 0 is kept as 1.
    EXPECT_EQ(header.params.alignment, std::max(c.alignment, 1u));
    EXPECT_EQ(header.surfaceCount, 4u);
    EXPECT_EQ(header.dataSize, c.dataSize);
    // The mip table follows the header directly with 12 bytes per level for four levels. The
    // 16-byte surface entries come next, then the data.
    EXPECT_EQ(header.mipTableOffset, sizeof(hostimg::TextureStorage));
    EXPECT_EQ(header.surfaceTableOffset, header.mipTableOffset + 12 * 4);
    EXPECT_EQ(header.dataOffset, header.surfaceTableOffset + 16 * 4);
    for (uint32_t mip = 0; mip < 4; ++mip) {
        EXPECT_EQ(surfaceEntry(texture, mip).size, c.sizes[mip]) << "mip " << mip;
        EXPECT_EQ(surfaceEntry(texture, mip).offset, c.offsets[mip]) << "mip " << mip;
        // The accessor must agree with the raw table on both pointer and length.
        const auto data = texture.surfaceData<uint8_t>(0, 0, mip);
        EXPECT_EQ(data.data(), dataArea(texture) + c.offsets[mip]);
        EXPECT_EQ(data.size(), c.sizes[mip]);
    }
}

INSTANTIATE_TEST_SUITE_P(UniqueTextureTest, Bc1LayoutTest, testing::ValuesIn(kBc1Layouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Initial data laid out in (layer, face, mip) order lands in the surface that
// the index (layer × faces + face) × mips + mip names.
TEST(UniqueTextureTest, SurfacesFollowLayerFaceMipOrder) {
    TextureParams p = params2D(Format::R8_UNORM, 4, 4, 3); // 16, 4 and 1 bytes, padded to 16, 4, 4
    p.dimension = TextureDimension::TextureCube;
    p.faces = 6;
    p.arraySize = 2;
    p.alignment = 4;
    // One (layer, face) chain of three mips takes 24 padded bytes. 2 layers × 6 faces make 12
    // chains, 288 bytes in all.
    const uint64_t stack = 16 + 4 + 4;
    std::vector<uint8_t> initial(stack * 12);
    const uint64_t sizes[] = {16, 4, 4};
    uint64_t at = 0;
    // Each of the 36 surfaces is filled with its own index; surface % 3 is its mip because mips
    // run fastest.
    for (uint8_t surface = 0; surface < 36; ++surface) {
        std::fill_n(initial.begin() + at, sizes[surface % 3], surface);
        at += sizes[surface % 3];
    }
    const UniqueTexture texture(p, initial);
    ASSERT_FALSE(texture.empty());
    EXPECT_EQ(texture.storage()->surfaceCount, 36u);
    // The padding is part of each surface size, so the packed input exactly matches dataSize.
    EXPECT_EQ(texture.storage()->dataSize, initial.size());
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t mip = 0; mip < 3; ++mip) {
                // For example layer 1, face 2, mip 1 is (6 + 2) × 3 + 1 = 25.
                const uint8_t index = uint8_t((layer * 6 + face) * 3 + mip);
                const auto data = texture.surfaceData<uint8_t>(layer, face, mip);
                ASSERT_EQ(data.size(), sizes[mip]);
                EXPECT_TRUE(std::all_of(data.begin(), data.end(), [&](uint8_t v) { return v == index; }))
                    << "layer " << layer << " face " << face << " mip " << mip;
            }
        }
    }
}

// --- Initial data -----------------------------------------------------------

struct InitialCase {
    const char* name;
    size_t bytes; // the texture holds 64
};

// Test names and failure messages show the case by its name.
void PrintTo(const InitialCase& c, std::ostream* os) {
    *os << c.name;
}

// A 4×4 RGBA8 texture holds 64 bytes. The cases cover no data, a short prefix, an exact fit, and
// surplus that is cut off.
const InitialCase kInitialCases[] = {
    {"Empty", 0},
    {"Shorter", 40},
    {"Exact", 64},
    {"Longer", 100},
};

class InitialDataTest : public testing::TestWithParam<InitialCase> {};

TEST_P(InitialDataTest, CopiesPrefixAndZeroFillsRest) {
    std::vector<uint8_t> initial(GetParam().bytes);
    // Counting from 1 makes every copied byte nonzero, so it differs from zero fill; with at most
    // 100 bytes, uint8_t never wraps to 0.
    std::iota(initial.begin(), initial.end(), uint8_t(1));
    const UniqueTexture texture(params2D(Format::R8G8B8A8_UNORM, 4, 4), initial);
    ASSERT_FALSE(texture.empty());
    ASSERT_EQ(texture.storage()->dataSize, 64u);
    const auto data = texture.surfaceData<uint8_t>(0, 0, 0);
    ASSERT_EQ(data.size(), 64u);
    for (size_t i = 0; i < data.size(); ++i) {
        // Bytes past the supplied data read 0, and input bytes past 64 are never copied.
        EXPECT_EQ(data[i], i < initial.size() ? initial[i] : 0) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(UniqueTextureTest, InitialDataTest, testing::ValuesIn(kInitialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Accessors --------------------------------------------------------------

TEST(UniqueTextureTest, SurfaceDataOutOfRangeIsEmpty) {
    // Two layers, three faces and two mips make the last valid indices (1, 2, 1).
    TextureParams p = params2D(Format::R8G8B8A8_UNORM, 4, 4, 2);
    p.arraySize = 2;
    p.faces = 3;
    UniqueTexture texture(p);
    ASSERT_FALSE(texture.empty());
    EXPECT_FALSE(texture.surfaceData<uint8_t>(1, 2, 1).empty());
    // Each tuple steps one index just past its range while the others stay valid.
    for (const auto& [layer, face, mip] : {std::tuple{2u, 0u, 0u}, {0u, 3u, 0u}, {0u, 0u, 2u}}) {
        const auto data = texture.surfaceData<uint8_t>(layer, face, mip);
        EXPECT_EQ(data.data(), nullptr);
        EXPECT_EQ(data.size(), 0u);
    }
    // A texture with no block gives null spans from both accessors.
    UniqueTexture empty;
    EXPECT_EQ(empty.surfaceData<uint8_t>(0, 0, 0).data(), nullptr);
    EXPECT_EQ(empty.sliceData(0, 0, 0, 0).data(), nullptr);
}

TEST(UniqueTextureTest, SurfaceDataCountsWholeElements) {
    UniqueTexture texture(params2D(Format::R8_UNORM, 10, 1)); // 10 bytes
    ASSERT_FALSE(texture.empty());
    // 10 bytes hold two whole uint32_t and five uint16_t; the remainder is not counted.
    EXPECT_EQ(texture.surfaceData<uint32_t>(0, 0, 0).size(), 2u);
    EXPECT_EQ(texture.surfaceData<uint16_t>(0, 0, 0).size(), 5u);
}

// With alignment 1 an R8 surface of 3 bytes puts the next one at an odd
// offset: a 16-bit view of it would be misaligned, so it is refused.
TEST(UniqueTextureTest, MisalignedElementTypeGivesEmptySpan) {
    // 3×1 R8 with two mips: mip 0 is 3 bytes at offset 0 and mip 1 is 1 byte at offset 3.
    TextureParams p = params2D(Format::R8_UNORM, 3, 1, 2);
    p.dimension = TextureDimension::Texture1D;
    UniqueTexture texture(p);
    ASSERT_FALSE(texture.empty());
    EXPECT_EQ(texture.surfaceData<uint8_t>(0, 0, 1).size(), 1u);
    // Offset 3 is odd, so a uint16_t view is refused rather than handed out misaligned.
    EXPECT_EQ(texture.surfaceData<uint16_t>(0, 0, 1).data(), nullptr);
    // Mip 0 starts at offset 0, so one whole uint16_t fits in its 3 bytes.
    EXPECT_EQ(texture.surfaceData<uint16_t>(0, 0, 0).size(), 1u);
}

TEST(UniqueTextureTest, SliceDataSplitsVolumeSurface) {
    // A 4×4×2 RGBA8 volume has 128 bytes at mip 0 in two slices of 64; mip 1 is 2×2×1, which is 16
    // bytes.
    TextureParams p = params2D(Format::R8G8B8A8_UNORM, 4, 4, 2);
    p.dimension = TextureDimension::Texture3D;
    p.depth = 2;
    UniqueTexture texture(p);
    ASSERT_FALSE(texture.empty());
    const auto surface = texture.surfaceData<uint8_t>(0, 0, 0);
    ASSERT_EQ(surface.size(), 128u);
    const auto slice0 = texture.sliceData(0, 0, 0, 0);
    const auto slice1 = texture.sliceData(0, 0, 0, 1);
    EXPECT_EQ(slice0.data(), surface.data());
    EXPECT_EQ(slice1.data(), surface.data() + 64);
    EXPECT_EQ(slice1.size(), 64u);
    // Slice 2 is past a depth of 2.
    EXPECT_EQ(texture.sliceData(0, 0, 0, 2).data(), nullptr);
    EXPECT_EQ(texture.sliceData(0, 0, 1, 1).data(), nullptr); // mip 1 has depth 1
    EXPECT_EQ(texture.sliceData(0, 0, 1, 0).size(), 16u);
}

// The surface's size is rounded up to the alignment; the slices still lie
// one after the other without gaps (3x1 R8 slices are 3 bytes apart).
TEST(UniqueTextureTest, SliceDataIgnoresSurfacePadding) {
    TextureParams p = params2D(Format::R8_UNORM, 3, 1);
    p.dimension = TextureDimension::Texture3D;
    p.depth = 2;
    p.alignment = 4;
    UniqueTexture texture(p);
    ASSERT_FALSE(texture.empty());
    const auto surface = texture.surfaceData<uint8_t>(0, 0, 0);
    // 3 × 1 × 2 = 6 bytes, rounded up to alignment 4, gives 8.
    ASSERT_EQ(surface.size(), 8u);
    EXPECT_EQ(texture.sliceData(0, 0, 0, 0).size(), 3u);
    EXPECT_EQ(texture.sliceData(0, 0, 0, 1).data(), surface.data() + 3);
    EXPECT_EQ(texture.sliceData(0, 0, 0, 1).size(), 3u);
}

// A block made elsewhere may mark a surface as reaching to the end of the
// data area; creation never writes that, so the test patches the table.
TEST(UniqueTextureTest, AllOnesSizeReachesEndOfData) {
    UniqueTexture texture(params2D(Format::R8G8B8A8_UNORM, 4, 4, 3)); // 64 + 16 + 4 bytes
    ASSERT_FALSE(texture.empty());
    hostimg::TextureStorage* block = texture.storage();
    const uint64_t allOnes = hostimg::kSizeToEndOfData;
    // Byte 16 starts the second entry, for mip 1, and its size field sits 8 bytes into the entry.
    std::memcpy(reinterpret_cast<uint8_t*>(block) + block->surfaceTableOffset + 16 + 8, &allOnes, 8);
    const auto mip1 = texture.surfaceData<uint8_t>(0, 0, 1);
    // Mip 1 starts at 64 and the data ends at 84, so the span takes 20 bytes and covers mip 2's 4
    // bytes as well.
    EXPECT_EQ(mip1.size(), 20u);
    EXPECT_EQ(texture.sliceData(0, 0, 1, 0).size(), 20u);
    // Mip 2's own entry is untouched, so it still reports 4 bytes.
    EXPECT_EQ(texture.surfaceData<uint8_t>(0, 0, 2).size(), 4u);
}

TEST(UniqueTextureTest, MoveHandsOnBlock) {
    UniqueTexture texture(params2D(Format::R8G8B8A8_UNORM, 4, 4));
    const hostimg::TextureStorage* block = texture.storage();
    UniqueTexture moved(std::move(texture));
    // The moved-from owner is left empty and no longer refers to the block.
    EXPECT_TRUE(texture.empty());
    EXPECT_EQ(moved.storage(), block);
    UniqueTexture assigned(params2D(Format::R8_UNORM, 2, 2));
    // Move assignment replaces the 2×2 texture's block with the moved one and empties the source.
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(assigned.storage(), block);
}

TEST(UniqueTextureTest, CallerParamsUnchangedAndHeaderNormalised) {
    // A 1D height of 0, faces 0, alignment 0 and 99 mips all need filling in or trimming.
    TextureParams p = params2D(Format::R8G8B8A8_UNORM, 8, 0, 99);
    p.dimension = TextureDimension::Texture1D;
    p.faces = 0;
    p.alignment = 0;
    const TextureParams before = p;
    const UniqueTexture texture(p);
    ASSERT_FALSE(texture.empty());
    // Byte comparison: creation works on its own copy, so the caller's struct is untouched.
    EXPECT_EQ(std::memcmp(&p, &before, sizeof(p)), 0);
    const TextureParams& stored = texture.storage()->params;
    EXPECT_EQ(stored.height, 1u);
    EXPECT_EQ(stored.depth, 1u);
    EXPECT_EQ(stored.faces, 1u);
    EXPECT_EQ(stored.alignment, 1u);
    // An 8-wide 1D chain is 8, 4, 2 and 1: four levels out of the 99 requested.
    EXPECT_EQ(stored.mips, 4u);
}

} // namespace
