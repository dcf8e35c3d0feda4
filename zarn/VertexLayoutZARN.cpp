#include "zarn/VertexLayoutZARN.h"

#include "zarn/GraphicsContextZARN.h"

#include <array>

namespace {

// Indexed by VertexSemantic: each group has an unnumbered member and members
// 0 and 1, the first two meaning semantic index 0.
constexpr std::array<SemanticName, 16> semanticNames{{
    {"POSITION", 0},
    {"NORMAL", 0}, {"NORMAL", 0}, {"NORMAL", 1},
    {"BINORMAL", 0}, {"BINORMAL", 0}, {"BINORMAL", 1},
    {"TANGENT", 0}, {"TANGENT", 0}, {"TANGENT", 1},
    {"TEXCOORD", 0}, {"TEXCOORD", 0}, {"TEXCOORD", 1},
    {"COLOR", 0}, {"COLOR", 0}, {"COLOR", 1},
}};
static_assert(semanticNames.size() == size_t(VertexSemantic::Color1) + 1);

constexpr std::array<DXGI_FORMAT, 8> elementFormats{
    DXGI_FORMAT_R32_FLOAT,   DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT,
    DXGI_FORMAT_R8_UNORM,    DXGI_FORMAT_R8G8_UNORM,   DXGI_FORMAT_B8G8R8X8_UNORM,  DXGI_FORMAT_R8G8B8A8_UNORM,
};
static_assert(elementFormats.size() == size_t(VertexFormat::Byte4) + 1);

} // namespace

SemanticName semanticName(VertexSemantic semantic) {
    const auto value = size_t(semantic);
    return value < semanticNames.size() ? semanticNames[value] : SemanticName{"Unknown", 0};
}

DXGI_FORMAT vertexElementFormat(VertexFormat format) {
    const auto value = size_t(format);
    return value < elementFormats.size() ? elementFormats[value] : DXGI_FORMAT_UNKNOWN;
}

VertexLayoutZARN::VertexLayoutZARN(std::span<const VertexElement> vertexElements)
    : elementCount(uint32_t(vertexElements.size())) {
    elements.reserve(vertexElements.size());
    for (const VertexElement& element : vertexElements) {
        const SemanticName semantic = semanticName(element.semantic);
        elements.push_back({semantic.name, semantic.index, vertexElementFormat(element.format), element.slot,
                            element.offset, D3D11_INPUT_PER_VERTEX_DATA, 0});
    }
}

bool VertexLayoutZARN::createInputLayout(std::span<const std::byte> vertexBytecode) {
    if (created) {
        return true;
    }
    if (vertexBytecode.empty()) {
        return false;
    }
    const HRESULT result = currentGraphicsContext->device->CreateInputLayout(
        elements.data(), elementCount, vertexBytecode.data(), vertexBytecode.size(), inputLayout.put());
    created = SUCCEEDED(result);
    return created;
}
