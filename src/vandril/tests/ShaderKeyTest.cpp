#include "vandril/render/Shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

HashedString name(std::string_view text) { return HashedString(text); }

template <typename Key>
class ShaderKeyKindTest : public testing::Test {};

using KeyKinds =
    testing::Types<Shader::ConstantKey, Shader::ConstantBufferKey, Shader::TextureKey, Shader::SamplerKey>;
TYPED_TEST_SUITE(ShaderKeyKindTest, KeyKinds);

TYPED_TEST(ShaderKeyKindTest, OnlyTheEmptyNameWithIndexMinusOneIsNotFound) {
    using Key = TypeParam;
    EXPECT_EQ(Key(), Key::invalid);
    EXPECT_EQ(Key::invalid.index, -1);
    EXPECT_TRUE(Key::invalid.name.empty());
    EXPECT_NE(Key(HashedString(), 0), Key::invalid);
    EXPECT_NE(Key(name("gTime"), -1), Key::invalid);
    EXPECT_EQ(Key(name("gTime"), 3), Key(name("gTime"), 3));
    EXPECT_NE(Key(name("gTime"), 3), Key(name("gTime"), 4));
}

TYPED_TEST(ShaderKeyKindTest, OrdersByNameHashAloneIgnoringTheIndex) {
    using Key = TypeParam;
    const Key first(name("gTime"), 0);
    const Key fifth(name("gTime"), 5);
    EXPECT_FALSE(first < fifth);
    EXPECT_FALSE(fifth < first);

    // "gFontSampler" hashes above "gFontTexture" only when read unsigned:
    // 0x48af... < 0xf3f4..., while as signed the second is negative.
    const Key sampler(name("gFontSampler"), 9);
    const Key texture(name("gFontTexture"), 1);
    EXPECT_TRUE(sampler < texture);
    EXPECT_FALSE(texture < sampler);
    EXPECT_TRUE(Key::invalid < sampler);
}

TEST(ShaderKeyTest, CopiesShareTheNameAndDestroyingOneKeepsTheOther) {
    auto original = std::make_unique<Shader::TextureKey>(name("gAlbedo"), 2);
    {
        const Shader::TextureKey copy(*original);
        EXPECT_EQ(copy, *original);
        EXPECT_EQ(copy.name.characters().data(), original->name.characters().data());
    }
    EXPECT_EQ(original->name.characters(), "gAlbedo");
    const Shader::TextureKey copy = *original;
    original.reset();
    EXPECT_EQ(copy.name.characters(), "gAlbedo");
    EXPECT_EQ(copy.index, 2);
}

TEST(ShaderKeyTest, MoveTakesTheNameAndCopiesTheIndex) {
    Shader::SamplerKey source(name("gSampler"), 4);
    const Shader::SamplerKey moved(std::move(source));
    EXPECT_TRUE(source.name.empty());
    EXPECT_EQ(source.index, 4);
    EXPECT_EQ(moved.name.characters(), "gSampler");
    EXPECT_EQ(moved.index, 4);
}

TEST(ShaderKeyTest, DeletingThroughTheBaseReleasesTheName) {
    std::unique_ptr<Shader::ShaderKey> key = std::make_unique<Shader::ConstantKey>(name("gMousePosition"), 1);
    key.reset();
}

TEST(ShaderKeyTest, SortsIntoHashOrder) {
    std::vector<Shader::ConstantKey> keys = {
        {name("gTime"), 0}, {name("gFontTexture"), 1}, {name("gFontSampler"), 2}, {name("gScreenSize"), 3}};
    std::sort(keys.begin(), keys.end());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.name.hash() < b.name.hash();
    }));
    EXPECT_EQ(keys.back().name.characters(), "gFontTexture");
}

} // namespace
