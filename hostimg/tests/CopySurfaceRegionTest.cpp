/*
 * Tests copySurfaceRegion with three parameterised suites and two single tests. The
 * accepted-region suite fills a source with texels that name their position and a destination with
 * kUntouchedTexel. It copies a box, then checks every destination texel: inside the box it must
 * match the mapped source texel, outside it must be unchanged. The rejection suite expects false
 * and leaves both destination layers untouched. The block suite fills compressed surfaces so each
 * block's bytes name its index, then compares the destination against the block moves each case
 * lists.
 */
#include "hostimg/CopySurfaceRegion.h"

#include "hostimg/TextureView.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using hostimg::copySurfaceRegion;
using hostimg::Extent3D;
using hostimg::Offset3D;
using hostimg::TextureDimension;
using hostimg::TextureParams;
using hostimg::TextureSpan;
using hostimg::TextureView;
using hostimg::UniqueTexture;
using pixtype::Format;

namespace {

// Destinations start with this value in every texel, so any texel still holding it was not
// written; pattern texels of layers 0 and 1 have top byte 0x01 or 0x02 and never equal it.
constexpr uint32_t kUntouchedTexel = 0xDEADBEEF;

// An RGBA8 texture whose texel (x, y, z) holds a value naming its position,
// or kUntouchedTexel everywhere.
UniqueTexture makeRgba8Texture(Extent3D e, bool pattern, uint32_t arraySize = 1) {
    TextureParams p;
    p.format = Format::R8G8B8A8_UNORM;
    // A depth above 1 makes a volume; otherwise the texture is 2D, with `arraySize` layers.
    p.dimension = e.depth > 1 ? TextureDimension::Texture3D : TextureDimension::Texture2D;
    p.width = e.width;
    p.height = e.height;
    p.depth = e.depth;
    p.arraySize = arraySize;
    UniqueTexture texture(p);
    for (uint32_t layer = 0; layer < arraySize; ++layer) {
        auto texels = texture.surfaceData<uint32_t>(layer, 0, 0);
        for (size_t i = 0; i < texels.size(); ++i) {
            // i is the storage index that texel() also uses, so layer 0, i = 5 holds 0x01000005
            // and layer 1, i = 5 holds 0x02000005; the layer byte tells which layer a copied value
            // came from.
            texels[i] = pattern ? 0x01000000u * (layer + 1) + uint32_t(i) : kUntouchedTexel;
        }
    }
    return texture;
}

uint32_t texel(const UniqueTexture& t, Extent3D e, uint32_t x, uint32_t y, uint32_t z) {
    // Reads layer 0 only, row-major with slices outermost: in a 4×4×4 texture, texel (1, 2, 1) is
    // (1 * 4 + 2) * 4 + 1 = 25.
    return t.surfaceData<uint32_t>(0, 0, 0)[(size_t(z) * e.height + y) * e.width + x];
}

bool inside(uint32_t v, uint32_t offset, uint32_t size) {
    // Checking v >= offset first means the subtraction cannot wrap and offset + size is never
    // formed; a size of 0 makes nothing inside, which is how the zero-extent cases expect no
    // writes.
    return v >= offset && v - offset < size;
}

// --- Accepted regions of texels ---------------------------------------------

struct CopyCase {
    const char* name;
    // Source and destination are whole texture extents; the offsets and `extent` describe the
    // copied box in texels.
    Extent3D source;
    Extent3D destination;
    Offset3D srcOffset;
    Offset3D dstOffset;
    Extent3D extent;
};

// Test names and failure messages show the case by its name.
void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

// Every case fits exactly. RightEdgeTile ends at 64 + 36 = 100, the destination width.
// ReachesFarEdgeOfBoth uses source x 7 and destination y 7 with a 1×1 box on 8×8 surfaces.
// VolumeSlices reads slices 1..3 of 4 and writes x 4..6 of 8 and slices 0..2 of 3. The zero-width
// and zero-depth boxes are accepted and write nothing.
const CopyCase kCopyCases[] = {
    {"TileIntoCorner", {16, 16, 1}, {64, 64, 1}, {0, 0, 0}, {48, 48, 0}, {16, 16, 1}},
    {"RightEdgeTile", {64, 64, 1}, {100, 64, 1}, {0, 0, 0}, {64, 0, 0}, {36, 64, 1}},
    {"WholeSurface", {20, 12, 1}, {20, 12, 1}, {0, 0, 0}, {0, 0, 0}, {20, 12, 1}},
    {"FlipbookCell", {256, 128, 1}, {64, 64, 1}, {128, 64, 0}, {0, 0, 0}, {64, 64, 1}},
    {"ReachesFarEdgeOfBoth", {8, 8, 1}, {8, 8, 1}, {7, 0, 0}, {0, 7, 0}, {1, 1, 1}},
    {"VolumeSlices", {4, 4, 4}, {8, 8, 3}, {1, 2, 1}, {4, 4, 0}, {3, 2, 3}},
    {"ZeroWidthWritesNothing", {8, 8, 1}, {8, 8, 1}, {0, 0, 0}, {0, 0, 0}, {0, 5, 1}},
    {"ZeroDepthWritesNothing", {8, 8, 1}, {8, 8, 1}, {2, 2, 0}, {1, 1, 0}, {4, 4, 0}},
};

class RegionCopyTest : public testing::TestWithParam<CopyCase> {};

TEST_P(RegionCopyTest, CopiesBoxAndLeavesRestUnchanged) {
    const CopyCase& c = GetParam();
    const UniqueTexture source = makeRgba8Texture(c.source, true);
    UniqueTexture destination = makeRgba8Texture(c.destination, false);
    // ASSERT stops here on rejection, so the texel loop only runs after the copy succeeded.
    ASSERT_TRUE(copySurfaceRegion(Format::R8G8B8A8_UNORM, TextureView(source).surface(0, 0, 0), c.srcOffset,
                                  TextureSpan(destination).surface(0, 0, 0), c.dstOffset, c.extent));
    const Extent3D& d = c.destination;
    for (uint32_t z = 0; z < d.depth; ++z) {
        for (uint32_t y = 0; y < d.height; ++y) {
            for (uint32_t x = 0; x < d.width; ++x) {
                const bool copied = inside(x, c.dstOffset.x, c.extent.width) &&
                                    inside(y, c.dstOffset.y, c.extent.height) &&
                                    inside(z, c.dstOffset.z, c.extent.depth);
                // The destination position maps back to the source by removing dstOffset and
                // adding srcOffset; in FlipbookCell, destination (0, 0) reads source (128, 64),
                // whose value is 0x01000000 + 64 * 256 + 128 = 0x01004080.
                const uint32_t expected =
                    copied ? texel(source, c.source, x - c.dstOffset.x + c.srcOffset.x,
                                   y - c.dstOffset.y + c.srcOffset.y, z - c.dstOffset.z + c.srcOffset.z)
                           : kUntouchedTexel;
                // ASSERT stops at the first wrong texel, and the streamed coordinates name it.
                ASSERT_EQ(texel(destination, d, x, y, z), expected) << x << "," << y << "," << z;
            }
        }
    }
}

// The lambda makes each generated test's name the case's `name`.
INSTANTIATE_TEST_SUITE_P(CopySurfaceRegionTest, RegionCopyTest, testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Rejected regions -------------------------------------------------------

struct RejectCase {
    const char* name;
    Offset3D srcOffset;
    Offset3D dstOffset;
    Extent3D extent;
    // Each texture has layers 0 and 1, so a layer of 2 is the first one with no data.
    uint32_t srcLayer = 0; // the textures have two layers
    uint32_t dstLayer = 0;
};

// Test names and failure messages show the case by its name.
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

// Source 16×16×1, destination 32×32×1.
const RejectCase kRejectCases[] = {
    {"SourceOneTooFarX", {1, 0, 0}, {0, 0, 0}, {16, 16, 1}},
    {"SourceOneTooFarY", {0, 1, 0}, {0, 0, 0}, {16, 16, 1}},
    {"SourceOneTooFarZ", {0, 0, 1}, {0, 0, 0}, {16, 16, 1}},
    {"DestinationOneTooFarX", {0, 0, 0}, {17, 0, 0}, {16, 16, 1}},
    {"DestinationOneTooFarY", {0, 0, 0}, {0, 17, 0}, {16, 16, 1}},
    {"DepthTwoOnFlatSurfaces", {0, 0, 0}, {0, 0, 0}, {16, 16, 2}},
    {"OffsetSumWouldWrap", {0xFFFFFFFF, 0, 0}, {0, 0, 0}, {2, 1, 1}},
    {"ZeroExtentOutsideSurface", {17, 0, 0}, {0, 0, 0}, {0, 1, 1}},
    // The mip is valid, so the bounds pass, but the layer has no data: the
    // copy must not read or write through such a view.
    {"SourceLayerOutOfRange", {0, 0, 0}, {0, 0, 0}, {16, 16, 1}, 2, 0},
    {"DestinationLayerOutOfRange", {0, 0, 0}, {0, 0, 0}, {16, 16, 1}, 0, 2},
};

class RegionRejectTest : public testing::TestWithParam<RejectCase> {};

// Each case breaks one rule. Source 1 + 16 = 17 exceeds 16 on one axis. Destination 17 + 16 = 33
// exceeds 32. Depth 2 does not fit a single slice. 0xFFFFFFFF + 2 wraps to 1 in 32 bits and would
// pass a bound check done by addition. A zero-width box starting at x 17 lies outside a 16-wide
// surface and is still rejected.
TEST_P(RegionRejectTest, WritesNothing) {
    const RejectCase& c = GetParam();
    const UniqueTexture source = makeRgba8Texture({16, 16, 1}, true, 2);
    UniqueTexture destination = makeRgba8Texture({32, 32, 1}, false, 2);
    EXPECT_FALSE(copySurfaceRegion(Format::R8G8B8A8_UNORM, TextureView(source).surface(c.srcLayer, 0, 0),
                                   c.srcOffset, TextureSpan(destination).surface(c.dstLayer, 0, 0),
                                   c.dstOffset, c.extent));
    // Both layers are checked, so a copy through a bad layer view that landed in the other layer
    // would still be caught.
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t v : destination.surfaceData<uint32_t>(layer, 0, 0)) {
            ASSERT_EQ(v, kUntouchedTexel);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CopySurfaceRegionTest, RegionRejectTest, testing::ValuesIn(kRejectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopySurfaceRegionTest, EmptyViewsAreRejected) {
    const UniqueTexture source = makeRgba8Texture({8, 8, 1}, true);
    UniqueTexture destination = makeRgba8Texture({8, 8, 1}, false);
    // A default-constructed view has no data; with a 1×1×1 box either empty side makes the copy
    // fail.
    EXPECT_FALSE(copySurfaceRegion(Format::R8G8B8A8_UNORM, hostimg::SurfaceView(), {},
                                   TextureSpan(destination).surface(0, 0, 0), {}, {1, 1, 1}));
    EXPECT_FALSE(copySurfaceRegion(Format::R8G8B8A8_UNORM, TextureView(source).surface(0, 0, 0), {},
                                   hostimg::SurfaceSpan(), {}, {1, 1, 1}));
    // Nothing to copy and nothing out of bounds: accepted.
    EXPECT_TRUE(copySurfaceRegion(Format::R8G8B8A8_UNORM, hostimg::SurfaceView(), {}, hostimg::SurfaceSpan(),
                                  {}, {0, 0, 0}));
}

// The format is the caller's word; an element wider than the texture's
// texels would reach past the surface, so the data's size is checked too.
TEST(CopySurfaceRegionTest, FormatWiderThanSurfaceIsRejected) {
    const UniqueTexture source = makeRgba8Texture({8, 8, 1}, true);
    UniqueTexture destination = makeRgba8Texture({8, 8, 1}, false);
    // An R32G32B32A32 element is 16 bytes, so the 8×8 box would need 1024 bytes from each 256-byte
    // RGBA8 surface; the call must fail on the data size alone.
    EXPECT_FALSE(copySurfaceRegion(Format::R32G32B32A32_SFLOAT, TextureView(source).surface(0, 0, 0), {},
                                   TextureSpan(destination).surface(0, 0, 0), {}, {8, 8, 1}));
    // Only the first texel is checked; a copy that started writing would touch it first.
    EXPECT_EQ(destination.surfaceData<uint32_t>(0, 0, 0)[0], kUntouchedTexel);
}

// --- Block-compressed regions -----------------------------------------------

// A compressed texture whose block b (in storage order) holds bytes all equal to b + 1.
UniqueTexture makeBlocks(Format format, uint32_t width, uint32_t height, uint32_t blockBytes, bool pattern) {
    TextureParams p;
    p.format = format;
    p.width = width;
    p.height = height;
    UniqueTexture texture(p);
    // No dimension or depth is set here, so the texture takes whatever TextureParams gives by
    // default.
    auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte i belongs to block i / blockBytes; with 8-byte BC1 blocks, bytes 8..15 hold 2. The
        // uint8_t would wrap past 255 blocks, but the largest surface here has 16.
        bytes[i] = pattern ? uint8_t(i / blockBytes + 1) : 0;
    }
    return texture;
}

struct BlockCase {
    const char* name;
    Format format;
    // This must equal the format's block size, or the pattern and the expected moves fall out of
    // step with real block borders.
    uint32_t blockBytes;
    Extent3D source;      // texels
    Extent3D destination; // texels
    Offset3D srcOffset;
    Offset3D dstOffset;
    Extent3D extent;
    bool accepted;
    // For an accepted copy: destination block index → source block index.
    std::vector<std::pair<uint32_t, uint32_t>> moved;
};

// Test names and failure messages show the case by its name.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

// The rejected cases fail on block alignment: x 2 and y 1 are not multiples of BC1's 4, and a
// width of 6 is not either. Destination x 12 + 8 = 20 passes a 16-wide surface. ASTC 8×5 offset y
// 4 is not a multiple of 5. For Astc8x5Footprint, source block (1, 1) on a 2-block-wide grid is
// index 1 * 2 + 1 = 3.
const BlockCase kBlockCases[] = {
    // 16×16 texels are 4×4 blocks; the 8×8 box at (4, 4) is blocks (1..2, 1..2).
    {"Bc1FourBlocks",
     Format::BC1_RGB_UNORM_BLOCK,
     8,
     {16, 16, 1},
     {16, 16, 1},
     {4, 4, 0},
     {0, 0, 0},
     {8, 8, 1},
     true,
     {{0, 5}, {1, 6}, {4, 9}, {5, 10}}},
    {"Bc1UnalignedOffset",
     Format::BC1_RGB_UNORM_BLOCK,
     8,
     {16, 16, 1},
     {16, 16, 1},
     {2, 4, 0},
     {0, 0, 0},
     {8, 8, 1},
     false,
     {}},
    {"Bc1UnalignedDestination",
     Format::BC1_RGB_UNORM_BLOCK,
     8,
     {16, 16, 1},
     {16, 16, 1},
     {0, 0, 0},
     {0, 1, 0},
     {8, 8, 1},
     false,
     {}},
    {"Bc1UnalignedExtent",
     Format::BC1_RGB_UNORM_BLOCK,
     8,
     {16, 16, 1},
     {16, 16, 1},
     {0, 0, 0},
     {0, 0, 0},
     {6, 8, 1},
     false,
     {}},
    {"Bc7BoxOneBlockTooFar",
     Format::BC7_UNORM_BLOCK,
     16,
     {16, 16, 1},
     {16, 16, 1},
     {0, 0, 0},
     {12, 0, 0},
     {8, 4, 1},
     false,
     {}},
    // ASTC 8×5: a 16×10 surface is 2×2 blocks; copy the bottom-right block to the top-left.
    {"Astc8x5Footprint",
     Format::ASTC_8x5_UNORM_BLOCK,
     16,
     {16, 10, 1},
     {16, 10, 1},
     {8, 5, 0},
     {0, 0, 0},
     {8, 5, 1},
     true,
     {{0, 3}}},
    {"Astc8x5OffsetNotOnFootprint",
     Format::ASTC_8x5_UNORM_BLOCK,
     16,
     {16, 10, 1},
     {16, 10, 1},
     {8, 4, 0},
     {0, 0, 0},
     {8, 5, 1},
     false,
     {}},
};

class BlockCopyTest : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockCopyTest, MovesWholeBlocks) {
    const BlockCase& c = GetParam();
    const UniqueTexture source = makeBlocks(c.format, c.source.width, c.source.height, c.blockBytes, true);
    UniqueTexture destination =
        makeBlocks(c.format, c.destination.width, c.destination.height, c.blockBytes, false);
    // A texture that came out empty would make the byte comparison below pass with zero bytes on
    // each side.
    ASSERT_FALSE(source.empty());
    ASSERT_FALSE(destination.empty());
    // EXPECT rather than ASSERT, so the bytes are still compared when the result is wrong;
    // rejected cases list no moves, so their destination must stay all zero.
    EXPECT_EQ(copySurfaceRegion(c.format, TextureView(source).surface(0, 0, 0), c.srcOffset,
                                TextureSpan(destination).surface(0, 0, 0), c.dstOffset, c.extent),
              c.accepted);
    const auto bytes = destination.surfaceData<uint8_t>(0, 0, 0);
    std::vector<uint8_t> expected(bytes.size(), 0);
    for (const auto& [to, from] : c.moved) {
        // This mirrors makeBlocks' pattern: the pair {0, 5} sets destination bytes 0..7 to 6, the
        // value source block 5 held.
        std::fill_n(expected.begin() + size_t(to) * c.blockBytes, c.blockBytes, uint8_t(from + 1));
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(CopySurfaceRegionTest, BlockCopyTest, testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
