#include "fennoth/render/DocumentLayout.h"
#include "fennoth/render/DocumentViewFlags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

DocumentTextureShape shapeOf(TextureType type, uint32_t width, uint32_t height, uint32_t depth, uint32_t mips,
                             uint32_t layers = 1) {
    DocumentTextureShape shape;
    shape.type = type;
    shape.arraySize = layers;
    for (uint32_t j = 0; j < mips; ++j) {
        shape.mips.push_back({std::max(width >> j, 1u), std::max(height >> j, 1u), std::max(depth >> j, 1u)});
    }
    return shape;
}

} // namespace

TEST(DocumentLayoutTest, StacksAllMipsOfA2DTextureCentredInOneColumn) {
    const auto layout = layoutDocument(shapeOf(TextureType::Texture2D, 256, 128, 1, 9), {AllMips});
    EXPECT_EQ(layout.documentSize, glm::vec2(256, 336));
    ASSERT_EQ(layout.quads.size(), 9u);
    const DocumentQuad& mip1 = layout.quads[1];
    EXPECT_EQ(mip1.left, -64.0f);
    EXPECT_EQ(mip1.right, 64.0f);
    EXPECT_EQ(mip1.top, -168.0f + 128 + 10);
    EXPECT_EQ(mip1.bottom, mip1.top + 64);
    EXPECT_EQ(mip1.width, 128u);
    EXPECT_EQ(mip1.mip, 1u);
    EXPECT_EQ(layout.quads[8].bottom, 168.0f);
}

TEST(DocumentLayoutTest, PutsArrayLayersInColumnsTenTexelsApart) {
    const auto layout = layoutDocument(shapeOf(TextureType::Texture2DArray, 32, 16, 1, 1, 4), {AllSlices});
    EXPECT_EQ(layout.documentSize, glm::vec2(4 * 32 + 30, 16));
    ASSERT_EQ(layout.quads.size(), 4u);
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(layout.quads[s].slice, s);
        EXPECT_EQ(layout.quads[s].left, -79.0f + 42.0f * float(s));
        EXPECT_EQ(layout.texcoords0[4 * s].z, float(s));
        EXPECT_EQ(layout.texcoords1[4 * s], glm::vec3(0, float(s), 0));
    }
}

TEST(DocumentLayoutTest, ShowsASingleMipEnlargedToMipZeroButRecordsItsOwnExtent) {
    DocumentViewChoice choice;
    choice.mip = 3;
    const auto layout = layoutDocument(shapeOf(TextureType::Texture2D, 256, 256, 1, 9), choice);
    ASSERT_EQ(layout.quads.size(), 1u);
    const DocumentQuad& quad = layout.quads[0];
    EXPECT_EQ(quad.right - quad.left, 256.0f);
    EXPECT_EQ(quad.bottom - quad.top, 256.0f);
    EXPECT_EQ(quad.mip, 3u);
    EXPECT_EQ(quad.width, 32u);
    EXPECT_EQ(layout.documentSize, glm::vec2(256, 256));
    EXPECT_EQ(layout.texcoords1[0].x, 3.0f);
}

TEST(DocumentLayoutTest, LaysACubeOutAsACrossInFaceOrder) {
    const auto layout = layoutDocument(shapeOf(TextureType::TextureCube, 64, 64, 1, 1), {AllFaces});
    EXPECT_EQ(layout.documentSize, glm::vec2(256, 192));
    ASSERT_EQ(layout.quads.size(), 6u);
    const uint32_t order[6] = {5, 1, 4, 2, 3, 0};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(layout.quads[i].face, order[i]);
    }
    const DocumentQuad& positiveZ = layout.quads[2];
    EXPECT_EQ(positiveZ.left, 0.0f);
    EXPECT_EQ(positiveZ.right, 64.0f);
    EXPECT_EQ(positiveZ.top, -32.0f);
    EXPECT_EQ(positiveZ.bottom, 32.0f);
    EXPECT_EQ(layout.quads[3].top, -96.0f); // +Y above +Z
    EXPECT_EQ(layout.quads[5].left, 64.0f); // +X right of +Z
    EXPECT_EQ(layout.texcoords0[8], glm::vec3(-1, 1, 1));
}

TEST(DocumentLayoutTest, CentresASmallerMipCrossInItsColumn) {
    const auto layout = layoutDocument(shapeOf(TextureType::TextureCube, 64, 64, 1, 2), {AllFaces | AllMips});
    EXPECT_EQ(layout.documentSize, glm::vec2(256, 192 + 96 + 10));
    ASSERT_EQ(layout.quads.size(), 12u);
    EXPECT_EQ(layout.quads[6].left, -128.0f + 64); // −Z of mip 1
    EXPECT_EQ(layout.quads[6].top, -149.0f + 192 + 10 + 32);
    EXPECT_EQ(layout.quads[6].width, 32u);
}

TEST(DocumentLayoutTest, ACubeWithoutAllFacesShowsTheSelectedFaceAsPlanes) {
    DocumentViewChoice choice;
    choice.face = 3;
    const auto layout = layoutDocument(shapeOf(TextureType::TextureCubeArray, 16, 16, 1, 1, 2), {AllSlices, 0, 0, 0, 3});
    ASSERT_EQ(layout.quads.size(), 2u);
    EXPECT_EQ(layout.quads[1].face, 3u);
    EXPECT_EQ(layout.quads[1].slice, 1u);
    const glm::vec3 negativeY[4] = {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(layout.texcoords0[4 + v], negativeY[v]);
    }
    EXPECT_EQ(layout.texcoords1[4], glm::vec3(0, 1, 3));
}

TEST(DocumentLayoutTest, CubeCornerDirectionsFollowTheFaceTable) {
    const glm::vec3 table[6][4] = {
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    };
    for (uint32_t face = 0; face < 6; ++face) {
        std::vector<glm::vec3> directions;
        cubeFaceDirections(face, directions);
        ASSERT_EQ(directions.size(), 4u);
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(directions[v], table[face][v]) << "face " << face << " corner " << v;
        }
    }
    std::vector<glm::vec3> none;
    cubeFaceDirections(6, none);
    EXPECT_TRUE(none.empty());
}

TEST(DocumentLayoutTest, LaysVolumeDepthSlicesInARowWithDepthCoordinates) {
    const auto layout = layoutDocument(shapeOf(TextureType::Texture3D, 32, 32, 8, 1), {AllDepthSlices});
    EXPECT_EQ(layout.documentSize, glm::vec2(326, 32));
    ASSERT_EQ(layout.quads.size(), 8u);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(layout.quads[k].slice, k);
        EXPECT_FLOAT_EQ(layout.quads[k].depthCoordinate, float(k) / 7.0f);
        EXPECT_FLOAT_EQ(layout.texcoords0[4 * k].z, float(k) / 7.0f);
        EXPECT_EQ(layout.quads[k].left, -163.0f + 42.0f * float(k));
    }
}

TEST(DocumentLayoutTest, VolumeRowsShowEachMipsOwnDepthAndADepthOfOneSitsAtZero) {
    const auto layout = layoutDocument(shapeOf(TextureType::Texture3D, 8, 8, 4, 4), {AllMips | AllDepthSlices});
    // Depths 4, 2, 1, 1.
    ASSERT_EQ(layout.quads.size(), 8u);
    EXPECT_EQ(layout.quads[4].mip, 1u);
    EXPECT_EQ(layout.quads[5].depthCoordinate, 1.0f);
    for (size_t i = 6; i < 8; ++i) {
        EXPECT_EQ(layout.quads[i].depth, 1u);
        EXPECT_EQ(layout.quads[i].depthCoordinate, 0.0f);
    }
    for (const glm::vec3& tc : layout.texcoords0) {
        EXPECT_TRUE(std::isfinite(tc.z));
    }
}

TEST(DocumentLayoutTest, ClampsTheSelectedDepthSliceToEachMip) {
    DocumentViewChoice choice{AllMips, 0, 0, 3, 0};
    const auto layout = layoutDocument(shapeOf(TextureType::Texture3D, 8, 8, 4, 2), choice);
    ASSERT_EQ(layout.quads.size(), 2u);
    EXPECT_EQ(layout.quads[0].slice, 3u);
    EXPECT_EQ(layout.quads[1].slice, 1u);
    EXPECT_EQ(layout.quads[0].left, -4.0f);
}

TEST(DocumentLayoutTest, EachQuadHasFourVerticesAndSixIndices) {
    const auto layout = layoutDocument(shapeOf(TextureType::Texture2DArray, 4, 4, 1, 3, 3), {AllMips | AllSlices});
    ASSERT_EQ(layout.quads.size(), 9u);
    ASSERT_EQ(layout.positions.size(), 36u);
    ASSERT_EQ(layout.indices.size(), 54u);
    for (uint32_t q = 0; q < 9; ++q) {
        const uint32_t b = 4 * q;
        const uint32_t expected[6] = {b, b + 3, b + 1, b + 3, b + 2, b + 1};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(layout.indices[6 * q + i], expected[i]);
        }
        const DocumentQuad& quad = layout.quads[q];
        EXPECT_EQ(layout.positions[b], glm::vec3(quad.left, quad.top, 0));
        EXPECT_EQ(layout.positions[b + 2], glm::vec3(quad.right, quad.bottom, 0));
        EXPECT_EQ(layout.texcoords0[b + 1], glm::vec3(1, 0, float(quad.slice)));
    }
}

TEST(DocumentLayoutTest, ALargeArrayWithAllMipsGoesBeyondSixteenBitIndices) {
    const auto layout = layoutDocument(shapeOf(TextureType::Texture2DArray, 256, 1, 1, 9, 2048), {AllMips | AllSlices});
    EXPECT_EQ(layout.positions.size(), 2048u * 9 * 4);
    EXPECT_EQ(layout.indices.back(), 2048u * 9 * 4 - 3);
}

TEST(DocumentLayoutTest, NoTypeOrNoMipsGivesNoQuads) {
    EXPECT_TRUE(layoutDocument(shapeOf(TextureType::None, 4, 4, 1, 1), {}).quads.empty());
    EXPECT_TRUE(layoutDocument(DocumentTextureShape{TextureType::Texture2D, 1, {}}, {}).quads.empty());
}
