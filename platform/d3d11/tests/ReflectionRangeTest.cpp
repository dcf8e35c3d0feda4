// Registers and types that reflection must give as Direct3D does, where the
// shader spells them in a way the plain cases do not cover:
// - an array of textures or samplers takes a range of registers, so an
//   unplaced resource declared after it starts behind the range, and every
//   unplaced resource takes the first free range that fits among those given
//   a register of their own;
// - an integer matrix spelt through a typedef or as matrix<int, R, C> is an
//   integer matrix, as int2x2 is.
// The plug-in binds each view at the reflected register and the shader reads
// the register it was compiled for: a wrong register here is a wrong picture.

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

struct ExpectedTypedVariable {
    const char* buffer;
    const char* name;
    D3D_SHADER_VARIABLE_TYPE type;
    UINT rows;
    UINT columns;
    UINT offset;
    UINT size;
};

struct RangeCase {
    const char* name;
    const char* source; // a pixel stage with entry point "main"
    std::vector<ExpectedResource> resources;
    std::vector<ExpectedTypedVariable> variables;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

const RangeCase kRangeCases[] = {
    {"TextureAfterAnArrayOfTextures",
        "Texture2D tex[3];\nTexture2D other;\nSamplerState s;\n"
        "float4 main(float4 pos : SV_Position) : SV_Target {\n"
        "    float4 r = other.Sample(s, pos.xy);\n"
        "    for (uint i = 0; i < 3; ++i) r += tex[i].Sample(s, pos.xy);\n"
        "    return r; }\n",
        {{"tex", D3D_SIT_TEXTURE, 0, 3}, {"other", D3D_SIT_TEXTURE, 3, 1}, {"s", D3D_SIT_SAMPLER, 0, 1}}, {}},
    {"TextureAfterAnArrayReadWithConstantIndices",
        "Texture2D tex[2];\nTexture2D other;\nSamplerState s;\n"
        "float4 main(float4 pos : SV_Position) : SV_Target {\n"
        "    return tex[0].Sample(s, pos.xy) + tex[1].Sample(s, pos.xy) + other.Sample(s, pos.xy); }\n",
        {{"tex", D3D_SIT_TEXTURE, 0, 2}, {"other", D3D_SIT_TEXTURE, 2, 1}}, {}},
    {"SamplerAfterAnArrayOfSamplers",
        "Texture2D tex;\nSamplerState ss[2];\nSamplerState after;\n"
        "float4 main(float4 pos : SV_Position) : SV_Target {\n"
        "    return tex.Sample(ss[0], pos.xy) + tex.Sample(ss[1], pos.xy) + tex.Sample(after, pos.xy); }\n",
        {{"tex", D3D_SIT_TEXTURE, 0, 1}, {"ss", D3D_SIT_SAMPLER, 0, 2}, {"after", D3D_SIT_SAMPLER, 2, 1}}, {}},
    {"TextureAfterAPlacedArray",
        "Texture2D tex[3] : register(t0);\nTexture2D other;\nSamplerState s : register(s0);\n"
        "float4 main(float4 pos : SV_Position) : SV_Target {\n"
        "    float4 r = other.Sample(s, pos.xy);\n"
        "    for (uint i = 0; i < 3; ++i) r += tex[i].Sample(s, pos.xy);\n"
        "    return r; }\n",
        {{"tex", D3D_SIT_TEXTURE, 0, 3}, {"other", D3D_SIT_TEXTURE, 3, 1}}, {}},
    // t1 and t5 are taken: the array needs two free registers (t2-t3); the
    // single texture after it fits into t0.
    {"UnplacedResourcesTakeTheFirstFreeRangeThatFits",
        "Texture2D a : register(t1);\nTexture2D arr[2];\nTexture2D b;\nTexture2D c : register(t5);\n"
        "SamplerState s0 : register(s1);\nSamplerState ss[3];\nSamplerState s1;\n"
        "float4 main(float4 pos : SV_Position) : SV_Target {\n"
        "    float4 r = 0;\n"
        "    for (uint i = 0; i < 2; ++i) r += arr[i].Sample(ss[0], pos.xy);\n"
        "    return r + a.Sample(s0, pos.xy) + b.Sample(ss[2], pos.xy)\n"
        "        + c.Sample(s1, pos.xy) + arr[1].Sample(ss[1], pos.xy); }\n",
        {{"a", D3D_SIT_TEXTURE, 1, 1}, {"arr", D3D_SIT_TEXTURE, 2, 2}, {"b", D3D_SIT_TEXTURE, 0, 1},
            {"c", D3D_SIT_TEXTURE, 5, 1}, {"s0", D3D_SIT_SAMPLER, 1, 1}, {"ss", D3D_SIT_SAMPLER, 2, 3},
            {"s1", D3D_SIT_SAMPLER, 0, 1}},
        {}},
    {"ArraysOfTexturesOfDifferentKinds",
        "TextureCube cubes[2];\nTexture2DArray layers[2];\nTexture3D volume;\nSamplerState s;\n"
        "float4 main(float4 pos : SV_Position) : SV_Target {\n"
        "    float4 r = volume.Sample(s, pos.xyz);\n"
        "    for (uint i = 0; i < 2; ++i) r += cubes[i].Sample(s, pos.xyz) + layers[i].Sample(s, pos.xyz);\n"
        "    return r; }\n",
        {{"cubes", D3D_SIT_TEXTURE, 0, 2}, {"layers", D3D_SIT_TEXTURE, 2, 2}, {"volume", D3D_SIT_TEXTURE, 4, 1}},
        {}},
    {"IntegerMatrixThroughATypedef",
        "typedef int2x2 imat;\ntypedef uint3x2 umat;\ntypedef umat umat2;\n"
        "cbuffer D { imat n; float after; umat2 u; };\n"
        "float4 main() : SV_Target { return float4(n[0][1], after, u[2][1], 1); }\n",
        {},
        {{"D", "n", D3D_SVT_INT, 2, 2, 0, 24}, {"D", "after", D3D_SVT_FLOAT, 1, 1, 24, 4},
            {"D", "u", D3D_SVT_UINT, 3, 2, 32, 28}}},
    {"IntegerMatrixAsATemplate",
        "cbuffer T { matrix<int, 2, 3> t; matrix <uint, 2, 2> u; matrix<bool, 2, 2> b; matrix<float, 2, 2> f; };\n"
        "float4 main() : SV_Target { return float4(t[1][2], u[1][1], b[0][1] ? 1 : 0, f[1][0]); }\n",
        {},
        {{"T", "t", D3D_SVT_INT, 2, 3, 0, 40}, {"T", "u", D3D_SVT_UINT, 2, 2, 48, 24},
            {"T", "b", D3D_SVT_BOOL, 2, 2, 80, 24}, {"T", "f", D3D_SVT_FLOAT, 2, 2, 112, 24}}},
    {"GlobalIntegerMatricesSpeltOtherwise",
        "typedef min16int2x2 smat;\nsmat gS;\nmatrix<uint, 2, 2> gU;\n"
        "float4 main() : SV_Target { return float4(gS[0][1], gU[1][0], 0, 1); }\n",
        {},
        {{"$Globals", "gS", D3D_SVT_MIN16INT, 2, 2, 0, 24}, {"$Globals", "gU", D3D_SVT_UINT, 2, 2, 32, 24}}},
};

class ReflectionRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ReflectionRangeTest, ReflectsDirect3DsRegistersAndTypes)
{
    const RangeCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", "ps_5_0");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages;
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    for (const ExpectedResource& expected : c.resources)
        expectResource(reflection, expected);
    for (const ExpectedTypedVariable& expected : c.variables) {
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
            D3D11_SHADER_TYPE_DESC type{};
            ASSERT_EQ(buffer->GetVariableByIndex(v)->GetType()->GetDesc(&type), S_OK);
            EXPECT_EQ(type.Type, expected.type) << expected.name;
            EXPECT_EQ(type.Rows, expected.rows) << expected.name;
            EXPECT_EQ(type.Columns, expected.columns) << expected.name;
            EXPECT_EQ(desc.StartOffset, expected.offset) << expected.name;
            EXPECT_EQ(desc.Size, expected.size) << expected.name;
        }
        EXPECT_TRUE(found) << expected.name;
    }
    reflection->Release();
}

INSTANTIATE_TEST_SUITE_P(Ranges, ReflectionRangeTest, testing::ValuesIn(kRangeCases),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

} // namespace
