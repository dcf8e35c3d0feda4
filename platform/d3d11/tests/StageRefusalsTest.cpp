// What Direct3D's compiler refuses in the inputs and outputs of stages: a
// hull stage's patch constant function that disagrees with its entry point
// on the patches, a write to a patch (constant, as a const array), two
// outputs of one register, an input register read as a vector and as a row
// of a row_major matrix, and the stream output of geometry shaders; each
// with its message, next to what both compilers take.
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        true, ""},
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
        "r.hlsl(3,44): error: the output semantic 'TEXCOORD0' is given to more than one output\n"},
    {"TwoOutputsOfOneStructure", "vs_5_0", R"(
struct apple { float2 f : SEMANTIC; };
void main(float4 pos : POSITION, out apple a, out apple b, out float4 out_pos : SV_Position)
{
    a.f = float2(1, 2);
    b.f = float2(3, 4);
    out_pos = pos;
}
)",
        false, "r.hlsl(3,57): error: the output semantic 'SEMANTIC0' is given to more than one output\n"},
    {"RowOfARowMajorMatrixAndAVectorInOneInputRegister", "ps_5_0", R"(
float4 main(in float2 a : TEXCOORD0, row_major float1x2 b : TEXCOORD0) : sv_target
{
    return a.xyxy + b._m00_m01_m00_m01;
}
)",
        false,
        "r.hlsl(2,57): error: the input semantic 'TEXCOORD0' is given to inputs of different layouts\n"},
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

// The attributes of a hull shader's entry point over their values: each of
// domain, partitioning, outputtopology, outputcontrolpoints and
// patchconstantfunc is required; the domain is tri, quad or isoline; the
// partitioning integer, fractional_even, fractional_odd or pow2; the output
// topology point, line or triangle_cw/ccw, where line goes with isolines only
// and the triangles with triangles and quads only; 0 to 32 output control
// points; the patch constant function is a function of the program other
// than the entry point. pow2 is valid in Direct3D and refused here (no
// power-of-two spacing in OpenGL), with a message at its attribute.
struct HullAttributes {
    std::string domain = "tri";
    std::string partitioning = "integer";
    std::string topology = "triangle_cw";
    std::string points = "3";
    std::string constant = "patch_constant";
    bool omitted[5] = {}; // domain, partitioning, outputtopology, outputcontrolpoints, patchconstantfunc
};

std::vector<std::pair<std::string, HullAttributes>> hullAttributeRows()
{
    std::vector<std::pair<std::string, HullAttributes>> rows;
    for (const char* domain : {"tri", "quad", "isoline", "triangle", "Tri"})
        for (const char* topology : {"point", "line", "triangle_cw", "triangle_ccw", "triangle"}) {
            HullAttributes a;
            a.domain = domain;
            a.topology = topology;
            rows.push_back({std::string("domain_") + domain + "_topology_" + topology, a});
        }
    for (const char* partitioning : {"integer", "fractional_even", "fractional_odd", "pow2", "even"}) {
        HullAttributes a;
        a.partitioning = partitioning;
        rows.push_back({std::string("partitioning_") + partitioning, a});
    }
    for (const char* points : {"0", "1", "16", "32", "33", "64"}) {
        HullAttributes a;
        a.points = points;
        rows.push_back({std::string("outputcontrolpoints_") + points, a});
    }
    for (const char* constant : {"patch_constant", "main"}) {
        HullAttributes a;
        a.constant = constant;
        rows.push_back({std::string("patchconstantfunc_") + constant, a});
    }
    const char* names[] = {"domain", "partitioning", "outputtopology", "outputcontrolpoints", "patchconstantfunc"};
    for (int i = 0; i < 5; ++i) {
        HullAttributes a;
        a.omitted[i] = true;
        rows.push_back({std::string("without_") + names[i], a});
    }
    return rows;
}

class HullAttributeTest : public testing::TestWithParam<std::pair<std::string, HullAttributes>> {};

TEST_P(HullAttributeTest, TakesWhatDirect3DTakes)
{
    const HullAttributes& a = GetParam().second;
    // Line 5 onwards holds one attribute a line, in this order.
    const std::string lines[5] = {"[domain(\"" + a.domain + "\")]", "[partitioning(\"" + a.partitioning + "\")]",
        "[outputtopology(\"" + a.topology + "\")]", "[outputcontrolpoints(" + a.points + ")]",
        "[patchconstantfunc(\"" + a.constant + "\")]"};
    const size_t edges = a.domain == "isoline" ? 2 : a.domain == "quad" ? 4 : 3;
    std::string source = "struct V { float4 p : POSITION; };\n"
                         "struct C { float e[" + std::to_string(edges) + "] : SV_TessFactor;"
        + (edges == 2 ? std::string() : edges == 3 ? " float i : SV_InsideTessFactor;" : " float i[2] : SV_InsideTessFactor;")
        + " };\n"
          "C patch_constant() { return (C)0; }\n"
          "\n";
    for (int i = 0; i < 5; ++i)
        source += (a.omitted[i] ? "\n" : lines[i] + "\n");
    source += "V main(InputPatch<V, 3> p) { return p[0]; }\n";

    // What Direct3D's compiler takes, and the line of the attribute at fault.
    const bool domainValid = a.domain == "tri" || a.domain == "quad" || a.domain == "isoline";
    const bool partitioningValid = a.partitioning == "integer" || a.partitioning == "fractional_even"
        || a.partitioning == "fractional_odd" || a.partitioning == "pow2";
    const bool topologyKnown = a.topology == "point" || a.topology == "line" || a.topology == "triangle_cw"
        || a.topology == "triangle_ccw";
    const bool topologyFits = !domainValid || a.topology == "point"
        || (a.domain == "isoline" ? a.topology == "line" : a.topology.rfind("triangle_", 0) == 0);
    const long points = std::stol(a.points);
    int faultLine = 0; // 0: valid
    bool omitted = false;
    for (int i = 0; i < 5; ++i)
        omitted = omitted || a.omitted[i];
    if (omitted)
        faultLine = 10;
    else if (!domainValid)
        faultLine = 5;
    else if (!partitioningValid || a.partitioning == "pow2")
        faultLine = 6;
    else if (!topologyKnown || !topologyFits)
        faultLine = 7;
    else if (points < 0 || points > 32)
        faultLine = 8;
    else if (a.constant == "main")
        faultLine = 9;

    Compiled compiled = compileHlsl(source, "main", "hs_5_0", "h.hlsl");
    EXPECT_EQ(SUCCEEDED(compiled.result), faultLine == 0) << source << compiled.messages;
    if (faultLine != 0) {
        EXPECT_EQ(compiled.messages.rfind("h.hlsl(" + std::to_string(faultLine) + ",", 0), 0u)
            << source << compiled.messages;
    }
}

INSTANTIATE_TEST_SUITE_P(Attributes, HullAttributeTest, testing::ValuesIn(hullAttributeRows()),
    [](const testing::TestParamInfo<std::pair<std::string, HullAttributes>>& info) { return info.param.first; });

} // namespace
