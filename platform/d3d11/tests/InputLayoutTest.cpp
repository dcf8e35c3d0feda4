// Input layouts against vertex shaders: CreateInputLayout refuses a layout
// that does not supply every input the shader reads (SV_Position included,
// which the input assembler does not generate), and a layout that names an
// element SV_Position feeds such an input.

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <string>

using namespace d3d11gl::test;

namespace {

const D3D11_INPUT_ELEMENT_DESC kMeshElements[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 2, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

const D3D11_INPUT_ELEMENT_DESC kSvPositionElement[] = {
    {"SV_Position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

struct LayoutCase {
    const char* name;
    const char* vertexShader;
    const D3D11_INPUT_ELEMENT_DESC* elements;
    UINT elementCount;
    bool accepted;
};

const LayoutCase kLayoutCases[] = {
    {"CompleteLayout",
     "float4 main(float3 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD) : SV_Position"
     " { return float4(p + n * uv.x, 1); }",
     kMeshElements, 3, true},
    {"UnreadElementsAreAllowed", "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }",
     kMeshElements, 3, true},
    {"MissingColor",
     "float4 main(float3 p : POSITION, float4 c : COLOR) : SV_Position { return float4(p, 1) * c; }",
     kMeshElements, 3, false},
    {"MissingSecondTexcoord",
     "float4 main(float3 p : POSITION, float2 uv : TEXCOORD1) : SV_Position { return float4(p, uv.x); }",
     kMeshElements, 3, false},
    {"SvPositionInputNotSupplied",
     "struct VIn { float4 pos : SV_Position; float2 uv : TEXCOORD0; };"
     "float4 main(VIn i) : SV_Position { return i.pos + i.uv.x; }",
     kMeshElements, 3, false},
    {"SvPositionInputSuppliedByName", "float4 main(float4 pos : SV_POSITION) : SV_Position { return pos; }",
     kSvPositionElement, 1, true},
    {"VertexIdNeedsNoElement",
     "float4 main(float3 p : POSITION, uint id : SV_VertexID) : SV_Position { return float4(p, id); }",
     kMeshElements, 3, true},
};

class InputLayoutTest : public GlTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(InputLayoutTest, IsMadeOnlyWhenEveryInputIsSupplied)
{
    const LayoutCase& c = GetParam();
    Compiled code = compileHlsl(c.vertexShader, "main", "vs_5_0");
    ASSERT_EQ(code.result, S_OK) << code.messages;
    Com<ID3D11InputLayout> layout;
    EXPECT_EQ(device->CreateInputLayout(c.elements, c.elementCount, code.data(), code.size(), layout.out()),
        c.accepted ? S_OK : E_INVALIDARG);
    EXPECT_EQ(layout.get() != nullptr, c.accepted);
    // Without an output the call only validates.
    EXPECT_EQ(device->CreateInputLayout(c.elements, c.elementCount, code.data(), code.size(), nullptr),
        c.accepted ? S_FALSE : E_INVALIDARG);
}

INSTANTIATE_TEST_SUITE_P(Signatures, InputLayoutTest, ::testing::ValuesIn(kLayoutCases),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

class InputSignatureTest : public GlTest {};

TEST_F(InputSignatureTest, VertexInputSvPositionIsAnElementNotASystemValue)
{
    Compiled code = compileHlsl("float4 main(float4 pos : SV_Position, uint id : SV_VertexID) : SV_Position"
                                " { return pos + id; }",
        "main", "vs_5_0");
    ASSERT_EQ(code.result, S_OK) << code.messages;
    Com<ID3D11ShaderReflection> reflection;
    ASSERT_EQ(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(reflection.out())),
        S_OK);
    D3D11_SHADER_DESC desc{};
    ASSERT_EQ(reflection->GetDesc(&desc), S_OK);
    ASSERT_EQ(desc.InputParameters, 2u);
    bool sawPosition = false;
    bool sawVertexId = false;
    for (UINT i = 0; i < desc.InputParameters; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC input{};
        ASSERT_EQ(reflection->GetInputParameterDesc(i, &input), S_OK);
        const std::string name = input.SemanticName;
        if (name == "SV_Position") {
            sawPosition = true;
            EXPECT_EQ(input.SystemValueType, D3D_NAME_UNDEFINED);
        } else {
            sawVertexId = true;
            EXPECT_EQ(name, "SV_VertexID");
            EXPECT_EQ(input.SystemValueType, D3D_NAME_VERTEX_ID);
        }
    }
    EXPECT_TRUE(sawPosition);
    EXPECT_TRUE(sawVertexId);
}

class InputLayoutDrawTest : public DrawTest {};

// The vertex positions reach the shader through an element named SV_Position.
TEST_F(InputLayoutDrawTest, SvPositionElementFeedsTheVertexInputOfThatName)
{
    Target t = makeTarget();
    Compiled vsCode;
    auto v = vs("float4 main(float4 pos : SV_Position) : SV_Position { return pos; }", &vsCode);
    auto p = ps("float4 main() : SV_Target { return float4(0, 1, 0, 1); }");
    Com<ID3D11InputLayout> layout;
    ASSERT_EQ(device->CreateInputLayout(kSvPositionElement, 1, vsCode.data(), vsCode.size(), layout.out()), S_OK);
    // A triangle over the left half of the target.
    const float vertices[] = {-1, 1, 0.5f, 1, 0, 1, 0.5f, 1, -1, -1, 0.5f, 1, 0, -1, 0.5f, 1, -1, -1, 0.5f, 1, 0, 1, 0.5f, 1};
    auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, vertices, sizeof vertices);
    clear(t);
    bindTarget(t);
    context->IASetInputLayout(layout.get());
    UINT stride = 16, offset = 0;
    ID3D11Buffer* vbs[] = {vb.get()};
    context->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(v.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->Draw(6, 0);
    EXPECT_EQ(pixel(t, 8, 32), rgba(0, 255, 0));
    EXPECT_EQ(pixel(t, 24, 8), rgba(0, 255, 0));
    EXPECT_EQ(pixel(t, 40, 32), rgba(0, 0, 0));
}

} // namespace
