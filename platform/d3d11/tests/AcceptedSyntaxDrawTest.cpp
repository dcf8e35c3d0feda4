// Syntax that Direct3D's compiler takes for a shader profile and glslang
// alone does not: each stage must compile and draw what Direct3D draws.
// Pixel stages read a constant buffer of the words 1.0, 2.0, ... at b0 and
// textures of known sizes: a 3x5 Texture2D at t0, a Texture1D of width 7 at
// t1, a 2x3 Texture2DArray of 4 slices at t2, a 2x3x5 Texture3D at t3, and
// 6x2 Texture2Ds at t4 and t5; the texel (x, y) of t0 is (x, y, 0, 1).

#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <bit>
#include <cstring>
#include <ostream>

using namespace d3d11gl::test;

namespace {

struct SyntaxCase {
    const char* name;
    const char* source; // a pixel stage, entry point main
    std::array<float, 4> expected;
};

void PrintTo(const SyntaxCase& c, std::ostream* out) { *out << c.name; }

const SyntaxCase kSyntaxCases[] = {
    // Assigned global objects name, from there on, the resource assigned:
    // a swaps to t0 (3x5), b to t4 (6x2), in every function that reads them.
    {"GlobalTexturesAssignedInAFunction", R"(
Texture2D a : register(t4), b : register(t0);
void swap()
{
    Texture2D t = a;
    a = b;
    b = t;
}
float4 main(float4 p : SV_Position) : SV_Target
{
    uint w, h;
    b.GetDimensions(w, h);
    swap();
    uint w2, h2;
    b.GetDimensions(w2, h2);
    return float4(w * 10 + h, w2 * 10 + h2, a.Load(int3(2, 4, 0)).xy);
}
)",
        {3 * 10 + 5, 6 * 10 + 2, 2, 4}},
    // A state block on a numeric or texture variable, global or local, is
    // ignored: the statements in it never run (zero stays 0).
    {"StateBlocksOnNumericAndTextureVariablesAreIgnored", R"(
cbuffer C : register(b0) { float4 v; };
Texture2D tex : register(t0) { MaxAnisotropy = 3; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float zero = 0;
    float a {};
    float b
    {
        foo = bar;
        foo = (int)2;
        foo = float4(bar, baz, qux, xyzzy);
        foo = zero++;
    };
    float2 pair { {Filter = ANISOTROPIC;}, {Filter = POINT;} };
    float c {}, d = 1, e;
    a = v.x;
    b = v.y;
    pair = v.zw;
    c = d + zero;
    return float4(a + b * 10, pair.x + pair.y * 10, c, tex.Load(int3(1, 2, 0)).y);
}
)",
        {21, 43, 1, 2}},

    // The array stays a constant of $Globals: arr[1] is the register c1.
    {"StateBlockListOnAGlobalArray", R"(
float3 arr[2] { {}, {}, {}, {}, {}, {} };
float4 main(float4 p : SV_Position) : SV_Target { return float4(arr[1], 1); }
)",
        {5, 6, 7, 1}},

    // A global whose initializer holds a shader compile is a constant of
    // $Globals with no default value: one is c0.x, four is c1.
    {"InitializersHoldingShaderCompiles", R"(
float4 fun() : sv_target { return 0; }
float one = {CompileShader(ps_4_0, fun())};
float4 four = {10, 20, compile ps_4_0 fun(), 40};
float4 main(float4 p : SV_Position) : SV_Target { return float4(one, four.y, four.w, 0); }
)",
        {1, 6, 8, 0}},

    // Length is GetDimensions' width (and height, and depth or slices) of
    // the object, also of an element of an array and of a parameter.
    {"LengthOfTextures", R"(
Texture2D t2 : register(t0);
Texture1D t1 : register(t1);
Texture2DArray ta : register(t2);
Texture3D<float4> t3 : register(t3);
Texture2D pair[2] : register(t4);
uint2 size(Texture2D t) { return t.Length; }
float4 main(float4 p : SV_Position) : SV_Target
{
    uint2 a = t2.Length;
    uint3 b = ta.Length;
    uint3 c = t3.Length;
    return float4(a.x * 10 + a.y, t1.Length + size(pair[1]).y * 10, b.x * 100 + b.y * 10 + b.z,
        c.x * 100 + c.y * 10 + c.z + pair[1].Length.x * 1000);
}
)",
        {35, 27, 234, 6235}},

    // `struct S v` declares v of S, and a flat list fills its members.
    {"StructKeywordBeforeAFlatInitializer", R"(
struct S { int3 a; float3 b; int2 c; float4 d; int e; };
float4 main(float4 p : SV_Position) : SV_Target
{
    struct S val = { 11, 12, 13, 21, 22, 23, 31, 32, 41, 42, 43, 44, 51 };
    return val.d + float4(0, 0, val.c.y, val.e);
}
)",
        {41, 42, 75, 95}},

    // The property is a uint vector: the overload of uint2 is called.
    {"LengthIsOfUnsignedType", R"(
Texture2D t : register(t0);
float f(float2 x) { return 1; }
float f(uint2 x) { return 2; }
float4 main(float4 p : SV_Position) : SV_Target { return float4(f(t.Length), 0, 0, 1); }
)",
        {2, 0, 0, 1}},
};

class AcceptedSyntaxDrawTest : public DrawTest, public ::testing::WithParamInterface<SyntaxCase> {
protected:
    // A view of the whole resource, which is kept while the view lives.
    Com<ID3D11ShaderResourceView> viewOf(ID3D11Resource* resource)
    {
        Com<ID3D11ShaderResourceView> v;
        EXPECT_NE(resource, nullptr);
        if (resource) {
            EXPECT_EQ(device->CreateShaderResourceView(resource, nullptr, v.out()), S_OK);
            resource->Release();
        }
        return v;
    }

    ID3D11Resource* texture2D(UINT width, UINT height, UINT slices, const D3D11_SUBRESOURCE_DATA* data = nullptr)
    {
        const D3D11_TEXTURE2D_DESC d{width, height, 1, slices, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0},
            D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&d, data, &t), S_OK);
        return t;
    }

    void bindTextures()
    {
        const DXGI_FORMAT f = DXGI_FORMAT_R32G32B32A32_FLOAT;
        float texels[5][3][4];
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 4; ++c)
                    texels[y][x][c] = c == 0 ? float(x) : c == 1 ? float(y) : c == 3 ? 1.0f : 0.0f;
        const D3D11_SUBRESOURCE_DATA init{texels, 48, 0};
        views[0] = viewOf(texture2D(3, 5, 1, &init));
        const D3D11_TEXTURE1D_DESC d1{7, 1, 1, f, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ID3D11Texture1D* t1 = nullptr;
        EXPECT_EQ(device->CreateTexture1D(&d1, nullptr, &t1), S_OK);
        views[1] = viewOf(t1);
        views[2] = viewOf(texture2D(2, 3, 4));
        const D3D11_TEXTURE3D_DESC d3{2, 3, 5, 1, f, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ID3D11Texture3D* t3 = nullptr;
        EXPECT_EQ(device->CreateTexture3D(&d3, nullptr, &t3), S_OK);
        views[3] = viewOf(t3);
        views[4] = viewOf(texture2D(6, 2, 1));
        views[5] = viewOf(texture2D(6, 2, 1));
        ID3D11ShaderResourceView* bound[6];
        for (int k = 0; k < 6; ++k)
            bound[k] = views[k].get();
        context->PSSetShaderResources(0, 6, bound);
    }

    Com<ID3D11ShaderResourceView> views[6];
};

TEST_P(AcceptedSyntaxDrawTest, CompilesAndDrawsItsValue)
{
    const SyntaxCase& c = GetParam();
    Com<ID3D11PixelShader> p = ps(c.source);
    ASSERT_NE(p.get(), nullptr);
    std::array<float, 32> words{};
    for (size_t k = 0; k < words.size(); ++k)
        words[k] = float(k + 1);
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, words.data(), UINT(sizeof words));
    ID3D11Buffer* buffers[] = {buffer.get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    bindTextures();
    Target t = floatTarget(0.5f);
    fullScreen(p.get());
    std::array<float, 4> drawn = centre(t);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(drawn[k], c.expected[k], 1e-4f) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Syntax, AcceptedSyntaxDrawTest, ::testing::ValuesIn(kSyntaxCases),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return std::string(info.param.name); });

// What Direct3D's compiler refuses among these forms stays refused, and the
// Direct3D 9 style is refused by name without the backwards-compatibility
// flag (with it, see CombinedSamplersTest.cpp).
struct RefusedCase {
    const char* name;
    const char* target;
    const char* source; // entry point main
    const char* message;
    UINT flags = 0;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

const RefusedCase kRefused[] = {
    {"StateBlockBeforeAnInitializer", "ps_5_0", "float f {} = 1;\nfloat4 main() : SV_Target { return f; }",
        "error X3000"},
    {"StateBlockListOfAnotherCount", "ps_5_0",
        "float2 arr[2] { {}, {} };\nfloat4 main() : SV_Target { return arr[0].xyxy; }", "error X3000"},
    {"StateBlockCallingAFunction", "ps_5_0", "float f { foo = bar(); };\nfloat4 main() : SV_Target { return f; }",
        "error X3000"},
    {"StructKeywordOfAnUndeclaredStructure", "ps_5_0",
        "struct Missing s;\nfloat4 main() : SV_Target { return 0; }", "error"},
    {"GeometryStageOfNoVertices", "gs_5_0",
        "struct V { float4 p : SV_Position; };\n[maxvertexcount(0)]\nvoid main(point V v[1]) {}",
        "(2,2): error: 'main': maxvertexcount must be between 1 and 1024, not 0"},
    {"GeometryStageOfTooManyVertices", "gs_5_0",
        "struct V { float4 p : SV_Position; };\n[maxvertexcount(1025)]\nvoid main(point V v[1]) {}",
        "maxvertexcount must be between 1 and 1024, not 1025"},
    {"GeometryStageTakingAPatchBelowShaderModelFive", "gs_4_0",
        "struct V { float4 p : SV_Position; };\n[maxvertexcount(4)]\nvoid main(InputPatch<V, 8> v) {}",
        "(3,11): error: 'main': an InputPatch input of a geometry stage needs shader model 5 (gs_5_0)"},
    {"GeometryPrimitiveTypeOnAMember", "gs_5_0",
        "struct V { float4 p : SV_Position; };\nstruct S { line float4 v[2]; };\n[maxvertexcount(4)]\n"
        "void main(point V v[1]) {}",
        "(2,12): error: 'line': a geometry primitive type is allowed only on a function's parameter"},
    {"Direct3D9SamplingFunction", "ps_5_0",
        "sampler s;\nfloat4 main() : SV_Target { return tex2D(s, float2(0, 0)); }",
        "(2,36): error: 'tex2D': Direct3D 9 style sampling"},
    {"Direct3D9SamplerState", "ps_5_0",
        "sampler2D s = sampler_state { texture = NULL; };\nfloat4 main() : SV_Target { return 0; }",
        "(1,15): error: 'sampler_state': Direct3D 9 style sampling"},
};

class RefusedSyntaxTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSyntaxTest, IsRefusedWithItsMessage)
{
    const RefusedCase& c = GetParam();
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3DCompile(
        c.source, std::strlen(c.source), "test.hlsl", nullptr, nullptr, "main", c.target, c.flags, 0, &code, &errors);
    std::string messages;
    if (errors) {
        messages.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        errors->Release();
    }
    if (code)
        code->Release();
    EXPECT_TRUE(FAILED(result));
    EXPECT_THAT(messages, ::testing::HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(Syntax, RefusedSyntaxTest, ::testing::ValuesIn(kRefused),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Vertex stage of a full-screen triangle and a pixel stage that shows the
// colour a geometry stage gives.
const char* const geometryPipeline = R"(
struct V { float4 pos : SV_Position; float4 colour : COLOR0; };
V vsMain(uint id : SV_VertexID)
{
    V o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.colour = float4(1, 0.5, 0, 1);
    return o;
}
float4 psMain(V v) : SV_Target { return v.colour; }

// Without a stream parameter: nothing is drawn.
[maxvertexcount(3)]
void gsNone(triangle V v[3]) {}

// Of two streams only the one appended to counts: its primitive is drawn.
[maxvertexcount(3)]
void gsUnused(triangle V v[3], inout PointStream<V> unused, inout TriangleStream<V> s)
{
    for (uint k = 0; k < 3; ++k)
        s.Append(v[k]);
}
)";

class GeometryStreamsTest : public DrawTest {
protected:
    uint32_t drawnThrough(const char* geometryEntry)
    {
        auto v = makeShader<ID3D11VertexShader>(geometryPipeline, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
        auto g = makeShader<ID3D11GeometryShader>(
            geometryPipeline, geometryEntry, "gs_5_0", &ID3D11Device::CreateGeometryShader);
        auto p = makeShader<ID3D11PixelShader>(geometryPipeline, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
        if (!v.get() || !g.get() || !p.get())
            return 0;
        Target t = makeTarget(8, 8);
        bindTarget(t);
        clear(t, 0, 0, 1, 1);
        context->VSSetShader(v.get(), nullptr, 0);
        context->GSSetShader(g.get(), nullptr, 0);
        context->PSSetShader(p.get(), nullptr, 0);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->Draw(3, 0);
        context->GSSetShader(nullptr, nullptr, 0);
        return pixel(t, 4, 4);
    }
};

TEST_F(GeometryStreamsTest, StageWithoutAStreamDrawsNothing)
{
    EXPECT_PIXEL(drawnThrough("gsNone"), rgba(0, 0, 255));
}

TEST_F(GeometryStreamsTest, UnusedStreamOfAnotherPrimitiveIsLeftAside)
{
    EXPECT_PIXEL(drawnThrough("gsUnused"), rgba(255, 128, 0));
}

} // namespace
