#include "vandril/render/MeshBuilders.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

void MeshData::reserve(size_t vertexCount, size_t indexCount) {
    positions.reserve(vertexCount);
    normals.reserve(vertexCount);
    binormals.reserve(vertexCount);
    tangents.reserve(vertexCount);
    texCoords.reserve(vertexCount);
    indices.reserve(indexCount);
}

void MeshData::addVertex(glm::vec3 position, glm::vec3 normal, glm::vec3 binormal, glm::vec3 tangent,
                         glm::vec2 uv) {
    positions.push_back(position);
    normals.push_back(normal);
    binormals.push_back(binormal);
    tangents.push_back(tangent);
    texCoords.push_back(uv);
}

MeshData buildTriangle() {
    // 0.57735 is 1/sqrt(3): half the side of an equilateral triangle of height 1.
    constexpr float halfSide = 0.57735026f;
    const glm::vec3 normal(0, 0, -1), binormal(1, 0, 0), tangent(0, 1, 0);
    MeshData mesh;
    mesh.reserve(3, 0);
    mesh.addVertex({0, 0.5f, 0}, normal, binormal, tangent, {0.5f, 0});
    mesh.addVertex({-halfSide, -0.5f, 0}, normal, binormal, tangent, {0, 1});
    mesh.addVertex({halfSide, -0.5f, 0}, normal, binormal, tangent, {1, 1});
    return mesh;
}

MeshData buildFullScreenQuad() {
    const glm::vec3 normal(0, 0, -1), binormal(0, -1, 0), tangent(1, 0, 0);
    MeshData mesh;
    mesh.reserve(4, 6);
    mesh.addVertex({-1, 1, 0}, normal, binormal, tangent, {0, 0});
    mesh.addVertex({-1, -1, 0}, normal, binormal, tangent, {0, 1});
    mesh.addVertex({1, -1, 0}, normal, binormal, tangent, {1, 1});
    mesh.addVertex({1, 1, 0}, normal, binormal, tangent, {1, 0});
    mesh.indices = {0, 1, 3, 3, 1, 2};
    return mesh;
}

MeshData buildFullScreenTriangle() {
    const glm::vec3 normal(0, 0, -1), binormal(0, -1, 0), tangent(1, 0, 0);
    MeshData mesh;
    mesh.reserve(3, 0);
    mesh.addVertex({3, -1, 0}, normal, binormal, tangent, {2, 1});
    mesh.addVertex({-1, 3, 0}, normal, binormal, tangent, {0, -1});
    mesh.addVertex({-1, -1, 0}, normal, binormal, tangent, {0, 1});
    return mesh;
}

namespace {

struct CubeFace {
    glm::vec3 cornerSign;
    glm::vec3 columnStep; // in units of the steps dx, dy, dz
    glm::vec3 rowStep;
    glm::vec3 normal;
    glm::vec3 binormal;
};

// Corner, steps and frame of each face; u runs along the column step, v along the row step.
constexpr CubeFace kCubeFaces[6] = {
    {{-1, 1, 1}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {0, -1, 0}},
    {{-1, 1, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, -1, 0}},
    {{1, 1, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, -1, 0}},
    {{1, 1, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, -1, 0}},
    {{-1, -1, -1}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 1}},
    {{-1, 1, 1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, -1}},
};

// Two triangles per cell of a grid of `columns` x `rows` cells whose vertices
// are laid out row by row from `first`.
void addGridIndices(std::vector<uint32_t>& indices, uint32_t first, uint32_t columns, uint32_t rows) {
    const uint32_t stride = columns + 1;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            const uint32_t k = first + r * stride + c;
            indices.insert(indices.end(), {k, k + stride, k + 1, k + 1, k + stride, k + stride + 1});
        }
    }
}

} // namespace

MeshData buildCube(glm::vec3 size, uint32_t segments) {
    constexpr float smallest = std::numeric_limits<float>::min();
    for (int axis = 0; axis < 3; ++axis) {
        size[axis] = std::max(std::abs(size[axis]), smallest);
    }
    const glm::vec3 half = size * 0.5f;
    const uint32_t h = segments;
    // With no segments each face keeps its one corner vertex and no indices.
    const glm::vec3 step = h != 0 ? size / float(h) : glm::vec3(0);
    const float uvStep = h != 0 ? 1.0f / float(h) : 0.0f;
    const size_t faceVertices = size_t(h + 1) * (h + 1);

    MeshData mesh;
    mesh.reserve(6 * faceVertices, 36 * size_t(h) * h);
    for (uint32_t face = 0; face < 6; ++face) {
        const CubeFace& f = kCubeFaces[face];
        const glm::vec3 tangent = glm::cross(f.binormal, f.normal);
        glm::vec3 rowStart = f.cornerSign * half;
        for (uint32_t r = 0; r <= h; ++r) {
            glm::vec3 position = rowStart;
            for (uint32_t c = 0; c <= h; ++c) {
                mesh.addVertex(position, f.normal, f.binormal, tangent,
                               {float(c) * uvStep, float(r) * uvStep});
                position += f.columnStep * step;
            }
            rowStart += f.rowStep * step;
        }
        addGridIndices(mesh.indices, uint32_t(face * faceVertices), h, h);
    }
    return mesh;
}

MeshData buildPlaneXZ(float sizeX, float sizeZ, uint32_t divisionsX, uint32_t divisionsZ) {
    const uint32_t nx = std::max(divisionsX, 1u);
    const uint32_t nz = std::max(divisionsZ, 1u);
    MeshData mesh;
    mesh.reserve(size_t(nx + 1) * (nz + 1), 6 * size_t(nx) * nz);
    for (uint32_t i = 0; i <= nz; ++i) {
        for (uint32_t j = 0; j <= nx; ++j) {
            const glm::vec2 uv(float(j) / float(nx), float(i) / float(nz));
            mesh.addVertex({(uv.x - 0.5f) * sizeX, 0, (0.5f - uv.y) * sizeZ}, {0, 1, 0}, {0, 0, -1},
                           {1, 0, 0}, uv);
        }
    }
    addGridIndices(mesh.indices, 0, nx, nz);
    return mesh;
}

MeshData buildUvSphere(float radius) {
    constexpr uint32_t rings = 16;
    constexpr uint32_t segments = 32;
    constexpr float angleStep = 0.19634954f; // pi / 16 in single precision
    constexpr uint32_t stride = segments + 1;

    MeshData mesh;
    mesh.reserve(size_t(rings + 1) * stride, size_t(rings - 1) * stride * 6);
    for (uint32_t i = 0; i <= rings; ++i) {
        const float theta = float(i) * angleStep;
        const float sinTheta = std::sin(theta), cosTheta = std::cos(theta);
        for (uint32_t j = 0; j <= segments; ++j) {
            const float phi = float(j) * angleStep;
            const glm::vec3 direction(std::sin(phi) * sinTheta, cosTheta, std::cos(phi) * sinTheta);
            const glm::vec3 normal = glm::normalize(direction);
            // At the poles the normal is parallel to +y, so the frame leans on +x instead.
            const bool pole = normal == glm::vec3(0, 1, 0) || normal == glm::vec3(0, -1, 0);
            const glm::vec3 tangent =
                glm::normalize(glm::cross(normal, pole ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
            const glm::vec3 binormal = glm::normalize(glm::cross(normal, tangent));
            const glm::vec2 uv(1.0f - float(j) / float(segments), float(i) / float(rings));
            mesh.addVertex(radius * direction, normal, binormal, tangent, uv);
        }
    }
    for (uint32_t i = 0; i < rings; ++i) {
        for (uint32_t j = 0; j <= segments; ++j) {
            const uint32_t k = stride * i + j;
            if (i < rings - 1) {
                mesh.indices.insert(mesh.indices.end(), {k + segments, k, k + stride});
            }
            if (i > 0) {
                mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + stride});
            }
        }
    }
    return mesh;
}
