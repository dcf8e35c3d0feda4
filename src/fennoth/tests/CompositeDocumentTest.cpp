// Composed textures: the format choice, the texture made from the New File
// parameters and filled with opaque black, and images dropped into it.

#include "fennoth/document/CompositeDocument.h"

#include "DocumentFixture.h"
#include "TgaFiles.h"
#include "fennoth/document/CompositeFormat.h"
#include "fennoth/render/DocumentRenderer.h"

#include <gtest/gtest.h>

#include <array>

using pixtype::Format;
using viewer_test::DocumentFixture;
using viewer_test::ScratchFiles;

namespace {

TEST(ChooseCompositeFormatTest, PicksTheFirstPlainFormatOfChannelsTypeAndSrgb) {
    struct Case {
        uint8_t mask;
        int32_t dataType;
        uint8_t sRGB;
        Format expected;
    };
    const Case cases[] = {
        {15, 0, 0, Format(39)},  {15, 0, 1, Format(45)}, {15, 8, 0, Format(101)},
        {7, 0, 0, Format(25)},   {15, 4, 1, Format(45)}, {1, 0, 0, Format::R8_UNORM},
        {3, 5, 0, Format::R16G16_SNORM}, {1, 9, 0, Format::R32_UINT}, {15, 10, 0, Format::R32G32B32A32_SINT},
        {15, 11, 0, Format::R32G32B32A32_SFLOAT}, {1, 3, 0, Format::R8_SINT}, {3, 11, 1, Format(45)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseCompositeFormat(c.mask, c.dataType, c.sRGB), c.expected)
            << int(c.mask) << " " << c.dataType << " " << int(c.sRGB);
    }
}

class CompositeDocumentTest : public testing::Test, public DocumentFixture {
protected:
    static NewFileParams params2D(uint32_t width, uint32_t height, uint8_t mask = 15, uint32_t mips = 1) {
        NewFileParams p;
        p.dimension = 1;
        p.width = width;
        p.height = height;
        p.depth = 1;
        p.mipCount = mips;
        p.channelMask = mask;
        p.dataType = 0;
        return p;
    }
    static pixtype::WideSample texel(const DocumentTexture& texture, uint32_t x, uint32_t y, uint32_t z,
                                     uint32_t layer, uint32_t face, uint32_t mip) {
        std::array<pixtype::WideSample, hostimg::kSampleScratchSize> scratch;
        return texture.sampler->sample({x, y, z}, scratch, layer, face, mip);
    }
    static std::array<float, 4> rgba(const pixtype::WideSample& sample) {
        return std::get<pixtype::kWideFloat>(sample);
    }
    DocumentTexture& textureOf(CompositeDocument& document) { return *document.textures.at(0); }

    ScratchFiles files;
};

TEST_F(CompositeDocumentTest, AVolumeGetsTheFullChainCappedAndEverySurfaceIsOpaqueBlack) {
    NewFileParams p;
    p.dimension = 2;
    p.width = 64;
    p.height = 64;
    p.depth = 16;
    p.mipCount = 10;
    p.channelMask = 15;
    p.dataType = 8;
    CompositeDocument document(p);
    const hostimg::TextureView view(textureOf(document).texture);
    EXPECT_EQ(view.format(), Format::R16G16B16A16_SFLOAT);
    EXPECT_EQ(view.mips(), 7u);
    EXPECT_EQ(view.mipExtent(0).depth, 16u);
    EXPECT_EQ(document.sourcePaths.size(), 7u);
    EXPECT_EQ(textureOf(document).format, Format::UNDEFINED);
    EXPECT_TRUE(document.path.empty());
    EXPECT_NE(document.ui, nullptr);
    for (uint32_t mip = 0; mip < 7; ++mip) {
        const hostimg::Extent3D e = view.mipExtent(mip);
        EXPECT_EQ(rgba(texel(textureOf(document), e.width - 1, e.height - 1, e.depth - 1, 0, 0, mip)),
                  (std::array<float, 4>{0, 0, 0, 1}))
            << mip;
    }
}

TEST_F(CompositeDocumentTest, A2DTextureHasDepthOneAndCubeArraysAreFilledOnEveryFace) {
    NewFileParams flat = params2D(64, 32);
    flat.depth = 16;
    CompositeDocument plane(flat);
    EXPECT_EQ(hostimg::TextureView(textureOf(plane).texture).mipExtent(0).depth, 1u);

    NewFileParams cube = params2D(8, 8, 15, 4);
    cube.dimension = 3;
    cube.arraySize = 2;
    CompositeDocument cubes(cube);
    const hostimg::TextureView view(textureOf(cubes).texture);
    EXPECT_EQ(view.faces(), 6u);
    EXPECT_EQ(cubes.sourcePaths.size(), 2u * 6 * 4);
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t mip = 0; mip < 4; ++mip) {
                EXPECT_EQ(rgba(texel(textureOf(cubes), 0, 0, 0, layer, face, mip)), (std::array<float, 4>{0, 0, 0, 1}));
            }
        }
    }
}

TEST_F(CompositeDocumentTest, ParametersTheLibraryRefusesGiveATextureWithoutStorage) {
    CompositeDocument document(params2D(0, 16));
    EXPECT_TRUE(textureOf(document).texture.empty());
    EXPECT_TRUE(document.sourcePaths.empty());
    EXPECT_NE(textureOf(document).renderer, nullptr);
    EXPECT_NE(CompositeDocument::create(params2D(0, 16)), nullptr);
}

TEST_F(CompositeDocumentTest, AnImageOfTheSameFormatIsCopiedIntoTheMatchingMip) {
    CompositeDocument document(params2D(8, 4, 1, 2));
    takeRenderersIn();
    const auto path = files.targa("grey.tga", 4, 2, true, {10, 20, 30, 40, 50, 60, 70, 80});
    document.onFileDropped(path);
    DocumentTexture& texture = textureOf(document);
    EXPECT_EQ(document.sourcePaths[1], path);
    EXPECT_TRUE(document.sourcePaths[0].empty());
    EXPECT_EQ(texture.texture.surfaceData<uint8_t>(0, 0, 1)[0], 10);
    EXPECT_EQ(texture.texture.surfaceData<uint8_t>(0, 0, 1)[7], 80);
    EXPECT_EQ(texture.texture.surfaceData<uint8_t>(0, 0, 0)[0], 0);
    // The GPU copy is refreshed and the value ranges are computed again.
    EXPECT_EQ(static_cast<recording::RecordingTexture&>(*texture.renderer->texture).uploads, 2);
    texture.waitForValueRanges();
    texture.update(false, Mouse(), Keyboard());
    ASSERT_TRUE(texture.histogram.has_value());
    EXPECT_FLOAT_EQ(texture.histogram->surfaceRanges[1].range.max[0], 80.0f / 255.0f);
}

TEST_F(CompositeDocumentTest, AnImageOfAnotherFormatIsConvertedFirst) {
    CompositeDocument document(params2D(2, 1, 1));
    const auto path = files.targa("colour.tga", 2, 1, false, {1, 2, 200, 255, 5, 6, 100, 128});
    document.onFileDropped(path);
    // B, G, R, A into R8: the red channel.
    EXPECT_EQ(textureOf(document).texture.surfaceData<uint8_t>(0, 0, 0)[0], 200);
    EXPECT_EQ(textureOf(document).texture.surfaceData<uint8_t>(0, 0, 0)[1], 100);
    EXPECT_EQ(document.sourcePaths[0], path);

    CompositeDocument wide(params2D(2, 1, 15));
    wide.onFileDropped(path);
    const auto texels = textureOf(wide).texture.surfaceData<uint8_t>(0, 0, 0);
    EXPECT_EQ((std::array<uint8_t, 8>{texels[0], texels[1], texels[2], texels[3], texels[4], texels[5], texels[6],
                                      texels[7]}),
              (std::array<uint8_t, 8>{200, 2, 1, 255, 100, 6, 5, 128}));
}

TEST_F(CompositeDocumentTest, UnreadableOrUnmatchedDropsChangeNothing) {
    CompositeDocument document(params2D(8, 8, 1, 1));
    document.onFileDropped(files.text("notes.tga", "not an image"));
    document.onFileDropped(files.folder / "missing.tga");
    document.onFileDropped(files.folder);
    document.onFileDropped(files.targa("small.tga", 4, 4, true, std::vector<uint8_t>(16, 9)));
    EXPECT_TRUE(document.sourcePaths[0].empty());
    for (uint8_t value : textureOf(document).texture.surfaceData<uint8_t>(0, 0, 0)) {
        EXPECT_EQ(value, 0);
    }
}

TEST_F(CompositeDocumentTest, TheHoveredSurfaceTakesTheDropAtItsSourcePathIndex) {
    NewFileParams cube = params2D(4, 4, 1, 2);
    cube.dimension = 3;
    cube.arraySize = 2;
    CompositeDocument document(cube);
    DocumentTexture& texture = textureOf(document);
    texture.hoveredTexel.valid = true;
    texture.hoveredTexel.slice = 1;
    texture.hoveredTexel.face = 2;
    texture.hoveredTexel.mip = 1;
    const auto path = files.targa("face.tga", 2, 2, true, {1, 2, 3, 4});
    document.onFileDropped(path);
    const size_t index = (1 * 6 + 2) * 2 + 1;
    for (size_t i = 0; i < document.sourcePaths.size(); ++i) {
        EXPECT_EQ(document.sourcePaths[i].empty(), i != index) << i;
    }
    EXPECT_EQ(texture.texture.surfaceData<uint8_t>(1, 2, 1)[3], 4);
    // A hovered surface of another extent takes nothing.
    texture.hoveredTexel.mip = 0;
    document.onFileDropped(files.targa("other.tga", 2, 2, true, {9, 9, 9, 9}));
    EXPECT_EQ(texture.texture.surfaceData<uint8_t>(1, 2, 0)[0], 0);
}

} // namespace
