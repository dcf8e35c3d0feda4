// Layouts whose reflection follows Direct3D's packing rules where a plain
// reading of HLSL's packing would not: what follows a structure, the
// placement of global constants with and without a register of their own, a
// cbuffer that mixes packoffset and none, arrays of textures and a texture
// read with two kinds of sampler. The constant upload copies values to the
// offsets reflected here, so a wrong offset is a wrong value on screen.

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;
using ::testing::HasSubstr;

namespace {

struct ExpectedVariable {
    const char* buffer;
    const char* name;
    UINT offset;
    UINT size;
};

struct ExpectedBuffer {
    const char* name;
    UINT size;
};

struct PackingCase {
    const char* name;
    const char* source; // a pixel stage with entry point "main"
    std::vector<ExpectedVariable> variables;
    std::vector<ExpectedBuffer> buffers;
    // Each listed exactly once among the bound resources.
    std::vector<ExpectedResource> resources;
    // When set, the compile fails with a message holding this text.
    const char* refusal = nullptr;
};

void PrintTo(const PackingCase& c, std::ostream* out) { *out << c.name; }

const PackingCase kPackingCases[] = {
    // An array size of a float or bool constant is the integer it converts
    // to: a is float[2] (a register and one float), b follows it.
    {"ArraySizesOfFloatAndBoolConstants",
        "cbuffer C { float a[1.5 + 1]; float b; float c[true]; };\n"
        "float4 main() : SV_Target { return a[1] + b + c[0]; }\n",
        {{"C", "a", 0, 20}, {"C", "b", 20, 4}, {"C", "c", 32, 4}},
        {{"C", 48}}, {}},
    {"TextureArrayOfAFloatSize",
        "Texture2D t[1.5 + 1];\nTexture2D u;\nSamplerState s;\n"
        "float4 main() : SV_Target { return t[1].Sample(s, 0) + u.Sample(s, 0); }\n",
        {}, {}, {{"t", D3D_SIT_TEXTURE, 0, 2}, {"u", D3D_SIT_TEXTURE, 2, 1}}},
    {"VariableAfterAStructurePacksIntoItsLastRegister",
        "struct S { float a; };\n"
        "cbuffer C { S s; float b; float c; };\n"
        "float4 main() : SV_Target { return s.a + b + c; }\n",
        {{"C", "s", 0, 4}, {"C", "b", 4, 4}, {"C", "c", 8, 4}},
        {{"C", 16}}, {}},
    {"StructureInsideAStructureEndsWithItsLastMember",
        "struct Inner { float x; };\n"
        "struct Outer { Inner i; float y; };\n"
        "cbuffer N { Outer o; float z; };\n"
        "float4 main() : SV_Target { return o.i.x + o.y + z; }\n",
        {{"N", "o", 0, 8}, {"N", "z", 8, 4}},
        {{"N", 16}}, {}},
    {"VariableAfterAnArrayOfStructuresPacksIntoItsLastRegister",
        "struct S { float a; };\n"
        "cbuffer A { S arr[2]; float after; };\n"
        "float4 main() : SV_Target { return arr[1].a + after; }\n",
        {{"A", "arr", 0, 20}, {"A", "after", 20, 4}},
        {{"A", 32}}, {}},
    {"UnplacedGlobalsFollowThePlacedOnes",
        "float4 gA : register(c0);\nfloat4 gB;\nfloat4 gC : register(c1);\n"
        "float4 main() : SV_Target { return gA + gB + gC; }\n",
        {{"$Globals", "gA", 0, 16}, {"$Globals", "gB", 32, 16}, {"$Globals", "gC", 16, 16}},
        {{"$Globals", 48}}, {}},
    // A column_major matrix of one row takes a register per column wherever
    // it is placed; the unplaced globals follow it, in its last register.
    {"PlacedSingleRowMatricesTakeARegisterPerColumn",
        "cbuffer P { float1x4 R : packoffset(c1); float4 v : packoffset(c0); };\n"
        "float1x3 gR : register(c2);\nfloat gAfter;\n"
        "float4 main() : SV_Target { return v + gAfter; }\n",
        {{"P", "R", 16, 52}, {"P", "v", 0, 16}, {"$Globals", "gR", 32, 36}, {"$Globals", "gAfter", 68, 4}},
        {{"P", 80}, {"$Globals", 80}}, {}},
    // A global const that is not static is a constant of $Globals, its
    // initializer only a default value; a static const is the shader's own.
    {"GlobalConstsAreConstantsOfTheGlobals",
        "const float4 a;\nconst float4 b = float4(1, 2, 3, 4);\nstatic const float c = 3;\nconst static float d = 4;\n"
        "float4 main() : SV_Target { return a + b + c + d; }\n",
        {{"$Globals", "a", 0, 16}, {"$Globals", "b", 16, 16}},
        {{"$Globals", 32}}, {}},
    {"CbufferMixingPackoffsetAndNoneIsRefused",
        "cbuffer P { float4 pA : packoffset(c1); float4 pB : packoffset(c0); float4 pC; };\n"
        "float4 main() : SV_Target { return pA + pB + pC; }\n",
        {}, {}, {}, "cannot mix packoffset elements with nonpackoffset elements"},
    {"TextureArrayTakesOneRegisterPerElement",
        "Texture2D tex[4] : register(t2);\nSamplerState s : register(s0);\n"
        "float4 main(float4 pos : SV_Position) : SV_Target {\n"
        "    float4 r = tex[3].Sample(s, pos.xy);\n"
        "    for (uint i = 0; i < 4; ++i) r += tex[i].Sample(s, pos.xy);\n"
        "    return r; }\n",
        {}, {},
        {{"tex", D3D_SIT_TEXTURE, 2, 4}, {"s", D3D_SIT_SAMPLER, 0, 1}}},
    {"TextureWithPlainAndComparisonSamplersIsListedOnce",
        "Texture2D shadowMap : register(t1);\nSamplerState plain : register(s0);\n"
        "SamplerComparisonState compare : register(s1);\n"
        "float4 main(float4 pos : SV_Position) : SV_Target {\n"
        "    return shadowMap.Sample(plain, pos.xy) + shadowMap.SampleCmp(compare, pos.xy, 0.5); }\n",
        {}, {},
        {{"shadowMap", D3D_SIT_TEXTURE, 1, 1}, {"plain", D3D_SIT_SAMPLER, 0, 1},
            {"compare", D3D_SIT_SAMPLER, 1, 1}}},
};

class ReflectionPackingTest : public testing::TestWithParam<PackingCase> {};

TEST_P(ReflectionPackingTest, ReflectsDirect3DsPacking)
{
    const PackingCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", "ps_5_0");
    if (c.refusal) {
        EXPECT_LT(compiled.result, 0);
        EXPECT_THAT(compiled.messages, HasSubstr(c.refusal));
        EXPECT_THAT(compiled.messages, HasSubstr("error"));
        return;
    }
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages;
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    for (const ExpectedBuffer& expected : c.buffers) {
        D3D11_SHADER_BUFFER_DESC desc{};
        ASSERT_EQ(reflection->GetConstantBufferByName(expected.name)->GetDesc(&desc), S_OK) << expected.name;
        EXPECT_EQ(desc.Size, expected.size) << expected.name;
    }
    for (const ExpectedVariable& expected : c.variables) {
        ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByName(expected.buffer);
        D3D11_SHADER_BUFFER_DESC bufferDesc{};
        ASSERT_EQ(buffer->GetDesc(&bufferDesc), S_OK) << expected.buffer;
        bool found = false;
        for (UINT v = 0; v < bufferDesc.Variables; ++v) {
            D3D11_SHADER_VARIABLE_DESC desc{};
            ASSERT_EQ(buffer->GetVariableByIndex(v)->GetDesc(&desc), S_OK);
            if (std::string(desc.Name) != expected.name)
                continue;
            found = true;
            EXPECT_EQ(desc.StartOffset, expected.offset) << expected.name;
            EXPECT_EQ(desc.Size, expected.size) << expected.name;
        }
        EXPECT_TRUE(found) << expected.name;
    }
    for (const ExpectedResource& expected : c.resources)
        expectResource(reflection, expected);
    reflection->Release();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReflectionPackingTest, testing::ValuesIn(kPackingCases),
    [](const testing::TestParamInfo<PackingCase>& info) { return std::string(info.param.name); });

// What follows a structure, as a table: a structure of each fill of its last
// register, followed by each kind of value, in a cbuffer, as an array of
// two, and inside another structure. Direct3D's packing, which the
// reference below computes: a scalar or vector packs into the current
// register where it fits, else starts the next; a structure, an array and a
// matrix start a new register; a structure ends with its last member and an
// array with its last element (its elements one or more whole registers
// apart), so the value after either packs into their last register where it
// fits; a column_major matrix takes a register per column.
struct PackedType {
    const char* name;
    const char* declaration; // of the struct named `name`, or "" for a built-in type
    const char* read;        // an expression of the value `@`
    bool aggregate;          // starts a new register
    UINT size;               // bytes, to the end of its last component
};

const PackedType kStructures[] = {
    {"OneFloat", "struct OneFloat { float a; };\n", "@.a", true, 4},
    {"TwoFloats", "struct TwoFloats { float2 a; };\n", "@.a.y", true, 8},
    {"FloatThenFloat2", "struct FloatThenFloat2 { float a; float2 b; };\n", "@.b.x", true, 12},
    {"Float4", "struct Float4 { float4 a; };\n", "@.a.w", true, 16},
    {"Float4ThenFloat", "struct Float4ThenFloat { float4 a; float b; };\n", "@.b", true, 20},
    // Inner starts at 16 and ends at 20.
    {"FloatThenStructure", "struct Inner { float x; };\nstruct FloatThenStructure { float a; Inner i; };\n", "@.i.x",
        true, 20},
};

const PackedType kFollowers[] = {
    {"float", "", "@", false, 4},
    {"float2", "", "@.y", false, 8},
    {"float3", "", "@.z", false, 12},
    {"float4", "", "@.w", false, 16},
    {"float2x2", "", "@[1][1]", true, 16 + 8},
    {"Next", "struct Next { float x; };\n", "@.x", true, 4},
};

enum class Container { Cbuffer, ArrayOfTwo, InsideAStructure };
const char* const kContainerNames[] = {"Cbuffer", "ArrayOfTwo", "InsideAStructure"};

struct FollowRow {
    const PackedType* structure;
    const PackedType* follower;
    Container container;
};

std::string followRowName(const FollowRow& r)
{
    return std::string(r.structure->name) + "Then" + (r.follower->name[0] == 'f' ? "F" + std::string(r.follower->name + 1) : r.follower->name)
        + kContainerNames[int(r.container)];
}

void PrintTo(const FollowRow& r, std::ostream* out) { *out << followRowName(r); }

std::vector<FollowRow> followRows()
{
    std::vector<FollowRow> rows;
    for (const PackedType& s : kStructures)
        for (const PackedType& f : kFollowers)
            for (int c = 0; c < 3; ++c)
                rows.push_back({&s, &f, Container(c)});
    return rows;
}

UINT alignedStart(UINT cursor, const PackedType& t)
{
    const UINT next = (cursor + 15) / 16 * 16;
    return t.aggregate || cursor % 16 + t.size > 16 ? next : cursor;
}

std::string readOf(const PackedType& t, const std::string& value)
{
    std::string out = t.read;
    out.replace(out.find('@'), 1, value);
    return out;
}

class StructureFollowerTest : public testing::TestWithParam<FollowRow> {};

TEST_P(StructureFollowerTest, PacksAfterTheStructuresLastMember)
{
    const FollowRow& row = GetParam();
    const PackedType& s = *row.structure;
    const PackedType& f = *row.follower;
    std::string source = std::string(s.declaration) + f.declaration;
    std::string reads;
    // The reference: where `n`, the follower, starts in the cbuffer.
    UINT first = 0, firstSize = s.size, follower = 0;
    switch (row.container) {
    case Container::Cbuffer:
        source += std::string("cbuffer C { ") + s.name + " s; " + f.name + " n; };\n";
        reads = readOf(s, "s") + " + " + readOf(f, "n");
        follower = alignedStart(s.size, f);
        break;
    case Container::ArrayOfTwo:
        source += std::string("cbuffer C { ") + s.name + " s[2]; " + f.name + " n; };\n";
        reads = readOf(s, "s[1]") + " + " + readOf(f, "n");
        firstSize = (s.size + 15) / 16 * 16 + s.size;
        follower = alignedStart(firstSize, f);
        break;
    case Container::InsideAStructure:
        source += std::string("struct O { ") + s.name + " s; " + f.name + " n; };\ncbuffer C { O o; float z; };\n";
        reads = readOf(s, "o.s") + " + " + readOf(f, "o.n") + " + z";
        firstSize = alignedStart(s.size, f) + f.size;
        break;
    }
    source += "float4 main() : SV_Target { return " + reads + "; }\n";

    Compiled compiled = compileHlsl(source, "main", "ps_5_0");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages << source;
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByName("C");
    D3D11_SHADER_VARIABLE_DESC desc{};
    UINT end = 0;
    ASSERT_EQ(buffer->GetVariableByIndex(0)->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.StartOffset, first) << source;
    EXPECT_EQ(desc.Size, firstSize) << source;
    ASSERT_EQ(buffer->GetVariableByIndex(1)->GetDesc(&desc), S_OK);
    if (row.container == Container::InsideAStructure) {
        // z follows the structure O as n follows s.
        const UINT z = firstSize % 16 + 4 > 16 ? (firstSize + 15) / 16 * 16 : firstSize;
        EXPECT_EQ(desc.StartOffset, z) << source;
        end = z + 4;
    } else {
        EXPECT_EQ(desc.StartOffset, follower) << source;
        EXPECT_EQ(desc.Size, f.size) << source;
        end = follower + f.size;
    }
    D3D11_SHADER_BUFFER_DESC bufferDesc{};
    ASSERT_EQ(buffer->GetDesc(&bufferDesc), S_OK);
    EXPECT_EQ(bufferDesc.Size, (end + 15) / 16 * 16) << source;
    reflection->Release();
}

INSTANTIATE_TEST_SUITE_P(Layouts, StructureFollowerTest, testing::ValuesIn(followRows()),
    [](const testing::TestParamInfo<FollowRow>& info) { return followRowName(info.param); });

} // namespace
