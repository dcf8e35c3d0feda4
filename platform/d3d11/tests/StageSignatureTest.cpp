// The registers of a stage's inputs and outputs: one value per output
// register, and inputs of one register only in its layout.

#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>

#include <ostream>
#include <string>

using namespace d3d11gl::test;
using ::testing::HasSubstr;

namespace {

struct SignatureCase {
    const char* name;
    const char* target;
    const char* source;  // entry point main
    const char* refusal; // nullptr: compiles
};

void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

const SignatureCase kStageSignatureCases[] = {
    {"OutputSemanticGivenTwice", "vs_5_0", R"(
void main(float4 p : POSITION, out float4 a : TEXCOORD1, out float4 b : TEXCOORD1, out float4 q : SV_Position)
{
    a = p; b = p; q = p;
}
)",
        "the output semantic 'TEXCOORD1' is given to more than one output"},
    // Semantics are not told apart by case; no index is index 0.
    {"OutputSemanticsThatDifferInCaseAndIndexZero", "vs_5_0", R"(
void main(float4 p : POSITION, out float2 a : sem0, out float2 b : SEM, out float4 q : SV_Position)
{
    a = p.xy; b = p.zw; q = p;
}
)",
        "the output semantic 'sem0' is given to more than one output"},
    // A matrix of one row takes a target per column: SV_Target1 twice.
    {"MatrixTargetsOverlapping", "ps_5_0", R"(
void main(out float1x2 x : SV_Target0, out float1x2 y : SV_Target1)
{
    x = float2(1, 2); y = float2(5, 6);
}
)",
        "the output semantic 'SV_Target1' is given to more than one output"},
    {"MatrixTargetsSideBySide", "ps_5_0", R"(
void main(out float1x2 x : SV_Target0, out float1x2 y : SV_Target2)
{
    x = float2(1, 2); y = float2(5, 6);
}
)",
        nullptr},
    {"InputsOfOneRegisterInAnotherWidth", "ps_5_0", R"(
float4 main(float2 a : TEXCOORD0, float3 b : TEXCOORD0) : SV_Target { return float4(a, b.xy); }
)",
        "the input semantic 'TEXCOORD0' is given to inputs of different layouts"},
    {"InputsOfOneRegisterFloatAndInteger", "ps_5_0", R"(
float4 main(float2 a : TEXCOORD0, nointerpolation int2 b : TEXCOORD0) : SV_Target { return float4(a, b); }
)",
        "the input semantic 'TEXCOORD0' is given to inputs of different layouts"},
    {"InputsOfOneRegisterOneOfThemARowMajorColumn", "ps_5_0", R"(
float4 main(float2 a : TEXCOORD0, row_major float2x1 b : TEXCOORD0) : SV_Target { return float4(a, b._11, b._21); }
)",
        "the input semantic 'TEXCOORD0' is given to inputs of different layouts"},
    // Inputs of one register in its layout are the same value.
    {"InputsOfOneRegisterInItsLayout", "ps_5_0", R"(
float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD0, nointerpolation uint2 c : INDEX,
    nointerpolation int2 d : INDEX) : SV_Target
{
    a = 99;
    return float4(a.x, b.x, c.x, d.y);
}
)",
        nullptr},
};

class StageSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(StageSignatureTest, RefusesRegistersGivenTwice)
{
    const SignatureCase& c = GetParam();
    Compiled code = compileHlsl(c.source, "main", c.target, "s.hlsl");
    if (!c.refusal) {
        EXPECT_EQ(code.result, S_OK) << code.messages;
        return;
    }
    EXPECT_TRUE(FAILED(code.result));
    EXPECT_THAT(code.messages, HasSubstr(std::string("s.hlsl(1,1): error: ") + c.refusal));
}

INSTANTIATE_TEST_SUITE_P(Signatures, StageSignatureTest, ::testing::ValuesIn(kStageSignatureCases),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

} // namespace
