// The built-in meshes as they reach the GPU: counts, attribute buffers, the
// winding rule for every triangle, and how they are drawn.

#include "vandril/render/MeshPrimitives.h"

#include "support/LogCapture.h"
#include "support/RecordingBackend.h"
#include "vandril/core/Logger.h"
#include "vandril/render/MeshBuilders.h"

#include <cstring>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using recording::RecordingContext;
using recording::RecordingIndexBuffer;
using recording::RecordingKernel;
using recording::RecordingVertexBuffer;

template <typename T> std::vector<T> contents(const std::shared_ptr<VertexBuffer>& buffer) {
    const auto& bytes = static_cast<RecordingVertexBuffer&>(*buffer).bytes;
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

std::vector<uint32_t> indicesOf(const Mesh& mesh, size_t vertexCount) {
    if (!mesh.indexBuffer) {
        std::vector<uint32_t> sequence(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i) {
            sequence[i] = uint32_t(i);
        }
        return sequence;
    }
    const auto& bytes = static_cast<RecordingIndexBuffer&>(*mesh.indexBuffer).bytes;
    std::vector<uint32_t> indices(bytes.size() / 4);
    std::memcpy(indices.data(), bytes.data(), indices.size() * 4);
    return indices;
}

struct MeshCase {
    const char* name;
    Mesh MeshPrimitives::*mesh;
    uint32_t vertexCount;
    uint32_t indexCount; // 0: drawn without indices
};

class MeshPrimitivesTest : public ::testing::TestWithParam<MeshCase> {
protected:
    MeshPrimitivesTest() : context(GraphicsContextDesc{}, 64, 64), kernel(&context) {}

    RecordingContext context;
    RecordingKernel kernel;
};

TEST_P(MeshPrimitivesTest, HasItsCountsAndFiveAttributeBuffers) {
    const MeshPrimitives primitives(&kernel);
    const MeshCase& c = GetParam();
    const Mesh& mesh = primitives.*c.mesh;
    ASSERT_EQ(mesh.layout, primitives.layout);
    ASSERT_EQ(mesh.vertexBuffers.size(), 5u);
    const uint32_t strides[5] = {12, 12, 12, 12, 8};
    for (size_t slot = 0; slot < 5; ++slot) {
        auto& buffer = static_cast<RecordingVertexBuffer&>(*mesh.vertexBuffers[slot]);
        EXPECT_EQ(buffer.vertexCount, c.vertexCount) << "slot " << slot;
        EXPECT_EQ(buffer.stride, strides[slot]) << "slot " << slot;
        EXPECT_EQ(buffer.usage, 1) << "slot " << slot;
    }
    if (c.indexCount == 0) {
        EXPECT_FALSE(mesh.indexBuffer);
    } else {
        ASSERT_TRUE(mesh.indexBuffer);
        EXPECT_EQ(mesh.indexBuffer->indexCount, c.indexCount);
        EXPECT_EQ(mesh.indexBuffer->indexSize(), 4u);
    }
}

// (b - a) x (c - a) points away from the side the vertex normals face.
TEST_P(MeshPrimitivesTest, WindsEveryTriangleAgainstItsNormals) {
    const MeshPrimitives primitives(&kernel);
    const Mesh& mesh = primitives.*GetParam().mesh;
    const auto positions = contents<glm::vec3>(mesh.vertexBuffers[0]);
    const auto normals = contents<glm::vec3>(mesh.vertexBuffers[1]);
    const auto indices = indicesOf(mesh, positions.size());
    ASSERT_EQ(indices.size() % 3, 0u);
    size_t checked = 0;
    for (size_t t = 0; t < indices.size(); t += 3) {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        ASSERT_LT(std::max({a, b, c}), positions.size());
        const glm::vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        if (glm::length(face) < 1e-6f) {
            continue; // the sphere's seam and pole triangles are degenerate
        }
        ++checked;
        EXPECT_LT(glm::dot(face, normals[a] + normals[b] + normals[c]), 0.0f) << "triangle " << t / 3;
    }
    EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, MeshPrimitivesTest,
                         ::testing::Values(MeshCase{"triangle", &MeshPrimitives::triangle, 3, 0},
                                           MeshCase{"cube", &MeshPrimitives::cube, 24, 36},
                                           MeshCase{"fullScreenQuad", &MeshPrimitives::fullScreenQuad, 4, 6},
                                           MeshCase{"fullScreenTriangle", &MeshPrimitives::fullScreenTriangle,
                                                    3, 0},
                                           MeshCase{"planeXZ", &MeshPrimitives::planeXZ, 9, 24},
                                           MeshCase{"uvSphere", &MeshPrimitives::uvSphere, 561, 2970}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshBuildersTest, SphereStartsAtTheNorthPoleWithTheXRuleFrame) {
    const MeshData sphere = buildUvSphere(0.5f);
    EXPECT_EQ(sphere.positions[0], glm::vec3(0, 0.5f, 0));
    EXPECT_EQ(sphere.texCoords[0], glm::vec2(1, 0));
    EXPECT_EQ(sphere.tangents[0], glm::vec3(0, 0, -1)); // (0, 1, 0) x (1, 0, 0)
    EXPECT_EQ(sphere.texCoords[32], glm::vec2(0, 0));   // the seam column repeats column 0
}

TEST(MeshBuildersTest, CubeTakesAbsoluteSizesAtLeastTheSmallestNormalFloat) {
    const MeshData cube = buildCube({-2, 0, 1}, 1);
    const float smallest = std::numeric_limits<float>::min();
    EXPECT_EQ(cube.positions[0], glm::vec3(-1, smallest / 2, 0.5f)); // face 1's corner (-hx, hy, hz)
    ASSERT_EQ(cube.positions.size(), 24u);
    ASSERT_EQ(cube.indices.size(), 36u);
}

TEST(MeshBuildersTest, CubeCountsFollowTheSegments) {
    const MeshData cube = buildCube({1, 1, 1}, 3);
    EXPECT_EQ(cube.positions.size(), 6u * 16);
    EXPECT_EQ(cube.indices.size(), 36u * 9);
    EXPECT_TRUE(buildCube({1, 1, 1}, 0).indices.empty());
}

// Tangent along growing u, binormal along growing v, checked across each cube face.
TEST(MeshBuildersTest, CubeFramesFollowTheTextureCoordinates) {
    const MeshData cube = buildCube({1, 1, 1}, 1);
    for (size_t face = 0; face < 6; ++face) {
        const size_t k = face * 4;
        const glm::vec3 alongU = cube.positions[k + 1] - cube.positions[k];
        const glm::vec3 alongV = cube.positions[k + 2] - cube.positions[k];
        EXPECT_EQ(glm::normalize(alongU), cube.tangents[k]) << "face " << face;
        EXPECT_EQ(glm::normalize(alongV), cube.binormals[k]) << "face " << face;
    }
}

class MeshDrawTest : public ::testing::Test {
protected:
    MeshDrawTest() : context(GraphicsContextDesc{}, 64, 64), kernel(&context) {
        ShaderSources sources;
        sources.stages[0] = HashedString(std::string_view("constant unused float"));
        shader = kernel.createShader(ShaderDesc{}, sources);
        kernel.beginFrame();
    }

    RecordingContext context;
    RecordingKernel kernel;
    std::shared_ptr<Shader> shader;
};

TEST_F(MeshDrawTest, TriangleDrawsThreeVerticesAndQuadSixIndices) {
    const MeshPrimitives primitives(&kernel);
    kernel.setShader(shader);
    primitives.triangle.draw(kernel, 2);
    kernel.setShader(shader);
    primitives.fullScreenQuad.draw(kernel, 1);
    ASSERT_EQ(kernel.draws.size(), 2u);
    EXPECT_FALSE(kernel.draws[0].indexed);
    EXPECT_EQ(kernel.draws[0].count, 3u);
    EXPECT_EQ(kernel.draws[0].instanceCount, 2u);
    EXPECT_TRUE(kernel.draws[1].indexed);
    EXPECT_EQ(kernel.draws[1].count, 6u);
    EXPECT_EQ(kernel.draws[1].state.vertexBuffers.size(), 5u);
}

TEST_F(MeshDrawTest, UnknownPrimitiveValuesDrawTheCube) {
    const MeshPrimitives primitives(&kernel);
    EXPECT_EQ(&primitives.mesh(MeshPrimitive(42)), &primitives.cube);
    EXPECT_EQ(&primitives.mesh(MeshPrimitive::UvSphere), &primitives.uvSphere);
    EXPECT_EQ(meshPrimitiveName(MeshPrimitive::PlaneXZ), "planexz");
    EXPECT_EQ(meshPrimitiveName(MeshPrimitive(-1)), "cube");
    EXPECT_EQ(meshPrimitiveFromName("fullscreenTriangle"), MeshPrimitive::FullscreenTriangle);
    EXPECT_FALSE(meshPrimitiveFromName("sphere"));
}

TEST_F(MeshDrawTest, DebugMarkerClosesWhenItsScopeThrows) {
    try {
        ScopedDebugMarker marker(kernel, "PreviewScene");
        throw std::runtime_error("draw failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(kernel.markerLog, (std::vector<std::string>{"begin PreviewScene", "end PreviewScene"}));
    EXPECT_TRUE(kernel.openMarkers.empty());
}

TEST_F(MeshDrawTest, AnEmptyMeshDrawsNothing) {
    const Mesh empty;
    kernel.setShader(shader);
    empty.draw(kernel, 1);
    EXPECT_EQ(kernel.drawCount, 0);
}

TEST_F(MeshDrawTest, RefusedLayoutLeavesEveryMeshEmptyAndLogsCritical) {
    kernel.refuseVertexLayouts = true;
    const int created = kernel.created;
    const LogCapture capture;
    const MeshPrimitives primitives(&kernel);
    EXPECT_EQ(capture.text(), "critical: Failed to create vertex layout for MeshPrimitives\n");
    EXPECT_EQ(kernel.created, created); // no buffers made for meshes that cannot be drawn
    kernel.setShader(shader);
    primitives.cube.draw(kernel, 1);
    EXPECT_EQ(kernel.drawCount, 0);
}

} // namespace
