#include "vandril/render/MeshPrimitives.h"

#include "vandril/core/Logger.h"
#include "vandril/render/MeshBuilders.h"
#include "vandril/render/RenderKernel.h"

#include <algorithm>

namespace {

// usage 1: initial data only, never updated.
constexpr uint8_t kImmutable = BufferUsageUnused;

constexpr std::array<VertexElement, 5> kLayoutElements{{
    {VertexSemantic::Position, VertexFormat::Float3, 0, 0},
    {VertexSemantic::Normal, VertexFormat::Float3, 1, 0},
    {VertexSemantic::Binormal, VertexFormat::Float3, 2, 0},
    {VertexSemantic::Tangent, VertexFormat::Float3, 3, 0},
    {VertexSemantic::TexCoord0, VertexFormat::Float2, 4, 0},
}};

} // namespace

std::span<const VertexElement> meshPrimitiveLayout() {
    return kLayoutElements;
}

namespace {

template <typename Element>
void addVertexBuffer(RenderKernel& kernel, Mesh& mesh, const std::vector<Element>& data) {
    const VertexBufferDesc desc{data.data(), uint32_t(sizeof(Element)), uint32_t(data.size()), kImmutable};
    mesh.vertexBuffers.push_back(kernel.createVertexBuffer(desc));
}

Mesh upload(RenderKernel& kernel, const std::shared_ptr<VertexLayout>& layout, const MeshData& data) {
    Mesh mesh;
    mesh.layout = layout;
    mesh.vertexBuffers.reserve(kLayoutElements.size());
    addVertexBuffer(kernel, mesh, data.positions);
    addVertexBuffer(kernel, mesh, data.normals);
    addVertexBuffer(kernel, mesh, data.binormals);
    addVertexBuffer(kernel, mesh, data.tangents);
    addVertexBuffer(kernel, mesh, data.texCoords);
    if (!data.indices.empty()) {
        const IndexBufferDesc desc{data.indices.data(), kImmutable, uint32_t(data.indices.size()), 4};
        mesh.indexBuffer = kernel.createIndexBuffer(desc);
    }
    return mesh;
}

} // namespace

std::string_view meshPrimitiveName(MeshPrimitive primitive) {
    const auto index = size_t(primitive);
    return index < kMeshPrimitiveNames.size() ? kMeshPrimitiveNames[index] : kMeshPrimitiveNames[0];
}

std::optional<MeshPrimitive> meshPrimitiveFromName(std::string_view name) {
    const auto it = std::find(kMeshPrimitiveNames.begin(), kMeshPrimitiveNames.end(), name);
    if (it == kMeshPrimitiveNames.end()) {
        return std::nullopt;
    }
    return MeshPrimitive(it - kMeshPrimitiveNames.begin());
}

void Mesh::draw(RenderKernel& kernel, uint32_t instanceCount) const {
    if (!layout) {
        return;
    }
    if (indexBuffer) {
        kernel.drawIndexed(
            DrawIndexedDesc{layout, indexBuffer, vertexBuffers, instanceCount, 0, std::nullopt});
    } else {
        kernel.draw(DrawDesc{layout, vertexBuffers, instanceCount, 0, std::nullopt});
    }
}

MeshPrimitives::MeshPrimitives(RenderKernel* renderKernel) : kernel(renderKernel) {
    layout = kernel->createVertexLayout(kLayoutElements);
    if (!layout) {
        consoleLogger->critical("Failed to create vertex layout for MeshPrimitives");
        return;
    }
    triangle = upload(*kernel, layout, buildTriangle());
    cube = upload(*kernel, layout, buildCube({1, 1, 1}, 1));
    fullScreenQuad = upload(*kernel, layout, buildFullScreenQuad());
    fullScreenTriangle = upload(*kernel, layout, buildFullScreenTriangle());
    uvSphere = upload(*kernel, layout, buildUvSphere(0.5f));
    planeXZ = upload(*kernel, layout, buildPlaneXZ(1, 1, 2, 2));
}

const Mesh& MeshPrimitives::mesh(MeshPrimitive primitive) const {
    switch (primitive) {
    case MeshPrimitive::FullscreenQuad:
        return fullScreenQuad;
    case MeshPrimitive::FullscreenTriangle:
        return fullScreenTriangle;
    case MeshPrimitive::PlaneXZ:
        return planeXZ;
    case MeshPrimitive::UvSphere:
        return uvSphere;
    case MeshPrimitive::Triangle:
        return triangle;
    case MeshPrimitive::Cube:
    default:
        return cube;
    }
}

ScopedDebugMarker::ScopedDebugMarker(RenderKernel& kernel, std::string_view name) : kernel_(&kernel) {
    kernel_->beginDebugMarker(name);
}

ScopedDebugMarker::~ScopedDebugMarker() {
    kernel_->endDebugMarker();
}
