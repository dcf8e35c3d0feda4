// HLSL that Direct3D's compiler takes, written the ways shader collections of
// other projects write it: token pastes that form no single token, empty
// declarations, Windows include paths, `unsigned int`, every Shader Model 4
// and 5 profile of the five stages, and effect files compiled one entry point
// at a time. Each row must compile without a warning; where the construct
// decides a register or an offset, reflection must show Direct3D's.

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

struct Binding {
    const char* name;
    D3D_SHADER_INPUT_TYPE type;
    UINT bindPoint;
};

struct Member {
    const char* buffer;
    const char* name;
    UINT offset;
    D3D_SHADER_VARIABLE_TYPE type;
};

struct File {
    const char* path; // relative to the test's folder
    const char* text;
};

struct AcceptedCase {
    const char* name;
    const char* target;
    const char* entry;
    const char* stageFile; // relative to the test's folder
    const char* source;
    std::vector<File> files = {};
    std::vector<Binding> bindings = {};
    std::vector<Member> members = {};
};

void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

// The bindings and the constant-buffer members a compiled stage reflects.
struct ReflectedLayout {
    std::map<std::string, D3D11_SHADER_INPUT_BIND_DESC> bindings;
    std::map<std::string, std::pair<UINT, D3D_SHADER_VARIABLE_TYPE>> members; // "buffer.name" -> offset, type
};

ReflectedLayout reflectLayout(const Compiled& c)
{
    ReflectedLayout r;
    ID3D11ShaderReflection* refl = nullptr;
    EXPECT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    if (!refl)
        return r;
    D3D11_SHADER_DESC desc{};
    refl->GetDesc(&desc);
    for (UINT i = 0; i < desc.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC bind{};
        EXPECT_EQ(refl->GetResourceBindingDesc(i, &bind), S_OK);
        r.bindings[bind.Name] = bind;
    }
    for (UINT b = 0; b < desc.ConstantBuffers; ++b) {
        ID3D11ShaderReflectionConstantBuffer* cb = refl->GetConstantBufferByIndex(b);
        D3D11_SHADER_BUFFER_DESC bd{};
        EXPECT_EQ(cb->GetDesc(&bd), S_OK);
        for (UINT v = 0; v < bd.Variables; ++v) {
            D3D11_SHADER_VARIABLE_DESC vd{};
            EXPECT_EQ(cb->GetVariableByIndex(v)->GetDesc(&vd), S_OK);
            D3D11_SHADER_TYPE_DESC td{};
            cb->GetVariableByIndex(v)->GetType()->GetDesc(&td);
            r.members[std::string(bd.Name) + "." + vd.Name] = {vd.StartOffset, td.Type};
        }
    }
    refl->Release();
    return r;
}

// Two geometry stages of different stream types, one with a helper of its own.
const char* const kParticleStages = R"(
cbuffer cbPerFrame { float gTimeStep; float4x4 gViewProj; };
struct Particle { float3 PosW : POSITION; float Age : AGE; uint Type : TYPE; };
struct GeoOut { float4 PosH : SV_Position; float2 Tex : TEXCOORD; };
Particle StreamOutVS(Particle vin) { return vin; }
[maxvertexcount(2)]
void StreamOutGS(point Particle gin[1], inout PointStream<Particle> ptStream)
{
    gin[0].Age += gTimeStep;
    ptStream.Append(gin[0]);
}
void EmitCorner(inout TriangleStream<GeoOut> triStream, float3 p, float2 tex)
{
    GeoOut gout;
    gout.PosH = mul(float4(p, 1), gViewProj);
    gout.Tex = tex;
    triStream.Append(gout);
}
[maxvertexcount(4)]
void DrawGS(point Particle gin[1], inout TriangleStream<GeoOut> triStream)
{
    [unroll]
    for (int i = 0; i < 4; ++i)
        EmitCorner(triStream, gin[0].PosW + float3(i & 1, i >> 1, 0), float2(i & 1, i >> 1));
}
GeometryShader gsStreamOut = ConstructGSWithSO(
    CompileShader(gs_5_0, StreamOutGS()), "POSITION.xyz; AGE.x; TYPE.x");
technique11 StreamOutTech
{
    pass P0 { SetVertexShader(CompileShader(vs_5_0, StreamOutVS())); SetGeometryShader(gsStreamOut); SetPixelShader(NULL); }
}
technique11 DrawTech
{
    pass P0 { SetVertexShader(CompileShader(vs_5_0, StreamOutVS())); SetGeometryShader(CompileShader(gs_5_0, DrawGS())); }
}
)";

const AcceptedCase kAcceptedCases[] = {
    // Direct3D's preprocessor puts pieces side by side where `##` forms no
    // single token; the registers are then the ones written.
    {"PasteThatFormsNoSingleToken", "ps_5_0", "main", "paste.hlsl", R"(
#define REGISTER(SLOT) : register(##SLOT##)
#define TEXTURE(NAME, SLOT) Texture2D NAME REGISTER(t##SLOT)
cbuffer CB REGISTER(b1) { float4 k; };
TEXTURE(tex, 2);
SamplerState samp REGISTER(s3);
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return tex.Sample(samp, uv) * k; }
)",
        {}, {{"CB", D3D_SIT_CBUFFER, 1}, {"tex", D3D_SIT_TEXTURE, 2}, {"samp", D3D_SIT_SAMPLER, 3}}},

    // A texture handed to a function that samples it in a branch and in
    // loops: legalization leaves an undefined texture that nothing reads,
    // which must not reach the GLSL (where it has no type).
    {"TextureParameterSampledInABranchAndLoops", "ps_5_0", "main", "shadow.hlsl", R"(
Texture2D shadow : register(t0);
SamplerComparisonState cmp : register(s0);
SamplerState lin : register(s1);
float shade(float2 uv, Texture2D map, SamplerComparisonState s, float bias = 0.01f)
{
    float v = 1;
    if (!(uv.x > 1 || uv.y < 0)) {
        float d = map.Sample(lin, uv).r;
        float sum = 0;
        float x, y;
        for (y = -1.5; y <= 1.5; y += 1.0)
            for (x = -1.5; x <= 1.5; x += 1.0)
                sum += map.SampleCmpLevelZero(s, uv + float2(x, y) * 0.01, 0.5 - bias);
        v = sum / 16 + d;
    }
    return v;
}
float4 main(float4 p : SV_Position) : SV_Target { return shade(p.xy, shadow, cmp); }
)",
        {}, {{"shadow", D3D_SIT_TEXTURE, 0}, {"cmp", D3D_SIT_SAMPLER, 0}, {"lin", D3D_SIT_SAMPLER, 1}}},

    // A padding macro that expands to nothing leaves a lone `;`; so does a
    // doubled one. Neither is a member.
    {"EmptyDeclarationsAmongBufferMembers", "ps_5_0", "main", "empty.hlsl", R"(
#define PAD
#define PADDING(n)
cbuffer CB : register(b0)
{
    ;
    float4 a;
    PAD;
    float4 b;;
    PADDING(3);
    float c;
};
float4 main() : SV_Target { return a + b + c; }
)",
        {}, {}, {{"CB", "a", 0, D3D_SVT_FLOAT}, {"CB", "b", 16, D3D_SVT_FLOAT}, {"CB", "c", 32, D3D_SVT_FLOAT}}},

    {"EmptyDeclarationsInAStructureAndAtGlobalScope", "vs_5_0", "main", "empty.hlsl", R"(
#define PAD
;
PAD;
struct Vertex
{
    PAD;
    float4 position : POSITION;;
    PAD;
    float2 uv : TEXCOORD0;
};
struct Pair { float4 x; PAD; float4 y; };
cbuffer CB : register(b0) { Pair p; float4 after; };
PAD;
float4 main(Vertex v) : SV_Position { return v.position + p.y + after; }
)",
        {}, {}, {{"CB", "p", 0, D3D_SVT_VOID}, {"CB", "after", 32, D3D_SVT_FLOAT}}},

    // Direct3D's standard include handler takes `\` as a folder separator, in
    // the stage file and in the files it includes.
    {"BackslashesInIncludePaths", "ps_5_0", "main", "shaders/main.hlsl", R"(
#include "sub\settings.h"
#include "..\shadersettings.h"
float4 main() : SV_Target { return SETTING + SHARED + DEEP; }
)",
        {{"shaders/sub/settings.h", "#include \"inner\\deep.h\"\n#define SETTING 1\n"},
            {"shaders/sub/inner/deep.h", "#define DEEP 3\n"}, {"shadersettings.h", "#define SHARED 2\n"}}},

    {"UnsignedIntAndUnsigned", "ps_5_0", "main", "unsigned.hlsl", R"(
cbuffer CB : register(b0) { unsigned int count; unsigned int2 size; unsigned mask; };
unsigned int twice(unsigned int v) { return v * 2u; }
float4 main() : SV_Target
{
    unsigned int n = twice(count);
    unsigned m = mask & 3u;
    return float4(n, size.x, size.y, m);
}
)",
        {}, {},
        {{"CB", "count", 0, D3D_SVT_UINT}, {"CB", "size", 4, D3D_SVT_UINT}, {"CB", "mask", 12, D3D_SVT_UINT}}},

    // `unsigned` written through a macro is read where the program uses it,
    // as the compiler sees it: `U int` and `U` alone are uint types.
    {"UnsignedThroughAMacro", "ps_5_0", "main", "unsigned_macro.hlsl", R"(
#define U unsigned
#define U32 unsigned int
cbuffer CB : register(b0) { U int count; U32 size; U mask; };
float4 main() : SV_Target { U int n = count * 2u; return float4(n, size, mask, 1); }
)",
        {}, {},
        {{"CB", "count", 0, D3D_SVT_UINT}, {"CB", "size", 4, D3D_SVT_UINT}, {"CB", "mask", 8, D3D_SVT_UINT}}},

    // `unsigned` before a typedef's alias of an int scalar, vector or matrix
    // (written as such, as vector<int, N> or matrix<int, R, C>, or through
    // another alias) is that type's uint form, at the global scope, in a
    // buffer and in a function. A uint matrix's first column begins a
    // register; the vector after the matrix's last column (16 + 16 + 8)
    // would cross a register and begins the next.
    {"UnsignedBeforeTypedefsOfIntTypes", "ps_5_0", "main", "unsigned_typedef.hlsl", R"(
typedef int Int;
typedef int2x2 Int2x2;
typedef int2 Int2;
typedef vector<int, 3> Int3;
typedef matrix<int, 1, 2> Int1x2;
typedef Int2 Pair;
unsigned Int g;
unsigned Int2x2 gm;
cbuffer CB : register(b0) { unsigned Int a; unsigned Pair b; unsigned Int2x2 c; unsigned Int3 d; unsigned Int1x2 e; };
float4 main() : SV_Target
{
    unsigned Int2 n = b * 2u;
    return float4(a + n.x, c._m01, d.z + e._m01 + g, gm._m11);
}
)",
        {}, {},
        {{"CB", "a", 0, D3D_SVT_UINT}, {"CB", "b", 4, D3D_SVT_UINT}, {"CB", "c", 16, D3D_SVT_UINT},
            {"CB", "d", 48, D3D_SVT_UINT}, {"CB", "e", 64, D3D_SVT_UINT}}},

    // Effect blocks as the compiler sees them: a technique and a sampler's
    // state block whose braces open in both branches of an #if, and a
    // technique whose keyword a macro gives. Only the live branch counts.
    {"EffectBlocksUnderConditionsAndMacros", "ps_5_0", "PS", "effect_if.fx", R"(
#define TECHNIQUE technique11
Texture2D tx : register(t1);
#if 1
SamplerState samp : register(s2) {
#else
SamplerState samp : register(s3) { AddressU = Clamp;
#endif
    Filter = MIN_MAG_MIP_LINEAR;
};
float4 PS(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return tx.Sample(samp, uv); }
#ifdef SM4
technique10 Render {
#else
technique11 Render {
#endif
    pass P0 { SetPixelShader(CompileShader(ps_5_0, PS())); }
}
TECHNIQUE Other { pass P0 { SetPixelShader(CompileShader(ps_5_0, PS())); } }
float4 After() : SV_Target { return 1; }
)",
        {}, {{"tx", D3D_SIT_TEXTURE, 1}, {"samp", D3D_SIT_SAMPLER, 2}}},

    // An effect file compiled one entry point at a time: the techniques and
    // state objects play no part, and the sampler with a state initializer is
    // an ordinary sampler register.
    {"EffectFileWithTechnique11AndStateObjects", "ps_5_0", "PS", "effect.fx", R"(
Texture2D txDiffuse;
SamplerState samLinear
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = Wrap;
    AddressV = Wrap;
    BorderColor = float4(0, 0, 0, 1);
};
SamplerComparisonState samShadow { Filter = COMPARISON_MIN_MAG_MIP_LINEAR; ComparisonFunc = LESS_EQUAL; };
cbuffer cbPerFrame { float4 tint; };
RasterizerState NoCull { CullMode = None; FillMode = Solid; };
DepthStencilState NoDepth { DepthEnable = FALSE; DepthWriteMask = ZERO; };
BlendState AlphaBlend
{
    BlendEnable[0] = TRUE;
    SrcBlend = SRC_ALPHA;
    DestBlend = INV_SRC_ALPHA;
    RenderTargetWriteMask[0] = 0x0F;
};
struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };
VS_OUTPUT VS(float4 Pos : POSITION, float2 Tex : TEXCOORD0)
{
    VS_OUTPUT o;
    o.Pos = Pos;
    o.Tex = Tex;
    return o;
}
float4 PS(VS_OUTPUT input) : SV_Target { return txDiffuse.Sample(samLinear, input.Tex) * tint; }
technique11 Render
{
    pass P0
    {
        SetVertexShader(CompileShader(vs_5_0, VS()));
        SetGeometryShader(NULL);
        SetPixelShader(CompileShader(ps_5_0, PS()));
        SetRasterizerState(NoCull);
        SetDepthStencilState(NoDepth, 0);
        SetBlendState(AlphaBlend, float4(0.0f, 0.0f, 0.0f, 0.0f), 0xFFFFFFFF);
    }
}
)",
        {}, {{"txDiffuse", D3D_SIT_TEXTURE, 0}, {"samLinear", D3D_SIT_SAMPLER, 0}, {"cbPerFrame", D3D_SIT_CBUFFER, 0}}},

    // The same with Direct3D 10's techniques, shader variables, a group and
    // annotations; the vertex entry point this time.
    {"EffectFileWithTechnique10AndShaderVariables", "vs_4_0", "VS", "effect10.fx", R"(
matrix World < string UIName = "World"; >;
Texture2D g_txDiffuse < string ResourceName = "seafloor.dds"; >;
SamplerState g_samLinear { Filter = ANISOTROPIC; MaxAnisotropy = 8; };
struct VS_INPUT { float4 Pos : POSITION; float2 Tex : TEXCOORD; };
struct PS_INPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };
PS_INPUT VS(VS_INPUT input)
{
    PS_INPUT output = (PS_INPUT)0;
    output.Pos = mul(input.Pos, World);
    output.Tex = input.Tex;
    return output;
}
float4 PS(PS_INPUT input) : SV_Target { return g_txDiffuse.Sample(g_samLinear, input.Tex); }
VertexShader vsCompiled = CompileShader(vs_4_0, VS());
GeometryShader gsStreamOut = ConstructGSWithSO(CompileShader(vs_4_0, VS()), "SV_POSITION.xyzw; TEXCOORD0.xy");
technique10 Render < string Description = "textured"; >
{
    pass P0 < string Comment = "only pass"; >
    {
        SetVertexShader(vsCompiled);
        SetGeometryShader(NULL);
        SetPixelShader(CompileShader(ps_4_0, PS()));
    }
}
fxgroup Extra
{
    technique11 Other { pass { SetPixelShader(CompileShader(ps_5_0, PS())); } }
}
)",
        {}, {}, {{"$Globals", "World", 0, D3D_SVT_FLOAT}}},

    // Initializers of buffer members are their default values, taken
    // without a word; a static in a buffer keeps its value.
    {"InitializersOfBufferMembers", "ps_5_0", "main", "fixed.fx", R"(
cbuffer cbFixed
{
    float2 gTexC[2] = { float2(0.0f, 1.0f), float2(1.0f, 0.0f) };
    float3 gAccelW = { 0.0f, 7.8f, 0.0f };
    static const float kScale = 2;
    float after = 1;
};
float4 main() : SV_Target { return float4(gTexC[1], gAccelW.y, after) * kScale; }
)",
        {}, {},
        {{"cbFixed", "gTexC", 0, D3D_SVT_FLOAT}, {"cbFixed", "gAccelW", 32, D3D_SVT_FLOAT},
            {"cbFixed", "after", 44, D3D_SVT_FLOAT}}},

    // A hint to the tessellator that glslang has no use for.
    {"MaximumTessellationFactorOfAHullStage", "hs_5_0", "HS", "bezier.fx", R"(
struct ControlPoint { float3 PosL : POSITION; };
struct PatchTess { float EdgeTess[4] : SV_TessFactor; float InsideTess[2] : SV_InsideTessFactor; };
PatchTess ConstantHS(InputPatch<ControlPoint, 4> patch, uint patchID : SV_PrimitiveID)
{
    PatchTess pt;
    pt.EdgeTess[0] = pt.EdgeTess[1] = pt.EdgeTess[2] = pt.EdgeTess[3] = 25;
    pt.InsideTess[0] = pt.InsideTess[1] = 25;
    return pt;
}
[domain("quad")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(4)]
[patchconstantfunc("ConstantHS")]
[maxtessfactor(64.0f)]
ControlPoint HS(InputPatch<ControlPoint, 4> p, uint i : SV_OutputControlPointID) { return p[i]; }
)"},

    // A function of the program's own that bears an intrinsic's name.
    {"FunctionNamedLikeAnIntrinsic", "ps_5_0", "main", "own.hlsl", R"(
float4 mad(float4 m, float4 a, float4 b) { return m * a + b; }
float ldexp(float x, float e) { return x * exp2(e); }
float4 main(float4 c : COLOR0) : SV_Target { return mad(c, c, c) * ldexp(c.x, 2); }
)"},

    // Attribute names in any case, also through a macro; an index by a
    // variable of an attribute's name stays an index.
    {"AttributeNamesInAnotherCase", "gs_4_0", "GS", "case.hlsl", R"(
#define UNROLL [Unroll]
struct V { float4 pos : SV_Position; };
static const float Loop[2] = { 1, 2 };
[MaxVertexCount(3)]
void GS(triangle V input[3], inout TriangleStream<V> s)
{
    int Branch = 1;
    UNROLL for (int i = 0; i < 3; i++) {
        V v = input[i];
        [Branch] if (i > 0) v.pos.x *= Loop[Branch];
        s.Append(v);
    }
}
)"},

    // Direct3D converts a float selector to int.
    {"SwitchOnAFloat", "ps_4_0", "main", "switch.hlsl", R"(
float4 index;
float4 main() : SV_Target
{
    float4 c = 0;
    switch (index.x) { case 0: c = 1; break; case 1: c = 2; break; default: c = 3; break; }
    switch (index.y * 2)
    {
    case 2: c.x += 1; break;
    }
    return c;
}
)"},

    // Width and height as floats, the level count as a uint, in the forms
    // with a mip level and without, over lines.
    {"DimensionsOfMixedTypes", "ps_5_0", "main", "dims.hlsl", R"(
Texture2D<float4> t : register(t0);
Texture2DArray<float4> a : register(t1);
Texture2DMS<float4> ms : register(t2);
float4 main() : SV_Target
{
    float2 dim;
    uint levels;
    t.GetDimensions(0, dim.x, dim.y, levels);
    float w, h;
    int elements, samples;
    a.GetDimensions(1, w,
        h, elements, levels);
    ms.GetDimensions(w, h, samples);
    return float4(dim, levels, w + h + elements + samples);
}
)"},

    // GLSL fetches from a multisample texture without an offset; an
    // element of an array of them is one too.
    {"MultisampleLoadWithAnOffset", "ps_4_1", "main", "ms.hlsl", R"(
Texture2DMS<float4, 4> t : register(t0);
Texture2DMSArray<float4> a : register(t1);
Texture2DMS<float4, 4> e[2] : register(t2);
float4 fetch(Texture2DMS<float4, 4> m, int2 at) { return m.Load(at, 1, int2(-1, 1)); }
float4 main(float4 pos : SV_Position) : SV_Target
{
    return t.Load(int2(pos.xy), 0, int2(1, 0)) + a.Load(int3(pos.xy, 1), 2,
        int2(0, -1)) + t.Load(int2(pos.xy), 3) + fetch(t, int2(pos.xy)) + e[1].Load(int2(pos.xy), 0, int2(1, 1));
}
)"},

    // A vector cast to an array of its scalars, wherever an array can stand.
    {"VectorCastToAnArray", "vs_5_0", "main", "cast.hlsl", R"(
float4 main(uint i : SV_VertexID, float4 p : POSITION) : SV_Position
{
    static const uint Val[4] = (uint[4])uint4(4, 5, 6, 7);
    float a[3] = (float[3])p.xyz;
    a = (float[3])(p.zyx * 2);
    return float4(Val[i & 3], a[i % 3], ((int1[2])int2(8, 9))[1], 1);
}
)"},

    // Elements packed tighter than GLSL's buffer layouts (b at byte 4, a
    // stride of 12 bytes), read by index, by Load and for their count.
    {"TightlyPackedStructuredBuffer", "vs_4_0", "main", "packed.hlsl", R"(
struct V { uint a; float2 b; };
StructuredBuffer<V> buf : register(t3);
float4 main(uint id : SV_VertexID) : SV_Position
{
    uint count, stride;
    buf.GetDimensions(count, stride);
    return float4(buf[id].b, buf.Load(count - 1).a, stride);
}
)",
        {}, {{"buf", D3D_SIT_STRUCTURED, 3}}},

    // Direct3D's predefined type names are not case-sensitive (the
    // templates `matrix<>` and `vector<>` are: LanguageRefusalsTest).
    {"TypeNamesInAnotherCase", "vs_4_0", "main", "case.fx", R"(
float4x4 world;
float4 main(float4 p : POSITION) : SV_Position
{
    Matrix m = world * 0.5;
    const VECTOR v = mul(p, m);
    matrix<float, 2, 2> h = (float2x2)m;
    return v * h._11;
}
)"},

    // The same constructs in an included file, each of its lines fixed in
    // that file, not at the same line of the stage file.
    {"ConstructsOfThisRoundInAnIncludedFile", "ps_5_0", "main", "main.hlsl", R"(
#include "helpers.hlsli"
float4 main(float4 pos : SV_Position) : SV_Target
{
    return helper(pos);
}
)",
        {{"helpers.hlsli", R"(struct E { uint a; float2 b; };
StructuredBuffer<E> elements : register(t1);
Texture2D<float4> t : register(t0);
Texture2DMS<float4> ms : register(t2);
float4 mad(float4 m, float4 a, float4 b) { return m * a + b; }
float4 helper(float4 pos)
{
    float2 dim;
    uint levels;
    t.GetDimensions(0, dim.x, dim.y, levels);
    Matrix m = (float4x4)0;
    uint parts[2] = (uint[2])uint2(1, 2);
    float4 c = ms.Load(int2(pos.xy), 0, int2(1, 1)) + elements[parts[1]].b.x;
    [Branch] switch (pos.x) { case 1: c.x = dim.x; break; default: c.y = levels; break; }
    return mad(c, m[0], float4(dim, 0, 0));
}
)"}},
        {{"elements", D3D_SIT_STRUCTURED, 1}, {"t", D3D_SIT_TEXTURE, 0}, {"ms", D3D_SIT_TEXTURE, 2}}},

    // Effect files hold several geometry stages; the one compiled is all
    // that counts, whatever its stream holds.
    {"GeometryStageBesideOnesOfOtherStreamTypes", "gs_5_0", "StreamOutGS", "particles.fx", kParticleStages},
    {"GeometryStageThatCallsAStreamHelper", "gs_5_0", "DrawGS", "particles.fx", kParticleStages},

    // `t.sample[s][p]` reads sample s at p, as `t.Load(p, s)` does.
    {"MultisampleAccessor", "ps_5_0", "main", "ms.hlsl", R"(
Texture2DMS<float4> t : register(t0);
Texture2DMS<float4, 4> t4 : register(t1);
Texture2DMSArray<float4> ta : register(t2);
float4 main(float4 pos : SV_Position, uint s : SV_SampleIndex) : SV_Target
{
    int2 p = int2(pos.xy);
    float4 sum = t.sample[2][int2(p.x, p.y)] + t4.sample[s][p] + ta.sample[1][int3(p, 0)];
    for (int i = 0; i < 4; ++i)
        sum += t4.sample[i][p].xxxx;
    return sum;
}
)",
        {}, {{"t", D3D_SIT_TEXTURE, 0}, {"t4", D3D_SIT_TEXTURE, 1}, {"ta", D3D_SIT_TEXTURE, 2}}},

    // A function the entry point never calls does not keep the file from compiling.
    {"MultisampleAccessorInAnUncalledFunction", "ps_5_0", "main", "msuncalled.hlsl", R"(
Texture2DMS<float4> t : register(t0);
float4 resolve(int2 p)
{
    float4 sum = 0;
    [unroll] for (int i = 0; i < 4; ++i) sum += t.sample[i][p];
    return sum / 4;
}
float4 main() : SV_Target { return float4(1, 2, 3, 4); }
)"},

    // Shadow filters compare four texels at once.
    {"ComparisonGathers", "ps_5_0", "main", "gathercmp.hlsl", R"(
Texture2D<float> shadow : register(t0);
SamplerComparisonState cmp : register(s0);
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float4 a = shadow.GatherCmp(cmp, uv, 0.5);
    float4 b = shadow.GatherCmp(cmp, uv, 0.5, int2(1, 0));
    float4 r = shadow.GatherCmpRed(cmp, uv, 0.5);
    float4 g = shadow.GatherCmpGreen(cmp, uv, 0.5, int2(0, 1));
    float4 bl = shadow.GatherCmpBlue(cmp, uv, 0.5);
    float4 al = shadow.GatherCmpAlpha(cmp, uv, 0.5);
    return a + b + r + g + bl + al;
}
)",
        {}, {{"shadow", D3D_SIT_TEXTURE, 0}, {"cmp", D3D_SIT_SAMPLER, 0}}},

    // `uniform` on a parameter says nothing more to the compiler than its absence.
    {"UniformParameters", "ps_5_0", "main", "uniform.hlsl", R"(
Texture2D tex : register(t0);
SamplerState samp : register(s0);
float4 Blur(uniform Texture2D t, uniform SamplerState s, float2 uv) { return t.Sample(s, uv); }
float Scale(uniform float k, float x) { return k * x; }
cbuffer C : register(b0) { float4 tint; };
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    return Blur(tex, samp, uv) * Scale(1, uv.x) * tint;
}
)",
        {}, {{"tex", D3D_SIT_TEXTURE, 0}, {"samp", D3D_SIT_SAMPLER, 0}, {"C", D3D_SIT_CBUFFER, 0}}},

    // A sampler as the last parameter, before the function's body: no state block of an effect file.
    {"UniformSamplerAsTheLastParameter", "ps_5_0", "main", "lastsampler.hlsl", R"(
Texture2D tex : register(t0);
SamplerState smp : register(s0);
float3 Fetch(const in float2 tc, uniform Texture2D t, uniform SamplerState s) { return t.Sample(s, tc).xyz; }
float Scale(uniform float k, const in float d) { return k * d; }
float4 main(float4 p : SV_Position) : SV_Target { return float4(Fetch(p.xy, tex, smp) * Scale(2.0f, 0.5f), 1); }
)",
        {}, {{"tex", D3D_SIT_TEXTURE, 0}, {"smp", D3D_SIT_SAMPLER, 0}}},

    {"ConstOnAReturnType", "ps_5_0", "main", "constreturn.hlsl", R"(
const float3 Tone(float3 c) { return c * 0.5; }
static const float Half = 0.5;
float4 main(float3 c : COLOR) : SV_Target
{
    const float3 t = Tone(c);
    return float4(t, Half);
}
)"},

    // A function called to initialise a global is no recursion.
    {"GlobalInitialisedByAFunctionCall", "ps_5_0", "main", "globalcall.hlsl", R"(
float Twice(float x) { return 2 * x; }
static const float K = Twice(0.25);
static float2 pair = float2(Twice(1), K);
float4 main(float4 pos : SV_Position) : SV_Target { return float4(K, pair, Twice(pos.x)); }
)"},

    // The patch constants written through an `out` parameter, as returned.
    {"PatchConstantFunctionWithAnOutParameter", "hs_5_0", "HS", "outpatch.hlsl", R"(
struct V { float4 p : POSITION; };
struct HSConstants { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
void PatchConstants(InputPatch<V, 3> p, uint id : SV_PrimitiveID, out HSConstants o)
{
    o.edges[0] = p[0].p.x;
    o.edges[1] = o.edges[2] = 2;
    o.inside = 3;
}
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("PatchConstants")]
V HS(InputPatch<V, 3> p, uint i : SV_OutputControlPointID) { return p[i]; }
)"},

    // So do the factors written through `out` parameters of their own.
    {"PatchConstantFunctionWithOutParametersOfSemantics", "hs_5_0", "HS", "outfactors.hlsl", R"(
struct V { float4 p : POSITION; };
void PatchConstants(InputPatch<V, 3> p, out float edges[3] : SV_TessFactor,
    out float inside : SV_InsideTessFactor)
{
    edges[0] = edges[1] = edges[2] = 2;
    inside = 3;
    if (p[0].p.x > 100)
        return;
    inside = 4;
}
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("PatchConstants")]
V HS(InputPatch<V, 3> p, uint i : SV_OutputControlPointID) { return p[i]; }
)"},

    // Projects made on Windows spell include names in any case.
    {"IncludeNamesInAnotherCase", "ps_5_0", "main", "shaders/main.hlsl", R"(
#include "Pshadow.hlsli"
#include "common/LIGHTS.H"
float4 main() : SV_Target { return SHADOW + LIGHTS; }
)",
        {{"shaders/PShadow.hlsli", "#define SHADOW 1\n"}, {"shaders/Common/Lights.h", "#define LIGHTS 2\n"}}},

    // Every preparation step applies to included files too.
    {"EmptyDeclarationAmongBufferMembersOfAnIncludedFile", "ps_5_0", "main", "main.hlsl", R"(
#include "frame.hlsli"
float4 main() : SV_Target { return a + b; }
)",
        {{"frame.hlsli", "#define PADDING\ncbuffer Frame : register(b0) { float4 a; PADDING; float4 b; };\n"}}, {},
        {{"Frame", "a", 0, D3D_SVT_FLOAT}, {"Frame", "b", 16, D3D_SVT_FLOAT}}},

    // Stores into the elements of a row of an integer matrix, directly and
    // through a structure member; the drawn table checks their values.
    {"StoresIntoARowOfAnIntegerMatrix", "ps_5_0", "main", "rows.hlsl", R"(
struct S { int2x2 m; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(1, 2, 3, 8);
    m[1].y = 4;
    m[1].y++;
    --m[1].x;
    m[1].xy = int2(5, 6);
    m[1].y /= 2;
    m[0].x <<= 2;
    S s;
    s.m = m;
    s.m[1].xy += int2(1, 2);
    s.m[0].y %= 2;
    return float4(m[1], s.m[1]);
}
)"},

    {"RowElementOfAnIntegerMatrixToAnInoutParameter", "ps_5_0", "main", "inout.hlsl", R"(
void Bump(inout int x) { x += 1; }
void Halve(inout int2 x, out int was) { was = x.y; x /= 2; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(1, 2, 3, 9);
    int was;
    Bump(m[1].x);
    if (m[1].x > 0)
        Halve(m[1], was);
    return float4(m[1], was, 0);
}
)"},

    // Every declarator of a member line is a member, with or without an
    // initial value.
    {"SeveralDeclaratorsOnOneBufferMemberLine", "ps_5_0", "main", "declarators.hlsl", R"(
cbuffer C : register(b0) { float y = 7, z = 8; float a = 1, b; float2 c, d = float2(1, 2); float w; };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(y + z, b, c.y + d.x, w); }
)",
        {}, {},
        {{"C", "y", 0, D3D_SVT_FLOAT}, {"C", "z", 4, D3D_SVT_FLOAT}, {"C", "a", 8, D3D_SVT_FLOAT},
            {"C", "b", 12, D3D_SVT_FLOAT}, {"C", "c", 16, D3D_SVT_FLOAT}, {"C", "d", 24, D3D_SVT_FLOAT},
            {"C", "w", 32, D3D_SVT_FLOAT}}},

    // A flat list fills an unsized array of structures; a vector gives its
    // components to the scalars of a member structure.
    {"FlatListOfAnUnsizedArrayOfStructures", "ps_5_0", "main", "unsized.hlsl", R"(
struct S { float a; float3 b; };
struct Q { S s; float c; };
static const S E[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
static const Q q = { float4(1, 2, 3, 4), 5 };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(E[1].a, E[1].b.z, q.s.b.y, q.c); }
)"},

    // Which type a member has depends on the structure it belongs to.
    {"MemberNameOfAnIntegerAndOfAFloatMatrix", "ps_5_0", "main", "members.hlsl", R"(
struct A { int2x2 M; };
struct B { float2x2 M; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    A a;
    a.M = int2x2(5, 7, 9, 11);
    B b;
    b.M = float2x2(5, 7, 9, 11);
    return float4(a.M._11 / 2, b.M._11 / 2, a.M[1].y % 4, b.M[0].y / 2);
}
)"},

    // Renaming the other overloads of the entry point leaves a member of
    // that name alone.
    {"MemberNamedAsTheOverloadedEntryPoint", "ps_5_0", "main", "member.hlsl", R"(
struct Q { float main; };
float3 main(float3 c, float e) { return c * e; }
float4 main(float4 p : SV_Position) : SV_Target { Q q; q.main = 2; return float4(main(float3(1, 2, 3), q.main), 1); }
)"},

    // The entry point declared, called by a function before its body, then defined.
    {"EntryPointCalledAfterItsPrototype", "vs_5_0", "VS", "prototype.hlsl", R"(
float4 VS(float4 p : POSITION) : SV_Position;
float4 helper(float4 p) { return VS(p); }
float4 VS(float4 p : POSITION) : SV_Position { return p * 2; }
)"},
    // A geometry stage takes clip and cull distances as inputs: in the
    // structure it also gives out (defined in an included file), or as
    // parameters of their own (a semantic given by a macro among them).
    {"ClipDistanceInAGeometryStagesInputStructure", "gs_5_0", "GS", "clip.hlsl", R"(#include "vertex.hlsli"
#define VERTICES 3
[maxvertexcount(VERTICES)]
void GS(triangle V input[VERTICES], inout TriangleStream<V> s)
{
    for (int i = 0; i < VERTICES; ++i) {
        V v = input[i];
        v.clip.y += v.cull;
        s.Append(v);
    }
}
)",
        {{"vertex.hlsli",
            "struct V { float4 pos : SV_Position; float2 clip : SV_ClipDistance0; noperspective float cull : SV_CullDistance1; };\n"}}},
    {"ClipDistanceParametersOfAGeometryStage", "gs_5_0", "GS", "clip.hlsl", R"(#define CLIP sv_clipdistance
struct O { float4 pos : SV_Position; };
[maxvertexcount(1)]
void GS(point float4 pos[1] : SV_Position, point float clip[1] : CLIP, point float2 cull[1] : SV_CULLDISTANCE2,
    inout PointStream<O> s)
{ O o; o.pos = pos[0] * clip[0] * cull[0].y; s.Append(o); }
)"},
    // A domain stage writes clip and cull distances (a semantic given by a
    // macro among them).
    {"ClipDistanceOfADomainStage", "ds_5_0", "DS", "clip.hlsl", R"(#define CULL SV_CullDistance
struct CP { float4 pos : POSITION; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
struct D { float4 pos : SV_Position; float2 clip : SV_ClipDistance0; float cull : CULL; };
[domain("tri")]
D DS(PC c, float3 uvw : SV_DomainLocation, const OutputPatch<CP, 3> p)
{
    D d;
    d.pos = uvw.x * p[0].pos + uvw.y * p[1].pos + uvw.z * p[2].pos;
    d.clip = d.pos.xy;
    d.cull = d.pos.z;
    return d;
}
)"},

    // Functions called only by the initializers of static globals (the
    // program is drawn by the constructs' test too).
    {"FunctionsCalledOnlyByInitializersOfStatics", "ps_5_0", "main", "statics.hlsl", staticsInitializedByCalls},
    {"FunctionCalledOnlyByAStaticsInitializerInAnIncludedFile", "vs_5_0", "main", "statics.hlsl", R"(
#include "colour.hlsli"
float4 main(float4 p : POSITION) : SV_Position { return mul(p, M); }
)",
        {{"colour.hlsli", "float4x4 Scale(float s) { return float4x4(s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1); }\n"
                          "static const float4x4 M = Scale(0.5);\n"}}},

    // all() and any() of a scalar, of a comparison and of a vector.
    {"AllAndAnyOfAScalar", "ps_5_0", "main", "reduce.hlsl", R"(
cbuffer C { float4 v; int i; };
float4 main(float4 p : SV_Position) : SV_Target
{
    return float4(all(v.x), any(i), all(v.x > 0) + any(v.yz), all(bool(i)));
}
)"},

    // frexp and modf give their exponent or whole part to integer variables
    // as well, scalars and vectors.
    {"FrexpAndModfIntoIntegerVariables", "ps_5_0", "main", "parts.hlsl", R"(
cbuffer C { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    int e; uint u; int3 e3; float fe;
    float m = frexp(v.x, e) + frexp(v.y, u) + frexp(v.z, fe);
    float3 m3 = frexp(v.xyz, e3);
    int i; int2 j; uint4 k;
    float f = modf(v.x, i) + modf(v.xy, j).y + modf(v, k).w;
    return float4(m + m3.x, e + u + e3.y + fe, f, i + j.y + k.z);
}
)"},

    // Buffers handed to functions, of a vector and of a structure.
    {"StructuredBuffersPassedToFunctions", "ps_5_0", "main", "buffers.hlsl", R"(
struct P { float4 a; float4 b; };
StructuredBuffer<float4> colours : register(t0);
StructuredBuffer<P> pairs : register(t1);
float4 colourAt(StructuredBuffer<float4> b, int i) { return b[i]; }
float4 pairAt(in StructuredBuffer<P> b, uint i) { return b[i].a + b.Load(i).b; }
float4 main(float4 p : SV_Position) : SV_Target { return colourAt(colours, 1) + pairAt(pairs, 2); }
)",
        {}, {{"colours", D3D_SIT_STRUCTURED, 0}, {"pairs", D3D_SIT_STRUCTURED, 1}}},

    // The texture objects' names of Direct3D 9's time, in lower case: as
    // globals, parameters and members of a macro.
    {"TextureTypeNamesInLowerCase", "ps_5_0", "main", "legacy.hlsl", R"(
#define TEX(n, r) texture2D n : register(r)
texture1D ramp : register(t0);
TEX(albedo, t1);
texture3D volume : register(t2);
textureCUBE sky : register(t3);
SamplerState s : register(s0);
float4 look(texture2D t, float2 uv) { return t.Sample(s, uv); }
float4 main(float4 p : SV_Position) : SV_Target
{
    return ramp.Sample(s, p.x) + look(albedo, p.xy) + volume.Sample(s, p.xyz) + sky.Sample(s, p.xyz);
}
)",
        {}, {{"ramp", D3D_SIT_TEXTURE, 0}, {"albedo", D3D_SIT_TEXTURE, 1}, {"volume", D3D_SIT_TEXTURE, 2},
                {"sky", D3D_SIT_TEXTURE, 3}}},

    // A for statement's variable used after its loop (after an attributed
    // loop of two variables, and in a nested block), while other loops
    // declare theirs again.
    {"ForVariablesUsedAfterTheirLoops", "ps_5_0", "main", "loops.hlsl", R"(
cbuffer C { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float s = 0;
    [unroll] for (int i = 0, j = 1; i < 3; ++i) s += i * j;
    for (i = 0; i < 2; ++i) s += v[i];
    for (int k = 0; k < 2; ++k) { s += k; }
    for (int k = 0; k < 1; ++k) s += 10;
    if (s > 0) {
        for (uint m = 0; m < 4; m++) { if (v[m] > 1) break; }
        s += m;
    }
    return float4(s, i, j, 0);
}
)"},

    // A structure of one array member assigned to an array of its type and
    // length and back, on one line and on several, in a function the entry
    // point never calls too.
    {"StructureOfOneArrayAssignedToAnArray", "ps_5_0", "main", "arrays.hlsl", R"(
struct C { uint4 c[2]; };
StructuredBuffer<C> b;
struct D { uint4 color[2]; float w; };
struct E { uint4 colour[2]; };
D unused(uint i) { D d; d.color = b[i]; return d; }
float4 main(float4 p : SV_Position) : SV_Target
{
    D d;
    d.color = b[1];
    C e; E f;
    e = d.color; f = b[0]; e = f.colour;
    uint4 a[2] = b[0].c;
    a = e;
    return d.color[1] + e.c[0] + a[1] + f.colour[0];
}
)"},

    // Remainders of float constants next to integer ones that must stay
    // constant (an array size, an index, a case label); fmod of a matrix.
    {"RemaindersOfConstants", "ps_5_0", "main", "remainders.hlsl", R"(
cbuffer C { float4 v; int n; float2x2 M; };
static const float2 V = float2(-7.5, 7.5);
static const int N = 7 % 4;
float4 main(float4 p : SV_Position) : SV_Target
{
    float a[N] = { 1, 2, 3 };
    float r = a[5 % 3];
    switch (n) { case 5 % 3: r += 1; break; default: break; }
    float2 w = V % float2(2, -2) + fmod(V, 2.0) + fmod(M, 2)[1];
    return float4(r + (float)-7 % 4, 7 % -2.5, w);
}
)"},

    // The program's own mad of float4s beside the intrinsic's of integers:
    // its own takes the scalars, the intrinsic the int2s.
    {"OwnMadBesideTheIntrinsicOfIntegers", "ps_5_0", "main", "mad.hlsl", R"(
float4 mad(float4 a, float4 b, float4 c) { return a * b - c; }
cbuffer C { int4 k; float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    return float4(mad(k.x, k.y, k.z).x, mad(v, v, v).y, mad(k.xy, k.zw, k.xy).y, mad(uint(k.w), 2u, 1u).x);
}
)"},

    // Unary minus on bools: variables, parameters, members, vectors, casts
    // to bool, and comparisons after a cast.
    {"UnaryMinusOnBools", "ps_5_0", "main", "negate.hlsl", R"(
cbuffer C { float4 v; };
struct S { bool f; };
float neg(bool b) { return -b; }
float4 main(float4 p : SV_Position) : SV_Target
{
    bool b = v.x > 0;
    S s;
    s.f = v.y > 0;
    bool2 c = v.xy > 0;
    return float4(-b + neg(s.f), (float)-(v.x > 0), -(bool)v.z + -s.f, (-c).y);
}
)"},

    // `uniform` on sampler and texture parameters, last in their lists: of
    // functions in an included file and of a function a macro defines,
    // followed by functions with `uniform` scalars.
    {"UniformObjectParametersBeforeUniformScalars", "ps_5_0", "main", "uniforms.hlsl", R"(
#include "ops.hlsli"
#define FETCH(name) float4 name(float2 uv, uniform SamplerState s) { return tex.Sample(s, uv); }
FETCH(FetchByMacro)
float Twice(uniform float k) { return 2 * k; }
float4 main(float4 p : SV_Position) : SV_Target
{
    return float4(Fetch(p.xy, tex, smp) * Scale(2.0f, 0.5f), 1) + FetchByMacro(p.xy, smp) * Twice(1);
}
)",
        {{"ops.hlsli", "Texture2D tex : register(t0);\nSamplerState smp : register(s0);\n"
                       "float3 Fetch(const in float2 tc, uniform Texture2D t, uniform SamplerState s) "
                       "{ return t.Sample(s, tc).xyz; }\n"
                       "float Scale(uniform float k, const in float d) { return k * d; }\n"}},
        {{"tex", D3D_SIT_TEXTURE, 0}, {"smp", D3D_SIT_SAMPLER, 0}}},
    // The entry point's own uniform sampler, last, and a function after it.
    {"UniformSamplerLastAmongTheEntryPointsParameters", "ps_5_0", "main", "uniforms.hlsl", R"(
Texture2D t;
float4 main(float4 p : SV_Position, uniform SamplerState s) : SV_Target { return t.Sample(s, p.xy); }
float4 other(uniform float k) { return k; }
)"},

    // Locals and parameters named like a global array of samplers.
    {"LocalsNamedLikeAGlobalSamplerArray", "ps_5_0", "main", "names.hlsl", R"(
Texture2D t : register(t0);
SamplerState samplers[2] : register(s0);
float4 f(float2 uv) { float samplers[1] = { 3 }; return samplers[0] * uv.xyxy; }
float g(float samplers[2]) { return samplers[1]; }
float4 main(float4 p : SV_Position) : SV_Target
{
    float a[2] = { 4, 5 };
    return t.Sample(samplers[1], p.xy) + f(p.xy) + g(a);
}
)",
        {}, {{"samplers", D3D_SIT_SAMPLER, 0}}},

    // Stores into matrix swizzles: assigned and compound, of locals and
    // members, as the branches of an if, of a value read by a swizzle.
    {"StoresIntoMatrixSwizzles", "ps_5_0", "main", "stores.hlsl", R"(
cbuffer C { float4 v; float4x4 W; };
struct S { float3x3 m; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float4x4 M = W;
    M._m00_m11 = v.xy;
    M._11_22_33 += W._m00_m11_m22;
    if (v.x > 0) M._m30_m31 = -v.zw; else M._m32_m33 *= 2;
    S s;
    s.m = (float3x3)W;
    s.m._m01_m10 = v.xy;
    return M[0] + M[1] + M[3] + float4(s.m[0], 0);
}
)"},

    // A tightly packed structured buffer passed to functions (indexed,
    // loaded and measured there), beside a local and a parameter of other
    // types named like it.
    {"TightlyPackedStructuredBufferPassedToFunctions", "ps_5_0", "main", "packed.hlsl", R"(
struct P { float a; float2 b; };
StructuredBuffer<P> pb : register(t0);
StructuredBuffer<P> other : register(t1);
float4 get(StructuredBuffer<P> b, uint i)
{
    uint n, stride;
    b.GetDimensions(n, stride);
    return float4(b[i].a, b.Load(i).b, n + stride);
}
float4 f(float2 uv) { float4 pb[2] = { uv.xyxy, uv.yxyx }; return pb[1]; }
float g(float2 pb) { return pb.y; }
float4 main(float4 p : SV_Position) : SV_Target
{
    P e = pb[1];
    return float4(e.a, e.b, 0) + get(pb, 2) + get(other, 0) + f(p.xy) + g(p.xy);
}
)",
        {}, {{"pb", D3D_SIT_STRUCTURED, 0}, {"other", D3D_SIT_STRUCTURED, 1}}},

    // A Texture2D parameter named like a global Texture1D, and a Texture1D
    // parameter of another name, each loaded from.
    {"TextureParametersNamedLikeATexture1D", "ps_5_0", "main", "textures.hlsl", R"(
Texture1D tex : register(t1);
Texture2D t2 : register(t0);
float4 look(Texture2D tex, int2 at) { return tex.Load(int3(at, 0)); }
float4 ramp(Texture1D r, int i) { return r.Load(int2(i, 0)); }
float4 main(float4 p : SV_Position) : SV_Target { return look(t2, int2(1, 2)) + tex.Load(int2(1, 0)) + ramp(tex, 2); }
)",
        {}, {{"tex", D3D_SIT_TEXTURE, 1}, {"t2", D3D_SIT_TEXTURE, 0}}},

    // A sampler array indexed by a loop counter and by an expression of a
    // static const, as the argument of sampling methods and of a function
    // (a value read from a buffer is refused: X3512, ResourceArrayIndexTest).
    {"SamplerArrayIndexedByAnExpression", "ps_5_0", "main", "indexed.hlsl", R"(
static const int k = 2;
Texture2D t : register(t0);
SamplerState s[3] : register(s0);
float4 look(SamplerState one, float2 uv) { return t.Sample(one, uv); }
float4 main(float4 p : SV_Position) : SV_Target
{
    float4 c = 0;
    for (int i = 0; i < 3; ++i)
        c += t.Sample(s[i], p.xy) + t.SampleLevel(s[2 - i], p.xy, 0);
    return c + look(s[k - 1], p.xy);
}
)",
        {}, {{"s", D3D_SIT_SAMPLER, 0}}},

    // Elements of sampler arrays chosen by an unrolled loop's counter as the
    // sampler of every method that takes one, on an element of a texture array, with another
    // step's rewrite (a matrix swizzle) inside the call, in a call that
    // stands as a statement, and in a function the entry point never calls.
    {"EverySamplingMethodWithAnElementOfASamplerArrayChosenByALoopCounter", "ps_5_0", "main", "methods.hlsl", R"(
#define N 3
Texture2D ts[N] : register(t0);
Texture2DArray ta : register(t3);
TextureCube tc : register(t4);
Texture2D<float> depth : register(t5);
SamplerState gs[N] : register(s0);
SamplerComparisonState cs[2] : register(s3);
cbuffer C { uint k; float4x4 M; };
Buffer<uint> idx : register(t6);
float4 unused(float2 uv, uint j) { return ts[j].Sample(gs[j], uv); }
void accumulate(inout float4 c, Texture2D t, SamplerState s, float2 uv) { c += t.Sample(s, uv); }
float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float4 c = 0;
    [unroll] for (uint i = 0; i < N; ++i) {
        c += ts[i].Sample(gs[i], uv) + ts[i].SampleLevel(gs[(i + 1) % N], uv, 0);
        c += ts[0].SampleGrad(gs[i], uv, ddx(uv), ddy(uv)) + ts[0].SampleBias(gs[i], uv, 0.5);
        c += ts[1].Gather(gs[i], uv) + ts[1].GatherRed(gs[i], uv, int2(1, 0)) + ts[1].GatherAlpha(gs[i], uv);
        c += ts[2].CalculateLevelOfDetail(gs[i], uv) + ts[2].CalculateLevelOfDetailUnclamped(gs[i], uv);
        c += depth.SampleCmp(cs[i % 2], uv, 0.5) + depth.SampleCmpLevelZero(cs[i & 1], uv, 0.5);
        c += depth.GatherCmp(cs[i & 1], uv, 0.5) + depth.GatherCmpRed(cs[i & 1], uv, 0.5);
        c += tc.Sample(gs[i], float3(uv, 1)) + ta.Sample(gs[i], float3(uv, i));
        if (c.x > 0)
            accumulate(c, ts[i], gs[i], uv);
        c += ts[0].Sample(gs[(i + 2) % N], uv * M._m00_m11) * ts[1].Sample(gs[0], uv);
    }
    return c;
}
)",
        {}, {{"gs", D3D_SIT_SAMPLER, 0}, {"cs", D3D_SIT_SAMPLER, 3}, {"ts", D3D_SIT_TEXTURE, 0}}},
};

class AcceptedHlslTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedHlslTest, CompilesWithoutAWarningAndReflectsWhatWasWritten)
{
    const AcceptedCase& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("d3d11-accepted-" + std::to_string(::getpid()) + "-" + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const File& f : c.files) {
        fs::create_directories((dir / f.path).parent_path());
        std::ofstream(dir / f.path, std::ios::binary) << f.text;
    }
    fs::create_directories((dir / c.stageFile).parent_path());
    const std::string stage = (dir / c.stageFile).string();
    Compiled code = compileHlsl(c.source, c.entry, c.target, stage.c_str());
    fs::remove_all(dir);
    ASSERT_EQ(code.result, S_OK) << code.messages;
    EXPECT_THAT(code.messages, Not(HasSubstr("warning"))) << code.messages;

    ReflectedLayout r = reflectLayout(code);
    for (const Binding& b : c.bindings) {
        auto found = r.bindings.find(b.name);
        ASSERT_NE(found, r.bindings.end()) << b.name;
        EXPECT_EQ(found->second.Type, b.type) << b.name;
        EXPECT_EQ(found->second.BindPoint, b.bindPoint) << b.name;
    }
    for (const Member& m : c.members) {
        auto found = r.members.find(std::string(m.buffer) + "." + m.name);
        ASSERT_NE(found, r.members.end()) << m.buffer << "." << m.name;
        EXPECT_EQ(found->second.first, m.offset) << m.name;
        EXPECT_EQ(found->second.second, m.type) << m.name;
    }
    // Only textures, samplers and buffers are bound: no state object is a resource.
    for (const auto& [name, bind] : r.bindings)
        EXPECT_TRUE(bind.Type == D3D_SIT_TEXTURE || bind.Type == D3D_SIT_SAMPLER || bind.Type == D3D_SIT_CBUFFER
            || bind.Type == D3D_SIT_STRUCTURED)
            << name;
}

INSTANTIATE_TEST_SUITE_P(Constructs, AcceptedHlslTest, ::testing::ValuesIn(kAcceptedCases),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

// What is blanked or respelt keeps every line where it was, so errors after
// it still point at their own lines; an error after empty declarations is
// the one reported.
TEST(AcceptedHlslTest, ErrorsAfterWhatIsTakenKeepTheirPlace)
{
    Compiled effect = compileHlsl(R"(RasterizerState NoCull
{
    CullMode = None;
};
technique11 T { pass P {
    SetPixelShader(CompileShader(ps_5_0, main()));
} }
float4 main() : SV_Target { unsigned int n = 2; return undefinedThing * n; }
)",
        "main", "ps_5_0", "lines.fx");
    EXPECT_TRUE(FAILED(effect.result));
    // The name stands at column 56 of the line as written. The parse stops
    // at the `*`, but that only follows from the unknown name: as with
    // Direct3D's compiler, the name's error is the line's one.
    EXPECT_THAT(effect.messages, HasSubstr("lines.fx(8,56): error X3004: undeclared identifier 'undefinedThing'"))
        << effect.messages;
    EXPECT_THAT(effect.messages, Not(HasSubstr("'expression' : Expected"))) << effect.messages;

    Compiled members = compileHlsl(R"(#define PAD
cbuffer CB
{
    PAD;
    float4 a;;
    floot4 b;
};
float4 main() : SV_Target { return a; }
)",
        "main", "ps_5_0", "members.hlsl");
    EXPECT_TRUE(FAILED(members.result));
    EXPECT_THAT(members.messages, HasSubstr("members.hlsl(6,")) << members.messages;
    EXPECT_THAT(members.messages, Not(HasSubstr("members.hlsl(4,"))) << members.messages;
    EXPECT_THAT(members.messages, Not(HasSubstr("members.hlsl(5,"))) << members.messages;

    // The same after the constructs that are respelt, one over two lines.
    Compiled constructs = compileHlsl(R"(Texture2DMS<float4> t;
float Scale(uniform float k, float x) { return k * x; }
const float Twice(float x) { return 2 * x; }
static const float K = Twice(0.25);
float4 main(float4 pos : SV_Position) : SV_Target
{
    float4 a = t.sample[
        1][int2(pos.xy)];
    return a * Scale(1, K) + undefinedThing;
}
)",
        "main", "ps_5_0", "constructs.hlsl");
    EXPECT_TRUE(FAILED(constructs.result));
    EXPECT_THAT(constructs.messages, HasSubstr("constructs.hlsl(9,")) << constructs.messages;
    EXPECT_THAT(constructs.messages, HasSubstr("error X3004: undeclared identifier 'undefinedThing'")) << constructs.messages;
}

// A patch-constant function that writes its structure through an `out`
// parameter has the patch-constant signature of one that returns it.
TEST(AcceptedHlslTest, PatchConstantsThroughAnOutParameterHaveTheSignatureOfReturnedOnes)
{
    const std::string common = R"(
struct V { float4 p : POSITION; };
struct HSConstants { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; float4 extra : EXTRA; };
)";
    const std::string hull = R"(
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("PatchConstants")]
V HS(InputPatch<V, 3> p, uint i : SV_OutputControlPointID) { return p[i]; }
)";
    Compiled returned = compileHlsl(common + R"(
HSConstants PatchConstants(InputPatch<V, 3> p)
{
    HSConstants o;
    o.edges[0] = o.edges[1] = o.edges[2] = 2;
    o.inside = 3;
    o.extra = p[0].p;
    return o;
}
)" + hull,
        "HS", "hs_5_0");
    Compiled written = compileHlsl(common + R"(
void PatchConstants(out HSConstants o, InputPatch<V, 3> p)
{
    o.edges[0] = o.edges[1] = o.edges[2] = 2;
    o.inside = 3;
    if (p[0].p.x > 100)
        return;
    o.extra = p[0].p;
}
)" + hull,
        "HS", "hs_5_0");
    ASSERT_EQ(returned.result, S_OK) << returned.messages;
    ASSERT_EQ(written.result, S_OK) << written.messages;
    auto signature = [](const Compiled& c) {
        std::vector<std::string> out;
        ID3D11ShaderReflection* refl = nullptr;
        EXPECT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
        if (!refl)
            return out;
        D3D11_SHADER_DESC desc{};
        refl->GetDesc(&desc);
        for (UINT i = 0; i < desc.PatchConstantParameters; ++i) {
            D3D11_SIGNATURE_PARAMETER_DESC p{};
            EXPECT_EQ(refl->GetPatchConstantParameterDesc(i, &p), S_OK);
            out.push_back(std::string(p.SemanticName) + std::to_string(p.SemanticIndex) + "/"
                + std::to_string(int(p.SystemValueType)));
        }
        refl->Release();
        return out;
    };
    std::vector<std::string> expected = signature(returned);
    EXPECT_THAT(expected, ::testing::Contains("EXTRA0/0"));
    EXPECT_EQ(signature(written), expected);
}

// A name that matches two files of its folder ignoring case names neither.
TEST(AcceptedHlslTest, IncludeNameMatchingTwoFilesIgnoringCaseIsRefused)
{
    const fs::path dir = fs::temp_directory_path() / ("d3d11-include-case-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "Shared.hlsli") << "#define VALUE 1\n";
    std::ofstream(dir / "SHARED.hlsli") << "#define VALUE 2\n";
    const std::string stage = (dir / "main.hlsl").string();
    Compiled code = compileHlsl("#include \"shared.hlsli\"\nfloat4 main() : SV_Target { return VALUE; }\n", "main",
        "ps_5_0", stage.c_str());
    fs::remove_all(dir);
    EXPECT_TRUE(FAILED(code.result));
    EXPECT_THAT(code.messages, HasSubstr("shared.hlsli")) << code.messages;
}

// A clip distance that reaches a geometry stage inside a member structure of
// its input is refused with a message that names it; the compile never ends
// in a crash. Distances of the input structure itself reflect as the system
// values they are.
TEST(AcceptedHlslTest, ClipDistanceIntoAGeometryStageInsideAMemberStructureIsRefused)
{
    Compiled nested = compileHlsl(R"(struct Inner { float2 cull : SV_CullDistance1; };
struct V { float4 pos : SV_Position; Inner inner; };
struct O { float4 pos : SV_Position; };
[maxvertexcount(1)]
void GS(point V input[1], inout PointStream<O> s) { O o; o.pos = input[0].pos * input[0].inner.cull.x; s.Append(o); }
)",
        "GS", "gs_5_0", "clip.hlsl");
    EXPECT_TRUE(FAILED(nested.result));
    EXPECT_THAT(nested.messages, HasSubstr("clip.hlsl(1,1): error: the geometry stage 'GS' takes SV_ClipDistance"))
        << nested.messages;
    EXPECT_THAT(nested.messages, Not(HasSubstr("crashed"))) << nested.messages;

    Compiled own = compileHlsl(R"(struct V { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
[maxvertexcount(1)]
void GS(point V input[1], inout PointStream<V> s) { s.Append(input[0]); }
)",
        "GS", "gs_5_0", "clip.hlsl");
    ASSERT_EQ(own.result, S_OK) << own.messages;
    ID3D11ShaderReflection* refl = nullptr;
    ASSERT_EQ(D3DReflect(own.data(), own.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    D3D11_SHADER_DESC desc{};
    refl->GetDesc(&desc);
    bool input = false;
    for (UINT i = 0; i < desc.InputParameters; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC p{};
        refl->GetInputParameterDesc(i, &p);
        if (std::string(p.SemanticName) == "SV_ClipDistance") {
            input = true;
            EXPECT_EQ(p.SystemValueType, D3D_NAME_CLIP_DISTANCE);
        }
    }
    refl->Release();
    EXPECT_TRUE(input);
}

// Every Shader Model 4 and 5 profile of the five stages, the feature-level 9
// profiles among them, as applications ask for them.
struct ProfileCase {
    const char* target;
    const char* source; // entry point main
};

void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.target; }

const char* const kVertex = "float4 main(float4 p : POSITION) : SV_Position { return p * 2; }";
const char* const kPixel = "float4 main(float4 p : SV_Position) : SV_Target { return p.x; }";
const char* const kGeometry = R"(
struct V { float4 p : SV_Position; };
[maxvertexcount(3)]
void main(triangle V input[3], inout TriangleStream<V> s) { for (int i = 0; i < 3; ++i) s.Append(input[i]); }
)";
const char* const kHull = R"(
struct CP { float4 p : POSITION; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };
PC constants(InputPatch<CP, 3> patch) { PC o; o.e[0] = o.e[1] = o.e[2] = 1; o.i = 1; return o; }
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("constants")]
CP main(InputPatch<CP, 3> patch, uint id : SV_OutputControlPointID) { return patch[id]; }
)";
const char* const kDomain = R"(
struct CP { float4 p : POSITION; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };
[domain("tri")]
float4 main(PC c, float3 uvw : SV_DomainLocation, const OutputPatch<CP, 3> patch) : SV_Position
{
    return patch[0].p * uvw.x + patch[1].p * uvw.y + patch[2].p * uvw.z;
}
)";

const ProfileCase kProfiles[] = {
    {"vs_4_0", kVertex}, {"vs_4_1", kVertex}, {"vs_5_0", kVertex}, {"vs_4_0_level_9_0", kVertex},
    {"vs_4_0_level_9_1", kVertex}, {"vs_4_0_level_9_3", kVertex},
    {"ps_4_0", kPixel}, {"ps_4_1", kPixel}, {"ps_5_0", kPixel}, {"ps_4_0_level_9_0", kPixel},
    {"ps_4_0_level_9_1", kPixel}, {"ps_4_0_level_9_3", kPixel},
    {"gs_4_0", kGeometry}, {"gs_4_1", kGeometry}, {"gs_5_0", kGeometry},
    {"hs_5_0", kHull}, {"ds_5_0", kDomain},
};

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTest, Compiles)
{
    Compiled code = compileHlsl(GetParam().source, "main", GetParam().target);
    EXPECT_EQ(code.result, S_OK) << code.messages;
    EXPECT_GT(code.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileTest, ::testing::ValuesIn(kProfiles),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.target); });

// Profiles that are no Shader Model 4 or 5 stage of these five, or that do
// not exist, are refused by name.
TEST(ProfileTest, RefusesOtherProfilesByName)
{
    for (const char* target : {"vs_4_0_level_9_2", "ps_3_0", "hs_4_1", "fx_5_0", "vs_5_1", "ps_4_0_level_9"}) {
        Compiled code = compileHlsl(kPixel, "main", target);
        EXPECT_TRUE(FAILED(code.result)) << target;
        EXPECT_THAT(code.messages, HasSubstr(target));
    }
}

} // namespace
