// Programs on which glslang 12 crashed the compiler helper: each compiles
// as Direct3D compiles it, or is refused with a message at the construct,
// and the helper lives on.

#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace d3d11gl::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct CrashCase {
    const char* name;
    const char* target;
    const char* source; // entry point main
    const char* message; // nullptr: compiles
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

const CrashCase kCrashCases[] = {
    // A compute stage's group size means nothing on these stages; Direct3D's
    // compiler ignores it, whatever its numbers.
    {"NumthreadsWithoutNumbersOnAPixelStage", "ps_5_0", "[numthreads]\nfloat4 main() : sv_target { return 0; }\n",
        nullptr},
    {"NumthreadsInSpacesOnAPixelStage", "ps_5_0", "  [ numthreads ]\nfloat4 main() : sv_target { return 0; }\n",
        nullptr},
    {"NumthreadsOfOneNumberOnAPixelStage", "ps_5_0", "[numthreads(1)]\nfloat4 main() : sv_target { return 0; }\n",
        nullptr},
    {"NumthreadsOnADeclarationAndTheDefinition", "ps_5_0",
        "[numthreads]\nfloat4 main();\n[numthreads(2, 2, 1)]\nfloat4 main() : sv_target { return 0; }\n", nullptr},
    {"NumthreadsOnAVertexStage", "vs_5_0",
        "[numthreads(8, 8, 1)]\nfloat4 main(float4 p : POSITION) : SV_Position { return p; }\n", nullptr},
    {"NumthreadsWithAnEmptyList", "ps_5_0", "[numthreads()]\nfloat4 main() : sv_target { return 0; }\n",
        "test.hlsl(1,13): error X3000: syntax error: unexpected token ')'"},
    {"NumthreadsWithAnEmptyArgument", "ps_5_0", "[numthreads(1,)]\nfloat4 main() : sv_target { return 0; }\n",
        "test.hlsl(1,15): error X3000: syntax error: unexpected token ')'"},
    // A parameter list with no body after it.
    {"FunctionHeaderFollowedByAStatement", "ps_5_0",
        "float f(float x)\ny = f(y);\nfloat4 main() : SV_Target { return 1; }\n",
        "test.hlsl(2,1): error X3000: syntax error: unexpected token 'y'"},
    {"FunctionHeaderFollowedByAnotherFunction", "ps_5_0",
        "float g(float x)\nfloat4 main() : SV_Target { return 1; }\n",
        "test.hlsl(2,1): error X3000: syntax error: unexpected token 'float4'"},
    // `unsigned` before a typedef's alias of a type with no unsigned form: an
    // array of int, uint (`unsigned uint` is refused below Shader Model 6),
    // float, a structure; at the global scope and in a function.
    {"UnsignedBeforeAnAliasOfAnIntArray", "ps_5_0",
        "typedef int Int[2];\nunsigned Int var;\nfloat4 main() : sv_target { return 0; }\n",
        "test.hlsl(2,1): error X3000: 'unsigned' cannot modify 'Int', a typedef of int array: only int scalar, vector "
        "and matrix types have an unsigned form"},
    {"UnsignedBeforeAnAliasOfAnInt2Array", "ps_5_0",
        "typedef int2 Int2, Pairs[3];\nfloat4 main() : sv_target { unsigned Pairs v = (Pairs)0; return v[0].x; }\n",
        "test.hlsl(2,29): error X3000: 'unsigned' cannot modify 'Pairs', a typedef of int2 array: only int scalar, "
        "vector and matrix types have an unsigned form"},
    {"UnsignedBeforeAnAliasOfUint", "ps_5_0",
        "typedef uint U;\nunsigned U var;\nfloat4 main() : sv_target { return 0; }\n",
        "test.hlsl(2,1): error X3000: 'unsigned' cannot modify 'U', a typedef of uint: only int scalar, vector and "
        "matrix types have an unsigned form"},
    {"UnsignedBeforeAnAliasOfFloat2", "ps_5_0",
        "typedef float2 F;\nfloat4 main() : sv_target { unsigned F v = 1; return v.x; }\n",
        "test.hlsl(2,29): error X3000: 'unsigned' cannot modify 'F', a typedef of float2: only int scalar, vector and "
        "matrix types have an unsigned form"},
    {"UnsignedBeforeAnAliasOfAStructure", "ps_5_0",
        "struct S { int a; };\ntypedef S T;\nunsigned T var;\nfloat4 main() : sv_target { return 0; }\n",
        "test.hlsl(3,1): error X3000: 'unsigned' cannot modify 'T', a typedef of S: only int scalar, vector and "
        "matrix types have an unsigned form"},
    // A global variable given the name of a typedef before it (glslang's
    // parse read `uint Int var` so and crashed on its message).
    {"GlobalNamedAsATypedef", "ps_5_0", "typedef int Int;\nuint Int var;\nfloat4 main() : sv_target { return 0; }\n",
        "test.hlsl(2,"},
    // The render target's sample count and sample positions, defined for a
    // pixel stage of Shader Model 4.1 or 5 only (HlslConstructsTest): in
    // another stage, below 4.1, or in a program that defines a function of
    // either name, refused at the name's first call or definition.
    {"RenderTargetSampleCountBelowShaderModel41", "ps_4_0",
        "float4 main() : sv_target\n{\n    return float4(GetRenderTargetSampleCount(), 0, 0, 0);\n}\n",
        "test.hlsl(3,19): error: 'GetRenderTargetSampleCount' : the render target's sample count and sample positions are "
        "not supported by this HLSL compiler"},
    {"RenderTargetSampleCountIndexedInAVertexStage", "vs_5_0",
        "float4 main() : sv_position { return GetRenderTargetSampleCount()[0]; }\n",
        "test.hlsl(1,38): error: 'GetRenderTargetSampleCount' : the render target's sample count and sample positions "
        "are not supported by this HLSL compiler"},
    {"RenderTargetSamplePositionBesideAFunctionOfItsName", "ps_5_0",
        "float2 GetRenderTargetSamplePosition(float2 a, float2 b) { return a + b; }\n"
        "float4 main() : sv_target { return float4(GetRenderTargetSamplePosition(1), 0, 0); }\n",
        "test.hlsl(1,8): error: 'GetRenderTargetSamplePosition' : the render target's sample count and sample "
        "positions are not supported by this HLSL compiler"},
    // A function's result of a one-component vector type takes one index
    // (HlslConstructsTest); the element it gives is a scalar, which takes
    // none.
    {"OneComponentVectorResultIndexedTwice", "ps_5_0",
        "float1 f() { return 2; }\nfloat4 main() : sv_target { return f()[0][0]; }\n",
        "X3121: array, matrix, vector, or indexable object type expected in index expression"},
    // Strings as parameters or their defaults.
    {"StringParameterWithADefault", "ps_5_0", "float4 main(string s = \"foobar\") : sv_target { return 0; }\n",
        "test.hlsl(1,13): error X3000: a parameter of 'main' is a string"},
    {"StringInAStructuresDefault", "ps_5_0",
        "struct apple { float a; };\nfloat4 main(struct apple ap = {1, \"foobar\"}) : sv_target { return ap.a; }\n",
        "test.hlsl(2,35): error X3000: a parameter of 'main' is a string"},
    // A string member of a structure, used or not, named or not.
    {"StringMemberOfAStructure", "ps_5_0",
        "struct\n{\n    float a;\n    string b;\n} apple = {1, \"foobar\"};\n"
        "float4 main() : sv_target { return apple.a; }\n",
        "test.hlsl(4,5): error X3000: 'b': a member of a structure cannot be a string"},
    {"StringMemberOfAnUnusedStructure", "ps_5_0",
        "struct S { float a; String b; };\nfloat4 main() : sv_target { return 1; }\n",
        "test.hlsl(1,21): error X3000: 'b': a member of a structure cannot be a string"},
    // msad4 is Shader Model 5's; a program's own function of its name would
    // meet glslang's msad4.
    {"Msad4", "ps_5_0",
        "float4 main() : SV_Target { uint4 r = msad4(1u, uint2(2u, 3u), uint4(0, 0, 0, 0)); return float4(r); }\n",
        nullptr},
    {"Msad4BelowShaderModel5", "ps_4_0",
        "float4 main() : SV_Target { uint4 r = msad4(1u, uint2(2u, 3u), uint4(0, 0, 0, 0)); return float4(r); }\n",
        "test.hlsl(1,39): error X3004: 'msad4': intrinsic function needs Shader Model 5 (target ps_4_0)"},
    {"FunctionNamedMsad4", "ps_5_0",
        "uint4 msad4(uint a, uint2 b, uint4 c) { return c; }\n"
        "float4 main() : SV_Target { uint4 r = msad4(1u, uint2(2u, 3u), uint4(0, 0, 0, 0)); return float4(r); }\n",
        "test.hlsl(1,7): error: 'msad4' : a function of the intrinsic msad4's name is not supported by this HLSL "
        "compiler"},
    // Entry parameters of a geometry stage: input primitives are arrays,
    // outputs are streams, other inputs system values.
    {"GeometryStageOfEveryKindOfParameter", "gs_5_0", R"(
struct V { float4 pos : SV_Position; };
[maxvertexcount(3)]
void main(triangle V vin[3], uint id : SV_PrimitiveID, inout TriangleStream<V> s)
{
    s.Append(vin[id % 3]);
}
)",
        nullptr},
    {"GeometryInputPrimitiveThatIsNoArray", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(4)]\nvoid main(point V vin)\n{\n}\n",
        "test.hlsl(3,11): error: 'vin' : the input primitive of a geometry stage must be an array"},
    {"GeometryParameterThatIsNoPrimitive", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\nstruct W { float4 x : X; };\n[maxvertexcount(4)]\n"
        "void main(W data2, line V vin[2])\n{\n}\n",
        "test.hlsl(4,11): error: 'data2' : a parameter of a geometry stage must be an input primitive"},
    {"GeometryStreamInsideAStructure", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\nstruct S { TriangleStream<V> so; float4 val; };\n"
        "[maxvertexcount(4)]\nvoid main(inout struct S vout, point V vin[1])\n{\n}\n",
        "test.hlsl(4,11): error: 'vout' : a geometry stage's output must be a PointStream"},
    {"HullControlPointFunctionWithAnOutputParameter", "hs_5_0", R"(
struct data { float4 val : VAL; };
struct patch_constant_data { float edges[2] : SV_TessFactor; };
patch_constant_data patch_constant() { return (patch_constant_data)0; }
[domain("isoline")]
[outputcontrolpoints(3)]
[partitioning("integer")]
[outputtopology("point")]
[patchconstantfunc("patch_constant")]
void main(out data ret, InputPatch<data, 3> input)
{
    ret.val = 0;
}
)",
        "test.hlsl(10,11): error: 'ret' : a hull stage's control-point function has no output parameters"},
    // Case labels are constant expressions.
    {"CaseLabelOfAVariable", "ps_5_0", R"(
uint4 v;
float4 main() : sv_target
{
    float4 c = 1;
    uint a = 1;
    switch (v.x)
    {
    case 1 + a:
        c += 0.1f;
        break;
    case 0:
        c += 0.2f;
        break;
    }
    return c;
}
)",
        "test.hlsl(9,14): error: 'a' : a case label must be a constant expression"},
    {"CaseLabelsOfConstantsAndCasts", "ps_5_0", R"(
static const uint TWO = 2;
uint4 v;
float4 main() : sv_target
{
    switch (v.x)
    {
    case TWO: return 1;
    case (uint)3 + 1: return 2;
    default: return 0;
    }
}
)",
        nullptr},
    // A global is known from its declaration on.
    {"GlobalUsedAboveItsDeclaration", "ps_5_0",
        "float4 main() : sv_target\n{\n    return x;\n}\nfloat4 x;\n",
        "test.hlsl(3,12): error X3004: undeclared identifier 'x'"},
    {"ParameterAndLocalNamedAsALaterGlobal", "ps_5_0",
        "float f(float x) { return x * 2; }\nfloat g() { float y = 3; return y; }\n"
        "float4 main() : sv_target { return f(1) + g(); }\nfloat x;\nfloat y;\n",
        nullptr},
};

class ParseCrashRefusalsTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(ParseCrashRefusalsTest, CompilesOrIsRefusedWithoutACrash)
{
    const CrashCase& c = GetParam();
    const Compiled compiled = compileHlsl(c.source, "main", c.target);
    EXPECT_THAT(compiled.messages, Not(HasSubstr("crashed"))) << compiled.messages;
    if (!c.message) {
        EXPECT_EQ(compiled.result, S_OK) << compiled.messages;
        return;
    }
    EXPECT_TRUE(FAILED(compiled.result));
    EXPECT_THAT(compiled.messages, HasSubstr(c.message)) << compiled.messages;
}

INSTANTIATE_TEST_SUITE_P(Programs, ParseCrashRefusalsTest, ::testing::ValuesIn(kCrashCases),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

} // namespace
