#include "zarn/VertexLayoutCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct FakeLayout final : VertexLayout {
    void* nativeHandle() const override { return nullptr; }
};

class VertexLayoutCacheTest : public testing::Test {
protected:
    std::shared_ptr<VertexLayout> get(std::span<const VertexElement> elements) {
        return cache.get(elements, [this](std::span<const VertexElement>) {
            ++made;
            return std::make_shared<FakeLayout>();
        });
    }
    VertexLayoutCache cache;
    int made = 0;
};

TEST_F(VertexLayoutCacheTest, MurmurHashMatchesPublishedValues) {
    struct Row {
        std::string_view text;
        uint32_t seed;
        uint32_t hash;
    } rows[] = {
        {"", 0, 0},
        {"", 1, 0x514e28b7},
        {"Hello, world!", 1234, 0xfaf6cdb3},
        {"The quick brown fox jumps over the lazy dog", 0, 0x2e4ff723},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(murmurHash3_x86_32(row.text.data(), row.text.size(), row.seed), row.hash) << row.text;
    }
}

TEST_F(VertexLayoutCacheTest, PaddingBytesTakeNoPartInTheHash) {
    VertexElement a{VertexSemantic::Position, VertexFormat::Float3, 1, 12};
    VertexElement b;
    std::memset(static_cast<void*>(&b), 0xAB, sizeof b);
    b.semantic = a.semantic;
    b.format = a.format;
    b.slot = a.slot;
    b.offset = a.offset;
    EXPECT_EQ(vertexElementsHash({&a, 1}), vertexElementsHash({&b, 1}));
}


TEST_F(VertexLayoutCacheTest, EqualArraysShareOneLayout) {
    const std::vector<VertexElement> first = {{VertexSemantic::Position, VertexFormat::Float3, 0, 0},
                                              {VertexSemantic::TexCoord0, VertexFormat::Float2, 0, 12}};
    const std::vector<VertexElement> copy = first;
    auto a = get(first);
    auto b = get(copy);
    EXPECT_EQ(a, b);
    EXPECT_EQ(made, 1);
    const std::vector<VertexElement> other = {{VertexSemantic::Position, VertexFormat::Float3, 0, 0}};
    EXPECT_NE(get(other), a);
    EXPECT_EQ(cache.size(), 2u);
}

// Two arrays whose 32-bit hashes are equal (0xbbd672c5), found by a search
// over second elements: each keeps its own layout.
TEST_F(VertexLayoutCacheTest, CollidingHashesGetLayoutsOfTheirOwn) {
    const VertexElement first[] = {{VertexSemantic::Position, VertexFormat::Float3, 0, 0},
                                   {VertexSemantic::Normal, VertexFormat::Float2, 0, 334472}};
    const VertexElement second[] = {{VertexSemantic::Position, VertexFormat::Float3, 0, 0},
                                    {VertexSemantic::Normal0, VertexFormat::Float2, 0, 73260}};
    ASSERT_EQ(vertexElementsHash(first), vertexElementsHash(second));
    ASSERT_EQ(vertexElementsHash(first), 0xbbd672c5u);
    auto a = get(first);
    auto b = get(second);
    EXPECT_NE(a, b);
    EXPECT_EQ(get(first), a);
    EXPECT_EQ(get(second), b);
    EXPECT_EQ(made, 2);
}

} // namespace
