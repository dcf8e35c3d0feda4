// Programs that glslang takes, or refuses in its own words, and Direct3D's
// compiler refuses: each with every message the compile gives, placed at the
// construct and naming what the program wrote; and the programs next to
// them that both compilers take.
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace d3d11gl::test;

namespace {

struct RefusalCase {
    const char* name;
    const char* target;
    const char* source;
    bool compiles;
    const char* messages; // every message, in Direct3D's form; empty when none
};

const RefusalCase refusalCases[] = {
    // Recursion: at the call that closes the cycle, naming the function called.
    {"FunctionCallingItself", "ps_5_0", R"(
float f(float x) { return f(x - 1); }
float4 main() : sv_target { return f(1); }
)",
        false, "r.hlsl(2,27): error: 'f': recursive functions are not allowed\n"},
    {"FunctionsCallingEachOther", "ps_5_0", R"(
float g(float x);
float h(float x)
{
    return g(x) + 1;
}
float g(float x) { return x > 0 ? h(x - 1) : 0; }
float4 main() : sv_target { return g(3); }
)",
        false,
        "r.hlsl(5,12): error: 'g': recursive functions are not allowed\n"
        "r.hlsl(7,35): error: 'h': recursive functions are not allowed\n"},
    {"OverloadsCallingEachOtherAreNoRecursion", "ps_5_0", R"(
float f(float x) { return x * 2; }
float f(float2 x) { return f(x.x) + f(x.y); }
float4 main() : sv_target { return f(float2(1, 2)); }
)",
        true, ""},
    {"FunctionCalledTwiceIsNoRecursion", "vs_5_0", R"(
float twice(float x) { return x * 2; }
float four(float x) { return twice(twice(x)); }
float4 main(float4 p : POSITION) : SV_Position { return p * four(1); }
)",
        true, ""},

    // A group of case statements that falls into the next one or off the end.
    {"CaseFallingIntoTheNext", "ps_5_0", R"(
uint4 v;
float4 main() : sv_target
{
    float4 c = 1;
    switch (v.x)
    {
    case 0:
        c += 0.1f;
    case 1:
        c += 0.2f;
        break;
    }
    return c;
}
)",
        false, "r.hlsl(8,5): error X3533: non-empty case statements must have break or return\n"},
    {"DiscardIsNoWayOutOfACase", "ps_5_0", R"(
uint4 v;
float4 main() : sv_target
{
    switch (v.x)
    {
    case 0:
        return 3.0;
    default:
        discard;
    }
    return 0.0;
}
)",
        false, "r.hlsl(9,5): error X3533: non-empty case statements must have break or return\n"},
    {"LastLabelWithoutAStatement", "ps_5_0", R"(
uint4 v;
float4 main() : sv_target
{
    switch (v.x)
    {
    case 0:
        return 3.0;
    case 2:
    }
    return 0.0;
}
)",
        false, "r.hlsl(10,5): error X3000: syntax error: unexpected token '}'\n"},
    {"ContinueInASwitch", "ps_5_0", R"(
uint4 v;
float4 main() : sv_target
{
    float4 c = 0;
    for (uint i = 0; i < v.z; i++)
    {
        switch (v.x)
        {
        case 0:
            c += 0.1f;
            continue;
        default:
            break;
        }
    }
    return c;
}
)",
        false, "r.hlsl(12,13): error X3708: continue cannot be used in a switch\n"},
    // Labels sharing statements, a break reached through a constant
    // condition, a nested block, a loop inside a case: all taken.
    {"SwitchesThatLeaveEveryGroup", "ps_5_0", R"(
uint4 v;
float4 main() : sv_target
{
    float4 c = 1;
    switch (v.x)
    {
    case 2:
        c += 0.1f;
        if (true) break;
        c = 9.0f;
    case 0:
    case 1:
        {
            c += 0.2f;
            break;
        }
    default:
        for (uint i = 0; i < v.y; i++)
        {
            if (i == 2)
                continue;
            c += 1;
        }
        return c;
    }
    return c;
}
)",
        true, ""},

    // Attributes given twice, or contradicting each other.
    {"SameAttributeTwice", "ps_5_0", R"(
float4 main() : sv_target
{
    float x = 0;
    [unroll] [unroll] for (int i = 0; i < 3; i++)
        x += i;
    return x;
}
)",
        false, "r.hlsl(5,15): error: duplicate attribute 'unroll'\n"},
    {"ContradictingLoopAttributes", "ps_5_0", R"(
uint n;
float4 main() : sv_target
{
    float x = 0;
    [loop][unroll] for (uint i = 0; i < n; i++)
        x += i;
    [branch][flatten] if (n > 2)
        x = 1;
    return x;
}
)",
        false,
        "r.hlsl(6,12): error: attribute 'unroll' conflicts with attribute 'loop'\n"
        "r.hlsl(8,14): error: attribute 'flatten' conflicts with attribute 'branch'\n"},
    {"AttributesOfAnotherCaseAndIndicesAfterOne", "ps_5_0", R"(
float4 main() : sv_target
{
    float a[2] = {1, 2};
    float x = 0;
    [unroll] for (int i = 0; i < 2; i++)
        x += a[i];
    return x;
}
)",
        true, ""},

    // Messages name integer matrices as the program writes them, not as
    // the double matrices that stand in for them.
    {"IntegerMatrixNamedAsWritten", "ps_5_0", R"(
float4 main() : sv_target
{
    int2x2 m = {1, 2, 3, 4};
    float3 v = m;
    return v.xyzz;
}
)",
        false, "r.hlsl(5,14): error X3017: cannot implicitly convert from 'int2x2' to 'float3'\n"},
    {"TemplateIntegerMatrixNamedAsWritten", "ps_5_0", R"(
float4 main() : sv_target
{
    matrix<uint, 2, 3> m = (matrix<uint, 2, 3>)0;
    float4 v = m;
    return v;
}
)",
        false, "r.hlsl(5,14): error X3017: cannot implicitly convert from 'uint2x3' to 'float4'\n"},
    {"IntegerMatrixOfTheLineNamedAmongOthers", "ps_5_0", R"(
uint2x2 u;
float4 main() : sv_target
{
    int2x2 m = {1, 2, 3, 4};
    float3 v = m;
    return v.xyzz + u._11;
}
)",
        false, "r.hlsl(6,14): error X3017: cannot implicitly convert from 'int2x2' to 'float3'\n"},
};

class DirectRefusalsTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(DirectRefusalsTest, RefusesWhatDirect3DRefuses)
{
    const RefusalCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", c.target, "r.hlsl");
    EXPECT_EQ(SUCCEEDED(compiled.result), c.compiles) << compiled.messages;
    EXPECT_EQ(compiled.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Sources, DirectRefusalsTest, testing::ValuesIn(refusalCases),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
