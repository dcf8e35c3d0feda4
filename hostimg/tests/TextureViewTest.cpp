/*
 * Tests the read-only TextureView and the writable TextureSpan and SurfaceSpan over textures owned
 * by UniqueTexture, covering header accessors, mip extents, layout comparison, surface lookup and
 * element typing. Each test builds a texture through the params helper, wraps it in a view, and
 * checks that empty views and out-of-range indices yield zeros, UNDEFINED and null data instead of
 * failing. Views refer to the owner's storage block, so they stay valid when the owner is moved.
 */
#include "hostimg/TextureView.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using hostimg::Extent3D;
using hostimg::SurfaceSpan;
using hostimg::SurfaceView;
using hostimg::TextureDimension;
using hostimg::TextureParams;
using hostimg::TextureSpan;
using hostimg::TextureView;
using hostimg::UniqueTexture;
using pixtype::Format;

namespace {

// Sets only the fields the tests vary; arraySize, depth and alignment keep their TextureParams
// defaults.
TextureParams params(Format format, TextureDimension dimension, uint32_t width, uint32_t height,
                     uint32_t mips = 1) {
    TextureParams p;
    p.format = format;
    p.dimension = dimension;
    p.width = width;
    p.height = height;
    p.mips = mips;
    // A cube needs six faces; the rejection cases in UniqueTextureTest refuse a cube with five
    // faces or none.
    p.faces = dimension == TextureDimension::TextureCube ? 6 : 1;
    return p;
}

// Three single-byte members, so sizeof is 3 and a 10-byte surface holds three whole elements.
struct ThreeBytes {
    uint8_t r, g, b;
};

// A default-constructed UniqueTexture owns no block, so the view reports zero for every count and
// a zero extent for any mip index, in range or not.
TEST(TextureViewTest, EmptyViewReportsZeros) {
    const UniqueTexture empty;
    const TextureView view(empty);
    EXPECT_TRUE(view.empty());
    EXPECT_EQ(view.format(), Format::UNDEFINED);
    EXPECT_EQ(view.dimension(), TextureDimension(0));
    EXPECT_EQ(view.arraySize(), 0u);
    EXPECT_EQ(view.faces(), 0u);
    EXPECT_EQ(view.mips(), 0u);
    EXPECT_EQ(view.mipExtent(0), Extent3D{});
    EXPECT_EQ(view.mipExtent(5), Extent3D{});
}

TEST(TextureViewTest, ReportsHeaderAndMipExtents) {
    // Ten mips are asked for, but an 8×8 chain stops at 1×1, which gives the four levels 8, 4, 2
    // and 1 checked below.
    TextureParams p = params(Format::R8G8B8A8_SRGB, TextureDimension::TextureCube, 8, 8, 10);
    p.arraySize = 3;
    const UniqueTexture texture(p);
    const TextureView view(texture);
    EXPECT_EQ(view.format(), Format::R8G8B8A8_SRGB);
    EXPECT_EQ(view.dimension(), TextureDimension::TextureCube);
    EXPECT_EQ(view.arraySize(), 3u);
    EXPECT_EQ(view.faces(), 6u);
    // ASSERT stops the test here because the extent checks that follow index the fourth level.
    ASSERT_EQ(view.mips(), 4u);
    // Mip 2 halves 8 twice, 8 → 4 → 2 per side, and depth stays 1.
    EXPECT_EQ(view.mipExtent(2), (Extent3D{2, 2, 1}));
    EXPECT_EQ(view.mipExtent(4), Extent3D{}); // one past the last
    // The shared zero extent, not a copy per call.
    EXPECT_EQ(&view.mipExtent(4), &TextureView().mipExtent(0));
}

// Two parameter sets and whether sameLayout should report them alike; the name labels the case.
struct LayoutCase {
    const char* name;
    TextureParams a;
    TextureParams b;
    bool same;
};

// Test names and failure messages show the case by its name.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Format alone never splits a layout, while dimension, mip count and width each do; two empty
// textures match each other but not a real one.
const LayoutCase kLayoutCases[] = {
    {"DifferentFormatOnly", params(Format::R8G8B8A8_UNORM, TextureDimension::Texture2D, 16, 8, 3),
     params(Format::R32_SFLOAT, TextureDimension::Texture2D, 16, 8, 3), true},
    {"TwoDimensionalAgainstCube", params(Format::R8G8B8A8_UNORM, TextureDimension::Texture2D, 16, 16),
     params(Format::R8G8B8A8_UNORM, TextureDimension::TextureCube, 16, 16), false},
    {"DifferentMips", params(Format::R8G8B8A8_UNORM, TextureDimension::Texture2D, 16, 16, 2),
     params(Format::R8G8B8A8_UNORM, TextureDimension::Texture2D, 16, 16, 3), false},
    {"DifferentWidth", params(Format::R8G8B8A8_UNORM, TextureDimension::Texture2D, 16, 16),
     params(Format::R8G8B8A8_UNORM, TextureDimension::Texture2D, 8, 16), false},
    {"BothEmpty", TextureParams{}, TextureParams{}, true},
    {"EmptyAgainstTexture", TextureParams{}, params(Format::R8_UNORM, TextureDimension::Texture1D, 1, 1),
     false},
};

class SameLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Both orders are checked, so sameLayout must be symmetric.
TEST_P(SameLayoutTest, ComparesShapeNotFormat) {
    const UniqueTexture a(GetParam().a);
    const UniqueTexture b(GetParam().b);
    EXPECT_EQ(TextureView(a).sameLayout(TextureView(b)), GetParam().same);
    EXPECT_EQ(TextureView(b).sameLayout(TextureView(a)), GetParam().same);
}

// The case name becomes the test name, so each name must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(TextureViewTest, SameLayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextureViewTest, SurfaceOfEmptyViewHasIndicesZero) {
    // Indices 3, 4 and 5 are not echoed back: a surface of an empty view reports every index as
    // zero.
    const SurfaceView surface = TextureView().surface(3, 4, 5);
    EXPECT_TRUE(surface.empty());
    EXPECT_EQ(surface.arrayLayer(), 0u);
    EXPECT_EQ(surface.face(), 0u);
    EXPECT_EQ(surface.mip(), 0u);
    EXPECT_EQ(surface.format(), Format::UNDEFINED);
    EXPECT_EQ(surface.extent(), Extent3D{});
    EXPECT_EQ(surface.data<uint8_t>().data(), nullptr);
    // A default TextureSpan behaves the same way and gives a zero-length span.
    EXPECT_EQ(TextureSpan().surface(1, 1, 1).data<uint8_t>().size(), 0u);
}

TEST(TextureViewTest, FaceOutOfRangeKeepsExtentButHasNoData) {
    const UniqueTexture cube(params(Format::R8G8B8A8_UNORM, TextureDimension::TextureCube, 8, 8, 2));
    // Face 6 is one past the cube's last face. The extent is still derived from the mip, 8 halved
    // once to 4×4, but the data is absent.
    const SurfaceView face6 = TextureView(cube).surface(0, 6, 1);
    EXPECT_EQ(face6.extent(), (Extent3D{4, 4, 1}));
    EXPECT_EQ(face6.data<uint8_t>().data(), nullptr);
    EXPECT_EQ(face6.data<uint8_t>().size(), 0u);
    const SurfaceView face5 = TextureView(cube).surface(0, 5, 1);
    // Mip 1 of face 5 is 4×4 texels of 4 bytes each: 64 bytes, or 16 uint32_t elements.
    EXPECT_EQ(face5.data<uint32_t>().size(), 16u);
    EXPECT_EQ(face5.format(), Format::R8G8B8A8_UNORM);
    EXPECT_EQ(face5.dimension(), TextureDimension::TextureCube);
}

TEST(TextureViewTest, IndicesAreTruncatedToTheirWidths) {
    TextureParams p = params(Format::R8_UNORM, TextureDimension::Texture2D, 4, 4, 3);
    p.arraySize = 2;
    p.faces = 2;
    const UniqueTexture texture(p);
    // 0x10001 keeps its low 16 bits as layer 1, while 0x101 and 0x102 keep their low 8 bits as
    // face 1 and mip 2. All three fall inside this 2×2×3 texture.
    const SurfaceView surface = TextureView(texture).surface(0x10001, 0x101, 0x102);
    EXPECT_EQ(surface.arrayLayer(), 1u);
    EXPECT_EQ(surface.face(), 1u);
    EXPECT_EQ(surface.mip(), 2u);
    EXPECT_EQ(surface.data<uint8_t>().data(), texture.surfaceData<uint8_t>(1, 1, 2).data());
}

TEST(TextureViewTest, ElementCountRoundsDown) {
    const UniqueTexture texture(params(Format::R8_UNORM, TextureDimension::Texture2D, 10, 1)); // 10 bytes
    // 10 bytes divide into three ThreeBytes, and the one byte left over is dropped.
    EXPECT_EQ(TextureView(texture).surface(0, 0, 0).data<ThreeBytes>().size(), 3u);
    EXPECT_EQ(TextureView(texture).surface(0, 0, 0).data<uint8_t>().size(), 10u);
}

TEST(TextureViewTest, WritesThroughSpansReachTheTexture) {
    // A 2×2×2 RGBA8 volume has 8 texels in 32 bytes, with each depth slice taking 16 bytes.
    TextureParams p = params(Format::R8G8B8A8_UNORM, TextureDimension::Texture3D, 2, 2, 1);
    p.depth = 2;
    UniqueTexture texture(p);
    // The span is const but still writes, since the const applies to the span and not to the
    // texels.
    const TextureSpan span(texture);
    const SurfaceSpan surface = span.surface(0, 0, 0);
    surface.data<uint32_t>()[0] = 0x11223344;
    // Slice 1 starts 16 bytes into the surface, at texel 4, so this byte shows up in read[4].
    span.sliceData(0, 0, 0, 1)[0] = 0x55;
    EXPECT_EQ(span.surfaceData<uint32_t>(0, 0, 0).size(), 8u);
    // Slice index 2 is past a depth of 2, so there is no data.
    EXPECT_EQ(span.sliceData(0, 0, 0, 2).data(), nullptr);
    const auto read = TextureView(texture).surface(0, 0, 0).data<uint32_t>();
    EXPECT_EQ(read[0], 0x11223344u);
    EXPECT_EQ(read[4] & 0xFF, 0x55u);
}

TEST(TextureViewTest, MovingTheOwnerKeepsViewsValid) {
    UniqueTexture texture(params(Format::R8_UNORM, TextureDimension::Texture2D, 4, 4));
    const TextureView view(texture);
    // Moving the owner hands on the same block, so the view made before the move still points at
    // live storage while moved exists.
    const UniqueTexture moved(std::move(texture));
    EXPECT_EQ(view.storage(), moved.storage());
    EXPECT_EQ(view.mipExtent(0), (Extent3D{4, 4, 1}));
}

} // namespace
