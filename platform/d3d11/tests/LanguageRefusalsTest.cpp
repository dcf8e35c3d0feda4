// Declarations, attributes and parameters that Direct3D's compiler refuses
// (and glslang alone would take) are refused with its kind of message at the
// construct; their nearest accepted forms still compile.

#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace d3d11gl::test;

namespace {

struct LanguageCase {
    const char* name;
    const char* source; // a pixel stage, entry point main
    bool compiles;
    const char* messages; // every message, in Direct3D's form
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

const LanguageCase kLanguageCases[] = {
    // Predefined type names: a global of one is refused; a local is the
    // program's own.
    {"GlobalVariableNamedAsAType", R"(
float4 float;
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(2,8): error X3000: syntax error: unexpected token 'float'\n"},
    {"GlobalTypedefNamedAsAType", R"(
typedef float2 matrix;
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(2,16): error X3000: syntax error: unexpected token 'matrix'\n"},
    {"GlobalTypedefsOneNamedAsAType", R"(
typedef float3 pair, half3[2];
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(2,22): error X3000: syntax error: unexpected token 'half3'\n"},
    {"LocalsNamedAsTypes", R"(
typedef vector<float, 2> pair, Pair;
float4 main() : SV_Target
{
    pair p = {1, 2};
    float4 float = float4(p, 3, 4);
    return float;
}
)",
        true, ""},
    {"MatrixAndVectorOfAnotherCaseAsTypes", R"(
Matrix m;
VECTOR v;
float4 main() : SV_Target { return m[0] + v; }
)",
        true, ""},
    // `Matrix` and `Vector` of another case are float4x4 and float4, not
    // the templates.
    {"MatrixTemplateOfAnotherCase", R"(
Matrix<float, 2, 2> m;
float4 main() : SV_Target { return m[0].xyxy; }
)",
        false, "l.hlsl(2,7): error X3000: syntax error: unexpected token '<'\n"},
    {"VectorTemplateOfAnotherCase", R"(
float4 main() : SV_Target
{
    VECTOR<float, 2> v = 1;
    return v.xyxy;
}
)",
        false, "l.hlsl(4,11): error X3000: syntax error: unexpected token '<'\n"},
    // The effect type `texture`, in any case, declares variables a shader
    // profile leaves out; a typedef of one of its spellings is the
    // program's own type.
    {"EffectTextureVariables", R"(
typedef float4 texturE;
Texture tex1;
texture tex2, tex3 : register(t1);
teXture tex4;
texturE var;
float4 main() : SV_Target { return var; }
)",
        true, ""},
    {"EffectTextureVariableRead", R"(
texture tex;
float4 main() : SV_Target { return tex; }
)",
        false, "l.hlsl(3,36): error X3000: 'tex': a variable of the effect type 'texture' names a texture only in an "
               "effect's sampler state; a shader reads a texture object (Texture1D, Texture2D, Texture3D, TextureCube "
               "...)\n"},
    // `noise` is for texture shaders: a shader profile refuses a call its
    // entry point reaches, and checks only the arguments of one it leaves
    // out.
    {"NoiseInAFunctionNotReached", R"(
float s;
float1 s1;
float4 v;
int2 i;
float unused()
{
    return noise(s) + noise(s1) + noise(v) + noise(i);
}
float4 main() : SV_Target { return 1; }
)",
        true, ""},
    {"NoiseOfAMatrixInAFunctionNotReached", R"(
float2x2 m;
float unused() { return noise(m); }
float4 main() : SV_Target { return 1; }
)",
        false, "l.hlsl(3,25): error X3013: 'noise': no matching 1 parameter intrinsic function\n"},
    {"NoiseReachedFromTheEntryPoint", R"(
float4 v;
float shade(float4 x) { return noise(x); }
float4 main() : SV_Target { return shade(v) + noise(v.x); }
)",
        false,
        "l.hlsl(3,32): error: 'noise': the intrinsic function is available to texture shaders only, not to ps_5_0\n"
        "l.hlsl(4,47): error: 'noise': the intrinsic function is available to texture shaders only, not to ps_5_0\n"},
    // A constant index past an array's end is refused in code that stays,
    // and taken in a branch removed as dead.
    {"ConstantIndexPastTheEndInDeadCode", R"(
float4 main() : SV_Target
{
    static float4 arr[4];
    bool never = false;
    if (never)
    {
        arr[100] = 0;
        return arr[100];
    }
    return 0;
}
)",
        true, ""},
    {"ConstantIndexPastTheEndInCodeKept", R"(
float4 v;
float4 main() : SV_Target
{
    static float4 arr[4];
    if (v.x > 0)
        return arr[4] + arr[1];
    return 0;
}
)",
        false, "l.hlsl(7,19): error X3504: array index out of bounds\n"},
    // `struct` names a structure, never a typedef's name; a structure
    // without a name must declare a variable.
    {"StructKeywordBeforeATypedefOfAScalar", R"(
typedef float myfloat;
struct myfloat a;
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(3,8): error X3000: syntax error: 'myfloat' is a typedef, not a structure\n"},
    {"StructKeywordBeforeATypedefOfAStructure", R"(
struct apple { float4 f; };
typedef struct apple myapple;
struct myapple a;
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(4,8): error X3000: syntax error: 'myapple' is a typedef, not a structure\n"},
    {"UnnamedStructureDeclaringNothing", R"(
struct
{
    float4 a;
};
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(2,1): error X3000: syntax error: an unnamed structure must declare a variable\n"},
    {"StructKeywordBeforeAStructure", R"(
struct apple { float4 f; };
typedef struct { float4 g; } pear;
struct { float4 h; } plum = {float4(1, 2, 3, 4)};
float4 main() : SV_Target
{
    struct apple a = {float4(1, 2, 3, 4)};
    pear p = {a.f};
    return a.f + p.g + plum.h;
}
)",
        true, ""},
    // An output parameter is the caller's variable: it has no default.
    {"OutParameterWithADefault", R"(
float pick(float a, out float b = 1.0)
{
    b = a;
    return b;
}
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(2,31): error X3000: 'b': output parameters cannot have default values\n"},
    {"InoutParameterWithADefault", R"(
float pick(float a, inout float b = 1.0, float c = 2)
{
    b += a;
    return b;
}
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(2,33): error X3000: 'b': output parameters cannot have default values\n"},
    {"InParametersWithDefaults", R"(
float pick(out float b, float a = 1.0, in float c = 2)
{
    b = a + c;
    return b;
}
float4 main() : SV_Target { float b; return pick(b); }
)",
        true, ""},
    // An array sized by its initializer takes whole elements.
    {"ImplicitArrayWithAPartFilledElement", R"(
float4 main() : SV_Target
{
    float4 arr[] = {10, 20, 30, 40, 50, 60, 70};
    return arr[0];
}
)",
        false,
        "l.hlsl(4,12): error X3000: 'arr': 7 values do not fill whole elements of 'float4' (an array of implicit "
        "size)\n"},
    {"ImplicitArrayOfWholeElements", R"(
float4 main() : SV_Target
{
    float2x2 arr[] = {10, 20, 30, 40, -50, 60, 70, 80};
    return float4(arr[1][0], arr[0][1]);
}
)",
        true, ""},
    // numthreads is ignored on a pixel stage, but its arguments are still
    // read; any other attribute belongs to a function or a statement.
    {"NumthreadsOfAnUndeclaredName", R"(
[numthreads(f)]
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(2,13): error X3004: undeclared identifier 'f'\n"},
    {"NumthreadsOfAShortConstructor", R"(
[numthreads(float2(1))]
float4 main() : SV_Target { return 0; }
)",
        false, "l.hlsl(2,13): error X3014: incorrect number of arguments to numeric-type constructor\n"},
    {"NumthreadsOfDeclaredNamesAndWholeConstructors", R"(
uniform float4 f;
[numthreads(1, "one", 3 + 9, -9.8e4, -float2(1, 2), f)]
float4 main() : SV_Target { return f; }
)",
        true, ""},
    {"AttributeOnAGlobalVariable", R"(
[one]
float4 f;
float4 main() : SV_Target { return f; }
)",
        false,
        "l.hlsl(2,2): warning: 'one' : unrecognized attribute\n"
        "l.hlsl(2,2): error X3000: syntax error: attribute 'one' on a variable's declaration; attributes apply to "
        "functions and statements\n"},
    // A single column is no row: neither converts implicitly to the other,
    // and a vector of several elements is a row.
    {"SingleColumnReturnedFromARow", R"(
float3x1 column()
{
    return float1x3(0.4, 0.3, 0.2);
}
float4 main() : SV_Target { return float4(column(), 0); }
)",
        false, "l.hlsl(4,12): error X3017: cannot implicitly convert from 'float1x3' to 'float3x1'\n"},
    {"SingleColumnReturnedFromAVector", R"(
float3x1 column(float4 v)
{
    return v;
}
float4 main() : SV_Target { return float4(column(1), 0); }
)",
        false, "l.hlsl(4,12): error X3017: cannot implicitly convert from 'float4' to 'float3x1'\n"},
    {"SingleRowInitialisedFromAColumn", R"(
float4 main() : SV_Target
{
    float4x1 c = float4x1(1, 2, 3, 4);
    float1x3 r = c;
    return float4(r, 0);
}
)",
        false, "l.hlsl(5,18): error X3017: cannot implicitly convert from 'float4x1' to 'float1x3'\n"},
    {"SingleRowsAndColumnsFromTheirOwnShapes", R"(
float3 v(float4x1 c) { return c; }
float3x1 column(float4x1 c) { float3x1 same = float3(c[0], c[1], c[2]); return c; }
float1x3 row(float4 c) { return c; }
float1x3 longRow(float1x4 c) { float1x3 r = c; return r; }
float4 main() : SV_Target
{
    return float4(v(1) + column(2) + row(3) + longRow(4), 0);
}
)",
        true,
        "l.hlsl(2,31): warning X3206: implicit truncation of vector type\n"
        "l.hlsl(3,80): warning X3206: implicit truncation of vector type\n"
        "l.hlsl(4,33): warning X3206: implicit truncation of vector type\n"
        "l.hlsl(5,45): warning X3206: implicit truncation of vector type\n"},
    // A variable given to an out or inout parameter takes the parameter's
    // value back: not into more components than it has, and through one
    // cast of as many components as the parameter, which may narrow it.
    {"OutScalarParameterGivenAVector", R"(
void fun(out float f) { f = 1; }
float4 main() : SV_Target { float4 p = 0; fun(p); return p; }
)",
        false, "l.hlsl(3,47): error: 'fun': argument 1 of type 'float4' cannot take back the value of its out or inout "
               "parameter of type 'float'\n"},
    {"OutParameterGivenACastOfACast", R"(
void fun(out float4 f) { f = 1; }
float4 main() : SV_Target { float4 p = 0; fun((float4)(int4)p); return p; }
)",
        false, "l.hlsl(3,47): error: 'fun': argument 1 is a cast to 'float4' that its out or inout parameter of type "
               "'float4' cannot be written back through\n"},
    {"BuiltInFunctionsWritingThroughCasts", R"(
float4 main() : SV_Target
{
    float s, c, i;
    sincos(0.5, (float)s, c);
    float f = modf(2.5, (int)i);
    return float4(s, c, f, i);
}
)",
        false, "l.hlsl(5,17): error: 'sincos': argument 2 is a cast to 'float', which the value this built-in function "
               "writes cannot be written back through\n"
               "l.hlsl(6,25): error: 'modf': argument 2 is a cast to 'int', which the value this built-in function "
               "writes cannot be written back through\n"},
    {"OutParametersGivenNarrowingAndIntegerCasts", R"(
void fun(out float f, inout int2 i) { f = 1; i += 2; }
float4 main() : SV_Target { float4 p = 0; fun((float)p, (int2)p.zw); return p; }
)",
        true, ""},
};

class LanguageRefusalsTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageRefusalsTest, CompilesOrGivesDirect3DsMessages)
{
    const LanguageCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", "ps_5_0", "l.hlsl");
    EXPECT_EQ(SUCCEEDED(compiled.result), c.compiles) << compiled.messages;
    if (c.compiles || *c.messages) {
        EXPECT_EQ(compiled.messages, c.messages);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, LanguageRefusalsTest, testing::ValuesIn(kLanguageCases),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

} // namespace
