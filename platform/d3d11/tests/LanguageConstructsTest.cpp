// Language constructs that Direct3D's compiler takes for a shader profile:
// each pixel stage must compile and draw what Direct3D draws. The stages
// read a constant buffer of the words 1.0, 2.0, ... at b0.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

struct ConstructCase {
    const char* name;
    const char* source; // a pixel stage, entry point main
    std::array<float, 4> expected;
};

void PrintTo(const ConstructCase& c, std::ostream* out) { *out << c.name; }

const ConstructCase kLanguageConstructCases[] = {
    // A constant condition is folded before the paths are followed: the
    // branch of `if (1)` always returns, so the function does.
    {"ReturnUnderAConstantTrueCondition", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float4 x = v;
    if (1)
    {
        return x;
    }
}
)",
        {1, 2, 3, 4}},
    {"ReturnUnderConstantConditionsOfEveryKind", R"(
cbuffer C : register(b0) { float4 v; };
float4 pick(float4 x)
{
    if (0)
        x = 0;
    else
        return x * 2;
}
float4 main(float4 p : SV_Position) : SV_Target
{
    if (true)
    {
        float4 x = pick(v);
        return x;
    }
}
)",
        {2, 4, 6, 8}},
    // `export` marks a function for a library; a shader profile ignores it.
    {"ExportedFunctions", R"(
cbuffer C : register(b0) { float4 v; };
export float4 twice(float4 x) { return x * 2; }
export float4 main(float4 p : SV_Position) : SV_Target
{
    return twice(v);
}
)",
        {2, 4, 6, 8}},
    // `vector<T, N>` of every element type is TN.
    {"VectorTemplatesOfMinimumPrecisionTypes", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    vector<min10float, 3> g = {v.x, v.y, 3};
    vector<min16int, 2> i = {5.5, -2.5};
    vector<min16uint, 1> u = 7;
    vector<min12int, 4> w = int4(1, 2, 3, 4);
    return float4(g.xy, i.x + i.y + w.w, u + g.z);
}
)",
        {1, 2, 7, 10}},
    // A floating-point case label is converted to the selector's integer
    // type toward zero: 2.1 is case 2, 0.9 case 0, -1.5 case -1.
    {"FloatingPointCaseLabels", R"(
cbuffer C : register(b0) { float4 v; };
int pick(int s)
{
    switch (s)
    {
    case 2.1f: return 10;
    case 0.9f: return 20;
    case -1.5: return 30;
    default: return 40;
    }
}
float4 main(float4 p : SV_Position) : SV_Target
{
    uint u = (uint)v.y;
    uint r = 0;
    switch (u)
    {
    case 2.1f:
        r = 1;
        break;
    case 0.9f:
        r = 2;
        break;
    }
    return float4(r, pick(int(v.x) - 1), pick(int(v.x) - 2), pick(int(v.y)));
}
)",
        {1, 20, 30, 10}},
    // A register's offset is folded as a constant: integers as integers,
    // in floating point once a float takes part, and taken toward zero.
    {"RegisterOffsetsFoldedAsConstants", R"(
float a : register(c0[0.6 + 0.6]);
float b : register(c[3 / 2 * 2]);
float c : register(c[3 / 2.0 * 2]);
float4 main(float4 p : SV_Position) : SV_Target
{
    return float4(a, b, c, 0);
}
)",
        {5, 9, 13, 0}},
    // A vector constructed from an array of as many scalars takes its
    // elements in order, after a store at an index chosen at run time.
    // A constant array size of float or bool literals is the integer it
    // converts to, toward zero; integer operations stay integer.
    {"FloatAndBoolArraySizes", R"(
cbuffer C : register(b0) { float4 v; };
float sum(float x[2.5]) { return x[0] + x[1]; }
float4 main(float4 p : SV_Position) : SV_Target
{
    float a[4.9] = {v.x, v.y, v.z, v.w};
    float b[4] = a;
    float d[true] = {b[3]};
    float e[7 / 2 * 2.0] = {1, 2, 3, 4, 5, 6};
    float f[-0.5 + 3] = {v.x, v.y};
    return float4(d[0], sum(f), e[5], b[2]);
}
)",
        {4, 3, 6, 3}},
    // Such a size lays out a buffer's member as its integer: a[0] at c0.x,
    // a[1] at c1.x, b after it at c1.y.
    {"FloatArraySizeInABuffer", R"(
cbuffer C : register(b0) { float a[1.5 + 1]; float b; };
float4 main(float4 p : SV_Position) : SV_Target { return float4(a[0], a[1], b, 0); }
)",
        {1, 5, 6, 0}},
    // A typedef inside a function may take the name of a numeric type,
    // which it hides to the end of its block; DWORD is dword.
    {"LocalTypedefsNamedAsNumericTypes", R"(
cbuffer C : register(b0) { float4 v; };
typedef float2 Pair;
float4 f()
{
    typedef Pair dword;
    typedef float2 float;
    dword a = {v.x, v.y};
    float b = {v.z, v.w};
    DWORD c = 5;
    return float4(a.y, b.x, b.y, c);
}
float4 g()
{
    typedef dword dword;
    typedef float float;
    dword u = 3;
    float h = 0.5;
    return float4(u, h, u * h, (float)u);
}
float4 main(float4 p : SV_Position) : SV_Target { return f() + g(); }
)",
        {5, 3.5f, 5.5f, 8}},
    {"VectorsConstructedFromArrays", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    min16uint arr[4] = {1, 2, 0x7ff, 0xfff};
    arr[(uint)v.x - 1] = 100;
    min16int pair[2] = {-3, 7};
    float f[3] = {v.w, v.z, v.y};
    uint4 u = uint4(arr);
    int2 i = int2(pair);
    float3 g = float3(f);
    return float4(u.x + u.w, i.x * i.y, g.x - g.z, u.z);
}
)",
        {4195, -21, 2, 2047}},
    // So does one constructed from a structure of scalars and vectors of as
    // many components: its members in order.
    {"VectorsConstructedFromStructures", R"(
cbuffer C : register(b0) { float4 v; };
struct S { float a; float2 b; float c; };
struct T { int i; uint2 u; };
float4 main(float4 p : SV_Position) : SV_Target
{
    S s;
    s.c = v.w;
    s.b = float3(v.y, v.z, 9);
    s.a = v.x;
    T t = { -4, 5, 6 };
    float4 f = float4(s);
    int3 i = int3(t);
    return float4(f.x + f.w, f.y * f.z, i.x * i.y, i.z);
}
)",
        {5, 6, -20, 6}},
    // A call of no arguments stands wherever an expression may: as an
    // index (of an array and of a matrix's row and element), an argument, a
    // swizzle's or member access's base, a condition, a return value and an
    // initializer. `[name()]` after an operand is an index, not an attribute.
    {"CallsOfNoArgumentsInEveryPlace", R"(
cbuffer C : register(b0) { float4 v; };
struct S { float a; float2 b; };
int one() { return int(v.x); }
float4 vec() { return v; }
S make() { S s; s.a = v.z; s.b = v.xy; return s; }
bool yes() { return v.y > 1; }
float twice(float x) { return 2 * x; }
float pick() { return v.w; }
float picked() { return pick(); }
float4 main(float4 p : SV_Position) : SV_Target
{
    float a[3] = { 10, 20, 30 };
    float2x2 m = float2x2(5, 6, 7, 8);
    float r0 = a[one()] + m[one()][one()] + vec()[one()] / 2;
    float r1 = twice(pick()) + picked();
    float r2 = vec().w + make().b.y + make().a;
    float r3 = yes() ? a[one() + one()] : 0;
    if (yes())
        r3 += 1;
    return float4(r0, r1, r2, r3);
}
)",
        {29, 12, 9, 31}},
    // `!` of a matrix of any element type is the matrix of each element's
    // `== 0` (-0 is 0), converted to the type it is stored in.
    {"LogicalNotOfMatricesOfEveryElementType", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float2x2 f = float2x2(0, v.x, -0.0, 0.5);
    int2x2 i = int2x2(0, 3, -2, 0);
    bool2x2 b = bool2x2(true, false, false, true);
    bool2x2 nf = !f;
    int2x2 ni = !i;
    bool2x2 nb = !b;
    float2x2 nt = !(f + f);
    return float4(nf[0][0] + 2 * nf[0][1] + 4 * nf[1][0] + 8 * nf[1][1],
        ni[0][0] + 2 * ni[0][1] + 4 * ni[1][0] + 8 * ni[1][1],
        nb[0][0] + 2 * nb[0][1] + 4 * nb[1][0] + 8 * nb[1][1],
        nt[0][0] + 2 * nt[0][1] + 4 * nt[1][0] + 8 * nt[1][1]);
}
)",
        {5, 9, 6, 5}},
    // any and all of `!` of a matrix ask whether any (every) element is 0.
    {"AnyAndAllOfLogicalNotOfMatrices", R"(
cbuffer C : register(b0) { float4 v; };
float4 main(float4 p : SV_Position) : SV_Target
{
    float2x2 f = float2x2(0, v.x, v.y, v.z);
    float2x2 g = float2x2(v);
    int2x2 i = int2x2(0, 0, 0, 0);
    float r = 0;
    if (any(!f))
        r = 1;
    return float4(r, all(!f), any(!g), all(!i) * 2 + any(!(f - f)));
}
)",
        {1, 0, 0, 3}},
    // Integer arithmetic wraps at 32 bits also in a compound store into an
    // element or row of an integer matrix whose indices have effects; each
    // index is evaluated once.
    {"IntegerMatrixElementStoresWithEffectsWrap", R"(
cbuffer C : register(b0) { float4 v; };
static int calls = 0;
int idx(int i) { calls += 1; return i + int(v.x) - 1; }
float4 main(float4 p : SV_Position) : SV_Target
{
    int2x2 n = int2x2(0x7fffffff, 0x7fffffff, -0x7fffffff - 1, 5);
    n[idx(0)][0] *= 3;
    n[idx(0)][1] += 1;
    n[idx(1)][0] -= 1;
    n[idx(1)] *= int2(1, 3);
    return float4(n[0][0] - 2147483640, n[0][1] + 2147483647, n[1][0] - 2147483640, n[1][1] + calls * 100);
}
)",
        {5, -1, 7, 415}},
};

class LanguageConstructsTest : public DrawTest, public ::testing::WithParamInterface<ConstructCase> {};

TEST_P(LanguageConstructsTest, CompilesAndDrawsItsValue)
{
    const ConstructCase& c = GetParam();
    Com<ID3D11PixelShader> p = ps(c.source);
    ASSERT_NE(p.get(), nullptr);
    std::array<float, 32> words{};
    for (size_t k = 0; k < words.size(); ++k)
        words[k] = float(k + 1);
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, words.data(), UINT(sizeof words));
    ID3D11Buffer* buffers[] = {buffer.get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    Target t = makeTarget(1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT);
    bindTarget(t);
    clear(t, 0.5f, 0.5f, 0.5f, 0.5f);
    fullScreen(p.get());
    const std::vector<uint32_t> drawn = pixels(t.texture.get());
    ASSERT_EQ(drawn.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(std::bit_cast<float>(drawn[k]), c.expected[k]) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Constructs, LanguageConstructsTest, ::testing::ValuesIn(kLanguageConstructCases),
    [](const ::testing::TestParamInfo<ConstructCase>& info) { return std::string(info.param.name); });

} // namespace
