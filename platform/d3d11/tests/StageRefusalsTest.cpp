// What Direct3D's compiler refuses in the inputs and outputs of stages: a
// hull stage's patch constant function that disagrees with its entry point
// on the patches, a write to a patch (constant, as a const array), two
// outputs of one register, an input register read as a vector and as a row
// of a row_major matrix, and the stream output of geometry shaders; each
// with its message, next to what both compilers take.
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
    {"PatchConstantInputPatchOfAnotherCount", "hs_5_0", R"(
struct data { float4 val : VAL; };
struct patch_constant_data { float edges[2] : SV_TessFactor; };
patch_constant_data patch_constant(InputPatch<data, 3> patch)
{
    return (patch_constant_data)0;
}
[domain("isoline")] [outputcontrolpoints(2)] [partitioning("integer")] [outputtopology("point")]
[patchconstantfunc("patch_constant")]
float4 main(InputPatch<data, 2> patch) : POSITION
{
    return 0;
}
)",
        false,
        "r.hlsl(4,56): error: 'patch': the patch constant function's InputPatch holds 3 control points, the entry "
        "point's 2\n"},
    {"PatchConstantOutputPatchOfAnotherCount", "hs_5_0", R"(
struct out_data { float outval : OUTVAL; };
struct patch_constant_data { float edges[2] : SV_TessFactor; };
patch_constant_data patch_constant(OutputPatch<out_data, 3> patch)
{
    return (patch_constant_data)0;
}
[domain("isoline")] [outputcontrolpoints(2)] [partitioning("integer")] [outputtopology("point")]
[patchconstantfunc("patch_constant")]
out_data main()
{
    return (out_data)0;
}
)",
        false,
        "r.hlsl(4,61): error: 'patch': the patch constant function's OutputPatch holds 3 control points, the entry "
        "point's outputcontrolpoints 2\n"},
    {"PatchConstantOutputPatchOfAnotherType", "hs_5_0", R"(
struct data { float4 val : VAL; };
struct out_data { float outval : OUTVAL; };
struct patch_constant_data { float edges[2] : SV_TessFactor; };
patch_constant_data patch_constant(OutputPatch<data, 2> patch)
{
    return (patch_constant_data)0;
}
[domain("isoline")] [outputcontrolpoints(2)] [partitioning("integer")] [outputtopology("point")]
[patchconstantfunc("patch_constant")]
out_data main()
{
    return (out_data)0;
}
)",
        false,
        "r.hlsl(5,57): error: 'patch': the patch constant function's OutputPatch holds 'data', the entry point returns "
        "'out_data'\n"},
    {"PatchConstantOutputPatchRead", "hs_5_0", R"(
struct out_data { float outval : OUTVAL; };
struct patch_constant_data { float edges[2] : SV_TessFactor; };
patch_constant_data patch_constant(OutputPatch<out_data, 2> patch)
{
    patch_constant_data o;
    o.edges[0] = patch[0].outval;
    o.edges[1] = 1;
    return o;
}
[domain("isoline")] [outputcontrolpoints(2)] [partitioning("integer")] [outputtopology("point")]
[patchconstantfunc("patch_constant")]
out_data main()
{
    return (out_data)0;
}
)",
        false,
        "r.hlsl(7,18): error: 'patch': reading the OutputPatch of a patch constant function is not supported: the HLSL "
        "front end leaves the control points it reads undefined\n"},
    {"PatchConstantPatchesOfTheEntryPoint", "hs_5_0", R"(
struct data { float4 val : VAL; };
struct out_data { float outval : OUTVAL; };
struct patch_constant_data { float edges[2] : SV_TessFactor; };
patch_constant_data patch_constant(InputPatch<data, 2> input, OutputPatch<out_data, 2> output)
{
    patch_constant_data o;
    o.edges[0] = input[1].val.x;
    o.edges[1] = 1;
    return o;
}
[domain("isoline")] [outputcontrolpoints(2)] [partitioning("integer")] [outputtopology("point")]
[patchconstantfunc("patch_constant")]
out_data main(InputPatch<data, 2> patch)
{
    return (out_data)0;
}
)",
        true, ""},
    // Of a patch constant function's overloads, Direct3D's compiler takes
    // the last one defined; prototypes of others do not matter.
    {"PatchConstantFunctionOfOverloads", "hs_5_0", R"(
struct patch_constant_data { float edges[2] : SV_TessFactor; };
patch_constant_data patch_constant(float x);
patch_constant_data patch_constant()
{
    return (patch_constant_data)0;
}
patch_constant_data patch_constant(uint x : SV_PrimitiveID)
{
    patch_constant_data o;
    o.edges[0] = x;
    o.edges[1] = 1;
    return o;
}
float patch_constant(uint x, uint y);
[domain("isoline")] [outputcontrolpoints(3)] [partitioning("integer")] [outputtopology("point")]
[patchconstantfunc("patch_constant")]
float4 main() : POSITION
{
    return 0;
}
)",
        true, ""},
    {"PatchElementWritten", "ps_5_0", R"(
float data[2];
float4 main() : SV_TARGET
{
    InputPatch<float, 2> patch = data;
    patch[0] = 3;
    return patch[0];
}
)",
        false, "r.hlsl(6,5): error X3025: l-value specifies const object\n"},
    {"PatchElementsRead", "ps_5_0", R"(
float data[2];
float4 main() : SV_TARGET
{
    OutputPatch<float, 2> patch = data;
    return patch[0] + patch[1];
}
)",
        true, ""},
    {"OutputArrayOfAStructureRepeatsItsSemantic", "vs_5_0", R"(
struct apple { float2 tex : TEXCOORD0; };
void main(float4 pos : POSITION, out apple apples[2], out float4 out_pos : SV_Position)
{
    apples[0].tex = float2(1, 2);
    apples[1].tex = float2(3, 4);
    out_pos = pos;
}
)",
        false,
        "r.hlsl(1,1): error: the output semantic 'TEXCOORD0' is given to more than one output\n"},
    {"TwoOutputsOfOneStructure", "vs_5_0", R"(
struct apple { float2 f : SEMANTIC; };
void main(float4 pos : POSITION, out apple a, out apple b, out float4 out_pos : SV_Position)
{
    a.f = float2(1, 2);
    b.f = float2(3, 4);
    out_pos = pos;
}
)",
        false, "r.hlsl(1,1): error: the output semantic 'SEMANTIC0' is given to more than one output\n"},
    {"RowOfARowMajorMatrixAndAVectorInOneInputRegister", "ps_5_0", R"(
float4 main(in float2 a : TEXCOORD0, row_major float1x2 b : TEXCOORD0) : sv_target
{
    return a.xyxy + b._m00_m01_m00_m01;
}
)",
        false,
        "r.hlsl(1,1): error: the input semantic 'TEXCOORD0' is given to inputs of different layouts\n"},
    {"ColumnOfAMatrixAndAVectorInOneInputRegister", "ps_5_0", R"(
float4 main(in float2 a : TEXCOORD0, float2x1 b : TEXCOORD0) : sv_target
{
    return a.xyxy + b._m00_m10_m00_m10;
}
)",
        true, ""},
    {"GeometryShaderWithStreamOutputOfOneOrThreeArguments", "ps_5_0", R"(
float4 main() : sv_target { return 0; }
GeometryShader gs1 = CompileShader(gs_5_0, main());
GeometryShader gs2 = ConstructGSWithSO(gs1);
GeometryShader gs3 = ConstructGSWithSO(1, 2, 3);
)",
        false, "r.hlsl(4,22): error X3013: 'ConstructGSWithSO': takes 2 or 6 arguments, not 1\n"
            "r.hlsl(5,22): error X3013: 'ConstructGSWithSO': takes 2 or 6 arguments, not 3\n"},
    {"GeometryShaderWithStreamOutputOfTwoOrSixArguments", "ps_5_0", R"(
float4 main() : sv_target { return 0; }
GeometryShader gs2 = ConstructGSWithSO("foo", "bar");
GeometryShader gs3 = ConstructGSWithSO("foo", "bar", float2(42, 42), 3, 4, NULL);
)",
        true, ""},
    {"StreamsSharingRegistersPastTheVertexLimit", "gs_5_0", R"(
struct a { float2 x : X; float3 y : Y; float z : Z; };
struct b { float2 x : X; float4 y : Y; };
[maxvertexcount(147)]
void main(point a vin[1], inout PointStream<a> s1, inout PointStream<b> s2)
{
    s1.Append(vin[0]);
    s2.Append((b)0);
}
)",
        false,
        "r.hlsl(4,17): error: maxvertexcount(147) times the 7 scalars of a vertex is more than the 1024 a geometry "
        "shader may write\n"},
    {"StreamsSharingRegistersWithinTheVertexLimit", "gs_5_0", R"(
struct a { float2 x : X; float3 y : Y; float z : Z; };
struct b { float2 x : X; float4 y : Y; };
[maxvertexcount(146)]
void main(point a vin[1], inout PointStream<a> s1, inout PointStream<b> s2)
{
    s1.Append(vin[0]);
    s2.Append((b)0);
}
)",
        true, ""},
};

class StageRefusalsTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(StageRefusalsTest, RefusesWhatDirect3DRefuses)
{
    const RefusalCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", c.target, "r.hlsl");
    EXPECT_EQ(SUCCEEDED(compiled.result), c.compiles) << compiled.messages;
    EXPECT_EQ(compiled.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Sources, StageRefusalsTest, testing::ValuesIn(refusalCases),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
