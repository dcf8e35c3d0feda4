// HLSL that Direct3D's compiler takes and that shader collections of other
// projects use, each construct as a minimal stage: it must compile, and the
// value it computes must reach the screen. Every stage reads the same
// resources: a constant buffer of its own words at b0, a 4x4 texture whose
// texel (x, y) is (x, y, 0, 1) at t0, a Texture1D whose texel i is
// (10 + i, 20 + i, 30 + i, 40 + i) at t1, a 4x4 depth texture of depth 0.25
// at t2, a 4x4 texture whose texel (x, y) is (10x, 10y, 0, 1) at t3 and
// the first texture again at t4, a point sampler at s0, a point sampler
// that compares with LESS_EQUAL (the reference against the texel) at s1,
// and point samplers that clamp at s2 and wrap at s3.

#include "platform/d3d11/internal/CompilerPool.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <ostream>

using namespace d3d11gl::test;
using ::testing::HasSubstr;

namespace {

// Shows what a vertex stage computed.
const char* const valuePixelShader = R"(
float4 main(float4 pos : SV_Position, float4 value : VALUE) : SV_Target { return value; }
)";

using Words = std::array<uint32_t, 32>;

// Words 1.0, 2.0, ... 32.0.
constexpr Words counting()
{
    Words w{};
    for (size_t k = 0; k < w.size(); ++k)
        w[k] = word(float(k + 1));
    return w;
}

struct ConstructCase {
    const char* name;
    const char* target; // vs_5_0 stages write VALUE, shown by valuePixelShader
    const char* source; // entry point main
    Words buffer;
    std::array<float, 4> expected;
    const char* message = nullptr; // a message the compile must give
};

void PrintTo(const ConstructCase& c, std::ostream* out) { *out << c.name; }

const char* const renderTargetSampleQueries = R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    uint count = GetRenderTargetSampleCount()[0];
    float2 first = GetRenderTargetSamplePosition((int)v.x - 1);
    float2 past = GetRenderTargetSamplePosition((uint)v.y);
    float2 negative = GetRenderTargetSamplePosition(-1);
    return float4(GetRenderTargetSampleCount(), count + 1, dot(abs(first), 1) + 3,
        dot(abs(past), 1) + dot(abs(negative), 1) + 4);
}
)";

const ConstructCase kHlslConstructCases[] = {
    // Code translated from compiled shaders negates comparisons to get -1 or 0.
    {"UnaryMinusOnAComparison", "ps_5_0", R"(
#define cmp -
cbuffer C : register(b0) { float4 v; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    float4 r = v;
    r.x = -(r.y >= 0.5);
    r.zw = cmp(r.zy < float2(0.5, 0.5));
    return r;
}
)",
        Words{word(0.0f), word(0.75f), word(0.25f), word(1.0f)}, {-1, 0.75f, -1, 0}},

    // Registers hold columns: W[r][c] = 4c + r + 1.
    {"MatrixSwizzlesOfABufferMatrix", "vs_5_0", R"(
cbuffer C { float4x4 W; }
void main(uint id : SV_VertexID, out float4 pos : SV_Position, out float4 value : VALUE)
{
    pos = corner(id);
    float3 v = float3(1, 2, 3);
    value = float4(dot(v, W._m00_m10_m20), W._11_21_31.y, W._m00_m01);
}
)",
        counting(), {14, 2, 1, 5}},

    {"MatrixSwizzlesOfALocalMatrix", "vs_5_0", R"(
cbuffer C { float4x4 W; }
void main(uint id : SV_VertexID, out float4 pos : SV_Position, out float4 value : VALUE)
{
    pos = corner(id);
    float4x4 L = W * 2;
    value = float4(L._m01_m10_m33, L._44_11.y);
}
)",
        counting(), {10, 4, 32, 2}},

    {"FourElementMatrixSwizzle", "ps_5_0", R"(
cbuffer C { float4x4 W; }
float4 main(float4 pos : SV_Position) : SV_Target { return W._m00_m11_m22_m33; }
)",
        counting(), {1, 6, 11, 16}},

    {"MadOnIntegers", "ps_5_0", R"(
cbuffer C : register(b0) { int4 a; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int4 r = mad(a, int4(2, 3, 4, 5), int4(1, 1, 1, 1));
    return r;
}
)",
        Words{word(1), word(2), word(3), word(-4)}, {3, 7, 13, -19}},

    // The program's own functions of an intrinsic's name are what is called.
    {"FunctionsNamedLikeAnIntrinsic", "ps_5_0", R"(
float mad(float2 a, float b) { return a.x * b - a.y; }
float4 mad(float4 m, float4 a, float4 b) { return m * a + b; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    return float4(mad(float2(2, 1), 3), mad(float4(1, 2, 3, 4), 2, 1).yzw);
}
)",
        Words{}, {5, 5, 7, 9}},

    // A float selector is truncated to int.
    {"SwitchOnAFloat", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float pick(float x)
{
    switch (x) { case 0: return 10; case 1: return 11; case 3: return 13; default: return 20; }
}
float4 main(float4 pos : SV_Position) : SV_Target { return float4(pick(v.x), pick(v.y), pick(v.z), pick(v.w)); }
)",
        Words{word(1.7f), word(-0.5f), word(2.0f), word(3.9f)}, {11, 10, 20, 13}},

    // The 4x4 texture of one level; the width stays a float (4 / 8).
    {"DimensionsOfMixedTypes", "ps_5_0", R"(
Texture2D<float4> t : register(t0);
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2 dim;
    uint levels;
    t.GetDimensions(0, dim.x, dim.y, levels);
    return float4(dim, levels, dim.x / 8);
}
)",
        Words{}, {4, 4, 1, 0.5f}},

    // An array cast from a vector holds its components in order.
    {"VectorCastToAnArray", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    static const uint Val[4] = (uint[4])uint4(4, 5, 6, 7);
    float a[4] = (float[4])(v * 2);
    float b[3] = (float[3])v.wzy;
    return float4(Val[2], a[1], b[0], ((int[2])int2(8, 9))[1]);
}
)",
        counting(), {6, 4, 4, 9}},

    // MATRIX is float4x4 and VECTOR float4, in any case (the templates only
    // as `matrix<>` and `vector<>`); W[r][c] = 4c + r + 1.
    {"TypeNamesInAnotherCase", "ps_5_0", R"(
cbuffer C { float4x4 W; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    Matrix m = W * 2;
    vector<float, 2> h = float2(m[0][0], m[1][1]);
    VECTOR v = m[1];
    return float4(v.x, h.y, v.w, 1);
}
)",
        counting(), {4, 12, 28, 1}},

    // A scalar location is promoted to int2 (x, mip), as for any argument.
    {"ScalarLocationOfATexture1DLoad", "ps_5_0", R"(
Texture1D<float4> t : register(t1);
float4 main(float4 pos : SV_Position) : SV_Target { return t.Load(0) + t.Load(0, 2); }
)",
        Words{}, {22, 42, 62, 82}},

    // mul(row, m) is m's first row; m[r][c] = 4c + r + 1.
    {"MinimumPrecisionMatrixInABuffer", "vs_5_0", R"(
cbuffer C : register(b0) { min16float4x4 m; };
void main(uint id : SV_VertexID, out float4 pos : SV_Position, out float4 value : VALUE)
{
    pos = corner(id);
    value = mul(float4(1, 0, 0, 0), m);
}
)",
        counting(), {1, 5, 9, 13}},

    // a in registers 0-1, b in 2-4; the integer matrices after them only compile here.
    {"OtherMinimumPrecisionMatrices", "ps_5_0", R"(
cbuffer C : register(b0)
{
    min10float2x2 a;
    min16float3x3 b;
    min16int2x2 c;
    min12int3x3 d;
    min16uint4x4 e;
    min16float1x3 g;
};
float4 main(float4 pos : SV_Position) : SV_Target { return float4(a._m01, b._m12, b._m21, a._m10); }
)",
        counting(), {5, 18, 15, 2}},

    // Integer and boolean matrices hold 32-bit integers in the buffer; each
    // register holds a column (a row for row_major). b._m01 holds 5: true.
    {"IntegerAndBooleanMatricesInABuffer", "ps_5_0", R"(
cbuffer C : register(b0)
{
    int2x2 m;
    bool2x2 b;
    row_major int2x3 r;
    uint2x2 a[1];
};
float4 main(float4 pos : SV_Position) : SV_Target { return float4(m._m01, b._m01 ? 10 : 0, r._m12, a[0]._m11); }
)",
        Words{word(int32_t(1)), word(int32_t(3)), 0, 0, word(int32_t(-2)), word(int32_t(4)), 0, 0,
              0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, word(int32_t(-5)), 0, 0, 0, 0, 0, 0, 7, 0, 0},
        {-2, 10, -5, 7}},

    // The same for a member of a structure: k in registers 1-2, flags in 3-4.
    {"IntegerMatrixInAStructureInABuffer", "ps_5_0", R"(
struct Pair { float f; int2x2 k; };
cbuffer C : register(b0) { Pair p; bool2x2 flags; };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(p.f, p.k._m01, p.k._m10, flags._m11 ? 1 : 0); }
)",
        Words{word(2.5f), 0, 0, 0, 0, word(int32_t(6)), 0, 0, word(int32_t(-7)), 0, 0, 0, 0, 0, 0, 0, 0, 3},
        {2.5f, -7, 6, 1}},

    // The structure read whole into a local keeps every bit of its matrix
    // (16777217 in k._m10), and so does an array of matrices.
    {"IntegerMatricesInAStructureAndAnArrayReadWholeFromABuffer", "ps_5_0", R"(
struct Pair { float f; int2x2 k; };
cbuffer C : register(b0) { Pair p; uint2x2 a[2]; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    Pair q = p;
    uint2x2 b[2] = a;
    return float4(q.f, q.k._m10 - 16777216, q.k._m01, b[1]._m11 - 4294967200);
}
)",
        Words{word(2.5f), 0, 0, 0, 0, word(int32_t(16777217)), 0, 0, word(int32_t(-7)), 0, 0, 0, 1, 2, 0, 0, 3, 4,
            0, 0, 5, 6, 0, 0, 7, 0xFFFFFFFFu},
        {2.5f, 1, -7, 95}},

    {"VectorArgumentTruncatedToAScalarParameter", "ps_5_0", R"(
float twice(float d) { return d * 2; }
cbuffer C : register(b0) { float4 v; };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(twice(v.yzw), v.x, 0, 1); }
)",
        Words{word(1.5f), word(2.0f), word(3.0f), word(4.0f)}, {4, 1.5f, 0, 1}, "warning X3206: implicit truncation of vector type"},

    // At the centre texel (2, 2): texels (1, 2) and (2, 2).
    {"TexelOffsetFromALoopCounter", "ps_5_0", R"(
Texture2D t0 : register(t0);
SamplerState s0 : register(s0);
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float4 sum = 0;
    for (int x = -1; x < 1; x++)
        sum += t0.Sample(s0, uv, int2(x, 0));
    return sum;
}
)",
        Words{}, {3, 4, 0, 2}},

    // Texels (1, 2), (2, 2), (1, 3) and (2, 3).
    {"TexelOffsetsFromNestedLoopCounters", "ps_5_0", R"(
Texture2D t0 : register(t0);
SamplerState s0 : register(s0);
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float4 sum = 0;
    for (int y = 0; y < 2; y++)
        for (int x = -1; x < 1; x++)
            sum += t0.Sample(s0, uv, int2(x, y));
    return sum;
}
)",
        Words{}, {6, 10, 0, 4}},

    {"FetchOffsetFromALoopCounter", "ps_5_0", R"(
Texture2D t0 : register(t0);
float4 main(float4 pos : SV_Position) : SV_Target
{
    float4 sum = 0;
    for (int x = -1; x < 1; x++)
        sum += t0.Load(int3(2, 2, 0), int2(x, 0));
    return sum;
}
)",
        Words{}, {3, 4, 0, 2}},

    // Offsets whose components are constants, through vectors built beside
    // a value that is none, swizzled, swizzled again and written component
    // by component: Direct3D folds them into constant offsets. Texels (3, 1)
    // and (2, 2) of t0 fetched, texel 2 of t1, and at the centre texel (2,
    // 2) sampled with offset (0, -1), texel (2, 1).
    {"TexelOffsetsComposedOfConstants", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
Texture2D t0 : register(t0);
Texture1D t1 : register(t1);
SamplerState s0 : register(s0);
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    int i = (int)v.x;
    int4 a = {1, -1, i, 0};
    int4 b = a.wzyx;
    b.y = 1;
    float4 r = t0.Load(int3(2, 2, 0), a.xy);
    r += t0.Load(int3(1, 1, 0), b.wzy.xz);
    r += t1.Load(int2(1, 0), a.x);
    r += t0.Sample(s0, uv, int2(b.x, a.y));
    return r;
}
)",
        counting(), {19, 26, 32, 45}},

    // One sample per pixel: the centroid and each sample of a pixel lie at
    // its centre, where the input is interpolated, so evaluating an input
    // there gives its value, of every width.
    {"AttributesEvaluatedAtTheCentroidAndSamples", "ps_5_0", R"(
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    return float4(all(EvaluateAttributeCentroid(uv) == uv), EvaluateAttributeCentroid(uv.y) == uv.y,
        all(EvaluateAttributeAtSample(uv.xyxy, 0) == uv.xyxy), all(EvaluateAttributeAtSample(uv.yxy, 3) == uv.yxy));
}
)",
        Words{}, {1, 1, 1, 1}},

    // A function's result of a one-component vector type, indexed by a
    // constant or at run time (i is 0): its one element.
    {"OneComponentVectorResultIndexed", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float1 twice(float x) { return 2 * x; }
int1 negated(int x) { return -x; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int i = (int)v.x - 1;
    return float4(twice(v.y)[0], twice(v.z)[i], negated((int)v.w)[0], negated(5)[i]);
}
)",
        counting(), {4, 6, -4, -5}},

    // The render target's sample queries: a target of one sample (the only
    // kind this device makes) has a count of 1, a uint1 that can be indexed;
    // its standard pattern puts that sample at the pixel's centre, (0, 0),
    // and an index out of range, past it or negative, gives the zero
    // vector. Indices 0 and 2 come from the buffer (1.0 and 2.0), -1 is a
    // literal. In each Shader Model that has the queries.
    {"RenderTargetSampleCountAndPositions41", "ps_4_1", renderTargetSampleQueries, counting(), {1, 2, 3, 4}},
    {"RenderTargetSampleCountAndPositions50", "ps_5_0", renderTargetSampleQueries, counting(), {1, 2, 3, 4}},

    // Statics are no part of the buffer: `after` follows depthsData.
    {"StaticsInsideACbuffer", "ps_5_0", R"(
cbuffer C : register(b0)
{
    float4 depthsData[2];
    static float depths[8] = (float[8])depthsData;
    static const float scale = 2;
    float4 after;
};
float4 main(float4 pos : SV_Position) : SV_Target { return float4(depths[1], depths[6], after.x * scale, scale); }
)",
        counting(), {2, 7, 18, 2}},

    {"RenderTargetArrayIndexFromAVertexStage", "vs_5_0", R"(
void main(uint id : SV_VertexID, out float4 pos : SV_Position, out float4 value : VALUE,
    out uint layer : SV_RenderTargetArrayIndex)
{
    pos = corner(id);
    value = float4(1, 2, 3, 4);
    layer = 0;
}
)",
        Words{}, {1, 2, 3, 4}},

    // Direct3D fills an aggregate from a flat list of scalars, in order.
    {"FlatInitializerOfAnArrayOfVectors", "ps_5_0", R"(
static const float2 offs[2] = { 0.1, 0.2, 0.3, 0.4 };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(offs[0], offs[1]); }
)",
        Words{}, {0.1f, 0.2f, 0.3f, 0.4f}},

    // Matrices take their scalars row by row; a structure member by member.
    {"FlatInitializersOfMatricesAndStructures", "ps_5_0", R"(
struct S { float a; float2 b; };
static const float2x2 m[2] = { 1, 2, 3, 4, 5, 6, 7, 8 };
static const S s[2] = { 9, 10, 11, 12, 13, 14 };
static const S one = { 15, 16, 17 };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(m[1]._m01, s[1].b.x + s[0].a, m[0]._m10, one.b.y); }
)",
        Words{}, {6, 22, 3, 17}},

    // Braces around some elements and not others; values that are no
    // literals; a vector that fills part of an element; the size left out.
    {"PartlyFlatInitializersOfLocals", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    float3 a[2] = { { v.x, 2, 3 }, v.y, v.z, 6 };
    float4 b[] = { float2(7, 8), 9, 10, v.w, 12, 13, 14 };
    return float4(a[0].x + a[1].x, a[1].z, b[0].z, b[1].x + b[1].w);
}
)",
        Words{word(1.0f), word(4.0f), word(5.0f), word(11.0f)}, {5, 6, 9, 25}},

    // A local vector and members named like components give their sizes
    // to a flat list from their declarations.
    {"FlatListsOfLocalsAndMembers", "ps_5_0", R"(
struct P { float2 x; float b; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2 v = float2(1, 2);
    float4 b[2] = { v, 3, 4, 5, 6, 7, 8 };
    P p;
    p.x = float2(9, 10);
    p.b = 11;
    float3 c[1] = { p.x, p.b };
    return float4(b[0].z, b[1].x, c[0].y, c[0].z);
}
)",
        Words{}, {3, 5, 10, 11}},

    // Values whose types macros give still give their sizes.
    {"FlatListOfValuesDeclaredThroughMacros", "ps_5_0", R"(
#define VEC2 float2
cbuffer C : register(b0) { VEC2 g; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    VEC2 l = VEC2(3, 4);
    float4 a[2] = { g, l, 5, 6, 7, 8 };
    return float4(a[0].y, a[0].z, a[1].x, a[1].w);
}
)",
        counting(), {2, 3, 5, 8}},

    // Direct3D converts between structures whose members are the same.
    {"StructureOfTheSameMembersReturned", "vs_5_0", R"(
struct Vertex { float4 position : SV_Position; float4 value : VALUE; };
struct Interpolants { float4 position : SV_Position; float4 value : VALUE; };
Interpolants main(uint id : SV_VertexID)
{
    Vertex v;
    v.position = corner(id);
    v.value = float4(1, 2, 3, 4);
    return v;
}
)",
        Words{}, {1, 2, 3, 4}},

    {"StructureOfTheSameMembersAssignedAndPassed", "vs_5_0", R"(
struct Vertex { float4 position : SV_Position; float4 value : VALUE; };
struct Interpolants { float4 position : SV_Position; float4 value : VALUE; };
Interpolants shifted(Interpolants i) { i.value += 1; return i; }
void main(uint id : SV_VertexID, out Interpolants o)
{
    Vertex v;
    v.position = corner(id);
    v.value = float4(1, 2, 3, 4);
    Interpolants copy = v;
    o = v;
    o.value.x = copy.value.w;
    o.value.y = shifted(v).value.y;
}
)",
        Words{}, {4, 3, 3, 4}},

    // The o assigned last is the outer one, whatever an inner block declared.
    {"StructureOfTheSameMembersAssignedPastAnInnerDeclaration", "vs_5_0", R"(
struct Vertex { float4 position : SV_Position; float4 value : VALUE; };
struct Interpolants { float4 position : SV_Position; float4 value : VALUE; };
Interpolants main(uint id : SV_VertexID)
{
    Vertex v;
    v.position = corner(id);
    v.value = float4(1, 2, 3, 4);
    Interpolants o;
    {
        Vertex o;
        o = v;
        v.value.x = o.value.y;
    }
    o = v;
    return o;
}
)",
        Words{}, {2, 2, 3, 4}},

    // The branch is dead for i == 0, where W[i - 1] would index W[-1].
    {"NegativeIndexInABranchThatUnrollingMakesDead", "ps_5_0", R"(
static const float W[3] = { 1, 2, 4 };
float4 main(float4 pos : SV_Position) : SV_Target
{
    float v = 0;
    [unroll] for (int i = 0; i < 3; ++i) {
        v += W[i];
        if (i > 0)
            v += W[i - 1];
    }
    return float4(v, 0, 0, 1);
}
)",
        Words{}, {10, 0, 0, 1}},

    // The overload whose parameters and result carry semantics is the entry point.
    {"EntryPointBesideAnOverloadOfItsName", "ps_5_0", R"(
float3 main(float3 c, float e) { return c * e; }
float4 main(float4 p : SV_Position) : SV_Target { return float4(main(float3(1, 2, 3), 2), 1); }
)",
        Words{}, {2, 4, 6, 1}},

    // A matrix swizzle evaluates the matrix once: f is called once per
    // swizzle (also through a macro's parameter), i incremented once.
    // W[r][c] = 4c + r + 1.
    {"MatrixSwizzleEvaluatesItsBaseOnce", "ps_5_0", R"(
cbuffer C { float4x4 W; }
static int calls = 0;
float4x4 f() { calls++; return W; }
#define DIAGONAL(m) m._m00_m11
float4 main(float4 pos : SV_Position) : SV_Target
{
    float4x4 list[2] = { W, W * 2 };
    int i = 0;
    float2 a = f()._m00_m11;
    float2 b = list[i++]._12_21;
    float2 c = DIAGONAL(f());
    return float4(a.y + c.y, calls, b.x + b.y, i);
}
)",
        counting(), {12, 2, 7, 1}},

    // Each comparison of the reference with the depth 0.25 passes when the
    // reference is at most that.
    {"ComparisonGathers", "ps_5_0", R"(
Texture2D<float> depth : register(t2);
SamplerComparisonState less : register(s1);
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2 uv = pos.xy / 4;
    return float4(depth.GatherCmp(less, uv, 0.1).x, depth.GatherCmp(less, uv, 0.5, int2(1, 0)).y,
        depth.GatherCmpRed(less, uv, 0.2, int2(0, 1)).z, depth.GatherCmpRed(less, uv, 0.3).w);
}
)",
        Words{}, {1, 0, 1, 0}},

    // An integer literal passed to a `uniform float` parameter is converted.
    {"UniformParameters", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
Texture2D tex : register(t0);
SamplerState samp : register(s0);
float4 Texel(uniform Texture2D t, uniform SamplerState s, float2 uv) { return t.Sample(s, uv); }
float Scale(uniform float k, float x) { return k * x; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    return float4(Scale(3, v.x), Scale(v.y, 2), Texel(tex, samp, float2(0.9, 0.4)).xy);
}
)",
        counting(), {3, 4, 3, 1}},

    {"ConstOnAResultType", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
const float3 Half(float3 c) { return c * 0.5; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    const float3 h = Half(v.xyz);
    return float4(h, v.w);
}
)",
        counting(), {0.5f, 1, 1.5f, 4}},

    // Statics initialised by calls before the entry point runs.
    {"GlobalsInitialisedByFunctionCalls", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float Twice(float x) { return 2 * x; }
static const float K = Twice(0.25);
static float2 pair = float2(Twice(1), K);
float4 main(float4 pos : SV_Position) : SV_Target { return float4(K, pair, Twice(v.z)); }
)",
        counting(), {0.5f, 2, 0.5f, 6}},

    // The multisample accessor in a function the entry point never calls
    // leaves the rest of the file to compile and run.
    {"MultisampleAccessorInAnUncalledFunction", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
Texture2DMS<float4> ms : register(t3);
float4 resolve(int2 p)
{
    float4 sum = 0;
    [unroll] for (int i = 0; i < 4; ++i) sum += ms.sample[i][p];
    return sum / 4;
}
float4 main(float4 pos : SV_Position) : SV_Target { return v.wzyx; }
)",
        counting(), {4, 3, 2, 1}},

    // Stores into the elements of a row of an integer matrix stay stores;
    // division and shifts are integer arithmetic: 7 / 2 is 3.
    {"StoresIntoARowOfAnIntegerMatrix", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
struct S { int2x2 m; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init.x, init.y, init.z, init.w);
    m[1].y = 4;
    m[1].y++;
    --m[1].x;
    float4 before = float4(m[1], 0, 0);
    m[1].xy = int2(5, 7);
    m[1].y /= 2;
    m[0].x <<= 2;
    S s;
    s.m = m;
    s.m[1].xy += int2(1, 2);
    s.m[0].y %= 2;
    return float4(m[1].x * 10 + m[1].y, s.m[1].x * 10 + s.m[1].y, m[0].x * 10 + s.m[0].y, before.x * 10 + before.y);
}
)",
        Words{word(int32_t(1)), word(int32_t(3)), word(int32_t(3)), word(int32_t(8))}, {53, 65, 41, 25}},

    // The element goes to the function and comes back changed.
    {"RowElementOfAnIntegerMatrixToAnInoutParameter", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
void Bump(inout int x) { x += 1; }
void Halve(inout int2 x, out int was) { was = x.y; x /= 2; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init.x, init.y, init.z, init.w);
    int was = 0;
    Bump(m[1].x);
    if (m[1].x > 0)
        Halve(m[1], was);
    return float4(m[1], was, m[0].y);
}
)",
        Words{word(int32_t(1)), word(int32_t(2)), word(int32_t(3)), word(int32_t(9))}, {2, 4, 9, 2}},

    // In a condition the element goes and comes back each time it is evaluated.
    {"RowElementOfAnIntegerMatrixToAnInoutParameterInConditions", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
bool Below(inout int x, int limit) { x += 1; return x < limit; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init.x, init.y, init.z, init.w);
    int n = 0;
    while (Below(m[1].x, 6))
        n++;
    if (Below(m[0].y, 0))
        n += 100;
    return float4(m[1].x, n, m[0].y, m[1].y);
}
)",
        Words{word(int32_t(1)), word(int32_t(2)), word(int32_t(3)), word(int32_t(9))}, {6, 2, 3, 9}},

    // The row comes back as the call returns: before the next declarator
    // reads it, before a return, before the rest of an expression; inside a
    // case the row handed over is the matrix's.
    {"RowOfAnIntegerMatrixWrittenBackAsTheCallReturns", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
int setRow(out int2 r) { r = int2(40, 41); return 3; }
int bump(inout int2 r) { r += 1; return 1; }
int useRow(int2x2 m, int k)
{
    switch (k) {
    case 1:
        k = bump(m[1]);
        break;
    default:
        break;
    }
    return m[1].x;
}
int twice(int2x2 m) { return setRow(m[0]) + m[0].x; }
int returned(inout int2x2 m) { return setRow(m[0]); }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    int a = setRow(m[0]), b = m[0].y;
    int2x2 n = int2x2(init);
    int r = returned(n);
    return float4(a * 10 + r, b * 100 + n[0].x, useRow(m, 1), twice(m));
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {33, 4140, 6, 43}},

    // Every declarator of a member line is a member at its own offset.
    {"SeveralDeclaratorsOnOneBufferMemberLine", "ps_5_0", R"(
cbuffer C : register(b0) { float y = 7, z = 8; float a = 1, b; float2 c, d = float2(1, 2); float w; };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(y * 10 + z, a * 10 + b, c.y * 10 + d.x, w); }
)",
        counting(), {12, 34, 67, 9}},

    // Two elements of { a, b.xyz } from eight scalars; a vector that fills
    // the scalars of a member structure.
    {"FlatListOfAnUnsizedArrayOfStructures", "ps_5_0", R"(
struct S { float a; float3 b; };
struct Q { S s; float c; };
static const S E[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
static const Q q = { float4(1, 2, 3, 4), 5 };
float4 main(float4 pos : SV_Position) : SV_Target
{
    return float4(E[1].a * 10 + E[0].b.x, E[1].b.z, q.s.a * 10 + q.s.b.y, q.c);
}
)",
        Words{}, {52, 8, 13, 5}},

    // M is an integer matrix in A and a float matrix in B.
    {"MemberNameOfAnIntegerAndOfAFloatMatrix", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
struct A { int2x2 M; };
struct B { float2x2 M; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    A a;
    a.M = int2x2(v.x, v.y, v.z, v.w);
    B b;
    b.M = float2x2(v.x, v.y, v.z, v.w);
    return float4(a.M._11 / 2, b.M._11 / 2, a.M[1].y % 4, b.M[0].y / 2);
}
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {2, 2.5f, 3, 3.5f}},

    // k is a float matrix in one function and an integer matrix in another.
    {"NameOfAnIntegerMatrixInOneFunctionAndOfAFloatMatrixInAnother", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float halfOfFloats(float4 a) { float2x2 k = float2x2(a); return k._11 / 2; }
float halfOfIntegers(float4 a) { int2x2 k = int2x2(a); return k._11 / 2 + k[1].y % 4; }
float4 main(float4 pos : SV_Position) : SV_Target { return float4(halfOfFloats(v), halfOfIntegers(v), 0, 1); }
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {2.5f, 5, 0, 1}},

    // The type of an integer matrix from a macro, for a local and a member.
    {"IntegerMatrixDeclaredThroughAMacro", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
#define IMAT int2x2
struct S { IMAT k; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    IMAT m = int2x2(v);
    S s;
    s.k = m;
    return float4(m._11 / 2, s.k._11 / 2, m[1].y % 4, s.k[1].x / 2);
}
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {2, 2, 3, 4}},

    // Integer matrices compute as integers: a row of a function's result and
    // the product of a matrix and a vector divide as integers (7 / 2 is 3,
    // -7 / 2 is -3).
    {"IntegerMatrixResultsDivideAsIntegers", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
int2x2 Made(int4 v) { return int2x2(v); }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    return float4(Made(init)[0] / 2, mul(m, int2(1, 0)) / 2);
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {3, -3, 3, 2}},

    // A store into an integer matrix truncates: += 0.5 twice adds nothing,
    // a matrix made of floats drops their fractions. Its elements read in a
    // macro's body, from a local a macro declares and from a member of a
    // local structure divide as integers.
    {"IntegerMatrixStoresTruncateAndReadsAreIntegers", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; float4 f; };
#define HALF_FIRST(x) (x[0][0] / 2)
#define DECLARE(n) int2x2 n = int2x2(init)
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    m[0][0] += 0.5;
    m[0][0] += 0.5;
    m[0][1] += 0.5;
    int2x2 t = int2x2(f);
    DECLARE(d);
    struct I { int2x2 M; } s;
    s.M = m;
    return float4(m[0][0] * 10 + m[0][1], t[0][0] * 10 + t[0][1], t[1][0] * 10 + t[1][1],
        HALF_FIRST(d) * 10 + s.M[0][1] / 2);
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9)), word(2.5f), word(-2.5f),
            word(3.7f), word(1.2f)},
        {64, 18, 31, 27}},

    // Whole-matrix division and shifts of integer matrices are integer
    // arithmetic: (m / 2) * 2 drops the remainders, -7 >> 1 is -4.
    {"WholeIntegerMatrixArithmeticIsIntegerArithmetic", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    int2x2 h = (m / 2) * 2;
    int2x2 s = m >> 1;
    int2x2 d = m;
    d /= 2;
    d[1] >>= 1;
    return float4(h[0].x * 10 + h[0].y, h[1].x * 10 + h[1].y, s[0].x * 10 + s[0].y,
        d[0].y * 100 + d[1].x * 10 + d[1].y);
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {54, 48, 26, -288}},

    // The same on a function's result, which is evaluated once.
    {"IntegerMatrixArithmeticOnAFunctionsResult", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
int2x2 Made() { return int2x2(init); }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 k = Made() / 2;
    int2x2 j = (Made() * 3) >> 1;
    return float4(k[0], j[1]);
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {3, -3, 7, 13}},

    // A comparison of matrices compares each element.
    {"ComparisonOfMatricesGivesABooleanMatrix", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    bool2x2 b = m > 1;
    float2x2 f = float2x2(init);
    bool2x2 c = f <= m;
    return float4(b[0], b[1]) * 10 + float4(c[0], c[1]);
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {11, 1, 11, 11}},

    // A matrix of two rows of three: each element compared, row by row.
    {"ComparisonOfARectangularIntegerMatrix", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x3 m = int2x3(1, 2, 3, 4, 5, 6);
    bool2x3 b = m > 4;
    bool2x3 c = m < 3;
    return float4(b[0].x * 1 + b[0].y * 2 + b[0].z * 4 + b[1].x * 8 + b[1].y * 16 + b[1].z * 32,
                  c[0].x * 1 + c[0].y * 2 + c[0].z * 4 + c[1].x * 8 + c[1].y * 16 + c[1].z * 32, 0, 0);
}
)",
        Words{}, {48, 3, 0, 0}},

    // A constant buffer's integer matrices keep all 32 bits of each
    // element: 0x01000001 & 0xFF is 1, 2^24 + 1 - 2^24 is 1. A whole
    // matrix read from the buffer takes the integers' values.
    {"IntegerMatricesInABufferKeepEveryBit", "ps_5_0", R"(
cbuffer C : register(b0) { uint2x2 U; int2x2 I; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    return float4(U[0][0] & 0xFF, U._m01 >> 24, I[1].y - 16777216, mul(I, int2(1, 0)).y);
}
)",
        Words{0x01000001u, 0, 0, 0, 0x7F000000u, 0, 0, 0, 0, word(int32_t(-3)), 0, 0, 0, 16777217u}, {1, 127, 1, -3}},

    // asfloat of an integer matrix made of integers takes their bits, all 32.
    {"BitsOfAnIntegerMatrixMadeOfIntegers", "ps_5_0", R"(
cbuffer C : register(b0) { uint4 u; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2x2 m = asfloat(uint2x2(u.x, u.y, u.z, u.w));
    return float4(m[0], m[1]);
}
)",
        Words{word(1.5f), word(-2.25f), word(3.0f), word(0.125f)}, {1.5f, -2.25f, 3.0f, 0.125f}},

    // The same of an integer matrix held in a variable; asint and asuint of
    // a float matrix give the floats' bits (1.0 is 0x3F800000, -2.0 is
    // 0xC0000000).
    {"BitsOfIntegerMatrixVariablesAndOfFloatMatrices", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; float4 f; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    float2x2 g = asfloat(m);
    int2x2 k = asint(float2x2(f));
    uint2x2 u = asuint(float2x2(f));
    return float4(g[0][0], g[1][1], k[0][1] - 1065353216, u[1][0] == 0xC0000000);
}
)",
        Words{word(1.5f), 7, 0, word(-0.125f), word(1.5f), word(1.0f), word(-2.0f), 0}, {1.5f, -0.125f, 0, 1}},

    // mul() of double matrices computes in doubles: 4097 * 4097 is
    // 16785409, which a float would round to 16785408.
    {"ProductOfDoubleMatricesInDoubles", "ps_5_0", R"(
cbuffer C : register(b0) { float4 init; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    double2x2 m = double2x2(init);
    double2 v = mul(m, double2(init.x, 0));
    double2 w = mul(double2(0, init.x), m);
    return float4(float(v.x - 16785408), float(v.y), float(w.x), float(w.y));
}
)",
        Words{word(4097.0f), word(1.0f), word(2.0f), word(3.0f)}, {1, 8194, 8194, 12291}},

    // Functions of each element take integer matrices; a float matrix cast
    // or made into an integer matrix drops the fractions.
    {"ElementFunctionsAndConversionsOfIntegerMatrices", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
float code(int2x2 a) { return a[0].x * 1000 + a[0].y * 100 + a[1].x * 10 + a[1].y; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 M = int2x2(init);
    int2x2 N = int2x2(1, 2, 3, 4);
    return float4(code(abs(M)), code(min(M, N)), code(clamp(M, 0, 3)) + code(sign(M - 8)),
        code((int2x2)((float2x2)M * 0.5)) + code(int2x2(M * 0.5)));
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {7759, 334, 1924, 5448}},

    // Element functions of float matrices compute each element, in a
    // function of matrix parameters; a function never called holds them too.
    {"ElementFunctionsOfFloatMatrices", "ps_5_0", R"(
cbuffer C : register(b0) { float4 f; };
float code(float2x2 a) { return dot(a[0], float2(1000, 100)) + dot(a[1], float2(10, 1)); }
float2x2 unused(float2x2 a) { return floor(a) + ceil(a) + round(a) + exp2(a) + sin(a) + abs(a * 2); }
float4 shade(float2x2 M, float2x2 N)
{
    return float4(code(abs(M)), code(frac(M)) + code(sign(M)), code(min(M, N)) + code(clamp(M, -1, 1)),
        code(lerp(M, N, 0.5)) + code(saturate(M)));
}
float4 main(float4 pos : SV_Position) : SV_Target
{
    return shade(float2x2(f), float2x2(1, 2, 3, 4)) - float4(0, 0, 0, code(round(float2x2(f)) - floor(float2x2(f))));
}
)",
        Words{word(2.5f), word(-1.5f), word(0.25f), word(-3.75f)}, {2656.25f, 1461.75f, 1750.25f, 2793.875f}},

    // Comparisons of float matrices give a matrix of each element's
    // comparison, wherever they stand: a function's result, an operand
    // computed once, == and !=; any and all reduce every element.
    {"ComparisonsOfFloatMatricesCompareEachElement", "ps_5_0", R"(
cbuffer C : register(b0) { float4 f; };
float code(float2x2 a) { return a[0].x * 8 + a[0].y * 4 + a[1].x * 2 + a[1].y; }
float2x2 Above(float2x2 a, float b) { return a > b; }
float2x2 Twice(float2x2 a) { return a * 2; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2x2 M = float2x2(f);
    float2x2 N = float2x2(1, 2, 3, 4);
    float2x2 g = Above(M, 1);
    float2x2 h = M * 2 <= N;
    float2x2 e = M == float2x2(2.5, 0, 0.25, 0);
    float2x2 ne = Twice(M) != N;
    return float4(code(g), code(h), code(e), code(ne) * 10 + any(M) + all(M - M) * 100);
}
)",
        Words{word(2.5f), word(-1.5f), word(0.25f), word(-3.75f)}, {8, 7, 10, 151}},

    // Boolean matrices of float matrices: comparisons of a member's
    // product, of a function of a constant buffer's matrix, and the element
    // functions of both.
    {"BooleanMatricesOfFloatMatrices", "ps_5_0", R"(
cbuffer C : register(b0) { float4 f; float2x2 K; };
struct S { float2x2 m; };
float code(bool2x2 a) { return a[0].x * 8 + a[0].y * 4 + a[1].x * 2 + a[1].y; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    S s;
    s.m = float2x2(f);
    bool2x2 b = s.m * 2 > float2x2(1, 2, 3, 4);
    bool2x2 c = abs(K) >= 2;
    return float4(code(b), code(c), code(s.m == K), max(s.m, K)[1].y);
}
)",
        Words{word(2.5f), word(-1.5f), word(0.25f), word(-3.75f), word(2.5f), word(1.0f), 0, 0, word(0.25f),
            word(-3.0f)},
        {8, 9, 8, -3}},

    // The same of integer matrices: == and != compare each element, an
    // operand with arithmetic or a call is computed once.
    {"ComparisonsOfIntegerMatricesCompareEachElement", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
float code(bool2x2 a) { return a[0].x * 8 + a[0].y * 4 + a[1].x * 2 + a[1].y; }
int2x2 Made() { return int2x2(init); }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    bool2x2 e = m == int2x2(7, 0, 5, 0);
    bool2x2 g = m * 2 > 10;
    bool2x2 ne = m != Made();
    return float4(code(e), code(g), code(ne), all(m) + any(m - m) * 10);
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {10, 9, 0, 1}},

    // `*` of two matrices multiplies each element, where mul multiplies the
    // matrices: written as an operator, as a store, of a sum and a call.
    {"ProductOfMatricesByTheOperatorMultipliesEachElement", "ps_5_0", R"(
cbuffer C : register(b0) { float4 f; };
float2x2 Twice(float2x2 x) { return x * 2; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2x2 M = float2x2(f);
    float2x2 N = float2x2(1, 2, 3, 4);
    float2x2 P = M * N;
    float2x2 Q = mul(M, N);
    float2x2 S = M;
    S *= Twice(N);
    float2x2 T = (M + N) * Twice(N);
    return float4(P[1].y + P[0].x, Q[1].x, S[1].y + S[0].y, T[1].x);
}
)",
        Words{word(2.5f), word(-1.5f), word(0.25f), word(-3.75f)}, {-12.5f, -11, -36, 19.5f}},

    // The same written in macros' bodies: the program as the compiler sees
    // it tells the operator from mul there too.
    {"ProductOfMatricesByTheOperatorInAMacro", "ps_5_0", R"(
#define PRODUCT(a, b) ((a) * (b))
#define MATRIX_PRODUCT(a, b) mul(a, b)
cbuffer C : register(b0) { float4 f; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2x2 M = float2x2(f);
    float2x2 N = float2x2(1, 2, 3, 4);
    float2x2 P = PRODUCT(M, N);
    float2x2 Q = MATRIX_PRODUCT(M, N);
    return float4(P[0].x, P[1].y, Q[1].x, Q[0].y);
}
)",
        Words{word(2.5f), word(-1.5f), word(0.25f), word(-3.75f)}, {2.5f, -15, -11, -1}},

    // The same of integer matrices.
    {"ProductOfIntegerMatricesByTheOperatorMultipliesEachElement", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    int2x2 n = int2x2(1, 2, 3, 4);
    int2x2 p = m * n;
    int2x2 q = mul(m, n);
    return float4(p[0].y, p[1].y, q[0].x, q[1].y);
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {-14, 36, -14, 46}},

    // A float matrix a function returns as an integer matrix drops the
    // fractions before the product: 2.5 gives 2, then 4.
    {"FloatMatrixReturnedAsAnIntegerMatrix", "ps_5_0", R"(
cbuffer C : register(b0) { float4 f; };
int2x2 Cast(float2x2 g) { return g; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = Cast(float2x2(f)) * 2;
    return float4(m[0], m[1]);
}
)",
        Words{word(2.5f), word(-2.5f), word(3.7f), word(1.2f)}, {4, -4, 6, 2}},

    // The same returned by the body of an if: 150.7 * 2 gives 301.
    {"FloatMatrixReturnedAsAnIntegerMatrixFromAnIf", "ps_5_0", R"(
cbuffer C : register(b0) { float4 f; };
int2x2 Cast(float2x2 g) { if (g[0][0] > 100) return (int2x2)(g * 2); return (int2x2)g; }
float4 main(float4 pos : SV_Position) : SV_Target { int2x2 m = Cast(float2x2(f)); return float4(m[0], m[1]); }
)",
        Words{word(150.7f), word(-2.5f), word(3.9f), word(1.2f)}, {301, -5, 7, 2}},

    // An integer matrix holds every 32-bit integer, past a float's 2^24,
    // wherever it is kept: a local, a static, array elements chosen at run
    // time, a member, a parameter and a result.
    {"IntegerMatricesHoldIntegersPastAFloatsWhereverKept", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
static int2x2 kept;
struct Holder { float f; int2x2 m; };
int2x2 Same(int2x2 a) { return a; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    int j = init.w & 1;
    kept = m;
    int2x2 list[2];
    list[j] = m;
    list[1 - j] = kept;
    Holder h;
    h.f = 0;
    h.m = list[j];
    int2x2 r = Same(h.m);
    return float4(list[1 - j][0][0] - 16777216, r[0][1] - 2147483600, kept[1][0] + 16777216,
        (list[j][0][0] - 16777216) * 10 + (h.m[1][0] + 16777219));
}
)",
        Words{word(int32_t(16777217)), word(int32_t(2147483647)), word(int32_t(-16777219)), word(int32_t(3))},
        {1, 47, -3, 10}},

    // A constant integer matrix past a float's integers is exact too.
    {"IntegerMatrixConstantPastAFloatsIntegers", "ps_5_0", R"(
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 c = int2x2(16777217, 0x7FFFFFFF, -16777219, 5);
    return float4(c[0][0] - 16777216, c[0][1] - 2147483600, c[1][0] + 16777216, c[1][1]);
}
)",
        Words{}, {1, 47, -3, 5}},

    // + - * (of each element and by a scalar), negation, ++, += and mul()
    // of integer matrices wrap as 32-bit integers: 0x7FFFFFFF + 1 is -2^31,
    // 65536 * 65536 is 0, uint 0xFFFFFFFF + 1 is 0.
    {"WholeIntegerMatrixArithmeticWrapsAsThirtyTwoBitIntegers", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; uint4 big; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    int2x2 s = m + m;
    int2x2 p = m * m;
    int2x2 n = -m;
    int2x2 k = m * 3;
    int2x2 q = mul(m, m);
    int2 v = mul(m, int2(1, 1));
    m++;
    m += int2x2(1, 1, 1, 1);
    uint2x2 u = uint2x2(big.x, big.y, big.z, big.w);
    uint2x2 w = u + 1;
    return float4(s[0][0] * 10 + p[0][1], (n[1][0] == init.z) * 100 + (k[1][1] - 50331600),
        (m[0][0] == -2147483647) * 10 + w[0][0] + w[0][1],
        q[0][0] * 100 + (v.x == -2147418113) + (v.y == -2130706431) * 2);
}
)",
        Words{word(int32_t(2147483647)), word(int32_t(65536)), 0x80000000u, word(int32_t(16777217)), 0xFFFFFFFFu, 3,
            0, 0},
        {-20, 151, 14, 103}},

    // So do stores that add into, take from or multiply into an element or
    // a row of one: 0x7FFFFFFF + 1, 65536 * 65536, uint 0 - 1.
    {"StoresIntoElementsOfIntegerMatricesWrap", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; uint4 big; };
struct S { int2x2 m; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    S s;
    s.m = int2x2(init);
    s.m[1].xy += int2(1, 2);
    int2x2 m = int2x2(init);
    m[0][1] *= 65536;
    uint2x2 u = uint2x2(big);
    u[1].y -= 1;
    return float4(s.m[1].x == -2147483647 - 1, s.m[1].y, m[0][1], u[1].y == 0xFFFFFFFF);
}
)",
        Words{0, word(int32_t(65536)), word(int32_t(2147483647)), word(int32_t(5)), 0, 0, 0, 0}, {1, 7, 0, 1}},

    // An integer matrix with a float computes in floats, as Direct3D
    // converts the integers first: float(16777217) + 0.25 is 16777216;
    // with an integer, in integers.
    {"IntegerMatrixWithAFloatComputesInFloats", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    float2x2 h = m * 0.5;
    float2x2 q = m + 0.25;
    return float4(h[0][0] + h[0][1] * 10, q[1][0], q[1][1] - 16777216, (m * 2)[1][1] - 33554432);
}
)",
        Words{word(int32_t(3)), word(int32_t(-5)), word(int32_t(7)), word(int32_t(16777217))}, {-23.5f, 7.25f, 0, 2}},

    // Overloads on an integer and a float matrix are two functions; each
    // call takes its own: 7 / 2 is 3 of integers, 3.5 of floats.
    {"OverloadsOnAnIntegerAndAFloatMatrix", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; float4 v; };
float halve(int2x2 m) { return m[0][0] / 2; }
float halve(float2x2 m) { return m[0][0] / 2; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    return float4(halve(int2x2(init)), halve(float2x2(v)), 0, 0);
}
)",
        Words{word(int32_t(7)), 0, 0, 0, word(7.0f), 0, 0, 0}, {3, 3.5f, 0, 0}},

    // Built-in functions of integer matrices past a float's integers: min,
    // max, clamp, sign, transpose, any and asuint keep the integers; sin
    // computes in floats; mul with a float vector computes in floats
    // (-5 * 0.5 + 0 * 0.25).
    {"BuiltInFunctionsOfIntegerMatricesPastAFloatsIntegers", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; int4 other; float4 f; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    int2x2 n = int2x2(other);
    int2x2 lo = min(m, n);
    int2x2 hi = max(m, n);
    int2x2 s = sign(m);
    int2x2 t = transpose(m);
    int2x2 c = clamp(m, n, n + 1);
    uint2x2 u = asuint(m);
    float2x2 g = sin(m);
    float2 b = mul(m, f.xy);
    return float4(lo[0][0] - 16777216, hi[0][1] - 2147483640 + b.y * 100, t[0][1] * 10 + (u[1][0] == 0xFFFFFFFB),
        s[1][0] * 10 + c[0][0] - 16777216 + any(m) * 100 + g[1][1]);
}
)",
        Words{word(int32_t(16777217)), word(int32_t(2147483647)), word(int32_t(-5)), 0, word(int32_t(16777218)),
            word(int32_t(2147483646)), word(int32_t(-6)), 3, word(0.5f), word(0.25f), 0, 0},
        {1, -243, -49, 92}},

    // Elements read in a macro's body, from a local a macro declares and
    // from a member of a local structure divide as integers.
    {"IntegerMatrixReadsThroughMacrosAndLocalStructures", "ps_5_0", R"(
cbuffer C : register(b0) { int4 init; float4 f; };
#define HALF_FIRST(x) (x[0][0] / 2)
#define DECLARE(n) int2x2 n = int2x2(init)
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    DECLARE(d);
    struct I { int2x2 M; } s;
    s.M = m;
    return float4(HALF_FIRST(d), s.M[0][1] / 2, d[1][1] / 2, 0);
}
)",
        Words{word(int32_t(7)), word(int32_t(-7)), word(int32_t(5)), word(int32_t(9))}, {3, -3, 4, 0}},

    {"MemberNamedAsTheOverloadedEntryPoint", "ps_5_0", R"(
struct Q { float main; };
float3 main(float3 c, float e) { return c * e; }
float4 main(float4 p : SV_Position) : SV_Target { Q q; q.main = 2; return float4(main(float3(1, 2, 3), q.main), 1); }
)",
        Words{}, {2, 4, 6, 1}},

    // The entry point is declared first and called by a function the
    // program defines before its body.
    {"EntryPointCalledAfterItsPrototype", "ps_5_0", R"(
float4 main(float4 p : SV_Position) : SV_Target;
float4 twice(float4 p) { return main(p) * 2; }
float4 main(float4 p : SV_Position) : SV_Target { return float4(1, 2, 3, 4); }
)",
        Words{}, {1, 2, 3, 4}},

    // A register given for a profile applies only when compiling for it;
    // the globals without one that applies follow the placed ones.
    {"GlobalRegistersOfThePixelStage", "ps_5_0", R"(
float4 b : register(ps, c0);
float c : register(ps, c1);
float4 a : register(c2);
float4 v : register(vs, c0);
float4 main(float4 p : SV_Position) : SV_Target { return float4(b.x, c, a.y, v.w); }
)",
        counting(), {1, 5, 10, 16}},

    // A register for the target itself beside one for its stage is a
    // conflict to Direct3D's compiler; beside one for another stage it stands.
    {"GlobalRegistersOfTheVertexStage", "vs_5_0", R"(
float4 b : register(ps, c0) : register(vs, c1);
float4 a : register(vs_5_0, c0) : register(ps, c3);
void main(uint id : SV_VertexID, out float4 pos : SV_Position, out float4 value : VALUE)
{
    pos = corner(id);
    value = float4(b.x, a.x, b.w, a.w);
}
)",
        counting(), {5, 1, 8, 4}},

    // The Texture1D is at t1, the 4x4 texture at t0.
    {"TextureAndSamplerRegistersOfThePixelStage", "ps_5_0", R"(
Texture1D<float4> row : register(ps, t1) : register(vs, t0);
SamplerState nearest : register(ps_5_0, s0) : register(vs, s1);
float4 main(float4 p : SV_Position) : SV_Target { return row.SampleLevel(nearest, 0.6, 0); }
)",
        Words{}, {12, 22, 32, 42}},
    // The entry point reads only statics whose initializers call functions.
    {"FunctionsCalledOnlyByInitializersOfStatics", "ps_5_0", staticsInitializedByCalls, Words{}, {0.5f, 3, 5, 1}},

    {"AllAndAnyOfAScalar", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target { return float4(all(v.x), any(v.y), all(v.z > 0), any(v.w)); }
)",
        Words{word(3.0f), word(0.0f), word(-1.0f), word(5.0f)}, {1, 0, 0, 1}},

    // frexp(12) = 0.75 * 2^4; modf(2.75) = 0.75 + 2; modf(-3.5) = -0.5 - 3.
    {"FrexpAndModfIntoIntegerVariables", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    int e; int i; int2 j;
    float m = frexp(v.x, e);
    float f = modf(v.y, i);
    float2 g = modf(v.zw, j);
    return float4(m + f, e, i, j.x + g.x);
}
)",
        Words{word(12.0f), word(2.75f), word(-3.5f), word(0.375f)}, {1.5f, 4, 2, -3.5f}},

    // The texture at t0 declared by its name of Direct3D 9's time.
    {"TextureTypeNameInLowerCase", "ps_5_0", R"(
texture2D t : register(t0);
float4 main(float4 p : SV_Position) : SV_Target { return t.Load(int3(1, 2, 0)); }
)",
        Words{}, {1, 2, 0, 1}},

    // i runs on after its loop: 1 + 2 + 3, then 2 + 3 + 4; i ends at 4.
    {"ForVariableUsedAfterItsLoop", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float s = 0;
    for (int i = 0; i < 3; ++i) s += v[i];
    for (i = 1; i < 4; ++i) s += v[i];
    return float4(s, i, 0, 1);
}
)",
        counting(), {15, 4, 0, 1}},

    // i runs on after a loop whose body is a loop, past a block with an i
    // of its own: s is 2 * (1 + 2 + 3) + 0.5, and i ends at 2.
    {"ForVariableUsedAfterALoopOfLoops", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float s = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            s += v[j];
    { float i = 0.5; s += i; }
    return float4(s, i, 0, 1);
}
)",
        counting(), {12.5f, 2, 0, 1}},

    // A float remainder by what a method gives, texel (2, 1)'s x: 7.5 % 2
    // and -7.5 % 2 take the sign of the dividend.
    {"FloatRemainderByAMethodsResult", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
Texture2D t : register(t0);
float4 main(float4 p : SV_Position) : SV_Target
{
    float a = v.x;
    return float4(a % t.Load(int3(2, 1, 0)).x, -a % t.Load(int3(2, 1, 0)).x, 0, 1);
}
)",
        Words{word(7.5f)}, {1.5f, -1.5f, 0, 1}},

    // A float remainder of constants' components, which glslang would fold
    // itself: -7.5 % 2 and 7.5 % -2 take the sign of the dividend.
    {"FloatRemainderOfConstantComponents", "ps_5_0", R"(
static const float4 k = float4(-7.5, 7.5, 2, 0);
static const int2 d = int2(2, -2);
float4 main(float4 p : SV_Position) : SV_Target
{
    return float4(k.x % d.x, k.y % d.y, k.z % 2, k[0] % d[0]);
}
)",
        Words{}, {-1.5f, 1.5f, 0, -1.5f}},

    // The same of a constant matrix's elements and row: -7.5 % 2 in each.
    {"FloatRemainderOfConstantMatrixElements", "ps_5_0", R"(
static const float2x2 m = float2x2(-7.5, 7.5, -7.5, 2);
float4 main(float4 p : SV_Position) : SV_Target
{
    return float4(m._m00 % 2, m._12 % -2, m[1].x % 2, m._m10_m11.x % 2);
}
)",
        Words{}, {-1.5f, 1.5f, -1.5f, -1.5f}},

    // k.c holds (1, 2, 3, 4) and (5, 6, 7, 8).
    {"StructureOfOneArrayAssignedToAnArray", "ps_5_0", R"(
struct C { float4 c[2]; };
cbuffer B : register(b0) { C k; };
struct D { float4 color[2]; float w; };
float4 main(float4 p : SV_Position) : SV_Target
{
    D d;
    d.color = k;
    C e;
    e = d.color;
    float4 a[2] = e.c;
    return d.color[1] + e.c[0] - a[0] + a[1];
}
)",
        counting(), {10, 12, 14, 16}},

    // Remainders take the sign of the dividend, of constants as of values
    // read from the buffer (v = (-7.5, 2, 7.5, -2)): -1.5, 1.5, -3.
    {"RemaindersOfConstantsTakeTheSignOfTheDividend", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
static const float K = -7.5;
float4 main(float4 p : SV_Position) : SV_Target
{
    float read = fmod(v.x, v.y) + v.z % v.w * 10;
    return float4(fmod(-7.5, 2.0) * 10 + -7.5 % 2.0, K % 2 * 10 + fmod(7.5, -2.0),
        float2(-7, 7).x % 4 + (-7 % 4) * 10 + (float)-7 % 4 * 100, read);
}
)",
        Words{word(-7.5f), word(2.0f), word(7.5f), word(-2.0f)}, {-16.5f, -13.5f, -333, 13.5f}},

    // k = (2, 3, 1, 0), v = (2, 3, 1, 0): the program's own mad (a * b - c)
    // takes every call it can, as Direct3D's compiler hides the intrinsic
    // for those (k.x, k.y, k.z spread over float4s: 5; v: 6); the int2 call
    // it cannot take goes to the intrinsic (k.y * k.w + k.y = 3).
    {"OwnMadBesideTheIntrinsicOfIntegers", "ps_5_0", R"(
float4 mad(float4 a, float4 b, float4 c) { return a * b - c; }
cbuffer C : register(b0) { int4 k; float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    return float4(mad(k.x, k.y, k.z).x, mad(v, v, v).y, mad(k.xy, k.zw, k.xy).y, 0);
}
)",
        Words{word(2), word(3), word(1), word(0), word(2.0f), word(3.0f), word(1.0f), word(0.0f)}, {5, 6, 3, 0}},

    // With v.x > 0 and v.y = 0, each true bool negates to -1 and each false one to 0.
    {"UnaryMinusOnBools", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
struct S { bool f; };
float neg(bool b) { return -b; }
float4 main(float4 p : SV_Position) : SV_Target
{
    bool b = v.x > 0;
    S s;
    s.f = v.x > 0;
    bool2 c = v.xy > 0;
    return float4(-b, (float)-(v.x > 0) + neg(true) * 10, -(bool)v.x + -s.f * 100, (-c).x + (-c).y * 10);
}
)",
        Words{word(1.0f), word(0.0f)}, {-1, -11, -101, -1}},

    // The components of a bool vector negate as the bools do: c is (true, false).
    {"UnaryMinusOnABoolVectorsComponents", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    bool2 c = v.xy > 0;
    return float4(-c.x, -c.y, -c.yx);
}
)",
        Words{word(1.0f), word(0.0f)}, {-1, 0, 0, -1}},

    // Texel (1, 2) through a function whose last parameter is a uniform
    // sampler, scaled by one of a uniform float.
    {"UniformSamplerParameterBeforeAUniformScalar", "ps_5_0", R"(
Texture2D tex : register(t0);
SamplerState smp : register(s0);
float4 Fetch(float2 uv, uniform SamplerState s) { return tex.Sample(s, uv); }
float Scale(uniform float k, float d) { return k * d; }
float4 main(float4 p : SV_Position) : SV_Target { return Fetch(float2(1.5, 2.5) / 4, smp) * Scale(2, 0.5); }
)",
        Words{}, {1, 2, 0, 1}},

    // Texel (1, 2) through the global array's first sampler; a local and a
    // parameter of that name are arrays of floats.
    {"LocalsNamedLikeAGlobalSamplerArray", "ps_5_0", R"(
Texture2D tex : register(t0);
SamplerState samplers[2] : register(s0);
float f(float s) { float samplers[1] = { s }; return samplers[0] * 10; }
float g(float samplers[2]) { return samplers[1]; }
float4 main(float4 p : SV_Position) : SV_Target
{
    float a[2] = { 4, 5 };
    return tex.Sample(samplers[0], float2(1.5, 2.5) / 4) + float4(f(3), g(a), 0, 0);
}
)",
        Words{}, {31, 7, 0, 1}},

    // W[r][c] = 4c + r + 1: M[0][0] = -1 + 10, M[1][1] = -2 + 20,
    // M[0][1] = 2 * 5, M[1][0] = 2 * 2.
    {"StoresIntoMatrixSwizzles", "ps_5_0", R"(
cbuffer C : register(b0) { float4x4 W; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float4x4 M = W;
    M._m00_m11 = float2(-1, -2);
    M._11_22 += float2(10, 20);
    M._m01_m10 *= 2;
    return float4(M[0][0], M[1][1], M[0][1], M[1][0]);
}
)",
        counting(), {9, 18, 10, 4}},

    // Texel (1, 2) of t0 through a parameter named like the Texture1D at t1,
    // whose texels 1 and 2 follow, the second through a parameter.
    {"TextureParametersNamedLikeATexture1D", "ps_5_0", R"(
Texture1D tex : register(t1);
Texture2D t2 : register(t0);
float4 look(Texture2D tex, int2 at) { return tex.Load(int3(at, 0)); }
float4 ramp(Texture1D r, int i) { return r.Load(int2(i, 0)); }
float4 main(float4 p : SV_Position) : SV_Target { return look(t2, int2(1, 2)) + tex.Load(int2(1, 0)) + ramp(tex, 2); }
)",
        Words{}, {24, 45, 63, 84}},

    // k = 0 picks the point sampler at s0 for texel (1, 2), in a loop by
    // its counter and by an expression of a local that folds to 0 (an
    // element chosen by the buffer's value is refused: X3512,
    // ResourceArrayIndexTest).
    {"SamplerArrayIndexedByAnExpression", "ps_5_0", R"(
cbuffer C : register(b0) { int k; };
Texture2D t : register(t0);
SamplerState s[2] : register(s0);
float4 main(float4 p : SV_Position) : SV_Target
{
    float2 uv = float2(1.5, 2.5) / 4;
    float4 c = 0;
    for (int i = 0; i < 2; ++i)
        if (i == k)
            c += t.Sample(s[i], uv);
    return c + t.Sample(s[(int)(uv.x * 2)], uv) * 10;
}
)",
        Words{word(0)}, {11, 22, 0, 11}},
    // What the preprocessor leaves out decides a type: each m is a float
    // matrix, whose halves keep their fractions.
    {"FloatMatrixOfTheLiveBranchBesideAnIntegerOne", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 pos : SV_Position) : SV_Target
{
#if 1
    float2x2 m = float2x2(v);
#else
    int2x2 m = int2x2(v);
#endif
    return float4(m._11 / 2, m[1].y / 2, 0, 1);
}
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {2.5f, 5.5f, 0, 1}},

    {"MatrixTypedefOfTheLiveBranch", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
#if 1
typedef float2x2 M;
#else
typedef int2x2 M;
#endif
float4 main(float4 pos : SV_Position) : SV_Target
{
    M m = (M)v;
    return float4(m._11 / 2, m[1].y / 2, 0, 1);
}
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {2.5f, 5.5f, 0, 1}},

    {"MatrixMacroOfTheDeadBranch", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
#if 0
#define MAT int2x2
#else
#define MAT float2x2
#endif
float4 main(float4 pos : SV_Position) : SV_Target
{
    MAT m = (MAT)v;
    return float4(m._11 / 2, m[1].y / 2, 0, 1);
}
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {2.5f, 5.5f, 0, 1}},

    {"MatrixMacroDefinedAgain", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
#define MAT int2x2
#undef MAT
#define MAT float2x2
float4 main(float4 pos : SV_Position) : SV_Target
{
    MAT m = (MAT)v;
    return float4(m._11 / 2, m[1].y / 2, 0, 1);
}
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {2.5f, 5.5f, 0, 1}},

    // A line comment that ends in a backslash goes on over the next line:
    // m is the global float matrix.
    {"IntegerMatrixInsideALineCommentThatGoesOn", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
static float2x2 m;
float4 main(float4 pos : SV_Position) : SV_Target
{
    m = float2x2(v);
    // the next line belongs to this comment \
    int2x2 m = 0;
    return float4(m._11 / 2, m[1].y / 2, 0, 1);
}
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {2.5f, 5.5f, 0, 1}},

    // A program's own names stand for what it defines them as.
    {"MacroNamedVectorForATwoComponentVector", "ps_5_0", R"(
#define Vector float2
float4 main(float4 pos : SV_Position) : SV_Target
{
    Vector a = Vector(3, 4);
    return float4(length(a), dot(a, a), 0, 1);
}
)",
        Words{}, {5, 25, 0, 1}},

    // The entry point named through a macro keeps its uniform parameter,
    // which Direct3D reads from the first constant buffer.
    {"UniformParameterOfAnEntryPointNamedByAMacro", "ps_5_0", R"(
#define ENTRY main
float4 ENTRY(uniform float4 tint, float4 pos : SV_Position) : SV_Target { return tint * 2; }
)",
        counting(), {2, 4, 6, 8}},

    {"LocalNamedInstanceIndexesAnArray", "ps_5_0", R"(
static const float table[2][2] = { { 1, 2 }, { 3, 4 } };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int Instance = 1;
    return float4(table[1][Instance], table[0][Instance], 0, 1);
}
)",
        Words{}, {4, 2, 0, 1}},

    // A repair made at the line glslang names after the program's own #line.
    {"RepairAfterALineDirective", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
#line 40 "other.hlsl"
float4 main(float4 pos : SV_Position) : SV_Target
{
    float f = v.x;
    switch (f) { case 1: return float4(1, 2, 3, 4); default: return 0.5; }
}
)",
        Words{word(1.0f), word(0.0f), word(0.0f), word(0.0f)}, {1, 2, 3, 4}},

    // Braces opened in both branches of a conditional: one of them is the
    // program's, and the functions after it stand at the top level.
    {"BracesOpenedInBothBranchesOfAConditional", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float twice(float x)
{
#if 1
    if (x > 0) {
#else
    if (x < 0) {
#endif
        x = x * 2;
    }
    return x;
}
float4 main(float3 c) { return float4(c, 1); }
float4 main(float4 pos : SV_Position) : SV_Target { return main(float3(twice(v.x), v.y, 0)); }
)",
        Words{word(5.0f), word(7.0f), word(9.0f), word(11.0f)}, {10, 7, 0, 1}},

    // The texture at t0 holds (x, y, 0, 1); s[0] is a point sampler.
    {"SamplerArraySizedAndIndexedByMacros", "ps_5_0", R"(
#define COUNT 2
#define FIRST 0
Texture2D t : register(t0);
SamplerState s[COUNT] : register(s0);
float4 main(float4 pos : SV_Position) : SV_Target { return t.Sample(s[FIRST], float2(0.6, 0.1)); }
)",
        Words{}, {2, 0, 0, 1}},

    // The texture at t0 holds (x, y, 0, 1), the Texture1D at t1 texel x of
    // (10 + x, 20 + x, 30 + x, 40 + x).
    {"Texture2DParameterNamedLikeAGlobalTexture1D", "ps_5_0", R"(
Texture2D t0 : register(t0);
Texture1D t1 : register(t1);
float4 readAt(Texture2D t1, int2 p) { return t1.Load(int3(p, 0)); }
float4 main(float4 pos : SV_Position) : SV_Target { return readAt(t0, int2(2, 1)) + t1.Load(int2(1, 0)); }
)",
        Words{}, {13, 22, 31, 42}},

    // At (1.375, 0.625) the clamping sampler s2 reads texel (3, 2) of
    // t3, (30, 20, 0, 1); the wrapping s3 reads texel (1, 2) of t4, (1, 2,
    // 0, 1). Texture and sampler arrays sized by a macro, indexed by the
    // loop counter in one call, in the entry point and in a function it
    // never calls.
    {"TextureAndSamplerArraysIndexedByALoopCounterInOneCall", "ps_5_0", R"(
#define COUNT 2
Texture2D ts[COUNT] : register(t3);
SamplerState ss[COUNT] : register(s2);
float4 unused(uint j, float2 uv) { return ts[j].SampleLevel(ss[j], uv, 0); }
float4 main(float4 pos : SV_Position) : SV_Target
{
    float4 r[COUNT];
    [unroll]
    for (uint i = 0; i < COUNT; ++i)
        r[i] = ts[i].Sample(ss[i], float2(1.375, 0.625));
    return r[0] + r[1] * 100;
}
)",
        Words{}, {130, 220, 0, 101}},

    // A sampler array sized by a macro that gives a constant expression:
    // the wrapping s3 reads (1, 2, 0, 1), the clamping s2 (3, 2, 0, 1).
    {"SamplerArraySizedByAConstantExpression", "ps_5_0", R"(
#define HALF 1
#define COUNT (HALF * 2)
Texture2D t : register(t0);
SamplerState ss[COUNT] : register(s2);
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2 uv = float2(1.375, 0.625);
    return t.Sample(ss[1], uv) + t.Sample(ss[COUNT - 2], uv) * 10;
}
)",
        Words{}, {31, 22, 0, 11}},

    // k = 1. The sampler array passed whole to a function that picks by an
    // expression and by its parameter (with a matrix swizzle, another
    // step's rewrite, in the call); an element chosen by a constant handed
    // to a function of no value (called as a statement), under a test of a
    // buffer value (an element chosen by the buffer's value is refused:
    // X3512, ResourceArrayIndexTest). Texel (3, 2) through the clamping s2,
    // (1, 2) through the wrapping s3.
    {"SamplerArrayPassedToAFunctionAndIndexedByConstants", "ps_5_0", R"(
cbuffer C : register(b0) { uint w; };
static const uint k = 1;
Texture2D t : register(t0);
SamplerState ss[2] : register(s2);
float4 pick(SamplerState s[2], uint j, float2 uv)
{
    float2x2 m = float2x2(uv.x, 0, 0, uv.y);
    return t.SampleLevel(s[(j + 1) % 2], uv, 0) * 100 + t.SampleGrad(s[j], m._m00_m11, float2(0, 0), float2(0, 0));
}
void add(inout float4 c, SamplerState s, float2 uv) { c += t.SampleBias(s, uv, 0) * 10000; }
float4 main(float4 pos : SV_Position) : SV_Target
{
    float2 uv = float2(1.375, 0.625);
    float4 c = pick(ss, k, uv);
    if (w < 2)
        add(c, ss[k], uv);
    return c;
}
)",
        Words{1}, {10301, 20202, 0, 10101}},

    {"LocalNamedLikeAGlobalSamplerArray", "ps_5_0", R"(
Texture2D t : register(t0);
SamplerState s[2] : register(s0);
float4 sampleFirst(float2 uv) { return t.Sample(s[0], uv); }
float4 main(float4 pos : SV_Position) : SV_Target
{
    float4 c = sampleFirst(float2(0.6, 0.1));
    float s[2] = { 0.25, 0.5 };
    return c + float4(s[0], s[1], 0, 0);
}
)",
        Words{}, {2.25f, 0.5f, 0, 1}},

    {"FlatInitializersOfATypedefAMacroAndATemplateVector", "ps_5_0", R"(
typedef float2 F2;
#define V2 float2
static const F2 a[2] = { 1, 2, 3, 4 };
static const V2 b[2] = { 5, 6, 7, 8 };
static const vector<float, 2> c[2] = { 9, 10, 11, 12 };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(a[1].y, b[1].x, c[0].y, c[1].x); }
)",
        Words{}, {4, 7, 10, 11}},


    // A matrix of one row: m[0] is the row, m[0][c] and m._m0c its elements.
    {"RowOfALocalMatrixOfOneRow", "ps_5_0", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float1x3 m = float1x3(v.x, v.y, v.z);
    float3 r = m[0];
    m[0][1] += 10;
    return float4(r.xy, m[0][2] + m._m02, m._12_13.x);
}
)",
        counting(), {1, 2, 6, 12}},

    // In a constant buffer a column_major matrix of one row takes a register
    // per column, each holding one element: R[0] is (1, 5, 9, 13), and f
    // follows in the next register.
    {"OneRowMatrixInABuffer", "ps_5_0", R"(
cbuffer C : register(b0) { float1x4 R; float4 f; };
float4 main(float4 p : SV_Position) : SV_Target { return R[0] + float4(0, 0, 0, f.x * 100); }
)",
        counting(), {1, 5, 9, 1713}},

    // The same read in macros' bodies.
    {"OneRowMatrixReadInMacros", "ps_5_0", R"(
cbuffer C : register(b0) { float1x4 R; };
#define ROW R[0]
#define LAST R._m03
float4 main(float4 p : SV_Position) : SV_Target { return float4(ROW.xy, LAST, ROW.w); }
)",
        counting(), {1, 5, 13, 13}},

    // Accesses that macros' parameters bring in: R is (1, 5, 9, 13), K the
    // column (17, 18, 19, 20), and mul(K, R)[0] is 17 * R.
    {"OneRowMatrixReadThroughMacroParameters", "ps_5_0", R"(
#define ROW(m) m[0]
#define ELEMENTS(m) m._m00_m01_m02_m03
#define OUTER(m) mul(K, m)[0]
cbuffer C : register(b0) { float1x4 R; float4x1 K; };
float4 main(float4 p : SV_Position) : SV_Target { return float4(ROW(R).y, ELEMENTS(R).w, OUTER(R).z, OUTER(R).x); }
)",
        counting(), {5, 13, 153, 17}},

    // row_major (by keyword or pragma): one register, followed by `after`.
    {"RowMajorOneRowMatricesInABuffer", "ps_5_0", R"(
#pragma pack_matrix(row_major)
cbuffer C : register(b0) { float1x4 R; column_major float1x2 K; float4 after; };
float4 main(float4 p : SV_Position) : SV_Target { return float4(R[0].yw, K[0][1], after.x); }
)",
        counting(), {2, 4, 9, 13}},

    // A matrix of one column: m[r] is one element; column_major takes one
    // register, row_major a register per row.
    {"OneColumnMatricesInABuffer", "ps_5_0", R"(
cbuffer C : register(b0) { float4x1 K; row_major float3x1 L; };
float4 main(float4 p : SV_Position) : SV_Target { return float4(K[1], K[2][0] + K._m30 * 10, L[1], L._31); }
)",
        counting(), {2, 43, 9, 13}},

    // Members of structures, arrays, parameters and results, statics, 1x1.
    {"OneRowMatricesAsMembersElementsAndParameters", "ps_5_0", R"(
struct S { float f; float1x2 m; };
cbuffer C : register(b0) { float1x1 one; S s; float1x2 a[2]; };
static float1x3 g = float1x3(1, 2, 3);
float1x2 twice(float1x2 m) { return m * 2; }
float4 main(float4 p : SV_Position) : SV_Target
{
    float2 r = twice(s.m)[0];
    return float4(r.y, a[1][0].x + g[0][2] * 100, a[1]._m01, one[0][0] + one._m00 + one._11);
}
)",
        counting(), {26, 325, 29, 3}},

    // mul of a row and of a column with vectors and a matrix; of a column
    // by a row, their outer product.
    {"MulWithOneRowAndOneColumnMatrices", "ps_5_0", R"(
cbuffer C : register(b0) { float1x4 R; float4x1 K; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float4x4 W = float4x4(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4);
    float1x4 rw = mul(R, W);
    float outer = mul(K, R)[1][2] + mul(K, (float1x4)R)[2][3];
    return float4(mul(R, float4(1, 1, 1, 1)), mul(float4(1, 0, 0, 1), K), rw[0][2], outer);
}
)",
        counting(), {28, 37, 27, 409}},

    // Integer matrices of one row or column compute as integers.
    {"IntegerMatricesOfOneRowInABuffer", "ps_5_0", R"(
cbuffer C : register(b0) { int1x3 I; row_major uint1x2 U; };
float4 main(float4 p : SV_Position) : SV_Target
{
    int3 h = I[0] / 2;
    return float4(h.xy, I._m02 / 2, U[0][1] / 2);
}
)",
        Words{word(int32_t(7)), 0, 0, 0, word(int32_t(-7)), 0, 0, 0, word(int32_t(5)), 0, 0, 0, 0, word(int32_t(9))},
        {3, -3, 2, 4}},

    // Booleans and a row_major integer column, a register per element; a
    // static integer row.
    {"BooleanAndIntegerMatricesOfOneColumnInABuffer", "ps_5_0", R"(
cbuffer C : register(b0) { bool1x2 B; row_major int3x1 J; };
static const int1x3 k = int1x3(7, -7, 5);
float4 main(float4 p : SV_Position) : SV_Target
{
    return float4(B[0][0] ? 1 : 2, B._m01 ? 3 : 4, J[0] / 2 + (k / 2)[0][1] * 10, J._m20 + J[1][0]);
}
)",
        Words{0, 0, 0, 0, word(int32_t(5)), 0, 0, 0, word(int32_t(-3)), 0, 0, 0, word(int32_t(4)), 0, 0, 0,
              word(int32_t(7))},
        {2, 3, -31, 11}},
};

class HlslConstructTest : public DrawTest, public ::testing::WithParamInterface<ConstructCase> {
protected:
    // The resources every stage reads (see the top of the file).
    void bindResources()
    {
        float texels2D[4][4][4];
        float texelsTens[4][4][4];
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                std::memcpy(texels2D[y][x], std::array<float, 4>{float(x), float(y), 0, 1}.data(), 16);
                std::memcpy(texelsTens[y][x], std::array<float, 4>{10.0f * x, 10.0f * y, 0, 1}.data(), 16);
            }
        }
        D3D11_TEXTURE2D_DESC d2{4, 4, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
            D3D11_BIND_SHADER_RESOURCE, 0, 0};
        D3D11_SUBRESOURCE_DATA init2D{texels2D, 64, 0};
        ASSERT_EQ(device->CreateTexture2D(&d2, &init2D, texture2D.out()), S_OK);
        D3D11_SUBRESOURCE_DATA initTens{texelsTens, 64, 0};
        ASSERT_EQ(device->CreateTexture2D(&d2, &initTens, textureTens.out()), S_OK);
        ASSERT_EQ(device->CreateShaderResourceView(textureTens.get(), nullptr, viewTens.out()), S_OK);
        float texels1D[4][4];
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                texels1D[x][c] = float(10 * (c + 1) + x);
        D3D11_TEXTURE1D_DESC d1{4, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_USAGE_IMMUTABLE,
            D3D11_BIND_SHADER_RESOURCE, 0, 0};
        D3D11_SUBRESOURCE_DATA init1D{texels1D, 0, 0};
        ASSERT_EQ(device->CreateTexture1D(&d1, &init1D, texture1D.out()), S_OK);
        ASSERT_EQ(device->CreateShaderResourceView(texture2D.get(), nullptr, view2D.out()), S_OK);
        ASSERT_EQ(device->CreateShaderResourceView(texture1D.get(), nullptr, view1D.out()), S_OK);
        D3D11_TEXTURE2D_DESC dd{4, 4, 1, 1, DXGI_FORMAT_R32_TYPELESS, {1, 0}, D3D11_USAGE_DEFAULT,
            D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ASSERT_EQ(device->CreateTexture2D(&dd, nullptr, depth.out()), S_OK);
        D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
        dsv.Format = DXGI_FORMAT_D32_FLOAT;
        dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        Com<ID3D11DepthStencilView> depthTarget;
        ASSERT_EQ(device->CreateDepthStencilView(depth.get(), &dsv, depthTarget.out()), S_OK);
        context->ClearDepthStencilView(depthTarget.get(), D3D11_CLEAR_DEPTH, 0.25f, 0);
        D3D11_SHADER_RESOURCE_VIEW_DESC dv{};
        dv.Format = DXGI_FORMAT_R32_FLOAT;
        dv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        dv.Texture2D.MipLevels = 1;
        ASSERT_EQ(device->CreateShaderResourceView(depth.get(), &dv, viewDepth.out()), S_OK);
        sampler = pointSampler();
        D3D11_SAMPLER_DESC cd{D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
            D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_LESS_EQUAL, {0, 0, 0, 0},
            0, 1000};
        ASSERT_EQ(device->CreateSamplerState(&cd, comparison.out()), S_OK);
        D3D11_SAMPLER_DESC wd{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP, D3D11_TEXTURE_ADDRESS_WRAP,
            D3D11_TEXTURE_ADDRESS_WRAP, 0, 1, D3D11_COMPARISON_ALWAYS, {0, 0, 0, 0}, 0, 1000};
        ASSERT_EQ(device->CreateSamplerState(&wd, wrapping.out()), S_OK);
        ID3D11ShaderResourceView* views[] = {view2D.get(), view1D.get(), viewDepth.get(), viewTens.get(), view2D.get()};
        ID3D11SamplerState* samplers[] = {sampler.get(), comparison.get(), sampler.get(), wrapping.get()};
        context->VSSetShaderResources(0, 5, views);
        context->PSSetShaderResources(0, 5, views);
        context->VSSetSamplers(0, 4, samplers);
        context->PSSetSamplers(0, 4, samplers);
    }

    Com<ID3D11Texture2D> texture2D, textureTens;
    Com<ID3D11Texture1D> texture1D;
    Com<ID3D11Texture2D> depth;
    Com<ID3D11ShaderResourceView> view2D, view1D, viewDepth, viewTens;
    Com<ID3D11SamplerState> sampler, comparison, wrapping;
};

TEST_P(HlslConstructTest, CompilesAndDrawsItsValue)
{
    const ConstructCase& c = GetParam();
    bool vertex = std::string(c.target) == "vs_5_0";
    std::string source = vertex ? std::string(cornerFunction) + c.source : std::string(c.source);
    Compiled code = compileHlsl(source, "main", c.target);
    ASSERT_EQ(code.result, S_OK) << code.messages;
    if (c.message) {
        EXPECT_THAT(code.messages, HasSubstr(c.message));
    }

    Com<ID3D11VertexShader> v;
    Com<ID3D11PixelShader> p;
    if (vertex) {
        ASSERT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, v.out()), S_OK);
        p = ps(valuePixelShader);
    } else {
        ASSERT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, p.out()), S_OK);
        v = vs(fullScreenVs);
    }
    ASSERT_NE(v.get(), nullptr);
    ASSERT_NE(p.get(), nullptr);
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, c.buffer.data(), UINT(sizeof c.buffer));
    ID3D11Buffer* buffers[] = {buffer.get()};
    context->VSSetConstantBuffers(0, 1, buffers);
    context->PSSetConstantBuffers(0, 1, buffers);
    bindResources();

    Target t = floatTarget(0.5f);
    drawBufferless(v.get(), p.get());
    std::array<float, 4> drawn = centre(t);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(drawn[k], c.expected[k], 1e-4f) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Constructs, HlslConstructTest, ::testing::ValuesIn(kHlslConstructCases),
    [](const ::testing::TestParamInfo<ConstructCase>& info) { return std::string(info.param.name); });

// The lines of a group the condition leaves out are text, not tokens: an
// apostrophe or a quote there opens no literal and hides no directive. Each
// row's directives define SCALE as 2 on the path they take.
std::vector<ConstructCase> skippedGroupCases()
{
    static const std::pair<const char*, const char*> rows[] = {
        {"ApostropheInAnErrorOfALeftOutGroup", "#if 0\n#error these two options can't be enabled together\n#endif\n"
                                               "#define SCALE 2"},
        {"ApostropheInTheLinesOfALeftOutGroup",
            "#ifdef NOT_DEFINED\nit's left out\n#define SCALE 3\n#else\n#define SCALE 2\n#endif"},
        {"EmptyCharacterInALeftOutGroup", "#ifdef C\nstatic const int c = '';\n#endif\n#define SCALE 2"},
        {"ApostropheAtTheEndOfALeftOutLine", "#if 0\nstatic const int c = '\n#endif\n#define SCALE 2"},
        {"ApostropheInANestedLeftOutGroupBeforeAnElif",
            "#if 0\n#if 1\ndon't\n#endif\n#elif 1\n#define SCALE 2\n#else\n#define SCALE 3\n#endif"},
        {"ApostropheInTheElseOfALiveGroup", "#if 1\n#define SCALE 2\n#else\n#error can't happen\n#endif"},
        {"QuoteLeftOpenInALeftOutGroup", "#if 0\n#error the \"quote is not closed\n#endif\n#define SCALE 2"},
    };
    static std::vector<std::string> sources;
    std::vector<ConstructCase> cases;
    for (const auto& [name, directives] : rows) {
        sources.push_back(std::string("cbuffer C : register(b0) { float4 v; };\n") + directives
            + "\nfloat4 main(float4 pos : SV_Position) : SV_Target\n{\n    return v * SCALE;\n}\n");
        cases.push_back({name, "ps_5_0", nullptr, Words{word(0.5f), word(1.0f), word(1.5f), word(2.0f)}, {1, 2, 3, 4}});
    }
    for (size_t k = 0; k < cases.size(); ++k)
        cases[k].source = sources[sources.size() - cases.size() + k].c_str();
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SkippedGroups, HlslConstructTest, ::testing::ValuesIn(skippedGroupCases()),
    [](const ::testing::TestParamInfo<ConstructCase>& info) { return std::string(info.param.name); });

// A semantic on a structure gives its members that semantic at increasing
// indices: the vertex stage's `V v : TEXCOORD3` reaches the pixel stage's
// TEXCOORD3 and TEXCOORD4, and the pixel stage's structure result under
// SV_Target1 writes render targets 1 and 2.
TEST_F(DrawTest, SemanticOnAStructureCarriesItsMembersBetweenStagesAndToTargets)
{
    const std::string vertex = std::string(cornerFunction) + R"(
struct Inner { float x; float y; };
struct V { float4 colour; Inner pair; };
void main(uint id : SV_VertexID, out float4 pos : SV_Position, out V v : TEXCOORD3)
{
    pos = corner(id);
    v.colour = float4(0.25, 0.5, 0.75, 1);
    v.pair.x = 0.125;
    v.pair.y = 0.375;
}
)";
    const char* pixelStage = R"(
struct T { float4 first; float4 second; };
T main(float4 p : SV_Position, float4 c : TEXCOORD3, float x : TEXCOORD4, float y : TEXCOORD5) : SV_Target1
{
    T t;
    t.first = c;
    t.second = float4(x, y, 1, 0.5);
    return t;
}
)";
    Com<ID3D11VertexShader> v = vs(vertex.c_str());
    Com<ID3D11PixelShader> p = ps(pixelStage);
    ASSERT_NE(v.get(), nullptr);
    ASSERT_NE(p.get(), nullptr);
    Target targets[3] = {makeTarget(4, 4), makeTarget(4, 4), makeTarget(4, 4)};
    ID3D11RenderTargetView* views[3] = {targets[0].view.get(), targets[1].view.get(), targets[2].view.get()};
    for (Target& t : targets)
        clear(t, 0, 0, 0, 0);
    context->OMSetRenderTargets(3, views, nullptr);
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    drawBufferless(v.get(), p.get());
    EXPECT_EQ(pixel(targets[0], 2, 2), rgba(0, 0, 0, 0));
    EXPECT_EQ(pixel(targets[1], 2, 2), rgba(64, 128, 191, 255));
    EXPECT_EQ(pixel(targets[2], 2, 2), rgba(32, 96, 255, 128));
}

// A geometry stage whose input structure is empty: it makes its primitive
// from nothing the vertex stage passes on.
TEST_F(DrawTest, GeometryStageWithAnEmptyInputStructureRuns)
{
    const char* source = R"(
struct Empty {};
struct GSOut { float4 pos : SV_Position; float4 color : COLOR0; };
Empty vsMain() { Empty e; return e; }
[maxvertexcount(3)]
void gsMain(point Empty p[1], inout TriangleStream<GSOut> s)
{
    for (uint id = 0; id < 3; ++id) {
        GSOut o;
        float2 uv = float2((id << 1) & 2, id & 2);
        o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
        o.color = float4(1, 0.5, 0, 1);
        s.Append(o);
    }
}
float4 psMain(GSOut i) : SV_Target { return i.color; }
)";
    auto v = makeShader<ID3D11VertexShader>(source, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
    auto g = makeShader<ID3D11GeometryShader>(source, "gsMain", "gs_5_0", &ID3D11Device::CreateGeometryShader);
    auto p = makeShader<ID3D11PixelShader>(source, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    ASSERT_NE(v.get(), nullptr);
    ASSERT_NE(g.get(), nullptr);
    ASSERT_NE(p.get(), nullptr);
    Target t = makeTarget(8, 8);
    bindTarget(t);
    clear(t);
    context->VSSetShader(v.get(), nullptr, 0);
    context->GSSetShader(g.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    context->Draw(1, 0);
    context->GSSetShader(nullptr, nullptr, 0);
    EXPECT_TRUE(near(pixel(t, 4, 4), rgba(255, 128, 0))) << std::hex << pixel(t, 4, 4);

    // The stage as written in the projects that use it: one point out.
    Compiled one = compileHlsl(R"(
struct Empty {};
struct GSOut { float4 pos : SV_Position; };
[maxvertexcount(1)]
void GS(point Empty p[1], inout PointStream<GSOut> s) { GSOut o; o.pos = float4(0, 0, 0.5, 1); s.Append(o); }
)",
        "GS", "gs_5_0");
    EXPECT_EQ(one.result, S_OK) << one.messages;
}

// Where the OpenGL driver offers no extension for gl_Layer in a vertex stage
// (hidden here from a helper of this test's own), the compile fails and says why.
TEST(HlslConstructsTest, LayerOutputOfAVertexStageIsRefusedWithoutTheDriversExtension)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("no-layer-helper-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "helper";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "MESA_EXTENSION_OVERRIDE='-GL_ARB_shader_viewport_layer_array -GL_AMD_vertex_shader_layer' "
                          << "MESA_SHADER_CACHE_DISABLE=true exec '" << D3D11GL_COMPILER_HELPER_PATH << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    d3d11gl::setCompilerHelperPath(script.string());
    Compiled c = compileHlsl(R"(
float4 main(float4 p : POSITION, out uint layer : SV_RenderTargetArrayIndex) : SV_Position
{
    layer = 1;
    return p;
}
)",
        "main", "vs_5_0", "layered.hlsl");
    d3d11gl::setCompilerHelperPath("");
    fs::remove_all(dir);
    EXPECT_TRUE(FAILED(c.result));
    EXPECT_THAT(c.messages, HasSubstr("layered.hlsl(1,1): error:"));
    EXPECT_THAT(c.messages,
        HasSubstr("SV_RenderTargetArrayIndex written by a vertex stage needs GL_ARB_shader_viewport_layer_array or "
                  "GL_AMD_vertex_shader_layer, which this OpenGL driver does not offer"));
}

} // namespace
