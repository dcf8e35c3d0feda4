// What a compiled vertex and pixel pair answers through the Shader interface.

#include "zarn/ShaderZARN.h"
#include "zarn/tests/KernelTestSupport.h"

#include <glm/glm.hpp>

#include <string>
#include <utility>
#include <vector>

namespace zarn_test {
namespace {

const char* kLookupsVertex = R"(
struct VsIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
cbuffer Shared : register(b0) { float4 sharedA; float4 sharedB; };
float gShared = 1.0;
float4 gVertexOnly;
VsOut vsmain(VsIn i) {
    VsOut o;
    // Every value is zero here: never set, so uploaded as zeros.
    o.pos = float4(i.pos, 1) + (gVertexOnly + sharedA + sharedB) * gShared;
    o.uv = i.uv;
    return o;
}
)";

const char* kLookupsPixel = R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
cbuffer Shared : register(b0) { float4 sharedA; };
cbuffer Material : register(b1) { float4 m0; float4 m1; float4 m2; float4 atOffset48; };
Texture2D gTexture : register(t0);
SamplerState gSampler : register(s0);
float gShared = 2.0;
float gTime;
float GTime;
float4 psmain(VsOut i) : SV_Target {
    return gTexture.Sample(gSampler, i.uv) * sharedA * atOffset48 + gShared + gTime + GTime + m0 + m1 + m2;
}
)";

class ShaderLookupsZARNTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        if (!HasFatalFailure()) {
            shader = makeShader({kLookupsVertex, "", "", "", kLookupsPixel});
            ASSERT_TRUE(shader->isValid());
        }
    }
    std::shared_ptr<Shader> shader;
};

TEST_F(ShaderLookupsZARNTest, PositionAtTheCountFindsNothing) {
    ASSERT_EQ(shader->constantCount(), 4u);
    const ShaderConstantInfo constant = shader->constantInfo(shader->constantCount());
    EXPECT_EQ(constant.key, Shader::ConstantKey::invalid);
    EXPECT_EQ(constant.type, ShaderConstantType::Empty);
    EXPECT_EQ(constant.arrayCount, 1u);
    EXPECT_TRUE(constant.defaultValue.empty());
    const ShaderConstantBufferInfo buffer = shader->constantBufferInfo(shader->constantBufferCount());
    EXPECT_EQ(buffer.key, Shader::ConstantBufferKey::invalid);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_TRUE(buffer.members.empty());
    const ShaderTextureInfo texture = shader->textureInfo(shader->textureCount());
    EXPECT_EQ(texture.key, Shader::TextureKey::invalid);
    EXPECT_EQ(texture.type, TextureType::None);
    EXPECT_EQ(shader->samplerKey(shader->samplerCount()), Shader::SamplerKey::invalid);
}

TEST_F(ShaderLookupsZARNTest, ConstantInfoComesFromTheLastStage) {
    const Shader::ConstantKey key = shader->findConstant("gShared");
    ASSERT_NE(key, Shader::ConstantKey::invalid);
    const ShaderConstantInfo info = shader->constantInfo(size_t(key.index));
    EXPECT_EQ(info.key, key);
    EXPECT_EQ(info.type, ShaderConstantType::Float);
    ASSERT_EQ(info.defaultValue.type(), ShaderConstantType::Float);
    EXPECT_EQ(*static_cast<const float*>(info.defaultValue.data()), 2.0f) << "the pixel stage's default";
}

// Same-named buffers whose members clash (each stage's own per-object values)
// cannot share one GPU buffer: each stage gets an entry of its own, under the
// same name, with its own members. Buffers whose members agree stay one entry
// that lists every member any stage declares.
TEST_F(ShaderLookupsZARNTest, SameNamedBuffersShareAnEntryOnlyWhileTheirLayoutsAgree) {
    const char* vertex = R"(
cbuffer PerObject : register(b0) { float4x4 World; };
cbuffer PerFrame : register(b1) { float4 tint; };
float4 vsmain(float3 pos : POSITION) : SV_Position { return mul(World, float4(pos, 1)) + tint; }
)";
    const char* pixel = R"(
cbuffer PerObject : register(b0) { float4 Color; };
cbuffer PerFrame : register(b1) { float4 tint; float4 extra; };
float4 psmain(float4 pos : SV_Position) : SV_Target { return Color + tint + extra; }
)";
    const std::shared_ptr<Shader> split = makeShader({vertex, "", "", "", pixel});
    ASSERT_TRUE(split->isValid());
    ASSERT_EQ(split->constantBufferCount(), 3u);
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    for (size_t i = 0; i < split->constantBufferCount(); ++i) {
        const ShaderConstantBufferInfo info = split->constantBufferInfo(i);
        EXPECT_EQ(info.key.index, int32_t(i));
        std::vector<std::string> members;
        for (const ShaderConstantInfo& member : info.members) {
            members.emplace_back(member.key.name.characters());
        }
        entries.emplace_back(std::string(info.key.name.characters()), members);
        if (info.key.name.characters() == "PerFrame") {
            EXPECT_EQ(info.size, 32u) << "the larger of the two";
        }
    }
    using Entries = decltype(entries);
    EXPECT_EQ(entries, (Entries{{"PerObject", {"World"}}, {"PerFrame", {"tint", "extra"}}, {"PerObject", {"Color"}}}));
}

TEST_F(ShaderLookupsZARNTest, ConstantBufferInfoComesFromTheFirstStage) {
    const Shader::ConstantBufferKey shared = shader->findConstantBuffer("Shared");
    ASSERT_NE(shared, Shader::ConstantBufferKey::invalid);
    const ShaderConstantBufferInfo info = shader->constantBufferInfo(size_t(shared.index));
    EXPECT_EQ(info.size, 32u) << "the vertex stage's buffer";
    ASSERT_EQ(info.members.size(), 2u);
    EXPECT_EQ(info.members[1].key.name.characters(), "sharedB");
    EXPECT_EQ(info.members[1].key.index, 16);
}

TEST_F(ShaderLookupsZARNTest, MemberKeyIndexIsItsByteOffset) {
    const Shader::ConstantBufferKey material = shader->findConstantBuffer(HashedString("Material").hash());
    const ShaderConstantBufferInfo info = shader->constantBufferInfo(size_t(material.index));
    ASSERT_EQ(info.members.size(), 4u);
    EXPECT_EQ(info.members[3].key.name.characters(), "atOffset48");
    EXPECT_EQ(info.members[3].key.index, 48);
    EXPECT_EQ(info.members[3].type, ShaderConstantType::Float4);
    EXPECT_TRUE(info.members[3].defaultValue.empty());
}

TEST_F(ShaderLookupsZARNTest, FindSamplerIgnoresTheTextureHash) {
    const uint64_t sampler = HashedString("gSampler").hash();
    const Shader::SamplerKey key = shader->findSampler(sampler, 0);
    ASSERT_NE(key, Shader::SamplerKey::invalid);
    EXPECT_EQ(shader->findSampler(sampler, HashedString("gTexture").hash()), key);
    EXPECT_EQ(shader->findSampler(sampler, 12345), key);
    EXPECT_EQ(shader->findSampler(HashedString("gNone").hash(), sampler), Shader::SamplerKey::invalid);
    EXPECT_EQ(shader->findSampler("gSampler"), key);
}

TEST_F(ShaderLookupsZARNTest, TextLookupIsCaseSensitive) {
    const Shader::ConstantKey lower = shader->findConstant("gTime");
    const Shader::ConstantKey upper = shader->findConstant("GTime");
    ASSERT_NE(lower, Shader::ConstantKey::invalid);
    ASSERT_NE(upper, Shader::ConstantKey::invalid);
    EXPECT_NE(lower.index, upper.index);
    EXPECT_EQ(lower.name.characters(), "gTime");
    EXPECT_EQ(shader->findConstant("gtime"), Shader::ConstantKey::invalid);
    EXPECT_EQ(shader->findTexture("gTexture"), shader->findTexture(HashedString("gTexture").hash()));
    EXPECT_EQ(shader->textureInfo(size_t(shader->findTexture("gTexture").index)).type, TextureType::Texture2D);
}

TEST_F(ShaderLookupsZARNTest, RejectedSetConstantLeavesTheFlag) {
    auto small = makeShader({kLookupsVertex, "", "", "", R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
float a; float b; float c;
float4 psmain(VsOut i) : SV_Target { return a + b + c; }
)"});
    auto& zarn = static_cast<ShaderZARN&>(*small);
    const size_t count = zarn.constantCount();
    ASSERT_GE(count, 3u);
    zarn.constantsDirty = false;
    zarn.setConstant(Shader::ConstantKey::invalid, ShaderConstant(1.0f));
    zarn.setConstant(Shader::ConstantKey(HashedString("a"), int32_t(count) + 2), ShaderConstant(1.0f));
    zarn.setConstant(Shader::ConstantKey(HashedString("a"), int32_t(count)), ShaderConstant(1.0f));
    EXPECT_FALSE(zarn.constantsDirty);
    zarn.setConstant(zarn.findConstant("a"), ShaderConstant(1.0f));
    EXPECT_TRUE(zarn.constantsDirty);
}

} // namespace
} // namespace zarn_test
