#pragma once
// The built-in meshes every program can draw (triangle, cube, full-screen quad
// and triangle, UV sphere, XZ plane), made once on the GPU with one shared
// vertex layout of five attributes, one vertex buffer each. The Renderer owns
// one MeshPrimitives; it is built and drawn on the main thread and must be
// destroyed before its RenderKernel.

#include "vandril/render/GpuResources.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class RenderKernel;

// The mesh a scene object draws, as workspace files name it. Any other value
// draws the cube.
enum class MeshPrimitive : int32_t {
    Cube = 0,
    FullscreenQuad = 1,
    FullscreenTriangle = 2,
    PlaneXZ = 3,
    UvSphere = 4,
    Triangle = 5,
};
inline constexpr std::array<std::string_view, 6> kMeshPrimitiveNames{
    "cube", "fullscreenQuad", "fullscreenTriangle", "planexz", "uvsphere", "triangle"};

// The name stored in workspace files; "cube" for values outside the table.
std::string_view meshPrimitiveName(MeshPrimitive primitive);
// The primitive of a stored name; nothing for an unknown name.
std::optional<MeshPrimitive> meshPrimitiveFromName(std::string_view name);

// The vertex layout every built-in mesh shares: position, normal, binormal,
// tangent and texture coordinate 0, one vertex buffer each.
std::span<const VertexElement> meshPrimitiveLayout();

// A drawable mesh: layout, optional index buffer, and the vertex buffer of each slot.
struct Mesh {
    std::shared_ptr<VertexLayout> layout;
    std::shared_ptr<IndexBuffer> indexBuffer;
    std::vector<std::shared_ptr<VertexBuffer>> vertexBuffers;

    // One draw of every vertex (or index) with `instanceCount` instances. An
    // empty mesh (no layout: its creation failed) draws nothing.
    void draw(RenderKernel& kernel, uint32_t instanceCount) const;
};

class MeshPrimitives {
public:
    // Builds the layout and the six meshes through `kernel`, which must
    // outlive this object. Without a layout every mesh stays empty and the
    // failure is logged at critical level.
    explicit MeshPrimitives(RenderKernel* kernel);
    MeshPrimitives(const MeshPrimitives&) = delete;
    MeshPrimitives& operator=(const MeshPrimitives&) = delete;
    ~MeshPrimitives() = default; // members go in reverse order: meshes, then the layout

    // The mesh a scene object of that kind draws (the cube for unknown values).
    const Mesh& mesh(MeshPrimitive primitive) const;

    RenderKernel* kernel = nullptr;
    std::shared_ptr<VertexLayout> layout;
    Mesh triangle;
    Mesh cube;
    Mesh fullScreenQuad;
    Mesh fullScreenTriangle;
    Mesh uvSphere;
    Mesh planeXZ;
};

// Brackets a scope with a named GPU debug event; the event closes however the
// scope is left.
class ScopedDebugMarker {
public:
    ScopedDebugMarker(RenderKernel& kernel, std::string_view name);
    ScopedDebugMarker(const ScopedDebugMarker&) = delete;
    ScopedDebugMarker& operator=(const ScopedDebugMarker&) = delete;
    ~ScopedDebugMarker();

private:
    RenderKernel* kernel_;
};
