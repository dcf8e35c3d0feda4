// A program described with the vertex layout of its meshes: a vertex stage
// that reads an input the layout does not supply (the device refuses the
// input layout) fails to compile with one error naming that input.

#include "zarn/ShaderZARN.h"

#include "zarn/tests/ShaderTestSupport.h"

#include "vandril/render/MeshPrimitives.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zarn_test::ShaderTest;

const char* const kRedPixel =
    "float4 psmain(float4 pos : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }\n";

struct InputCase {
    const char* name;
    const char* vertex;
    // Empty: the program compiles.
    const char* error;
};

const InputCase kInputCases[] = {
    {"SuppliedInputsCompile",
     "float4 vsmain(float3 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0, uint id : SV_VertexID)"
     " : SV_Position { return float4(p + n * uv.x, id); }",
     ""},
    {"ColorTheMeshLacks",
     "float4 vsmain(float3 p : POSITION, float4 c : COLOR) : SV_Position { return float4(p, 1) * c; }",
     "The vertex stage reads COLOR0, which the mesh does not supply"},
    {"SvPositionInput",
     "struct VIn { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
     "float4 vsmain(VIn i) : SV_Position { return i.pos + i.uv.x; }",
     "The vertex stage reads SV_Position0, which the mesh does not supply"},
    {"SecondTexcoord",
     "float4 vsmain(float3 p : POSITION, float2 uv : TEXCOORD1) : SV_Position { return float4(p, uv.x); }",
     "The vertex stage reads TEXCOORD1, which the mesh does not supply"},
};

class VertexInputCheckTest : public ShaderTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(VertexInputCheckTest, UnsuppliedInputIsTheProgramsError) {
    const InputCase& c = GetParam();
    ShaderDesc desc;
    const std::span<const VertexElement> layout = meshPrimitiveLayout();
    desc.vertexLayout.assign(layout.begin(), layout.end());
    bool compiled = false;
    std::shared_ptr<ShaderZARN> shader =
        compileTexts({c.vertex, "", "", "", kRedPixel}, &compiled, std::move(desc));
    if (std::string(c.error).empty()) {
        EXPECT_TRUE(compiled);
        EXPECT_TRUE(shader->isValid());
        EXPECT_EQ(shader->stageMask, 17u);
        EXPECT_TRUE(shader->messages.empty()) << shader->messages[0].text;
        return;
    }
    EXPECT_FALSE(compiled);
    EXPECT_FALSE(shader->isValid());
    EXPECT_EQ(shader->errorCount, 1);
    ASSERT_EQ(shader->messages.size(), 1u);
    const CompileMessage& message = shader->messages[0];
    EXPECT_EQ(message.kind, CompileMessageKind::Error);
    EXPECT_EQ(message.message, c.error);
    EXPECT_EQ(message.file, (folder / "vertex.hlsl").wstring());
}

INSTANTIATE_TEST_SUITE_P(Signatures, VertexInputCheckTest, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

class UncheckedVertexInputTest : public ShaderTest {};

// Without a layout in the description nothing is checked, as before: the
// input layout is made when the program is drawn.
TEST_F(UncheckedVertexInputTest, ProgramWithoutAVertexLayoutCompiles) {
    bool compiled = false;
    std::shared_ptr<ShaderZARN> shader = compileTexts(
        {"float4 vsmain(float3 p : POSITION, float4 c : COLOR) : SV_Position { return float4(p, 1) * c; }", "", "", "",
         kRedPixel},
        &compiled);
    EXPECT_TRUE(compiled);
    EXPECT_TRUE(shader->isValid());
    EXPECT_TRUE(shader->messages.empty());
}

} // namespace
