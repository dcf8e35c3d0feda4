// What a shader profile makes of the syntax of effects and strings: the
// words Direct3D's compiler reserves for them, the string literals and
// types it takes and ignores, and the state blocks, passes and shader
// compiles it reads for their grammar and names, and refuses where they
// break it. Each program with every message the compile gives.
#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/d3dcompiler.h"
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
float4 pixelshader(float4 technique11) { return technique11; }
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
        "e.hlsl(5,8): error X3000: syntax error: unexpected token 'pixelshader'\n"
        "e.hlsl(5,27): error X3000: syntax error: unexpected token 'technique11'\n"
        "e.hlsl(8,12): error X3000: syntax error: unexpected token 'teChnique'\n"
        "e.hlsl(9,12): error X3000: syntax error: unexpected token 'fxgroup'\n"},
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

    // The blocks of an array of samplers: one level deep, no trailing
    // comma, one block for each element.
    {"StateBlockListsOfAnotherShape", R"(
sampler one[2] { { Filter = POINT; } };
sampler four[2][2] { {}, {} };
sampler comma[2] { { Filter = POINT; }, { Filter = POINT; }, };
sampler deep[2] { { { Filter = POINT; } }, {} };
float4 main() : sv_target { return 0; }
)",
        false,
        "e.hlsl(2,16): error X3000: a list of 1 state block for 2 elements\n"
        "e.hlsl(3,20): error X3000: a list of 2 state blocks for 4 elements\n"
        "e.hlsl(4,62): error X3000: syntax error: unexpected token '}'\n"
        "e.hlsl(5,21): error X3000: syntax error: unexpected token '{'\n"},
    // A name the program does not declare is a constant integer in a state
    // block; a call names a function declared, with its arguments; the state
    // functions of a block or a pass are known by name and count.
    {"StateBlockValuesOfUnknownNames", R"(
float3 v;
float4 two(float4 a, float4 b) { return a + b; }
float4 pair(float p[2]) { return p[0]; }
sampler a { Border = missing(); };
sampler b { Border = two(foo); };
sampler c { Border = pair(foo); };
DepthStencilState d { Depth = foo[1]; };
DepthStencilState e { Depth = foo.y; };
DepthStencilState f { Depth = v.w; };
technique11
{
    pass
    {
        SetSomeState();
        Depth = SetPixelShader(ps);
        SetBlendState(1, 2);
    }
}
float4 main() : sv_target { return 0; }
)",
        false,
        "e.hlsl(5,22): error X3004: undeclared identifier 'missing'\n"
        "e.hlsl(6,22): error X3013: 'two': no matching 1 parameter function\n"
        "e.hlsl(7,27): error X3017: cannot convert from 'const int' to 'float[2]'\n"
        "e.hlsl(8,31): error X3121: array, matrix, vector, or indexable object type expected in index expression\n"
        "e.hlsl(9,31): error X3018: invalid subscript 'y'\n"
        "e.hlsl(10,31): error X3018: invalid subscript 'w'\n"
        "e.hlsl(15,9): error X3004: undeclared identifier 'SetSomeState'\n"
        "e.hlsl(16,17): error X3004: undeclared identifier 'SetPixelShader'\n"
        "e.hlsl(17,9): error X3013: 'SetBlendState': no matching 2 parameter function\n"},
    {"StateBlockValuesDirect3DTakes", R"(
float3 v;
float4 arr[3];
float4 two(float4 a, float4 b) { return a + b; }
sampler a { Border = two(foo, bar) + p * q; Filter = foo.x; Depth = v.z; Arr = arr[90]; dogs[3] = {1, {2, bar}}; };
sampler list[2][2] { { Filter = POINT; }, {}, {}, { Filter = LINEAR; } };
sampler one { { Filter = POINT; } };
DepthStencilState d { SetDepthStencilState(foo, 2); OMSetRenderTargets(a, b, c); };
float4 main() : sv_target { return 0; }
)",
        true, ""},

    // Shader variables and compiles: a profile, the function's uniform
    // parameters, names declared outside a block, initializers that are
    // compiles or braces, none inside a function; groups of techniques of a
    // version.
    {"ShaderCompilesOfAnotherShape", R"(
float g;
float4 f(uniform float4 a, float4 b : COLOR0, uniform float4 c = 1) : sv_target { return a + b + c; }
PixelShader p1 = CompileShader(ps_4_0, f(g, g, g));
PixelShader p2 = CompileShader(ps_4_0, f(missing));
PixelShader p3 = CompileShader(ps_6_0, f(g));
PixelShader p4 = compile xs_4_0 f(g);
PixelShader p5 = p1;
PixelShader p6 = 42;
float4 main() : sv_target
{
    VertexShader local = compile vs_4_0 f(g);
    return 0;
}
fxgroup G { technique { } }
technique10 T { pass { PixelShader = compile ps_4_0 f(g, g, g); } }
)",
        false,
        "e.hlsl(4,40): error X3013: 'f': no matching 3 parameter function of uniform parameters\n"
        "e.hlsl(5,42): error X3004: undeclared identifier 'missing'\n"
        "e.hlsl(6,32): error X3000: syntax error: unexpected token 'ps_6_0'\n"
        "e.hlsl(7,26): error X3000: syntax error: unexpected token 'xs_4_0'\n"
        "e.hlsl(8,18): error X3000: 'p5': initializer must be literal expressions\n"
        "e.hlsl(9,18): error X3017: cannot implicitly convert from 'const int' to 'PixelShader'\n"
        "e.hlsl(12,26): error X3000: 'local': object literals are not allowed inside functions\n"
        "e.hlsl(15,13): error X3000: syntax error: unexpected token 'technique'\n"
        "e.hlsl(16,53): error X3013: 'f': no matching 3 parameter function of uniform parameters\n"},
    {"ShaderCompilesDirect3DTakes", R"(
float g;
float4 f(uniform float4 a, float4 b : COLOR0, uniform float4 c = 1) : sv_target { return a + b + c; }
PixelShader p1 = CompileShader(ps_4_0, f(g));
PixelShader p2 = compile ps_5_0 f(g, g);
PixelShader p3 = {42};
technique10 T
{
    pass
    {
        PixelShader = compile ps_4_0 f(undeclaredInAPass);
        SetPixelShader(CompileShader(ps_5_0, f(x, y)));
    }
}
fxgroup G { technique11 { pass { } } }
float4 main() : sv_target { return g; }
)",
        true, ""},
    // A global's initializer that holds a compile is taken, and gives the
    // variable no default value (EffectSyntaxTest.InitializerOfACompile...).
    {"InitializersHoldingCompiles", R"(
float g;
float4 fun(uniform float r) : sv_target { return r; }
float one = {CompileShader(ps_4_0, fun(g))};
float4 four = {1, 2, compile ps_4_0 fun(g), 4};
struct S
{
    float4 f;
    PixelShader ps;
} s = {1, 2, 3, 4, compile ps_4_0 fun(g * g)};
technique { pass { PixelShader = s.ps; } }
float4 main() : sv_target { return one + four + s.f; }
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

// The variables whose initializers hold a compile are constants of
// $Globals in their places, with no default value; the next one keeps its.
TEST(EffectSyntaxReflectionTest, InitializerOfACompileGivesNoDefaultValue)
{
    Compiled compiled = compileHlsl(R"(
float4 fun() : sv_target { return 0; }
float one = {CompileShader(ps_4_0, fun())};
float4 four = {1, 2, compile ps_4_0 fun(), 4};
float after = 3;
float4 main() : sv_target { return one + four + after; }
)",
        "main", "ps_5_0", "e.hlsl");
    ASSERT_TRUE(SUCCEEDED(compiled.result)) << compiled.messages;
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    ID3D11ShaderReflectionConstantBuffer* globals = reflection->GetConstantBufferByName("$Globals");
    D3D11_SHADER_BUFFER_DESC buffer{};
    ASSERT_EQ(globals->GetDesc(&buffer), S_OK);
    ASSERT_EQ(buffer.Variables, 3u);
    const char* names[] = {"one", "four", "after"};
    const UINT offsets[] = {0, 16, 32};
    const bool defaults[] = {false, false, true};
    for (UINT i = 0; i < 3; ++i) {
        D3D11_SHADER_VARIABLE_DESC variable{};
        ASSERT_EQ(globals->GetVariableByIndex(i)->GetDesc(&variable), S_OK);
        EXPECT_STREQ(variable.Name, names[i]);
        EXPECT_EQ(variable.StartOffset, offsets[i]) << names[i];
        EXPECT_EQ(variable.DefaultValue != nullptr, defaults[i]) << names[i];
    }
    reflection->Release();
}

} // namespace
