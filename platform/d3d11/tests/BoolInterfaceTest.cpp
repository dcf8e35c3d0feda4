// bool inputs and outputs of stages, as Direct3D passes them: in 32-bit
// registers, a stage reading true from any value but 0. A stage writes bools
// (scalars, vectors, in structures) that the next reads as bools, directly
// or through a geometry stage; a pixel stage reads as bools registers that
// the vertex stage wrote as floats, and a vertex stage reads bools from the
// input assembler's elements.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <ostream>
#include <string>

using namespace d3d11gl::test;

namespace {

struct BoolCase {
    const char* name;
    const char* source; // vsMain, psMain, and gsMain when `geometry`
    std::array<float, 4> expected;
    bool geometry = false;
};

void PrintTo(const BoolCase& c, std::ostream* out) { *out << c.name; }

const BoolCase kBoolCases[] = {
    {"VertexStageWritesBoolsThePixelStageReads", R"(
struct V { float4 pos : SV_Position; bool2 pair : FLAGS; bool one : ONE; uint n : N; };
V vsMain(uint id : SV_VertexID)
{
    V v;
    v.pos = cornerOf(id);
    v.pair = bool2(id < 7, id > 7);
    v.one = true;
    v.n = 3;
    return v;
}
float4 psMain(V v) : SV_Target { return float4(v.pair.x ? 1 : 0, v.pair.y ? 1 : 0, v.one ? 2 : 0, v.n); }
)",
        {1, 0, 2, 3}},
    // Registers written as floats: 0.5 and -0.0 are not 0, 0.0 is.
    {"AnyValueButZeroIsTrue", R"(
struct V { float4 pos : SV_Position; float3 f : TEXCOORD0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = cornerOf(id); v.f = float3(0.5, 0, -0.0); return v; }
float4 psMain(float4 pos : SV_Position, bool3 b : TEXCOORD0) : SV_Target { return float4(b, 1); }
)",
        {1, 0, 1, 1}},
    // Two parameters of one register, as bools and as its bits.
    {"PixelStageReadsARegisterAsBoolsAndBits", R"(
struct V { float4 pos : SV_Position; float2 f : TEXCOORD0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = cornerOf(id); v.f = float2(0, 4); return v; }
float4 psMain(float4 pos : SV_Position, bool2 a : TEXCOORD0, uint2 u : TEXCOORD0) : SV_Target
{
    return float4(a, u.x, u.y == asuint(4.0));
}
)",
        {0, 1, 0, 1}},
    // A geometry stage takes the bools of each vertex and hands them on,
    // one of them inverted.
    {"GeometryStageHandsOnBools", R"(
struct V { float4 pos : SV_Position; bool2 pair : FLAGS; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = cornerOf(id); v.pair = bool2(true, false); return v; }
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<V> s)
{
    for (uint i = 0; i < 3; ++i) {
        V v = input[i];
        v.pair.y = !v.pair.y;
        s.Append(v);
    }
}
float4 psMain(V v) : SV_Target { return float4(v.pair, 0, 1); }
)",
        {1, 1, 0, 1}, true},
};

class BoolInterfaceTest : public DrawTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(BoolInterfaceTest, DrawsDirect3DsValues)
{
    const BoolCase& c = GetParam();
    const std::string source = std::string(cornerOfFunction) + c.source;
    auto [v, p, g, complete] = makeStages(source, c.geometry);
    ASSERT_TRUE(complete);
    Target t = floatTarget(-1);
    context->GSSetShader(g.get(), nullptr, 0);
    drawBufferless(v.get(), p.get());
    EXPECT_EQ(centre(t), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Stages, BoolInterfaceTest, ::testing::ValuesIn(kBoolCases),
    [](const ::testing::TestParamInfo<BoolCase>& info) { return std::string(info.param.name); });

class BoolVertexInputTest : public DrawTest {};

// Vertex inputs of bools from the input assembler: an R32_UINT element of 5
// and 0, and an R32_FLOAT element of 0.5, read as bools.
TEST_F(BoolVertexInputTest, ElementsAreTrueWhereNotZero)
{
    Compiled code;
    auto v = vs(R"(
struct Out { float4 pos : SV_Position; float4 c : COLOR0; };
Out main(uint id : SV_VertexID, bool2 flags : FLAGS, bool half : HALF)
{
    Out o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.c = float4(flags, half, 1);
    return o;
}
)",
        &code);
    auto p = ps("float4 main(float4 pos : SV_Position, float4 c : COLOR0) : SV_Target { return c; }");
    ASSERT_NE(v.get(), nullptr);
    ASSERT_NE(p.get(), nullptr);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"FLAGS", 0, DXGI_FORMAT_R32G32_UINT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"HALF", 0, DXGI_FORMAT_R32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    Com<ID3D11InputLayout> layout;
    ASSERT_EQ(device->CreateInputLayout(elements, 2, code.data(), code.size(), layout.out()), S_OK);
    struct Vertex {
        uint32_t flags[2];
        float half;
    };
    const Vertex vertices[3] = {{{5, 0}, 0.5f}, {{5, 0}, 0.5f}, {{5, 0}, 0.5f}};
    auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, vertices, sizeof vertices);
    Target t = floatTarget(-1);
    context->IASetInputLayout(layout.get());
    UINT stride = sizeof(Vertex), offset = 0;
    ID3D11Buffer* vbs[] = {vb.get()};
    context->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
    drawBufferless(v.get(), p.get());
    EXPECT_EQ(centre(t), (std::array<float, 4>{1, 0, 1, 1}));
}

} // namespace
