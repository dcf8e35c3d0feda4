// Stores through a cast, drawn: a variable given to an `out` or `inout`
// parameter through a cast takes the parameter's value back through the
// cast after the call (to integers and back, or into its first components),
// an `inout` argument of another element type converts both ways, wherever
// the call stands; and a cast of the variable's element type on the left of
// `=` stores into the variable. Constant buffer 0 holds (-1.9, -1, 2.9, 4).

#include "platform/d3d11/tests/GlTestUtil.h"

#include <ostream>

using namespace d3d11gl::test;

namespace {

// One drawn case: a pixel stage's source and the four floats expected at the target's centre,
// compared exactly.
struct DrawnCase {
    const char* name;
    // Each source declares a global `float4 c`, which reads the constant buffer the test binds at
    // slot 0.
    const char* source; // a pixel stage, entry point main
    std::array<float, 4> expected;
};

// Lets the test framework print a case by its name rather than its bytes when a check fails.
void PrintTo(const DrawnCase& c, std::ostream* out) { *out << c.name; }

// Worked rows with c = (-1.9, -1, 2.9, 4): through an int4 cast, -1.9 and 2.9 truncate toward zero
// to -1 and 2. Through uint4, negatives become 0. For the inout int4, int4(c) = (-1, -1, 2, 4)
// plus (0.5, 1.5, 0.25, -0.5) gives (-0.5, 0.5, 2.25, 3.5), which truncates back to (0, 0, 2, 3).
const DrawnCase kDrawnCases[] = {
    {"FloatVariableThroughIntegerCast", R"(
float4 c;
void give(out float4 o) { o = c; }
float4 main() : SV_Target
{
    float4 x;
    give((int4)x);
    return x;
}
)",
        {-1, -1, 2, 4}},
    {"IntegerVariableThroughFloatCast", R"(
float4 c;
void give(out float4 o) { o = c; }
float4 main() : SV_Target
{
    int4 x;
    give((float4)x);
    return x;
}
)",
        {-1, -1, 2, 4}},
    {"NegativeValuesThroughUnsignedCastAreZero", R"(
float4 c;
void give(out float4 o) { o = c; }
float4 main() : SV_Target
{
    float4 x;
    give((uint4)x);
    return x;
}
)",
        {0, 0, 2, 4}},
    {"InoutIntegerVariableOfFloatParameter", R"(
float4 c;
void add(inout float4 a) { a += float4(0.5, 1.5, 0.25, -0.5); }
float4 main() : SV_Target
{
    int4 x = int4(c);
    add(x);
    return x;
}
)",
        {0, 0, 2, 3}},
    {"InoutThroughIntegerCast", R"(
float4 c;
void add(inout float4 a) { a = a * 2 + 0.5; }
float4 main() : SV_Target
{
    float4 x = c;
    add((int4)x);
    return x;
}
)",
        {-1, -1, 4, 8}},
    {"NarrowingCastWritesTheFirstComponents", R"(
float4 c;
void give(out float2 o) { o = c.zw; }
float4 main() : SV_Target
{
    float4 p = float4(-10, -20, -30, -40);
    give((float2)p);
    return p;
}
)",
        {2.9f, 4, -30, -40}},
    {"ScalarCastOfASwizzleAndAMember", R"(
float4 c;
struct S { float4 v; int2 i; };
void give(out float o, out float2 t) { o = c.x; t = c.yz; }
float4 main() : SV_Target
{
    S s;
    s.v = 9;
    s.i = 7;
    give((int)s.v.y, (float2)s.i);
    return float4(s.v.xy, s.i);
}
)",
        {9, -1, -1, 2}},
    {"ArrayElementThroughCastInAnExpression", R"(
float4 c;
float take(out float2 o, float k) { o = c.xz; return k * 2; }
float4 main() : SV_Target
{
    float2 a[3] = {float2(5, 5), float2(6, 6), float2(7, 7)};
    int i = int(c.w) - 3;
    float r = 10 + take((int2)a[i], 1.5);
    return float4(a[1], r, a[0].x);
}
)",
        {-1, 2, 13, 5}},
    {"CallThroughCastInACondition", R"(
float4 c;
bool below(out float v) { v = c.z; return c.x < 0; }
float4 main() : SV_Target
{
    float4 p = 1;
    if (below((uint)p.w))
        p.x = 3;
    return p;
}
)",
        {3, 1, 1, 2}},
    {"CastOfTheSameElementTypeOnTheLeft", R"(
float4 c;
float4 main() : SV_Target
{
    float4 f = 0;
    (float2x2)f = float3x2(1, 2, 3, 4, 5, 6);
    float4 p = c;
    (float2)p = float3(7, 8, 9);
    return float4(f.x + f.y, f.z * f.w, p.yw);
}
)",
        {3, 12, 8, 4}},
    {"VectorCastOfAMatrixOnTheLeftAndTwoCastArguments", R"(
float4 c;
struct S { float3 v; };
void two(out float a, inout int2 b) { a = 2.5; b += 1; }
float4 main() : SV_Target
{
    float2x2 m = 0;
    (float4)m = c;
    S s;
    s.v = 1;
    if (c.x < 0)
        (float2)s.v = c.zw;
    float4 p = c;
    two((int)p.x, (int2)p.zw);
    return float4(m._12 + m._22, s.v.x + s.v.z, p.x, p.w);
}
)",
        {3, 3.9f, 2, 5}},
};

// Each case in kDrawnCases is run as its own test on a fresh DrawTest.
class OutArgumentCastDrawTest : public DrawTest, public testing::WithParamInterface<DrawnCase> {};

TEST_P(OutArgumentCastDrawTest, DrawsDirect3DsValues)
{
    // A null shader stops the test at the next assertion, so no draw runs without a stage.
    const DrawnCase& c = GetParam();
    Com<ID3D11PixelShader> p = ps(c.source);
    ASSERT_NE(p.get(), nullptr);
    // These four values are what every row's `c` holds, and the expected arrays are derived from
    // them.
    const float constants[4] = {-1.9f, -1, 2.9f, 4};
    Com<ID3D11Buffer> cb = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants, sizeof constants);
    ID3D11Buffer* buffers[] = {cb.get()};
    // The buffer must be bound before the draw, or every read of `c` would see no data.
    context->PSSetConstantBuffers(0, 1, buffers);
    Target target = floatTarget(-5);
    fullScreen(p.get());
    // The comparison is exact, so expected values such as 3.9 (2.9 + 1) must match the float
    // arithmetic bit for bit.
    EXPECT_EQ(centre(target), c.expected);
}

// Test names come from each case's name, so those names must be distinct identifiers.
INSTANTIATE_TEST_SUITE_P(Sources, OutArgumentCastDrawTest, testing::ValuesIn(kDrawnCases),
    [](const testing::TestParamInfo<DrawnCase>& info) { return std::string(info.param.name); });

} // namespace
