#include "fennoth/analysis/TextureHistogram.h"
#include "fennoth/tests/TestTextures.h"
#include "fennoth/texel/TexelLayout.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

using pixtype::Format;
using viewer_test::makeTexture;
using Range = TextureHistogram::Range;

// Bit for bit: the sign of a zero counts.
void expectSameBits(const Range& fast, const Range& plain) {
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(std::bit_cast<uint32_t>(fast.min[c]), std::bit_cast<uint32_t>(plain.min[c]))
            << "min of channel " << c << ": " << fast.min[c] << " vs " << plain.min[c];
        EXPECT_EQ(std::bit_cast<uint32_t>(fast.max[c]), std::bit_cast<uint32_t>(plain.max[c]))
            << "max of channel " << c << ": " << fast.max[c] << " vs " << plain.max[c];
        EXPECT_EQ(fast.nan[c], plain.nan[c]) << "NaN flag of channel " << c;
        EXPECT_EQ(std::bit_cast<uint32_t>(fast.finiteMin[c]), std::bit_cast<uint32_t>(plain.finiteMin[c]))
            << "finite min of channel " << c << ": " << fast.finiteMin[c] << " vs " << plain.finiteMin[c];
        EXPECT_EQ(std::bit_cast<uint32_t>(fast.finiteMax[c]), std::bit_cast<uint32_t>(plain.finiteMax[c]))
            << "finite max of channel " << c << ": " << fast.finiteMax[c] << " vs " << plain.finiteMax[c];
        EXPECT_EQ(fast.infinity[c], plain.infinity[c]) << "infinity flag of channel " << c;
    }
}

// Element bit patterns that random bytes rarely make: NaNs of both signs,
// infinities, zeros of both signs, the smallest and largest denormals, the
// largest finite values, and the extreme integers.
std::vector<uint64_t> specialElements(uint32_t bytes) {
    switch (bytes) {
    case 2:
        return {0x7E00, 0xFE01, 0x7C00, 0xFC00, 0x0000, 0x8000, 0x0001, 0x83FF, 0x7BFF, 0xFBFF, 0x7FFF};
    case 4:
        return {0x7FC00000, 0xFFC00001, 0x7F800000, 0xFF800000, 0x00000000, 0x80000000,
                0x00000001, 0x807FFFFF, 0x7F7FFFFF, 0xFF7FFFFF, 0x7FFFFFFF};
    case 8:
        return {0x7FF8000000000000,
                0xFFF0000000000001,
                0x7FF0000000000000,
                0xFFF0000000000000,
                0,
                1ull << 63,
                1,
                0x800FFFFFFFFFFFFF,
                0x7FEFFFFFFFFFFFFF,
                0x47EFFFFFE0000000,
                0xC7EFFFFFF0000000,
                0x3690000000000000,
                0xB690000000000000,
                0x7FFFFFFFFFFFFFFF};
    default:
        return {0x00, 0xFF, 0x7F, 0x80};
    }
}

// Random bytes, with special elements written over some texels of formats
// made of elements.
hostimg::UniqueTexture randomTexture(Format format, uint32_t width, uint32_t height, uint32_t seed) {
    hostimg::UniqueTexture texture = makeTexture(format, width, height, 1, 2);
    std::mt19937 random(seed);
    for (uint32_t mip = 0; mip < 2; ++mip) {
        for (uint8_t& b : texture.surfaceData<uint8_t>(0, 0, mip)) {
            b = uint8_t(random());
        }
    }
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    const uint32_t bytes = elementBytes(info);
    if (bytes == 0) {
        return texture;
    }
    const auto surface = texture.surfaceData<uint8_t>(0, 0, 0);
    const std::vector<uint64_t> specials = specialElements(bytes);
    const size_t elements = surface.size() / bytes;
    for (size_t i = 0; i < elements / 3; ++i) {
        const uint64_t value = specials[random() % specials.size()];
        std::memcpy(surface.data() + (random() % elements) * bytes, &value, bytes);
    }
    return texture;
}

struct RowWindow {
    uint32_t mip, firstRow, rowCount, width;
};

// Every format: the fast scan equals the texel-by-texel scan on whole mips
// and on row windows that start and end inside blocks.
TEST(RowRangeTest, FastScanEqualsTexelByTexelScanForEveryFormat) {
    constexpr uint32_t kWidth = 37;
    constexpr uint32_t kHeight = 26;
    const RowWindow windows[] = {
        {0, 0, kHeight, kWidth}, {0, 5, 13, kWidth}, {0, 25, 1, kWidth}, {0, 3, 2, 11}, {1, 0, 13, 18},
    };
    for (uint32_t value = 1; value < pixtype::kFormatCount; ++value) {
        const Format format = Format(value);
        SCOPED_TRACE(value);
        const hostimg::UniqueTexture texture = randomTexture(format, kWidth, kHeight, value);
        ASSERT_FALSE(texture.empty());
        const hostimg::Sampler sampler{hostimg::TextureView(texture)};
        for (const RowWindow& w : windows) {
            SCOPED_TRACE(testing::Message() << "mip " << w.mip << " rows " << w.firstRow << " + "
                                            << w.rowCount << " width " << w.width);
            expectSameBits(
                calculateRowRange(0, 0, w.mip, 0, w.width, w.firstRow, w.rowCount, sampler),
                calculateRowRangeByTexel(0, 0, w.mip, 0, w.width, w.firstRow, w.rowCount, sampler));
        }
    }
}

// NaNs turned into infinities: float rows without NaN take the scan's
// shorter way, which must agree as well.
void dropNans(hostimg::UniqueTexture& texture, uint32_t bytes) {
    const uint32_t exponentBits = bytes == 2 ? 5 : (bytes == 4 ? 8 : 11);
    const uint32_t mantissaBits = bytes * 8 - 1 - exponentBits;
    const uint64_t mantissa = (uint64_t(1) << mantissaBits) - 1;
    const uint64_t exponent = ((uint64_t(1) << exponentBits) - 1) << mantissaBits;
    for (uint32_t mip = 0; mip < 2; ++mip) {
        const auto surface = texture.surfaceData<uint8_t>(0, 0, mip);
        for (size_t i = 0; i + bytes <= surface.size(); i += bytes) {
            uint64_t value = 0;
            std::memcpy(&value, surface.data() + i, bytes);
            if ((value & exponent) == exponent) {
                value &= ~mantissa;
                std::memcpy(surface.data() + i, &value, bytes);
            }
        }
    }
}

TEST(RowRangeTest, FastScanEqualsTexelByTexelScanOnFloatsWithoutNans) {
    for (uint32_t value = 1; value < pixtype::kFormatCount; ++value) {
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(Format(value));
        if (!info.isFloat || elementBytes(info) == 0) {
            continue;
        }
        SCOPED_TRACE(value);
        hostimg::UniqueTexture texture = randomTexture(Format(value), 40, 20, value);
        dropNans(texture, elementBytes(info));
        const hostimg::Sampler sampler{hostimg::TextureView(texture)};
        const Range fast = calculateRowRange(0, 0, 0, 0, 40, 0, 20, sampler);
        EXPECT_FALSE(fast.nan[0]);
        expectSameBits(fast, calculateRowRangeByTexel(0, 0, 0, 0, 40, 0, 20, sampler));
        expectSameBits(calculateRowRange(0, 0, 0, 0, 40, 3, 9, sampler),
                       calculateRowRangeByTexel(0, 0, 0, 0, 40, 3, 9, sampler));
    }
}

TEST(RowRangeTest, RowsOutsideTheMipReadAsZeroSamples) {
    hostimg::UniqueTexture texture = makeTexture(Format::R32G32B32A32_SFLOAT, 8, 4);
    for (float& f : texture.surfaceData<float>(0, 0, 0)) {
        f = 2.0f;
    }
    const hostimg::Sampler sampler{hostimg::TextureView(texture)};
    const Range wide = calculateRowRange(0, 0, 0, 0, 9, 0, 4, sampler);
    EXPECT_EQ(wide.min, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(wide.max, (std::array<float, 4>{2, 2, 2, 2}));
    expectSameBits(calculateRowRange(0, 0, 0, 0, 8, 2, 5, sampler),
                   calculateRowRangeByTexel(0, 0, 0, 0, 8, 2, 5, sampler));
    expectSameBits(calculateRowRange(0, 0, 0, 1, 8, 0, 4, sampler), // no slice 1
                   calculateRowRangeByTexel(0, 0, 0, 1, 8, 0, 4, sampler));
    EXPECT_EQ(calculateRowRange(0, 0, 0, 0, 8, 0, 0, sampler), Range());
}

} // namespace
