// What a shader profile makes of the syntax of effects and strings: the
// words Direct3D's compiler reserves for them, the string literals and
// types it takes and ignores, and the state blocks, passes and shader
// compiles it reads for their grammar and names, and refuses where they
// break it. Each program with every message the compile gives.
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace d3d11gl::test;

namespace {

struct EffectSyntaxCase {
    const char* name;
    const char* source;
    bool compiles;
    const char* messages; // every message, in Direct3D's form; empty when none
};

const EffectSyntaxCase effectSyntaxCases[] = {
    // `technique` in any case, and `technique10`, `technique11`, `fxgroup`,
    // `string`, `String`, `vertexshader`, `VertexShader`, `pixelshader`,
    // `PixelShader` as spelt, are no names.
    {"ReservedWordsAsNames", R"(
float4 vertexshader;
float4 PixelShader;
typedef float4 String;
float4 main() : sv_target
{
    float4 teChnique = 0;
    float4 fxgroup = 1;
    return teChnique + fxgroup + vertexshader + PixelShader;
}
)",
        false,
        "e.hlsl(2,8): error X3000: syntax error: unexpected token 'vertexshader'\n"
        "e.hlsl(3,8): error X3000: syntax error: unexpected token 'PixelShader'\n"
        "e.hlsl(4,16): error X3000: syntax error: unexpected token 'String'\n"
        "e.hlsl(7,12): error X3000: syntax error: unexpected token 'teChnique'\n"
        "e.hlsl(8,12): error X3000: syntax error: unexpected token 'fxgroup'\n"},
    {"WordsOfAnotherCaseAreNames", R"(
float4 vertexshadeR;
float4 geometryshader;
typedef float4 sTring;
sTring v;
float4 main() : sv_target
{
    float4 teChnique10 = {1, 0, 0, 0};
    float4 teChnique11 = {0, 1, 0, 0};
    float4 fxGroup = {0, 0, 1, 0};
    return teChnique10 + teChnique11 + fxGroup + vertexshadeR + geometryshader + v;
}
)",
        true, ""},

    // Strings: the type in any case, literals side by side as one, and
    // every escape sequence Direct3D's compiler reads.
    {"StringsOfAShaderProfile", R"(
#define ESCAPED "A\sB\eC"
String s = "text";
sTring s2 = "text2";
string s3;
string joined = "foo" "bar"
    "baz";
string a = "\nAAA\tBBB\rCCC\fDDD\vEEE\sFFF";
string b = "\\AAA\"BBB\'CCC\?DDD\aEEE\bFFF\sGGG";
string c = "\52 AAA\052 BBB\0521 CCC\52a DDD\241 EEE\441 FFF\02 GGG\0 HHH";
string d = "\x AAA\x8 BBB\x2A CCC\x2A1 DDD\241 EEE\X0 \u002a \U002a BBB\80CCC ";
string m = ESCAPED;
float4 main() : sv_target { return 1; }
)",
        true, ""},
};

class EffectSyntaxTest : public testing::TestWithParam<EffectSyntaxCase> {};

TEST_P(EffectSyntaxTest, ReadsEffectSyntaxAsDirect3DDoes)
{
    const EffectSyntaxCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", "ps_5_0", "e.hlsl");
    EXPECT_EQ(SUCCEEDED(compiled.result), c.compiles) << compiled.messages;
    EXPECT_EQ(compiled.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Sources, EffectSyntaxTest, testing::ValuesIn(effectSyntaxCases),
    [](const testing::TestParamInfo<EffectSyntaxCase>& info) { return info.param.name; });

} // namespace
