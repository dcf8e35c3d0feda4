// Objects held by values other than globals, drawn: Direct3D resolves each
// use of an object at compile time to the global object it was given.
// - Entry point parameters: a texture or sampler, or a structure of nothing
//   else, that the entry point takes as input is a uniform of the stage,
//   bound at a register of its class after the program's global objects, the
//   members of a structure from the structure's register on in order; each
//   use of it (passed on to a function, copied, assigned to itself) reads the
//   object bound there. An output parameter that is or holds an object is
//   refused at the parameter.
// - Local structures: an object member sampled in any depth (a member of a
//   member structure, an element of a member array).
// - Conversions of structures component by component: an object is a
//   component of its own, which only an object of its type takes (casts
//   and assignment).
//
// Global objects the stage reads take the first free registers of their
// class in declaration order; one it does not read takes none.
// Texture register tK holds a 1x1 texture of K + 1 in every component;
// sampler register sK samples points with border addressing and a border of
// 100 * (K + 1), so sampling outside [0, 1] tells which sampler was used.

#include "platform/d3d11/tests/GlTestUtil.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>

#include <bit>
#include <ostream>
#include <string>

namespace d3d11gl::test::object_values {

constexpr int kRegisters = 8;

// What register tK's texture and register sK's border give.
constexpr float texel(int k) { return float(k + 1); }
constexpr float border(int k) { return 100.0f * float(k + 1); }

struct Row {
    const char* name;
    const char* source; // a pixel stage, entry point main
    float expected;     // the red component drawn
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.name; }

const Row kRows[] = {
    {"TextureParameter", R"(
float4 main(Texture2D t) : SV_Target { return t.Load(int3(0, 0, 0)); }
)",
        texel(0)},
    {"TextureParameterAfterAGlobal", R"(
Texture2D g;
float4 main(Texture2D t) : SV_Target { return 10 * t.Load(int3(0, 0, 0)) + g.Load(int3(0, 0, 0)); }
)",
        10 * texel(1) + texel(0)},
    {"TextureParameterDeclaredIn", R"(
Texture2D g;
float4 main(in Texture2D t) : SV_Target { return 10 * t.Load(int3(0, 0, 0)) + g.Load(int3(0, 0, 0)); }
)",
        10 * texel(1) + texel(0)},
    {"SamplerParameterAfterAGlobal", R"(
Texture2D g;
SamplerState a;
float4 main(SamplerState s) : SV_Target { return g.Sample(s, float2(2, 2)) + 10 * g.Sample(a, float2(2, 2)); }
)",
        border(1) + 10 * border(0)},
    {"TextureAndSamplerParameters", R"(
float4 main(float4 p : SV_Position, Texture2D t, SamplerState s) : SV_Target
{
    return t.Sample(s, float2(2, 2)) + t.Sample(s, float2(0.5, 0.5));
}
)",
        border(0) + texel(0)},
    {"TextureParameterPassedOn", R"(
float4 f(Texture2D t, SamplerState s) { return t.Sample(s, float2(0.5, 0.5)) + t.Sample(s, float2(-1, -1)); }
float4 main(Texture2D t, SamplerState s) : SV_Target { return f(t, s); }
)",
        texel(0) + border(0)},
    {"TextureParameterAssignedToALocal", R"(
Texture2D g;
float4 main(Texture2D t) : SV_Target
{
    Texture2D l = g;
    l = t;
    return l.Load(int3(0, 0, 0));
}
)",
        texel(1)},
    {"StructureOfObjects", R"(
struct P { Texture2D t; SamplerState s; };
Texture2D g;
float4 main(P p) : SV_Target { return p.t.Sample(p.s, float2(2, 2)) + 10 * p.t.Load(int3(0, 0, 0)) + g.Load(int3(0, 0, 0)); }
)",
        border(0) + 10 * texel(1) + texel(0)},
    {"StructureOfObjectsFromItsRegisterOn", R"(
struct P { Texture2D unused; Texture2D t; };
float4 main(P p) : SV_Target { return p.t.Load(int3(0, 0, 0)); }
)",
        texel(1)},
    {"StructureOfObjectsAssignedToItself", R"(
struct P { Texture2D t; };
float4 main(P p) : SV_Target
{
    p.t = p.t;
    return p.t.Load(int3(0, 0, 0));
}
)",
        texel(0)},
    {"StructureOfObjectsPassedOn", R"(
struct P { SamplerState s; Texture2D t; };
float4 f(P p) { return p.t.Sample(p.s, float2(2, 2)) + p.t.Sample(p.s, float2(0.5, 0.5)); }
float4 main(P p) : SV_Target { return f(p); }
)",
        border(0) + texel(0)},
    {"StructureOfObjectsCopied", R"(
struct P { Texture2D a; Texture2D b; };
float4 main(P p) : SV_Target
{
    P q = p;
    q.a = p.b;
    return 10 * q.a.Load(int3(0, 0, 0)) + q.b.Load(int3(0, 0, 0));
}
)",
        10 * texel(1) + texel(1)},
    {"NestedStructureOfObjects", R"(
struct I { Texture2D t; };
struct P { SamplerState s; I i; };
float4 main(P p) : SV_Target { return p.i.t.Sample(p.s, float2(3, 3)) + p.i.t.Load(int3(0, 0, 0)); }
)",
        border(0) + texel(0)},
};

const Row kLocalRows[] = {
    {"MemberOfAMemberStructureSampled", R"(
struct I { Texture2D t; };
struct P { SamplerState s; I i; };
Texture2D g;
SamplerState a;
SamplerState b;
float4 main() : SV_Target
{
    P p;
    p.i.t = g;
    p.s = b;
    return p.i.t.Sample(p.s, float2(2, 2)) + p.i.t.Sample(p.s, float2(0.5, 0.5)) + 10 * g.Sample(a, float2(2, 2));
}
)",
        border(1) + texel(0) + 10 * border(0)},
    {"ElementOfAMemberArraySampled", R"(
struct P { SamplerState s; Texture2D t[2]; };
Texture2D g;
Texture2D h;
SamplerState a;
float4 main() : SV_Target
{
    P p;
    p.t[0] = g;
    p.t[1] = h;
    p.s = a;
    return 10 * p.t[1].Sample(p.s, float2(0.5, 0.5)) + p.t[0].Sample(p.s, float2(0.5, 0.5));
}
)",
        10 * texel(1) + texel(0)},
    {"StructureCastComponentByComponent", R"(
Texture2D h;
struct A { int2 a; Texture2D t; float c; };
struct B { float a[2]; Texture2D t; int c; };
float4 main() : SV_Target
{
    A a = {1, 2, h, 7.5};
    B b = (B)a;
    return 100 * b.a[1] + 10 * b.c + b.t.Load(int3(0, 0, 0));
}
)",
        100 * 2 + 10 * 7 + texel(0)},
    {"StructureCastDroppingLastObject", R"(
Texture2D g;
Texture2D h;
struct A { int2 a; Texture2D t; float c; float4 d; Texture2D e; };
struct B { float a[2]; Texture2D t; int c; };
float4 main() : SV_Target
{
    A a = {1, 2, h, 3, 4, 5, 6, 7, g};
    B b = (B)a;
    return 10 * b.c + b.t.Load(int3(0, 0, 0));
}
)",
        10 * 3 + texel(0)},
    {"StructureAssignedFromOneOfEqualComponents", R"(
Texture2D h;
struct A { int2 a; Texture2D t; float c; };
struct B { int a[2]; Texture2D t; float c; };
float4 main() : SV_Target
{
    A a = {1, 2, h, 4};
    B b;
    b = a;
    return 10 * b.c + b.t.Load(int3(0, 0, 0));
}
)",
        10 * 4 + texel(0)},
};

class ObjectValuesDrawTest : public DrawTest, public ::testing::WithParamInterface<Row> {
protected:
    void bindObjects()
    {
        ID3D11ShaderResourceView* bound[kRegisters];
        ID3D11SamplerState* samplers[kRegisters];
        for (int k = 0; k < kRegisters; ++k) {
            const float v = texel(k);
            const float texels[4] = {v, v, v, v};
            D3D11_TEXTURE2D_DESC desc{1, 1, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, 0};
            D3D11_SUBRESOURCE_DATA init{texels, 16, 0};
            ASSERT_EQ(device->CreateTexture2D(&desc, &init, textures[k].out()), S_OK);
            ASSERT_EQ(device->CreateShaderResourceView(textures[k].get(), nullptr, views[k].out()), S_OK);
            const float b = border(k);
            D3D11_SAMPLER_DESC d{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER,
                D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER, 0, 1, D3D11_COMPARISON_NEVER,
                {b, b, b, b}, 0, 1000};
            ASSERT_EQ(device->CreateSamplerState(&d, sampler[k].out()), S_OK);
            bound[k] = views[k].get();
            samplers[k] = sampler[k].get();
        }
        context->PSSetShaderResources(0, kRegisters, bound);
        context->PSSetSamplers(0, kRegisters, samplers);
    }

    // The red component drawn at the centre of a 4x4 float target.
    float draw(const Row& r) { return redAtCentre(r.source, D3DCOMPILE_DEBUG); }

    Com<ID3D11Texture2D> textures[kRegisters];
    Com<ID3D11ShaderResourceView> views[kRegisters];
    Com<ID3D11SamplerState> sampler[kRegisters];
};

TEST_P(ObjectValuesDrawTest, ReadsTheObjectBoundAtItsRegister)
{
    bindObjects();
    EXPECT_EQ(draw(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(EntryPoint, ObjectValuesDrawTest, ::testing::ValuesIn(kRows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Locals, ObjectValuesDrawTest, ::testing::ValuesIn(kLocalRows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Objects are bound to a stage, never written by it: an entry point's out or
// inout parameter that is or holds one is refused at the parameter, and a
// result that is or holds one at its type; what else such a parameter
// carries does not matter. Stream outputs of a geometry stage stay taken.
const RefusedStage kRefused[] = {
    {"OutTexture", "ps_5_0", "Texture2D g;\nfloat4 main(out Texture2D tex : TEXTURE) : SV_Target { return 1; }",
        "test.hlsl(2,27): error: 'main': the output parameter 'tex' is or holds a texture, buffer or sampler"},
    {"InoutStructureHoldingATexture", "ps_5_0",
        "struct P { float4 v : V; Texture2D tex : TEXTURE; };\nfloat4 main(inout P x) : SV_Target { return 1; }",
        "test.hlsl(2,21): error: 'main': the output parameter 'x' is or holds a texture, buffer or sampler"},
    {"OutSampler", "vs_5_0",
        "float4 main(out SamplerState s : S) : SV_Position { return 1; }",
        "test.hlsl(1,30): error: 'main': the output parameter 's' is or holds a texture, buffer or sampler"},
    {"OutArrayOfStructuresHoldingABuffer", "vs_5_0",
        "struct I { Buffer<float> b; };\nstruct P { I i; };\nfloat4 main(out P p[2] : P) : SV_Position { return 1; }",
        "test.hlsl(3,19): error: 'main': the output parameter 'p' is or holds a texture, buffer or sampler"},
    {"ResultStructureHoldingATexture", "ps_5_0",
        "struct P { float4 c : SV_Target; Texture2D t; };\nTexture2D g;\nP main() { P p; p.c = 1; p.t = g; return p; }",
        "test.hlsl(3,1): error: 'main': the result type 'P' is or holds a texture, buffer or sampler"},
    {"ResultStructureHoldingASamplerInAMember", "vs_5_0",
        "struct I { SamplerState s; };\nstruct P { float4 p : SV_Position; I i; };\nP main() { P p; p.p = 1; return p; }",
        "test.hlsl(3,1): error: 'main': the result type 'P' is or holds a texture, buffer or sampler"},
};

// An object in the vertices of a geometry stage's input primitive or of a
// patch's control points is one per vertex, which the layer does not bind:
// refused at the input, not left to the OpenGL driver.
const RefusedStage kPerVertexObjects[] = {
    {"GeometryPrimitive", "gs_5_0",
        "struct V { float4 p : SV_Position; Texture2D t; };\n[maxvertexcount(1)]\n"
        "void main(point V v[1], inout PointStream<V> s) { V o = v[0]; o.p += v[0].t.Load(int3(0, 0, 0)); s.Append(o); }",
        "test.hlsl(3,19): error: 'main': the input 'v' holds a texture, buffer or sampler in each of its vertices"},
    {"HullInputPatch", "hs_5_0",
        "struct V { float4 p : POSITION; Texture2D t; };\nstruct PC { float e[3] : SV_TessFactor; float i : "
        "SV_InsideTessFactor; };\nPC c() { PC p = (PC)1; return p; }\n[domain(\"tri\")] [partitioning(\"integer\")] "
        "[outputtopology(\"triangle_cw\")] [outputcontrolpoints(3)] [patchconstantfunc(\"c\")]\n"
        "float4 main(InputPatch<V, 3> ip, uint i : SV_OutputControlPointID) : POSITION { return ip[i].p; }",
        "test.hlsl(5,30): error: 'main': the input 'ip' holds a texture, buffer or sampler in each of its vertices"},
};

class ObjectOutputRefusalTest : public ::testing::TestWithParam<RefusedStage> {};

TEST_P(ObjectOutputRefusalTest, IsRefusedAtTheParameter)
{
    const RefusedStage& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", c.target);
    EXPECT_NE(compiled.result, S_OK);
    EXPECT_THAT(compiled.messages, ::testing::HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(EntryPoint, ObjectOutputRefusalTest, ::testing::ValuesIn(kRefused),
    [](const ::testing::TestParamInfo<RefusedStage>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(PerVertex, ObjectOutputRefusalTest, ::testing::ValuesIn(kPerVertexObjects),
    [](const ::testing::TestParamInfo<RefusedStage>& info) { return std::string(info.param.name); });

TEST(ObjectOutputRefusalTest, TakesTheStreamOutputOfAGeometryStage)
{
    const char* source = R"(
struct V { float4 p : SV_Position; };
[maxvertexcount(1)]
void main(point V input[1], inout PointStream<V> stream) { stream.Append(input[0]); }
)";
    Compiled compiled = compileHlsl(source, "main", "gs_5_0");
    EXPECT_EQ(compiled.result, S_OK) << compiled.messages;
}

} // namespace d3d11gl::test::object_values
