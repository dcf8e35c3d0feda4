#include "zarn/ShaderZARN.h"

#include "zarn/BuffersZARN.h"

#include "zarn/tests/ShaderTestSupport.h"

#include "platform/d3d11/CompileControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <span>

namespace {

using zarn_test::ShaderTest;
using ::testing::HasSubstr;

const char* const kCommon = R"(
cbuffer Transforms : register(b0)
{
    float4x4 world;
    row_major float4x4 view;
    float3x4 xform;
};
float gShared;
)";

const char* const kVertex = R"(#include "include/common.hlsli"
cbuffer Material : register(b1)
{
    float3 albedo;
    float gloss;
    float4 tints[3];
    float weights[4];
    float after;
    float3 dirs[3];
    float3x2 m32;
    float2x4 m24;
};
float gScale = 2.0;
bool3 gFlags = bool3(true, false, true);
float3 gArray[3] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
float3x2 gMatrix = float3x2(1, 2, 3, 4, 5, 6);
double3x3 gDouble = double3x3(1, 2, 3, 4, 5, 6, 7, 8, 9);
float gPlain;
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VSOut vsmain(float3 p : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    float4 q = mul(world, float4(p, 1)) + mul(view, float4(p, 1)) + float4(mul(xform, float4(p, 1)), 0);
    q += float4(albedo * gloss, 0) + tints[2] + weights[3] + after + float4(dirs[2], 0) + float4(m32[2], 0, 0) + m24[1];
    q += gScale * (gFlags.y ? 1 : 0) + float4(gArray[2], gPlain) + float4(gMatrix[1], 0, 0) + float(gDouble[2][2]) + gShared;
    o.pos = q;
    o.uv = uv;
    return o;
}
)";

const char* const kPixel = R"(#include "include/common.hlsli"
Texture2D diffuse : register(t0);
SamplerState linearSampler : register(s0);
float gTint;
float4 psmain(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    return diffuse.Sample(linearSampler, uv) * gTint + gShared;
}
)";

std::vector<float> floatsOf(const ShaderConstant& value) {
    std::vector<float> out(value.byteSize() / 4);
    std::memcpy(out.data(), value.data(), value.byteSize());
    return out;
}

const ReflectedConstant& named(const std::vector<ReflectedConstant>& list, std::string_view name) {
    for (const ReflectedConstant& c : list) {
        if (c.name.characters() == name) {
            return c;
        }
    }
    static const ReflectedConstant none;
    ADD_FAILURE() << "no constant " << name;
    return none;
}

class ShaderZARNTest : public ShaderTest {
protected:
    std::shared_ptr<ShaderZARN> compilePair(bool* compiled = nullptr) {
        write("include/common.hlsli", kCommon);
        write("pair.vertex.hlsl", kVertex);
        write("pair.pixel.hlsl", kPixel);
        return compileFiles({"pair.vertex.hlsl", "", "", "", "pair.pixel.hlsl"}, compiled);
    }
};

TEST_F(ShaderZARNTest, VertexPixelPairReflectsBuffersGlobalsAndBindings) {
    bool compiled = false;
    std::shared_ptr<ShaderZARN> shader = compilePair(&compiled);
    ASSERT_TRUE(compiled) << (shader->messages.empty() ? "" : shader->messages[0].text);
    EXPECT_EQ(shader->stageMask, 17);
    EXPECT_TRUE(shader->isValid());
    EXPECT_NE(shader->vertexStage(), nullptr);
    EXPECT_NE(shader->pixelStage(), nullptr);
    EXPECT_EQ(shader->hullStage(), nullptr);
    ASSERT_TRUE(shader->vertexBytecode);
    EXPECT_GT(shader->compileTime, 0);

    const StageReflection& vertex = shader->stages.records[0];
    ASSERT_EQ(vertex.constantBuffers.size(), 2u);
    const ReflectedConstantBuffer& transforms = vertex.constantBuffers[0];
    EXPECT_EQ(transforms.name.characters(), "Transforms");
    EXPECT_EQ(transforms.slot, 0u);
    EXPECT_EQ(transforms.size, 192u);
    struct Row {
        const char* name;
        uint32_t offset, size;
        ShaderConstantType type;
        uint32_t count;
    };
    const Row transformRows[] = {
        {"world", 0, 64, ShaderConstantType::Float4x4, 1},
        {"view", 64, 64, ShaderConstantType::Float4x4, 1},
        {"xform", 128, 60, ShaderConstantType::Float3x4, 1},
    };
    const Row materialRows[] = {
        {"albedo", 0, 12, ShaderConstantType::Float3, 1},   {"gloss", 12, 4, ShaderConstantType::Float, 1},
        {"tints", 16, 48, ShaderConstantType::Float4, 3},   {"weights", 64, 52, ShaderConstantType::Float, 4},
        {"after", 116, 4, ShaderConstantType::Float, 1},    {"dirs", 128, 44, ShaderConstantType::Float3, 3},
        {"m32", 176, 28, ShaderConstantType::Float3x2, 1},  {"m24", 208, 56, ShaderConstantType::Float2x4, 1},
    };
    const auto check = [](const ReflectedConstantBuffer& buffer, std::span<const Row> rows) {
        ASSERT_EQ(buffer.constants.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(buffer.constants[i].name.characters(), rows[i].name);
            EXPECT_EQ(buffer.constants[i].offset, rows[i].offset);
            EXPECT_EQ(buffer.constants[i].size, rows[i].size);
            EXPECT_EQ(buffer.constants[i].type, rows[i].type);
            EXPECT_EQ(buffer.constants[i].elementCount, rows[i].count);
            EXPECT_TRUE(buffer.constants[i].defaultValue.empty());
        }
    };
    check(transforms, transformRows);
    EXPECT_TRUE(transforms.constants[1].rowMajor());
    EXPECT_FALSE(transforms.constants[0].rowMajor());
    const ReflectedConstantBuffer& material = vertex.constantBuffers[1];
    EXPECT_EQ(material.name.characters(), "Material");
    EXPECT_EQ(material.slot, 1u);
    EXPECT_EQ(material.size, 272u);
    check(material, materialRows);

    EXPECT_EQ(vertex.globalBlockName.characters(), "$Globals");
    EXPECT_EQ(vertex.globalBlockSlot, 2u);
    EXPECT_GT(vertex.globalBlockSize, 0u);

    const ReflectedConstant& scale = named(vertex.globalConstants, "gScale");
    EXPECT_EQ(floatsOf(scale.defaultValue), std::vector<float>{2.0f});
    const ReflectedConstant& flags = named(vertex.globalConstants, "gFlags");
    EXPECT_EQ(flags.type, ShaderConstantType::Bool3);
    ASSERT_EQ(flags.defaultValue.byteSize(), 3u);
    const auto* flagBytes = static_cast<const uint8_t*>(flags.defaultValue.data());
    EXPECT_EQ(std::vector<uint8_t>(flagBytes, flagBytes + 3), (std::vector<uint8_t>{1, 0, 1}));
    const ReflectedConstant& array = named(vertex.globalConstants, "gArray");
    EXPECT_EQ(array.size, 44u);
    EXPECT_EQ(floatsOf(array.defaultValue), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(floatsOf(named(vertex.globalConstants, "gMatrix").defaultValue),
              (std::vector<float>{1, 3, 5, 2, 4, 6}));
    const ReflectedConstant& dbl = named(vertex.globalConstants, "gDouble");
    EXPECT_EQ(dbl.type, ShaderConstantType::Double3x3);
    ASSERT_EQ(dbl.defaultValue.byteSize(), 72u);
    double d[9];
    std::memcpy(d, dbl.defaultValue.data(), sizeof d);
    EXPECT_EQ(d[1], 4.0); // column 0 holds rows 0..2: 1, 4, 7
    EXPECT_TRUE(named(vertex.globalConstants, "gPlain").defaultValue.empty());

    const StageReflection& pixel = shader->stages.records[4];
    ASSERT_EQ(pixel.textures.size(), 1u);
    EXPECT_EQ(pixel.textures[0].name.characters(), "diffuse");
    EXPECT_EQ(pixel.textures[0].slot, 0u);
    EXPECT_EQ(pixel.textures[0].type, TextureType::Texture2D);
    ASSERT_EQ(pixel.samplers.size(), 1u);
    EXPECT_EQ(pixel.samplers[0].name.characters(), "linearSampler");
    EXPECT_EQ(pixel.samplers[0].slot, 0u);

    // Names merge across stages: the vertex stage's first, one entry per name.
    size_t sharedEntries = 0;
    for (const MergedConstant& c : shader->constants) {
        if (c.name.characters() == "gShared") {
            ++sharedEntries;
            EXPECT_EQ(c.stageMask, 17);
            EXPECT_EQ(shader->stages.records[0].globalConstants.at(c.stageIndex[0]).name.characters(), "gShared");
            EXPECT_EQ(shader->stages.records[4].globalConstants.at(c.stageIndex[4]).name.characters(), "gShared");
        }
    }
    EXPECT_EQ(sharedEntries, 1u);
    EXPECT_EQ(shader->constants.front().name.characters(), vertex.globalConstants.front().name.characters());
    EXPECT_EQ(shader->constants.back().name.characters(), "gTint");
    EXPECT_EQ(shader->constants.back().stageMask, 16);
    ASSERT_EQ(shader->constantBuffers.size(), 2u);
    // Transforms reaches the pixel stage through the include but is not read there.
    EXPECT_EQ(shader->constantBuffers[0].name.characters(), "Transforms");
    EXPECT_EQ(shader->constantBuffers[0].stageMask, 1);
}

TEST_F(ShaderZARNTest, LookupsAnswerFromTheMergedLists) {
    std::shared_ptr<ShaderZARN> shader = compilePair();
    ASSERT_TRUE(shader->isValid());
    EXPECT_EQ(shader->nativeHandle(), nullptr);
    EXPECT_EQ(shader->passThrough(0x1234), 0x1234u);

    const Shader::ConstantKey scale = shader->findConstant(HashedString(std::string_view("gScale")).hash());
    ASSERT_NE(scale, Shader::ConstantKey::invalid);
    EXPECT_EQ(shader->findConstant("gScale"), scale);
    EXPECT_EQ(shader->findConstant("GSCALE"), Shader::ConstantKey::invalid);
    const ShaderConstantInfo info = shader->constantInfo(size_t(scale.index));
    EXPECT_EQ(info.type, ShaderConstantType::Float);
    EXPECT_EQ(floatsOf(info.defaultValue), std::vector<float>{2.0f});
    const ShaderConstantInfo past = shader->constantInfo(shader->constantCount());
    EXPECT_EQ(past.key, Shader::ConstantKey::invalid);
    EXPECT_EQ(past.type, ShaderConstantType::Empty);

    const Shader::ConstantBufferKey material = shader->findConstantBuffer("Material");
    ASSERT_NE(material, Shader::ConstantBufferKey::invalid);
    const ShaderConstantBufferInfo buffer = shader->constantBufferInfo(size_t(material.index));
    EXPECT_EQ(buffer.size, 272u);
    ASSERT_EQ(buffer.members.size(), 8u);
    EXPECT_EQ(buffer.members[7].key.name.characters(), "m24");
    EXPECT_EQ(buffer.members[7].key.index, 208); // a member's index is its byte offset
    EXPECT_EQ(shader->constantBufferInfo(shader->constantBufferCount()).size, 0u);

    const Shader::TextureKey diffuse = shader->findTexture("diffuse");
    EXPECT_EQ(shader->textureInfo(size_t(diffuse.index)).type, TextureType::Texture2D);
    EXPECT_EQ(shader->textureInfo(shader->textureCount()).type, TextureType::None);

    const uint64_t samplerHash = HashedString(std::string_view("linearSampler")).hash();
    EXPECT_EQ(shader->findSampler(samplerHash, 12345).index, 0);
    EXPECT_EQ(shader->findSampler(samplerHash, 0), shader->samplerKey(0));
    EXPECT_EQ(shader->samplerKey(1), Shader::SamplerKey::invalid);
}

TEST_F(ShaderZARNTest, StageGlobalBuffersAreMadeAtTheFrameStart) {
    std::shared_ptr<ShaderZARN> shader = compilePair();
    ASSERT_TRUE(shader->isValid());
    EXPECT_EQ(shader->stages.records[0].globalBuffer, nullptr);
    EXPECT_TRUE(shader->createStageConstantBuffers());
    for (size_t s : {0u, 4u}) {
        ASSERT_NE(shader->stages.records[s].globalBuffer, nullptr) << s;
        EXPECT_NE(shader->stages.records[s].globalBuffer->nativeHandle(), nullptr) << s;
    }
    EXPECT_EQ(shader->stages.records[1].globalBuffer, nullptr);
}

TEST_F(ShaderZARNTest, PixelSyntaxErrorListsOnlyPixelMessagesAndLeavesNoStages) {
    write("include/common.hlsli", kCommon);
    write("pair.vertex.hlsl", kVertex);
    write("pair.pixel.hlsl", "float4 psmain() : SV_Target\n{\n    float x = 1;\n\n\n    float y = x +* ;\n"
                             "    return y;\n}\n");
    bool compiled = true;
    std::shared_ptr<ShaderZARN> shader = compileFiles({"pair.vertex.hlsl", "", "", "", "pair.pixel.hlsl"}, &compiled);
    EXPECT_FALSE(compiled);
    EXPECT_FALSE(shader->isValid());
    EXPECT_EQ(shader->vertexStage(), nullptr);
    EXPECT_EQ(shader->stageMask, 0);
    EXPECT_TRUE(shader->constants.empty());
    ASSERT_FALSE(shader->messages.empty());
    EXPECT_EQ(shader->errorCount, int32_t(shader->messages.size()));
    EXPECT_EQ(shader->warningCount, 0);
    std::string expectedLog = "Shader compilation failed with " + std::to_string(shader->errorCount) + " errors, 0 warnings\n";
    for (const CompileMessage& m : shader->messages) {
        EXPECT_EQ(m.kind, CompileMessageKind::Error);
        EXPECT_EQ(m.file, (folder / "pair.pixel.hlsl").wstring());
        EXPECT_EQ(m.line, 6u);
        EXPECT_EQ(m.column, 18u);
        expectedLog += (folder / "pair.pixel.hlsl").string() + ":6 18-19> " + m.message + "\n";
    }
    EXPECT_EQ(log.text(), expectedLog);
}

// A compile ended from outside (the program quitting, a newer compile of
// the same shader) fails without logging a shader error.
TEST_F(ShaderZARNTest, CompileEndedFromOutsideLogsNoError) {
    write("include/common.hlsli", kCommon);
    write("pair.vertex.hlsl", kVertex);
    write("pair.pixel.hlsl", kPixel);
    d3d11gl::endAllCompiles();
    bool compiled = true;
    std::shared_ptr<ShaderZARN> shader = compileFiles({"pair.vertex.hlsl", "", "", "", "pair.pixel.hlsl"}, &compiled);
    d3d11gl::allowCompiles();
    EXPECT_FALSE(compiled);
    EXPECT_FALSE(shader->isValid());
    EXPECT_EQ(log.text().find("failed"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("error"), std::string::npos) << log.text();
}

TEST_F(ShaderZARNTest, FailedRecompileKeepsThePreviousMaskAndVertexCode) {
    std::shared_ptr<ShaderZARN> shader = compilePair();
    ASSERT_EQ(shader->stageMask, 17);
    ID3DBlob* previousCode = shader->vertexBytecode.get();
    ShaderSources broken;
    broken.stages[0] = HashedString(std::string_view("this is no shader"));
    EXPECT_FALSE(shader->compile(std::move(broken)));
    EXPECT_FALSE(shader->isValid());
    EXPECT_EQ(shader->stageMask, 17);
    EXPECT_EQ(shader->vertexBytecode.get(), previousCode);
    EXPECT_TRUE(shader->constants.empty());
}

struct FailureCase {
    const char* name;
    const char* pixel;
    const char* include; // written to "inc.hlsli" when not null
    const char* expectInMessage;
    uint32_t line;
    // The file the messages belong to, in the test's folder.
    const char* file = "pixel.hlsl";
    uint32_t column = 0; // checked when above 0
};

const FailureCase failureCases[] = {
    {"MissingEntryPoint", "float4 other() : SV_Target { return 1; }\n", nullptr, "'psmain' : entry point not found", 0},
    {"MissingInclude", "#include \"absent.hlsli\"\nfloat4 psmain() : SV_Target { return 1; }\n", nullptr,
     "include", 1},
    {"ErrorInsideInclude", "\n#include \"inc.hlsli\"\nfloat4 psmain() : SV_Target { return tint(); }\n",
     "float4 tint()\n{\n\n    return undefinedName;\n}\n", "undefinedName", 4, "inc.hlsli", 12},
};

class ShaderZARNFailureTest : public ShaderTest, public testing::WithParamInterface<FailureCase> {};

// Each message carries the file it is about: the stage's, or for an error
// inside an included file that file, with the line and column in it.
TEST_P(ShaderZARNFailureTest, FailsWithTheFilePathAndLine) {
    const FailureCase& c = GetParam();
    if (c.include != nullptr) {
        write("inc.hlsli", c.include);
    }
    bool compiled = true;
    std::shared_ptr<ShaderZARN> shader = compileTexts({"", "", "", "", c.pixel}, &compiled);
    EXPECT_FALSE(compiled);
    EXPECT_FALSE(shader->isValid());
    ASSERT_GT(shader->errorCount, 0);
    bool found = false;
    for (const CompileMessage& m : shader->messages) {
        EXPECT_EQ(m.file, (folder / c.file).wstring()) << m.text;
        if (m.message.find(c.expectInMessage) != std::string::npos) {
            found = true;
            EXPECT_EQ(m.kind, CompileMessageKind::Error);
            EXPECT_EQ(m.line, c.line);
            if (c.column > 0) {
                EXPECT_EQ(m.column, c.column);
            }
        }
    }
    EXPECT_TRUE(found) << "no message holds " << c.expectInMessage;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderZARNFailureTest, testing::ValuesIn(failureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(ShaderZARNTest, FiveEmptySourcesCompileToNothing) {
    std::shared_ptr<ShaderZARN> shader = makeShaderZARN(ShaderDesc{});
    EXPECT_TRUE(shader->compile(ShaderSources{}));
    EXPECT_EQ(shader->stageMask, 0);
    EXPECT_FALSE(shader->isValid());
    EXPECT_TRUE(shader->messages.empty());
    EXPECT_EQ(shader->errorCount + shader->warningCount + shader->infoCount, 0);
}

// The stage's define reaches the compiler first, the program's after it: the
// later definition of one name holds.
TEST_F(ShaderZARNTest, StageDefinesComeBeforeProgramDefines) {
    ShaderDesc desc;
    desc.stageDefines[4] = {{"VALUE", "1.0"}, {"STAGE_ONLY", "3.0"}};
    desc.defines = {{"VALUE", "2.0"}};
    bool compiled = false;
    std::shared_ptr<ShaderZARN> shader = compileTexts(
        {"", "", "", "", "float gValue = VALUE;\nfloat gStage = STAGE_ONLY;\n"
                         "float4 psmain() : SV_Target { return gValue + gStage; }\n"},
        &compiled, desc);
    ASSERT_TRUE(compiled);
    const StageReflection& pixel = shader->stages.records[4];
    EXPECT_EQ(floatsOf(named(pixel.globalConstants, "gValue").defaultValue), std::vector<float>{2.0f});
    EXPECT_EQ(floatsOf(named(pixel.globalConstants, "gStage").defaultValue), std::vector<float>{3.0f});
}

// A row_major matrix takes one register per row; its default reads row by
// row into the same value as the column-major twin's.
TEST_F(ShaderZARNTest, RowMajorDefaultEqualsItsColumnMajorTwin) {
    bool compiled = false;
    std::shared_ptr<ShaderZARN> shader = compileTexts(
        {"", "", "", "", "row_major float3x4 gRows = float3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);\n"
                         "float3x4 gColumns = float3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);\n"
                         "float4 psmain() : SV_Target { return gRows[1] + gColumns[2]; }\n"},
        &compiled);
    ASSERT_TRUE(compiled);
    const StageReflection& pixel = shader->stages.records[4];
    const ReflectedConstant& rows = named(pixel.globalConstants, "gRows");
    const ReflectedConstant& columns = named(pixel.globalConstants, "gColumns");
    EXPECT_TRUE(rows.rowMajor());
    EXPECT_FALSE(columns.rowMajor());
    EXPECT_EQ(rows.size, 48u);
    EXPECT_EQ(columns.size, 60u);
    EXPECT_EQ(floatsOf(rows.defaultValue), (std::vector<float>{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));
    EXPECT_EQ(floatsOf(rows.defaultValue), floatsOf(columns.defaultValue));
}

TEST_F(ShaderZARNTest, CompileTakesTheSourcesAndWarningsLeaveNoMessages) {
    ShaderSources sources;
    sources.stages[4] = HashedString(std::string_view("float4 psmain() : SV_Target { float x = 1.5; int y = x; return y; }"));
    std::shared_ptr<ShaderZARN> shader = makeShaderZARN(ShaderDesc{});
    EXPECT_TRUE(shader->compile(std::move(sources)));
    EXPECT_EQ(shader->stageMask, 16);
    EXPECT_TRUE(shader->messages.empty());
}

} // namespace
