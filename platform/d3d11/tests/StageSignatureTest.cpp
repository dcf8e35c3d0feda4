// The registers of a stage's inputs and outputs: one value per output
// register, and inputs of one register only in its layout.

#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;
using ::testing::HasSubstr;

namespace {

struct SignatureCase {
    const char* name;
    const char* target;
    const char* source;  // entry point main
    const char* refusal; // nullptr: compiles
    const char* at = ""; // the declaration the refusal is said at: its first place in the source
};

void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

const SignatureCase kStageSignatureCases[] = {
    {"OutputSemanticGivenTwice", "vs_5_0", R"(
void main(float4 p : POSITION, out float4 a : TEXCOORD1, out float4 b : TEXCOORD1, out float4 q : SV_Position)
{
    a = p; b = p; q = p;
}
)",
        "the output semantic 'TEXCOORD1' is given to more than one output", "b : TEXCOORD1"},
    // Semantics are not told apart by case; no index is index 0.
    {"OutputSemanticsThatDifferInCaseAndIndexZero", "vs_5_0", R"(
void main(float4 p : POSITION, out float2 a : sem0, out float2 b : SEM, out float4 q : SV_Position)
{
    a = p.xy; b = p.zw; q = p;
}
)",
        "the output semantic 'sem0' is given to more than one output", "b : SEM"},
    // A matrix of one row takes a target per column: SV_Target1 twice.
    {"MatrixTargetsOverlapping", "ps_5_0", R"(
void main(out float1x2 x : SV_Target0, out float1x2 y : SV_Target1)
{
    x = float2(1, 2); y = float2(5, 6);
}
)",
        "the output semantic 'SV_Target1' is given to more than one output", "y : SV_Target1"},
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
        "the input semantic 'TEXCOORD0' is given to inputs of different layouts", "b : TEXCOORD0"},
    {"InputsOfOneRegisterFloatAndInteger", "ps_5_0", R"(
float4 main(float2 a : TEXCOORD0, nointerpolation int2 b : TEXCOORD0) : SV_Target { return float4(a, b); }
)",
        "the input semantic 'TEXCOORD0' is given to inputs of different layouts", "b : TEXCOORD0"},
    {"InputsOfOneRegisterOneOfThemARowMajorColumn", "ps_5_0", R"(
float4 main(float2 a : TEXCOORD0, row_major float2x1 b : TEXCOORD0) : SV_Target { return float4(a, b._11, b._21); }
)",
        "the input semantic 'TEXCOORD0' is given to inputs of different layouts", "b : TEXCOORD0"},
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
    // Said at the later of the two declarations.
    const std::string source = c.source;
    const size_t at = source.find(c.at);
    ASSERT_NE(at, std::string::npos);
    const size_t lineStart = source.rfind('\n', at) + 1;
    const long line = 1 + std::count(source.begin(), source.begin() + long(at), '\n');
    EXPECT_THAT(code.messages, HasSubstr("s.hlsl(" + std::to_string(line) + "," + std::to_string(at - lineStart + 1)
                                   + "): error: " + c.refusal));
}

INSTANTIATE_TEST_SUITE_P(Signatures, StageSignatureTest, ::testing::ValuesIn(kStageSignatureCases),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

} // namespace

// A semantic written on a vertex stage's parameter of structure type, or of
// an array of structures, as a table: structures of scalars, vectors, an
// array, a matrix, a member structure without semantics and one with
// semantics of its own, members with semantics of their own; the parameter
// one structure or an array of two or three; the semantic's index 0 or 3.
// Direct3D's rule, which the reference computes: the semantic on the whole
// overrides every semantic inside it, in any depth, and gives the members in
// declaration order, element after element of an array, successive indices
// from its own, one per register (an array one per element, a column_major
// matrix one per column); each register as wide as the member's vector.

namespace {
namespace cascadedsemantics {

struct Structure {
    const char* name;
    const char* declarations; // defining struct S
    std::vector<UINT> widths; // of each register in member order
};

const Structure kStructures[] = {
    {"ScalarAndVector", "struct S { float a; float2 b; };\n", {1, 2}},
    {"MemberArray", "struct S { float a; float b[3]; float2 c; };\n", {1, 1, 1, 1, 2}},
    {"Matrix", "struct S { float2x2 m; float a; };\n", {2, 2, 1}},
    {"MemberStructure", "struct Inner { float x; float2 y; };\nstruct S { float a; Inner i; float c; };\n", {1, 1, 2, 1}},
    {"MemberStructureWithSemantics",
        "struct Inner { float x : INPLACE0; float3 y : INPLACE1; };\nstruct S { float a; Inner i; };\n", {1, 1, 3}},
    {"MembersWithSemantics", "struct S { float a : OWN0; float2 b : OWN1; };\n", {1, 2}},
};

struct Row {
    const Structure* structure;
    UINT elements; // 0: one structure, else an array of that many
    UINT base;     // the semantic's index
};

std::string rowName(const Row& r)
{
    return std::string(r.structure->name) + (r.elements ? "ArrayOf" + std::to_string(r.elements) : "") + "At"
        + std::to_string(r.base);
}

void PrintTo(const Row& r, std::ostream* out) { *out << rowName(r); }

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const Structure& s : kStructures)
        for (UINT elements : {0u, 2u, 3u})
            for (UINT base : {0u, 3u})
                out.push_back({&s, elements, base});
    return out;
}

class CascadedSemanticsTest : public testing::TestWithParam<Row> {};

TEST_P(CascadedSemanticsTest, GivesTheMembersSuccessiveIndices)
{
    const Row& row = GetParam();
    const std::string semantic = "CASCADE" + (row.base ? std::to_string(row.base) : std::string());
    const std::string source = std::string(row.structure->declarations)
        + "float4 main(float4 position : POSITION, S p" + (row.elements ? "[" + std::to_string(row.elements) + "]" : "")
        + " : " + semantic + ") : SV_Position { return position; }\n";

    std::vector<std::string> expected;
    UINT index = row.base;
    for (UINT e = 0; e < std::max(row.elements, 1u); ++e)
        for (UINT width : row.structure->widths)
            expected.push_back("CASCADE" + std::to_string(index++) + " mask " + std::to_string((1u << width) - 1));

    Compiled compiled = compileHlsl(source, "main", "vs_5_0");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages << source;
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    D3D11_SHADER_DESC desc{};
    reflection->GetDesc(&desc);
    std::vector<std::string> got;
    for (UINT i = 0; i < desc.InputParameters; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC p{};
        ASSERT_EQ(reflection->GetInputParameterDesc(i, &p), S_OK);
        if (std::string(p.SemanticName) != "POSITION")
            got.push_back(std::string(p.SemanticName) + std::to_string(p.SemanticIndex) + " mask " + std::to_string(p.Mask));
    }
    reflection->Release();
    EXPECT_EQ(got, expected) << source;
}

INSTANTIATE_TEST_SUITE_P(Parameters, CascadedSemanticsTest, testing::ValuesIn(rows()),
    [](const testing::TestParamInfo<Row>& info) { return rowName(info.param); });

// A system value written on a structure passes it on to its members, the
// first taking its index: a structure that holds one value (its member, or
// the one member of a structure in it) takes any system value; render
// targets pass on to structures of any shape; other system values on a
// structure of several values, or on an array of structures, are refused
// at the semantic.
struct SystemValueCase {
    const char* name;
    const char* target;
    const char* source;  // entry point main; the structure S is declared on line 1
    const char* refusal; // nullptr: compiles
};

void PrintTo(const SystemValueCase& c, std::ostream* out) { *out << c.name; }

const SystemValueCase kSystemValueCases[] = {
    {"VertexOutputPosition", "vs_5_0", "void main(float4 p : POSITION, out S o : SV_Position) { o.f = p; }\n", nullptr},
    {"VertexResultPosition", "vs_5_0", "S main(float4 p : POSITION) : SV_POSITION { S o; o.f = p; return o; }\n",
        nullptr},
    {"VertexOutputArrayOfClipDistances", "vs_5_0",
        "void main(float4 p : POSITION, out float4 q : SV_Position, out S o[2] : SV_ClipDistance0) { q = p; o[0].f = p; o[1].f = p; }\n",
        "(2,73): error: 'main': the system value 'SV_ClipDistance0' on an array of the structure 'S'"},
    {"VertexInputInstance", "vs_5_0", "struct U { uint i; };\nfloat4 main(U u : SV_InstanceID) : SV_Position { return u.i; }\n",
        nullptr},
    {"VertexInputInstanceNested", "vs_5_0",
        "struct U { uint i; };\nstruct W { U u; };\nfloat4 main(W w : SV_InstanceID) : SV_Position { return w.u.i; }\n",
        nullptr},
    {"VertexOutputPositionOfTwoValues", "vs_5_0",
        "struct T { float4 a; float4 b; };\nvoid main(float4 p : POSITION, out T o : SV_Position) { o.a = p; o.b = p; }\n",
        "(3,42): error: 'main': the system value 'SV_Position' on the structure 'T'"},
    {"VertexOutputPositionOfAnArrayMember", "vs_5_0",
        "struct T { float4 a[1]; };\nvoid main(float4 p : POSITION, out T o : SV_Position) { o.a[0] = p; }\n",
        "(3,42): error: 'main': the system value 'SV_Position' on the structure 'T'"},
    {"PixelInputPositionOfTwoValuesNested", "ps_5_0",
        "struct T { S a; float b; };\nfloat4 main(T t : SV_Position) : SV_Target { return t.a.f; }\n",
        "(3,19): error: 'main': the system value 'SV_Position' on the structure 'T'"},
    {"PixelInputPosition", "ps_5_0", "float4 main(S s : SV_Position) : SV_Target { return s.f; }\n", nullptr},
    {"PixelOutputDepth", "ps_5_0",
        "struct D { float d; };\nvoid main(out S o : SV_Target, out D d : SV_Depth) { o.f = 1; d.d = 0.5; }\n", nullptr},
    {"PixelResultTarget", "ps_5_0", "S main() : SV_Target { S o; o.f = 1; return o; }\n", nullptr},
    {"PixelOutputTargets", "ps_5_0",
        "void main(out S o : SV_Target1, out S p[2] : sv_target2) { o.f = 1; p[0].f = 2; p[1].f = 3; }\n", nullptr},
};

class CascadedSystemValueTest : public testing::TestWithParam<SystemValueCase> {};

TEST_P(CascadedSystemValueTest, PassesToAStructureOfOneValueOrToRenderTargets)
{
    const SystemValueCase& c = GetParam();
    const std::string source = std::string("struct S { float4 f; };\n") + c.source;
    Compiled code = compileHlsl(source, "main", c.target, "s.hlsl");
    if (!c.refusal) {
        EXPECT_EQ(code.result, S_OK) << code.messages;
        return;
    }
    EXPECT_TRUE(FAILED(code.result));
    EXPECT_THAT(code.messages, HasSubstr(std::string("s.hlsl") + c.refusal)) << source;
}

INSTANTIATE_TEST_SUITE_P(Parameters, CascadedSystemValueTest, testing::ValuesIn(kSystemValueCases),
    [](const testing::TestParamInfo<SystemValueCase>& info) { return std::string(info.param.name); });

} // namespace cascadedsemantics
} // namespace
