// The rule for what a compile says: a program Direct3D's compiler takes
// compiles; one the layer refuses is refused in Direct3D's form, naming the
// program's own construct at its line, never in words of the layer's or of
// its libraries' making (the SPIR-V tools', the GLSL back end's, glslang's
// "unimplemented", the layouts it tried) and never at a column past the end
// of the line it names.

#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

struct MessageRuleCase {
    const char* name;
    const char* target;
    const char* source; // entry point main
    bool compiles;
    const char* construct; // what a refusal names, quoted as the program writes it
    int line;              // where the refusal stands
};

void PrintTo(const MessageRuleCase& c, std::ostream* out) { *out << c.name; }

// A compute of no arguments in every place an expression stands; `[`
// after an operand opens an index, also where the index is such a call.
const char* const kCallsOfNoArguments = R"(
cbuffer C { float4 v; };
struct S { float a; float2 b; };
int one() { return 1; }
float4 vec() { return v; }
S make() { S s = (S)0; return s; }
bool yes() { return v.x > 0; }
float twice(float x) { return 2 * x; }
float4 main(float4 c : COLOR0) : SV_Target
{
    float a[3] = { 1, 2, 3 };
    float2x2 m = (float2x2)v;
    float r = a[one()] + m[one()][one()] + vec()[one()] + a[(one())] + a[one() + 0];
    r += twice(one()) + vec().w + make().b.y + (yes() ? 1 : 0);
    if (yes())
        [branch] if (c.x > 0) r += 1;
    [unroll] for (int i = 0; i < 2; ++i) r += a[i];
    return r;
}
)";

const MessageRuleCase kMessageRuleCases[] = {
    {"CallsOfNoArgumentsAsIndicesAndEverywhere", "ps_5_0", kCallsOfNoArguments, true, "", 0},
    // An attribute's empty argument is still a syntax error where it stands.
    {"AttributeWithAnEmptyArgument", "ps_5_0", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float r = 0;
    [unroll()] for (int i = 0; i < 2; ++i) r += i;
    return r;
}
)",
        false, "')'", 5},
    // A writable structured buffer of an element with a member at a place
    // the layout cannot give it (a float2 at byte 4, a float3 at byte 4):
    // its plain assignments compile, a compound assignment names the
    // buffer where it stands; an append buffer of it appends, and one
    // passed whole to a function names the buffer where it is passed.
    {"WritableBufferOfAPackedVector", "ps_5_0", R"(
struct S { uint a; float2 b; };
RWStructuredBuffer<S> u : register(u1);
float4 main(float4 c : COLOR0) : SV_Target
{
    u[0].b = c.xy;
    return c;
}
)",
        true, "", 0},
    {"CompoundAssignmentToAPackedVector", "ps_5_0", R"(
struct S { uint a; float2 b; };
RWStructuredBuffer<S> u : register(u1);
float4 main(float4 c : COLOR0) : SV_Target
{
    u[0].b += c.xy;
    return c;
}
)",
        false, "'u'", 6},
    {"AppendBufferOfAPackedVector", "ps_5_0", R"(
struct S { float a; float3 b; };
AppendStructuredBuffer<S> u : register(u1);
float4 main(float4 c : COLOR0) : SV_Target
{
    S s = (S)c.x;
    u.Append(s);
    return c;
}
)",
        true, "", 0},
    {"AppendBufferOfAPackedVectorPassedWhole", "ps_5_0", R"(
struct S { float a; float3 b; };
AppendStructuredBuffer<S> u : register(u1);
void add(AppendStructuredBuffer<S> b, S s) { b.Append(s); }
float4 main(float4 c : COLOR0) : SV_Target
{
    S s = (S)c.x;
    add(u, s);
    return c;
}
)",
        false, "'u'", 8},
    {"WritableBufferOfAnUnalignedStride", "ps_5_0", R"(
struct S { float2 a; float b; };
RWStructuredBuffer<S> u : register(u1);
float4 main(float4 c : COLOR0) : SV_Target
{
    u[0].b = c.x;
    return c;
}
)",
        true, "", 0},
    {"WritableBufferOfAnAlignedElement", "ps_5_0", R"(
struct S { float3 b; float a; };
RWStructuredBuffer<S> u : register(u1);
float4 main(float4 c : COLOR0) : SV_Target
{
    u[0].b = c.xyz;
    return c;
}
)",
        true, "", 0},
    // Clip distances pass through a hull stage's control points.
    {"ClipDistanceOfAHullStage", "hs_5_0", R"(
struct V { float4 p : POSITION; float clip : SV_ClipDistance0; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };
PC pc(InputPatch<V, 3> ip) { PC o; o.e[0] = o.e[1] = o.e[2] = 1; o.i = 1; return o; }
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("pc")]
V main(InputPatch<V, 3> ip, uint id : SV_OutputControlPointID)
{
    V o = ip[id];
    o.clip = 2 * o.clip;
    return o;
}
)",
        true, "", 0},
    // `!` of a float matrix is a matrix of booleans.
    {"LogicalNotOfAFloatMatrix", "ps_5_0", R"(
cbuffer C { float2x2 m; };
float4 main(float4 c : COLOR0) : SV_Target
{
    bool2x2 b = !m;
    float2x2 f = !(m * 2);
    return float4(b[0][0], b[1][1], f[0][1], f[1][0]);
}
)",
        true, "", 0},
    // An effect's `texture` is named only by its state; a shader reading it
    // is refused where it reads it.
    {"EffectTextureRead", "ps_5_0", R"(
texture tex;
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = tex;
    return r;
}
)",
        false, "'tex'", 5},
    {"EffectTextureSampled", "ps_5_0", R"(
Texture tex;
SamplerState s;
float4 main(float2 uv : TEXCOORD0) : SV_Target
{
    return tex.Sample(s, uv);
}
)",
        false, "'tex'", 6},
    {"EffectTextureNotRead", "ps_5_0", R"(
texture tex;
float4 main(float4 c : COLOR0) : SV_Target { return c; }
)",
        true, "", 0},
};

// Words that only the layer or its libraries would write.
const char* const kForeignWords[] = {"internal error", "SPIR-V", "SPIRV", "std430", "std140", "unimplemented",
    "Buffer block", "d3d11gl", "GLSL", "OpenGL", "glslang", "legaliz"};

// Each line's length, from 1, of `source`.
std::vector<size_t> lineLengths(const std::string& source)
{
    std::vector<size_t> lengths{0};
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);)
        lengths.push_back(line.size());
    return lengths;
}

class MessageRuleTest : public testing::TestWithParam<MessageRuleCase> {};

TEST_P(MessageRuleTest, CompilesOrNamesTheConstructAtItsLine)
{
    const MessageRuleCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", c.target, "m.hlsl");
    ASSERT_EQ(SUCCEEDED(compiled.result), c.compiles) << compiled.messages;
    for (const char* word : kForeignWords)
        EXPECT_EQ(compiled.messages.find(word), std::string::npos) << word << " in: " << compiled.messages;
    // Every message is "m.hlsl(line,column): ..." within the program's lines.
    const std::vector<size_t> lengths = lineLengths(c.source);
    std::istringstream messages(compiled.messages);
    for (std::string message; std::getline(messages, message);) {
        ASSERT_EQ(message.rfind("m.hlsl(", 0), 0u) << message;
        char* end = nullptr;
        const long line = std::strtol(message.c_str() + 7, &end, 10);
        ASSERT_EQ(*end, ',') << message;
        const long column = std::strtol(end + 1, &end, 10);
        ASSERT_EQ(*end, ')') << message;
        ASSERT_GE(line, 1) << message;
        ASSERT_LT(size_t(line), lengths.size()) << message;
        EXPECT_GE(column, 1) << message;
        EXPECT_LE(size_t(column), lengths[size_t(line)]) << message;
    }
    if (c.compiles)
        return;
    const std::string at = "m.hlsl(" + std::to_string(c.line) + ",";
    EXPECT_EQ(compiled.messages.rfind(at, 0), 0u) << compiled.messages;
    EXPECT_NE(compiled.messages.find(c.construct), std::string::npos) << compiled.messages;
}

INSTANTIATE_TEST_SUITE_P(Programs, MessageRuleTest, testing::ValuesIn(kMessageRuleCases),
    [](const testing::TestParamInfo<MessageRuleCase>& info) { return info.param.name; });

} // namespace
