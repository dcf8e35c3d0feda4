#pragma once
// A vertex layout: its elements as Direct3D 11 input-element descriptions,
// and the input layout made from them against the first vertex shader it is
// drawn with. The layer matches the layout's elements by semantic against
// whichever vertex shader a draw binds, so one input layout serves every
// shader; inputs the layout does not give read (0, 0, 0, 1).

#include "zarn/ComPtr.h"
#include "zarn/ShaderReflection.h"

#include "vandril/render/GpuResources.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The semantic name and index of a VertexSemantic value: "Unknown" 0 above 15.
struct SemanticName {
    const char* name;
    UINT index;
};
SemanticName semanticName(VertexSemantic semantic);

// The DXGI format of a VertexFormat value; DXGI_FORMAT_UNKNOWN above 7.
DXGI_FORMAT vertexElementFormat(VertexFormat format);

// One Direct3D 11 input-element description per element, in order.
std::vector<D3D11_INPUT_ELEMENT_DESC> inputElementDescs(std::span<const VertexElement> vertexElements);

// Whether an input layout of `vertexElements` can be made against the vertex
// stage `vertexCode`, asked of the device as CreateInputLayout does. Nothing
// when it can; otherwise the error to show, naming the first input of the
// stage's reflected signature (`vertexInputs`) that no element supplies.
std::optional<std::string> unsuppliedVertexInput(ID3D11Device* device, std::span<const VertexElement> vertexElements,
                                                 ID3DBlob* vertexCode, std::span<const SignatureElement> vertexInputs);

class VertexLayoutZARN final : public VertexLayout {
public:
    explicit VertexLayoutZARN(std::span<const VertexElement> vertexElements);

    // The ID3D11InputLayout, null before the first successful creation.
    void* nativeHandle() const override { return inputLayout.get(); }

    // True once an input layout exists. Otherwise tries to make one against
    // the vertex-stage bytecode (false without any); the kernel calls it
    // before each draw until it succeeds.
    bool createInputLayout(std::span<const std::byte> vertexBytecode);

    uint32_t elementCount = 0;
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
    ComPtr<ID3D11InputLayout> inputLayout;
    bool created = false;
};
