#include "fennoth/analysis/TextureHistogram.h"

#include "fennoth/tests/TestTextures.h"
#include "vandril/core/TaskManager.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using pixtype::Format;
using viewer_test::kInfinity;
using viewer_test::kNan;
using viewer_test::makeTexture;
using Range = TextureHistogram::Range;

TEST(TextureHistogramTest, EmptyRangeIsTheNeutralElementOfMerge) {
    const Range empty;
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(empty.min[c], 3.4028235e38f);
        EXPECT_EQ(empty.max[c], -3.4028235e38f);
        EXPECT_FALSE(empty.nan[c]);
    }
    Range some;
    some.add({-1.0f, 2.0f, kNan, kInfinity});
    Range merged;
    merged.merge(some);
    EXPECT_EQ(merged, some);
    merged.merge(empty);
    EXPECT_EQ(merged, some);
}

TEST(TextureHistogramTest, NegativeZeroCountsBelowPositiveZeroWhateverTheOrder) {
    Range a;
    a.add({0.0f, -0.0f, 0.0f, 0.0f});
    a.add({-0.0f, 0.0f, 0.0f, 0.0f});
    Range b;
    b.add({-0.0f, 0.0f, 0.0f, 0.0f});
    b.add({0.0f, -0.0f, 0.0f, 0.0f});
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(std::signbit(a.min[c]) && std::signbit(b.min[c])) << c;
        EXPECT_FALSE(std::signbit(a.max[c]) || std::signbit(b.max[c])) << c;
    }
}

struct SplitCase {
    uint32_t width, height, workers;
    std::vector<uint32_t> rows; // per chunk; empty: scanned on the calling thread
};

TEST(TextureHistogramTest, SplitsSlicesIntoRowChunks) {
    const SplitCase cases[] = {
        {32, 32, 8, {}},
        {1024, 1, 8, {}},
        {33, 32, 8, {32}},
        {4096, 1, 8, {1}},
        {2000, 100, 8, {13, 13, 13, 13, 13, 13, 13, 9}},
        {100, 1000, 3, {334, 334, 332}},
        {100, 1000, 0, {1000}},
        {1, 5000, 2, {2500, 2500}},
        {4096, 4096, 1, {4096}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.workers << " workers");
        const SliceSplit split = splitSlice(c.width, c.height, c.workers);
        std::vector<uint32_t> rows;
        for (uint32_t i = 0; i < split.chunks; ++i) {
            EXPECT_EQ(split.firstRow(i), i * split.rows);
            rows.push_back(split.rowCount(i, c.height));
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// The analysis of one 48 x 40 float slice (split over two workers), texels
// given for the first few, the rest as `fill`.
Range sliceRange(const std::vector<float>& texels, float fill = 0.0f) {
    hostimg::UniqueTexture texture = makeTexture(Format::R32G32B32A32_SFLOAT, 48, 40);
    for (float& f : texture.surfaceData<float>(0, 0, 0)) {
        f = fill;
    }
    viewer_test::setTexels(texture, texels);
    TaskManager pool(3);
    const TextureHistogram histogram(pool, texture);
    EXPECT_TRUE(histogram.valid);
    return histogram.surfaceRanges.at(0).range;
}

TEST(TextureHistogramTest, RangesFollowTheTexelValues) {
    const Range zeros = sliceRange({});
    EXPECT_EQ(zeros.min, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(zeros.max, (std::array<float, 4>{0, 0, 0, 0}));

    const Range negative = sliceRange({}, -0.5f);
    EXPECT_EQ(negative.min[0], -0.5f);
    EXPECT_EQ(negative.max[0], -0.5f);

    // A NaN red texel among 0.25 and 0.75; the NaN is in the last chunk.
    std::vector<float> texels(48 * 40 * 4, 0.25f);
    texels[4 * 7] = 0.75f;
    texels[4 * (48 * 39 + 3)] = kNan;
    const Range withNan = sliceRange(texels);
    EXPECT_TRUE(withNan.nan[0]);
    EXPECT_FALSE(withNan.nan[1]);
    EXPECT_EQ(withNan.min[0], 0.25f);
    EXPECT_EQ(withNan.max[0], 0.75f);

    const Range infinities = sliceRange({kInfinity, -kInfinity, 0, 0});
    EXPECT_EQ(infinities.max[0], kInfinity);
    EXPECT_EQ(infinities.min[0], 0.0f);
    EXPECT_EQ(infinities.min[1], -kInfinity);
    EXPECT_EQ(infinities.max[1], 0.0f);
}

// Infinities widen min and max and set their channel's flag; the finite
// extremes leave them out. One +inf and one -inf red texel among 0.25 and
// 0.75, in a slice that is split into chunks.
TEST(TextureHistogramTest, InfinitiesAreFlaggedAndLeftOutOfTheFiniteExtremes) {
    std::vector<float> texels(48 * 40 * 4, 0.25f);
    texels[4 * 7] = 0.75f;
    texels[4 * 9] = kInfinity;
    texels[4 * (48 * 39 + 3)] = -kInfinity;
    const Range range = sliceRange(texels);
    EXPECT_TRUE(range.infinity[0]);
    EXPECT_FALSE(range.infinity[1]);
    EXPECT_FALSE(range.nan[0]);
    EXPECT_EQ(range.min[0], -kInfinity);
    EXPECT_EQ(range.max[0], kInfinity);
    EXPECT_EQ(range.finiteMin[0], 0.25f);
    EXPECT_EQ(range.finiteMax[0], 0.75f);
    EXPECT_EQ(range.finiteMin[1], 0.25f);
    EXPECT_EQ(range.finiteMax[1], 0.25f);

    // A channel of infinities only has no finite value.
    const Range onlyInfinite = sliceRange({}, kInfinity);
    const Range empty;
    EXPECT_TRUE(onlyInfinite.infinity[0]);
    EXPECT_EQ(onlyInfinite.finiteMin[0], empty.finiteMin[0]);
    EXPECT_EQ(onlyInfinite.finiteMax[0], empty.finiteMax[0]);
}

TEST(TextureHistogramTest, AllNanChannelKeepsTheEmptyRangeWithItsFlag) {
    const Range range = sliceRange({}, kNan);
    const Range empty;
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_TRUE(range.nan[c]);
        EXPECT_EQ(range.min[c], empty.min[c]);
        EXPECT_EQ(range.max[c], empty.max[c]);
    }
}

TEST(TextureHistogramTest, MissingChannelsReadZeroAndMissingAlphaOne) {
    hostimg::UniqueTexture texture = makeTexture(Format::R8_UNORM, 64, 64, 1, 7);
    texture.surfaceData<uint8_t>(0, 0, 0)[100] = 255;
    TaskManager pool(3);
    const TextureHistogram histogram(pool, texture);
    ASSERT_EQ(histogram.surfaceRanges.size(), 7u);
    for (const TextureHistogram::SurfaceRange& surface : histogram.surfaceRanges) {
        EXPECT_EQ(surface.range.min[1], 0.0f);
        EXPECT_EQ(surface.range.max[2], 0.0f);
        EXPECT_EQ(surface.range.min[3], 1.0f);
        EXPECT_EQ(surface.range.max[3], 1.0f);
        EXPECT_TRUE(surface.slices.empty());
    }
    EXPECT_EQ(histogram.surfaceRanges[0].range.max[0], 1.0f);
    EXPECT_EQ(histogram.surfaceRanges[1].range.max[0], 0.0f);
}

TEST(TextureHistogramTest, VolumeHasOneRangePerSliceAndSelectionsPickSlices) {
    hostimg::UniqueTexture texture = makeTexture(Format::R32_SFLOAT, 40, 30, 4, 2);
    const auto floats = texture.surfaceData<float>(0, 0, 0);
    for (uint32_t z = 0; z < 4; ++z) {
        for (uint32_t i = 0; i < 40 * 30; ++i) {
            floats[z * 40 * 30 + i] = float(z * 100 + i % 7);
        }
    }
    TaskManager pool(3);
    const TextureHistogram histogram(pool, texture);
    ASSERT_EQ(histogram.mips, 2u);
    ASSERT_EQ(histogram.surfaceRanges.size(), 2u);
    const auto& slices = histogram.surfaceRanges[0].slices;
    ASSERT_EQ(slices.size(), 4u);
    for (uint32_t z = 0; z < 4; ++z) {
        EXPECT_EQ(slices[z].min[0], float(z * 100)) << z;
        EXPECT_EQ(slices[z].max[0], float(z * 100 + 6)) << z;
    }
    EXPECT_EQ(histogram.range({0, 1, 0, 1, 0, 1, 2, 1}), slices[2]);
    const Range all = histogram.range({0, 1, 0, 1, 0, 1, 0, 4});
    EXPECT_EQ(all.min[0], 0.0f);
    EXPECT_EQ(all.max[0], 306.0f);
    EXPECT_EQ(all, histogram.surfaceRanges[0].range);
    // Mip 1 is 20 x 15 x 2: two slices of its own (still zero).
    EXPECT_EQ(histogram.surfaceRanges[1].slices.size(), 2u);
    EXPECT_EQ(histogram.range({0, 1, 0, 1, 1, 1, 3, 1}), Range()); // slice 3 is beyond mip 1's depth
}

TEST(TextureHistogramTest, SelectionsAreClippedToTheTexture) {
    hostimg::UniqueTexture texture = makeTexture(Format::R32G32B32A32_SFLOAT, 8, 8, 1, 4);
    viewer_test::setTexels(texture, {5, 5, 5, 5}, 0);
    viewer_test::setTexels(texture, {-3, -3, -3, -3}, 3);
    TaskManager pool(1);
    const TextureHistogram histogram(pool, texture);
    const Range fromMip1 = histogram.range({0, 1, 0, 1, 1, 100, 0, 1});
    EXPECT_EQ(fromMip1.min[0], -3.0f);
    EXPECT_EQ(fromMip1.max[0], 0.0f);
    const Range everything = histogram.range({0, ~0u, 0, ~0u, 0, ~0u, 0, ~0u});
    EXPECT_EQ(everything.max[0], 5.0f);
    EXPECT_EQ(histogram.range({1, 1, 0, 1, 0, 4, 0, 1}), Range()); // no layer 1
    EXPECT_EQ(histogram.range({0, 1, 0, 1, 4, 1, 0, 1}), Range()); // no mip 4
}

TEST(TextureHistogramTest, SurfacesOfArraysAndCubesSitAtTheirIndex) {
    hostimg::UniqueTexture texture = makeTexture(Format::R16_UINT, 40, 40, 1, 2, 2, true);
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t mip = 0; mip < 2; ++mip) {
                texture.surfaceData<uint16_t>(layer, face, mip)[3] = uint16_t(layer * 100 + face * 10 + mip);
            }
        }
    }
    TaskManager pool(3);
    const TextureHistogram histogram(pool, texture);
    ASSERT_EQ(histogram.layers, 2u);
    ASSERT_EQ(histogram.faces, 6u);
    ASSERT_EQ(histogram.mipExtents.size(), 2u);
    EXPECT_EQ(histogram.mipExtents[1], (hostimg::Extent3D{20, 20, 1}));
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t mip = 0; mip < 2; ++mip) {
                const Range& r = histogram.surfaceRanges.at((layer * 6 + face) * 2 + mip).range;
                EXPECT_EQ(r.max[0], float(layer * 100 + face * 10 + mip)) << layer << face << mip;
                EXPECT_EQ(histogram.range({layer, 1, face, 1, mip, 1, 0, 1}), r);
            }
        }
    }
}

TEST(TextureHistogramTest, TextureWithoutStorageGivesAnInvalidEmptyHistogram) {
    const hostimg::UniqueTexture none;
    TaskManager pool(1);
    const TextureHistogram histogram(pool, none);
    EXPECT_FALSE(histogram.valid);
    EXPECT_TRUE(histogram.surfaceRanges.empty());
    EXPECT_TRUE(histogram.mipExtents.empty());
    EXPECT_EQ(histogram.layers, 0u);
    EXPECT_EQ(histogram.range({0, 1, 0, 1, 0, 1, 0, 1}), Range());
}

TEST(TextureHistogramTest, UnreadableTexelsCountAsTheZeroSample) {
    for (const Format format : {Format::D24_UNORM_S8_UINT, Format::PVRTC1_4BPP_UNORM_BLOCK_IMG}) {
        hostimg::UniqueTexture texture = makeTexture(format, 64, 64);
        const auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
        std::memset(bytes.data(), 0x77, bytes.size());
        TaskManager pool(3);
        const TextureHistogram histogram(pool, texture);
        const Range& r = histogram.surfaceRanges.at(0).range;
        EXPECT_EQ(r.min, (std::array<float, 4>{0, 0, 0, 0})) << int(format);
        EXPECT_EQ(r.max, (std::array<float, 4>{0, 0, 0, 0})) << int(format);
    }
}

} // namespace
