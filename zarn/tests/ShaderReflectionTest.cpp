#include "zarn/ShaderReflection.h"

#include "zarn/ShaderCompileJob.h"
#include "zarn/ShaderZARN.h"
#include "zarn/tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zarn_test::ShaderTest;

class ShaderReflectionTest : public ShaderTest {
protected:
    const StageReflection& pixelRecord(const std::string& pixel) {
        bool compiled = false;
        shader = compileTexts({"", "", "", "", pixel}, &compiled);
        EXPECT_TRUE(compiled) << (shader->messages.empty() ? "" : shader->messages[0].text);
        return shader->stages.records[4];
    }
    std::shared_ptr<ShaderZARN> shader;
};

TEST_F(ShaderReflectionTest, GlobalsTakeTheEngineTypeOfTheirRowsAndColumns) {
    const StageReflection& r = pixelRecord(R"(
float4x4 gA; float3x2 gB; int2x2 gC; float4x1 gD; bool3 gE; uint2 gF; double3 gG; min16float gH;
struct S { float a; }; S gS;
float4 psmain() : SV_Target
{
    return gA[0] + float4(gB[0], gC[0][0], gD[0]) + (gE.x ? 1 : 0) + gF.x + float(gG.x) + gH + gS.a;
})");
    const std::pair<const char*, ShaderConstantType> expected[] = {
        {"gA", ShaderConstantType::Float4x4}, {"gB", ShaderConstantType::Float3x2}, {"gC", ShaderConstantType::Empty},
        {"gD", ShaderConstantType::Empty},    {"gE", ShaderConstantType::Bool3},    {"gF", ShaderConstantType::Uint2},
        {"gG", ShaderConstantType::Double3},  {"gH", ShaderConstantType::Empty},    {"gS", ShaderConstantType::Empty},
    };
    ASSERT_EQ(r.globalConstants.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(r.globalConstants[i].name.characters(), expected[i].first);
        EXPECT_EQ(r.globalConstants[i].type, expected[i].second) << expected[i].first;
    }
}

TEST_F(ShaderReflectionTest, TextureDimensionsBecomeTextureTypesAndOtherResourcesAreLeftOut) {
    const StageReflection& r = pixelRecord(R"(
Texture2DMS<float4> gMs : register(t0);
TextureCubeArray gCubes : register(t1);
Buffer<float4> gTyped : register(t2);
Texture3D gVolume : register(t3);
Texture1DArray gLines : register(t4);
StructuredBuffer<float4> gStructured : register(t5);
RWTexture2D<float4> gOut : register(u1);
SamplerState gSampler : register(s3);
float4 psmain(float4 p : SV_Position) : SV_Target
{
    gOut[int2(p.xy)] = 1;
    return gMs.Load(int2(0, 0), 0) + gCubes.Sample(gSampler, float4(p.xyz, 0)) + gTyped.Load(0)
         + gVolume.Sample(gSampler, p.xyz) + gLines.Sample(gSampler, p.xy) + gStructured[0];
})");
    const std::pair<const char*, TextureType> expected[] = {
        {"gMs", TextureType::Texture2D},       {"gCubes", TextureType::TextureCubeArray},
        {"gTyped", TextureType::Texture2D},    {"gVolume", TextureType::Texture3D},
        {"gLines", TextureType::Texture1DArray},
    };
    ASSERT_EQ(r.textures.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(r.textures[i].name.characters(), expected[i].first);
        EXPECT_EQ(r.textures[i].type, expected[i].second) << expected[i].first;
        EXPECT_EQ(r.textures[i].slot, uint32_t(i));
    }
    ASSERT_EQ(r.samplers.size(), 1u);
    EXPECT_EQ(r.samplers[0].slot, 3u);
    EXPECT_EQ(r.globalBlockSize, 0u);
}

// Vertex and pixel stages; a hull and domain pair between them when given.
struct InterfaceCase {
    const char* name;
    const char* vertex;
    const char* hull;
    const char* domain;
    const char* pixel;
    const char* message; // null: the pair passes
};

const char* const kVertexTexColour = R"(
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
VSOut vsmain(float3 p : POSITION) { VSOut o; o.pos = float4(p, 1); o.uv = p.xy; o.colour = 1; return o; })";

const char* const kVertexPositionOnly = "float4 vsmain(float3 p : POSITION) : SV_Position { return float4(p, 1); }";

const char* const kVertexForPatch = R"(
struct VSOut { float4 pos : POSITION; };
VSOut vsmain(float3 p : POSITION) { VSOut o; o.pos = float4(p, 1); return o; })";

const char* const kHull = R"(
struct VSOut { float4 pos : POSITION; };
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; float3 centre : CENTRE; };
Patch patchMain(InputPatch<VSOut, 3> ip)
{ Patch p; p.edges[0] = p.edges[1] = p.edges[2] = 2; p.inside = 2; p.centre = ip[0].pos.xyz; return p; }
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("patchMain")]
VSOut hsmain(InputPatch<VSOut, 3> ip, uint id : SV_OutputControlPointID) { return ip[id]; })";

const char* const kDomainIgnoringCentre = R"(
struct VSOut { float4 pos : POSITION; };
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; float3 centre : CENTRE; };
[domain("tri")]
float4 dsmain(Patch p, float3 bary : SV_DomainLocation, const OutputPatch<VSOut, 3> tri) : SV_Position
{ return tri[0].pos * bary.x + tri[1].pos * bary.y + tri[2].pos * bary.z; })";

const char* const kDomainWithoutCentre = R"(
struct VSOut { float4 pos : POSITION; };
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
[domain("tri")]
float4 dsmain(Patch p, float3 bary : SV_DomainLocation, const OutputPatch<VSOut, 3> tri) : SV_Position
{ return tri[0].pos * bary.x + tri[1].pos * bary.y + tri[2].pos * bary.z; })";

const char* const kPixelPositionOnly = "float4 psmain(float4 p : SV_Position) : SV_Target { return p; }";

const InterfaceCase interfaceCases[] = {
    {"SwappedOrder", kVertexTexColour, nullptr, nullptr,
     "float4 psmain(float4 p : SV_Position, float4 c : COLOR0, float2 uv : TEXCOORD0) : SV_Target { return c; }",
     "'vertex' output struct does not match 'pixel' input struct."},
    {"DifferentCount", kVertexTexColour, nullptr, nullptr,
     "float4 psmain(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return uv.xyxy; }",
     "'vertex' output struct does not match 'pixel' input struct."},
    {"PatchConstantMissingInDomain", kVertexForPatch, kHull, kDomainWithoutCentre, kPixelPositionOnly,
     "'hull' patch constant struct does not match 'domain' patch constant struct."},
    {"SystemValuesOnly", kVertexPositionOnly, nullptr, nullptr, kPixelPositionOnly, nullptr},
    {"DeclaredInputReadOrNot", kVertexTexColour, nullptr, nullptr,
     "float4 psmain(float4 p : SV_Position, float2 uv : TEXCOORD0, float4 c : COLOR0) : SV_Target { return uv.xyxy; }",
     nullptr},
    {"TemplatePixelShaderReturningAColour", kVertexTexColour, nullptr, nullptr,
     "struct PSIn { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 colour : COLOR0; };\n"
     "float4 psmain(PSIn i) : SV_Target { return float4(1, 0, 1, 1); }",
     nullptr},
    {"DomainIgnoringPatchConstant", kVertexForPatch, kHull, kDomainIgnoringCentre, kPixelPositionOnly, nullptr},
};

class StageInterfaceTest : public ShaderTest, public testing::WithParamInterface<InterfaceCase> {};

TEST_P(StageInterfaceTest, ChecksConsecutiveStages) {
    const InterfaceCase& c = GetParam();
    bool compiled = false;
    std::shared_ptr<ShaderZARN> shader =
        compileTexts({c.vertex, c.hull ? c.hull : "", c.domain ? c.domain : "", "", c.pixel}, &compiled);
    if (c.message == nullptr) {
        EXPECT_TRUE(compiled) << (shader->messages.empty() ? "" : shader->messages[0].text);
        EXPECT_EQ(shader->stageMask, c.hull ? 23 : 17);
        return;
    }
    EXPECT_FALSE(compiled);
    EXPECT_FALSE(shader->isValid());
    ASSERT_EQ(shader->messages.size(), 1u);
    const CompileMessage& m = shader->messages[0];
    EXPECT_EQ(m.text, c.message);
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.kind, CompileMessageKind::Error);
    EXPECT_EQ(m.file, (folder / (c.domain ? "domain.hlsl" : "pixel.hlsl")).wstring());
    EXPECT_EQ(m.line, 0u);
    EXPECT_EQ(m.columnCount, 0u);
    EXPECT_EQ(shader->errorCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, StageInterfaceTest, testing::ValuesIn(interfaceCases),
                         [](const testing::TestParamInfo<InterfaceCase>& info) { return info.param.name; });

TEST_F(ShaderReflectionTest, HullStageReportsItsControlPoints) {
    bool compiled = false;
    shader = compileTexts({kVertexForPatch, kHull, kDomainIgnoringCentre, "", kPixelPositionOnly}, &compiled);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(shader->stages.records[1].controlPoints, 3u);
    EXPECT_NE(shader->hullStage(), nullptr);
    EXPECT_NE(shader->domainStage(), nullptr);
}

// A failed compilation is never a success, and a stage object that cannot be
// made is an error of its own.
TEST(ShaderCompileJobTest, FailedResultWithoutErrorLineCountsOneError) {
    StageCompileInput input;
    input.filePath = L"p.hlsl";
    CompileMessageList none = compileFailureMessages(nullptr, E_FAIL, input);
    ASSERT_EQ(none.messages.size(), 1u);
    EXPECT_EQ(none.errors, 1u);
    EXPECT_EQ(none.messages[0].message, "Shader compilation failed (0x80004005)");
    EXPECT_EQ(none.messages[0].kind, CompileMessageKind::Error);

    ComPtr<ID3DBlob> warning;
    const char text[] = "p.hlsl(2,1): warning: only this\n";
    ASSERT_EQ(D3DCreateBlob(sizeof text, warning.put()), S_OK);
    std::memcpy(warning->GetBufferPointer(), text, sizeof text);
    CompileMessageList warned = compileFailureMessages(warning.get(), E_FAIL, input);
    EXPECT_EQ(warned.warnings, 1u);
    EXPECT_EQ(warned.errors, 1u);
    ASSERT_EQ(warned.messages.size(), 2u);
    EXPECT_EQ(warned.messages[1].message, "p.hlsl(2,1): warning: only this");
}

TEST_F(ShaderReflectionTest, StageObjectThatCannotBeMadeFailsTheCompilation) {
    currentGraphicsContext = nullptr; // no device to make stage objects on
    bool compiled = true;
    shader = compileTexts({kVertexPositionOnly, "", "", "", kPixelPositionOnly}, &compiled);
    EXPECT_FALSE(compiled);
    EXPECT_FALSE(shader->isValid());
    ASSERT_EQ(shader->messages.size(), 1u);
    EXPECT_EQ(shader->messages[0].message, "Failed to create the vertex stage object (0x80070057)");
    EXPECT_EQ(shader->errorCount, 1);
}

} // namespace
