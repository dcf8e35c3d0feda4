#pragma once
// The geometry of the built-in meshes on the CPU: five parallel attribute
// arrays and 32-bit indices, as MeshPrimitives uploads them. Every triangle
// (a, b, c) winds so that (b - a) x (c - a) points away from its normals.

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    // The direction in which v grows, and the one in which u grows.
    std::vector<glm::vec3> binormals;
    std::vector<glm::vec3> tangents;
    std::vector<glm::vec2> texCoords;
    // Empty for meshes drawn without indices.
    std::vector<uint32_t> indices;

    void reserve(size_t vertexCount, size_t indexCount);
    void addVertex(glm::vec3 position, glm::vec3 normal, glm::vec3 binormal, glm::vec3 tangent, glm::vec2 uv);
};

// An equilateral triangle of side 2/sqrt(3) in the XY plane, facing -z.
MeshData buildTriangle();
// Clip-space quad over [-1, 1]^2, v growing downwards; 4 vertices, 6 indices.
MeshData buildFullScreenQuad();
// One clip-space triangle that covers [-1, 1]^2 with uv [0, 1]^2 inside it.
MeshData buildFullScreenTriangle();
// A box centred on the origin; each size component is taken as its absolute
// value and at least the smallest normal float. Each face is a grid of
// segments x segments quads: 6 (segments + 1)^2 vertices, 36 segments^2 indices.
MeshData buildCube(glm::vec3 size, uint32_t segments);
// A plane at y = 0 facing +y, row 0 at z = +sizeZ / 2.
MeshData buildPlaneXZ(float sizeX, float sizeZ, uint32_t divisionsX, uint32_t divisionsZ);
// 16 rings by 32 segments, north pole first; the seam column is repeated.
MeshData buildUvSphere(float radius);
