#include "zarn/VertexLayoutZARN.h"

#include "zarn/GraphicsContextZARN.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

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

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

SemanticName semanticName(VertexSemantic semantic) {
    const auto value = size_t(semantic);
    return value < semanticNames.size() ? semanticNames[value] : SemanticName{"Unknown", 0};
}

DXGI_FORMAT vertexElementFormat(VertexFormat format) {
    const auto value = size_t(format);
    return value < elementFormats.size() ? elementFormats[value] : DXGI_FORMAT_UNKNOWN;
}

std::vector<D3D11_INPUT_ELEMENT_DESC> inputElementDescs(std::span<const VertexElement> vertexElements) {
    std::vector<D3D11_INPUT_ELEMENT_DESC> descs;
    descs.reserve(vertexElements.size());
    for (const VertexElement& element : vertexElements) {
        const SemanticName semantic = semanticName(element.semantic);
        descs.push_back({semantic.name, semantic.index, vertexElementFormat(element.format), element.slot,
                         element.offset, D3D11_INPUT_PER_VERTEX_DATA, 0});
    }
    return descs;
}

std::optional<std::string> unsuppliedVertexInput(ID3D11Device* device, std::span<const VertexElement> vertexElements,
                                                 ID3DBlob* vertexCode, std::span<const SignatureElement> vertexInputs) {
    if (device == nullptr || vertexCode == nullptr) {
        return std::nullopt;
    }
    const std::vector<D3D11_INPUT_ELEMENT_DESC> descs = inputElementDescs(vertexElements);
    // Without an output pointer the device only validates.
    const HRESULT result = device->CreateInputLayout(descs.data(), UINT(descs.size()), vertexCode->GetBufferPointer(),
                                                     vertexCode->GetBufferSize(), nullptr);
    if (SUCCEEDED(result)) {
        return std::nullopt;
    }
    for (const SignatureElement& input : vertexInputs) {
        // Direct3D matches semantic names without regard to case.
        const bool supplied = std::ranges::any_of(descs, [&](const D3D11_INPUT_ELEMENT_DESC& desc) {
            return desc.SemanticIndex == input.semanticIndex && equalsIgnoringCase(desc.SemanticName, input.semanticName);
        });
        if (!supplied) {
            return fmt::format("The vertex stage reads {}{}, which the mesh does not supply", input.semanticName,
                               input.semanticIndex);
        }
    }
    return fmt::format("The mesh's vertex layout does not fit the vertex stage's inputs (0x{:08X})", uint32_t(result));
}

VertexLayoutZARN::VertexLayoutZARN(std::span<const VertexElement> vertexElements)
    : elementCount(uint32_t(vertexElements.size())), elements(inputElementDescs(vertexElements)) {}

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
