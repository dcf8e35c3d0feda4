// Materials: bindings by name hash, re-resolved whenever the followed shader
// resource installs a new program, and pushed through the kernel before a draw.

#include "vandril/render/Material.h"

#include "ResourceTestSupport.h"
#include "vandril/render/SamplerHashSelector.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

uint64_t hashOf(std::string_view name) {
    return HashedString(name).hash();
}

// The float a one-float constant holds; NaN for any other value.
float floatOf(const ShaderConstant& constant) {
    if (constant.type() != ShaderConstantType::Float || constant.count() != 1) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return *static_cast<const float*>(constant.data());
}

constexpr std::string_view kFull = "texture gAlbedo 2d\ntexture gNormal 2d\nsampler gFontSampler\n"
                                   "constant gColor float4\ncbuffer Frame 64\n";

class MaterialTest : public ::testing::Test, public ResourceFixture {
protected:
    // A program loaded synchronously from the compiled-in vertex file "m.vs".
    std::shared_ptr<ShaderResource> program(std::string_view source) {
        embed("m.vs", source);
        return manager.getShader(programDesc("M", L"m.vs"), ResourceManager::kLoadSynchronously);
    }
    void recompile(const std::shared_ptr<ShaderResource>& resource, std::string_view source) {
        embed("m.vs", source);
        resource->reload();
    }
    std::shared_ptr<Texture> texture() { return kernel.createTexture({}, {}); }
    std::shared_ptr<Sampler> sampler() { return kernel.createSampler({}); }
    ShaderConstant value(float x) { return ShaderConstant(x); }
};

TEST_F(MaterialTest, NullResourceBindsNothingAndKeepsEveryArgument) {
    Material material;
    material.setTexture(hashOf("gAlbedo"), texture());
    material.setConstant(hashOf("gColor"), value(1));
    ASSERT_EQ(material.textures().size(), 1u);
    EXPECT_EQ(material.textures().begin()->value.key, Shader::TextureKey::invalid);
    material.bind(kernel);
    EXPECT_FALSE(kernel.boundShader.value);
    EXPECT_EQ(kernel.constantsWithoutShader, 0);
}

TEST_F(MaterialTest, NameTheShaderLacksIsStoredOnlyAfterAReloadAddsIt) {
    auto resource = program("texture gAlbedo 2d\n");
    Material material(resource);
    material.setTexture(hashOf("gNormal"), texture());
    EXPECT_TRUE(material.textures().empty());
    recompile(resource, kFull);
    material.setTexture(hashOf("gNormal"), texture());
    ASSERT_EQ(material.textures().size(), 1u);
    EXPECT_EQ(material.textures().begin()->value.key.index, 1);
}

TEST_F(MaterialTest, SettingAHashTwiceKeepsOneEntryWithTheSecondObject) {
    Material material(program(kFull));
    auto second = texture();
    material.setTexture(hashOf("gAlbedo"), texture());
    material.setTexture(hashOf("gAlbedo"), second);
    ASSERT_EQ(material.textures().size(), 1u);
    EXPECT_EQ(material.textures().begin()->value.object, second);
}

TEST_F(MaterialTest, MovedConstantLeavesTheCallerOnlyWhenStored) {
    Material material(program(kFull));
    ShaderConstant kept = value(2);
    material.setConstant(hashOf("gMissing"), std::move(kept));
    EXPECT_EQ(floatOf(kept), 2.0f);
    ShaderConstant taken = value(3);
    material.setConstant(hashOf("gColor"), std::move(taken));
    EXPECT_EQ(floatOf(material.constants().begin()->value.object), 3.0f);
    EXPECT_TRUE(taken.empty());
}

TEST_F(MaterialTest, BindingSetWhileCompilingIsResolvedWhenTheProgramArrives) {
    embed("async.vs", kFull);
    auto resource = manager.getShader(programDesc("Async", L"async.vs"), 0);
    Material material(resource);
    material.setTexture(hashOf("gNormal"), texture());
    material.setTexture(hashOf("gGone"), texture());
    EXPECT_EQ(material.textures().size(), 2u);
    settle();
    ASSERT_EQ(material.textures().size(), 1u);
    EXPECT_EQ(material.textures().begin()->hash, hashOf("gNormal"));
    EXPECT_EQ(material.textures().begin()->value.key.index, 1);
}

TEST_F(MaterialTest, ReloadDropsAVanishedBindingAndKeepsTheOthersInOrder) {
    auto resource = program(kFull);
    Material material(resource);
    material.setTexture(hashOf("gAlbedo"), texture());
    material.setTexture(hashOf("gNormal"), texture());
    material.setSampler(hashOf("gFontSampler"), hashOf("gAlbedo"), sampler());
    recompile(resource, "sampler gFontSampler\ntexture gNormal 2d\n");
    ASSERT_EQ(material.textures().size(), 1u);
    EXPECT_EQ(material.textures().begin()->hash, hashOf("gNormal"));
    EXPECT_EQ(material.textures().begin()->value.key.index, 0);
    EXPECT_EQ(material.samplers().size(), 1u);
}

// A broken edit must not cost the owner its bindings, nor push values into a
// program that is not there.
TEST_F(MaterialTest, FailedCompileKeepsBindingsAndBindsNoValues) {
    auto resource = program(kFull);
    Material material(resource);
    material.setConstant(hashOf("gColor"), value(1));
    material.setTexture(hashOf("gAlbedo"), texture());
    material.setSampler(hashOf("gFontSampler"), hashOf("gAlbedo"), sampler());
    recompile(resource, "error X0000: syntax error\n");
    EXPECT_EQ(material.constants().size(), 1u);
    EXPECT_EQ(material.constants().begin()->value.key, Shader::ConstantKey::invalid);
    material.bind(kernel);
    EXPECT_EQ(kernel.constantsWithoutShader, 0);
    EXPECT_TRUE(kernel.textureBindings.empty());

    recompile(resource, kFull);
    EXPECT_EQ(material.constants().begin()->value.key.index, 0);
    EXPECT_EQ(material.textures().size(), 1u);
    EXPECT_EQ(material.samplers().size(), 1u);
}

TEST_F(MaterialTest, MissingFileAfterSuccessBindsTheEmptyProgramOnly) {
    auto resource = program(kFull);
    Material material(resource);
    material.setConstant(hashOf("gColor"), value(1));
    material.bind(kernel);
    auto desc = programDesc("Gone", L"no/such/file.vs");
    auto gone = manager.getShader(std::move(desc), ResourceManager::kLoadSynchronously);
    Material orphan(gone);
    orphan.setConstant(hashOf("gColor"), value(1));
    orphan.bind(kernel);
    EXPECT_FALSE(kernel.boundShader.value);
    EXPECT_EQ(kernel.constantsWithoutShader, 0);
}

TEST_F(MaterialTest, BindPushesShaderThenKeyedBindingsForTheDraw) {
    auto resource = program(kFull);
    Material material(resource);
    auto albedo = texture();
    auto font = sampler();
    material.setTexture(hashOf("gAlbedo"), albedo);
    material.setSampler(hashOf("gFontSampler"), hashOf("gAlbedo"), font);
    material.setConstant(hashOf("gColor"), value(4));
    kernel.beginFrame();
    material.bind(kernel);
    EXPECT_EQ(kernel.boundShader.value, resource->get());
    ASSERT_EQ(kernel.textureBindings.size(), 1u);
    ASSERT_EQ(kernel.samplerBindings.size(), 1u);
    auto& shader = static_cast<recording::RecordingShader&>(*resource->get());
    EXPECT_EQ(floatOf(shader.constantValues.at(0)), 4.0f);
}

TEST_F(MaterialTest, SamplerIsStoredUnderTheHashTheSelectorPicks) {
    EXPECT_EQ(hashOf("gFontSampler"), 0x48aff9ef9ab42c37u);
    Material material;
    material.setSampler(hashOf("gFontSampler"), hashOf("gFontTexture"), sampler());
    ASSERT_EQ(material.samplers().size(), 1u);
    EXPECT_EQ(material.samplers().begin()->hash, 0x48aff9ef9ab42c37u);

    const auto saved = selectSamplerHash;
    selectSamplerHash = [](const uint64_t*, const uint64_t* texture) { return texture; };
    material.setSampler(hashOf("gFontSampler"), hashOf("gFontTexture"), sampler());
    selectSamplerHash = saved;
    EXPECT_NE(material.samplers().find(hashOf("gFontTexture")), nullptr);
}

TEST_F(MaterialTest, MoveAssignmentLeavesTheSourceEmptyAndFollowingNothing) {
    auto resource = program(kFull);
    Material source(resource);
    source.setTexture(hashOf("gAlbedo"), texture());
    Material target;
    target = std::move(source);
    EXPECT_FALSE(source.shader());
    EXPECT_TRUE(source.textures().empty());
    EXPECT_EQ(target.shader(), resource);
    source.setTexture(hashOf("gAlbedo"), texture()); // stored with the not-found key
    recompile(resource, "texture gNormal 2d\n");
    EXPECT_TRUE(target.textures().empty());
    EXPECT_EQ(source.textures().size(), 1u);
}

} // namespace
