/*
 * Checks the half-precision conversions against the compiler's _Float16 as reference. halfToFloat
 * is run over all 65536 codes, with NaNs checked for their payload rather than against the
 * reference. floatToHalf is checked on named rounding cases, then at the midpoint and bit
 * neighbours of every pair of adjacent finite halves, then over a strided sweep of all float
 * patterns. A final round trip requires every non-NaN half to come back unchanged and every NaN to
 * stay a NaN of its sign.
 */
#include "pixtype/HalfFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using pixtype::floatToHalf;
using pixtype::halfToFloat;

// Reinterprets the bits with no numeric conversion, so signed zeros, NaN payloads and subnormals
// are compared exactly.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
float floatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// The compiler's binary16 conversion (IEEE, round to nearest even) as the reference.
uint16_t referenceHalf(float f) { return std::bit_cast<uint16_t>(static_cast<_Float16>(f)); }

// A half is NaN when its five exponent bits are all set and its ten mantissa bits are not zero;
// 0x7C00 and 0xFC00 are the infinities and give false.
bool isHalfNan(uint16_t h) { return (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0; }

TEST(HalfFloatTest, HalfToFloatIsExactForEveryHalf) {
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float got = halfToFloat(uint16_t(h));
        // The expected NaN moves the sign from bit 15 to bit 31, sets all float exponent bits and
        // shifts the ten-bit payload up by 13, so 0x7E01 gives 0x7F800000 | 0x201 << 13.
        if (isHalfNan(uint16_t(h))) {
            // The payload is kept bit for bit, quiet or not.
            ASSERT_EQ(bitsOf(got), ((h & 0x8000u) << 16) | 0x7F800000u | ((h & 0x3FFu) << 13)) << h;
        } else {
            ASSERT_EQ(bitsOf(got), bitsOf(float(std::bit_cast<_Float16>(uint16_t(h))))) << h;
        }
    }
}

TEST(HalfFloatTest, HalfToFloatEdgeValues) {
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(halfToFloat(0x03FF), 1023.0f * std::ldexp(1.0f, -24));
    EXPECT_EQ(halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(halfToFloat(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_EQ(halfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(bitsOf(halfToFloat(0x7E01)), 0x7F800000u | (0x201u << 13));
    EXPECT_EQ(bitsOf(halfToFloat(0x8000)), 0x80000000u);
}

struct HalfCase {
    const char* name;
    float input;
    uint16_t expected;
    friend void PrintTo(const HalfCase& c, std::ostream* os) { *os << c.name; }
};

class FloatToHalfTest : public testing::TestWithParam<HalfCase> {};

TEST_P(FloatToHalfTest, GivesTheNearestHalf) { EXPECT_EQ(floatToHalf(GetParam().input), GetParam().expected); }

// Traced edges: 65520 lies halfway between 65504 (0x7BFF) and infinity, and 0x7BFF being odd, the
// tie goes up to 0x7C00; 2^-25 ties down to the even 0; 0x3F7FF000 keeps mantissa 0x3FF with a
// remainder of exactly half, rounds up and carries into the exponent, giving 1.0. Any NaN becomes
// 0x7FFF or 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatToHalfTest,
    testing::Values(HalfCase{"One", 1.0f, 0x3C00}, HalfCase{"NegativeZero", -0.0f, 0x8000},
                    HalfCase{"PointOne", 0.1f, 0x2E66}, HalfCase{"LargestFinite", 65504.0f, 0x7BFF},
                    // Below 65520 (65504 plus half an ulp) the nearest half is still 65504.
                    HalfCase{"JustAboveLargest", 65505.0f, 0x7BFF}, HalfCase{"BelowRoundingEdge", 65519.0f, 0x7BFF},
                    HalfCase{"RoundingEdgeTiesToInfinity", 65520.0f, 0x7C00},
                    HalfCase{"NegativeInfinity", -std::numeric_limits<float>::infinity(), 0xFC00},
                    HalfCase{"Nan", std::numeric_limits<float>::quiet_NaN(), 0x7FFF},
                    HalfCase{"NegativeNan", -std::numeric_limits<float>::quiet_NaN(), 0xFFFF},
                    HalfCase{"SmallestNormal", std::ldexp(1.0f, -14), 0x0400},
                    HalfCase{"SmallestSubnormal", std::ldexp(1.0f, -24), 0x0001},
                    HalfCase{"HalfSmallestSubnormalTiesToZero", std::ldexp(1.0f, -25), 0x0000},
                    HalfCase{"JustAboveHalfSubnormalRoundsUp", floatOf(0x33000001), 0x0001},
                    HalfCase{"OneAndAHalfSubnormals", 1.5f * std::ldexp(1.0f, -25), 0x0001},
                    HalfCase{"TieToEvenDown", 1.0f + std::ldexp(1.0f, -11), 0x3C00},
                    HalfCase{"TieToEvenUp", 1.0f + 3.0f * std::ldexp(1.0f, -11), 0x3C02},
                    HalfCase{"FarBelowSubnormals", std::ldexp(1.0f, -48), 0x0000},
                    HalfCase{"CarryIntoExponent", floatOf(0x3F7FF000), 0x3C00}),
    [](const testing::TestParamInfo<HalfCase>& info) { return std::string(info.param.name); });

void expectMatchesReference(uint32_t bits) {
    const float f = floatOf(bits);
    const uint16_t got = floatToHalf(f);
    if (std::isnan(f)) {
        ASSERT_EQ(got, uint16_t(((bits >> 16) & 0x8000) | 0x7FFF)) << std::hex << bits;
    } else {
        ASSERT_EQ(got, referenceHalf(f)) << std::hex << bits;
    }
}

// Every half and the floats where rounding decides: for each pair of
// neighbouring halves the midpoint and the floats one ulp either side of it,
// in both signs.
TEST(HalfFloatTest, FloatToHalfMatchesIeeeAtEveryRoundingEdge) {
    // h stops at 0x7BFF so h + 1 reaches 0x7C00, positive infinity; for that last pair the float
    // midpoint is infinity itself and mid + 1 is a NaN pattern, handled by the NaN branch of
    // expectMatchesReference.
    for (uint32_t h = 0; h < 0x7C00; ++h) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const uint32_t here = bitsOf(halfToFloat(uint16_t(h))) | sign;
            const uint32_t next = bitsOf(halfToFloat(uint16_t(h + 1))) | sign;
            const uint32_t mid = bitsOf((floatOf(here) + floatOf(next)) * 0.5f);
            // Adding or subtracting 1 on the raw bits gives the adjacent float in magnitude with
            // the same sign, for negatives too.
            for (uint32_t b : {here, here + 1, mid - 1, mid, mid + 1, next - 1}) {
                expectMatchesReference(b);
            }
        }
    }
}

// A sweep over all 2^32 patterns with a stride that is prime, so every exponent
// and every low-bit pattern class is visited without the cost of all inputs.
TEST(HalfFloatTest, FloatToHalfMatchesIeeeOverASweepOfAllPatterns) {
    constexpr uint64_t kStride = 4099; // prime; about four thousand samples per float exponent
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += kStride) {
        expectMatchesReference(uint32_t(bits));
    }
    // Infinity and the NaNs whose whole payload lies in the low 13 bits that narrowing drops; each
    // must still give the canonical NaN, not infinity.
    for (uint32_t bits = 0x7F800000; bits < 0x7F800100; ++bits) {
        expectMatchesReference(bits);
        expectMatchesReference(bits | 0x80000000u);
    }
}

// floatToHalf gives every NaN the canonical 0x7FFF form, so a NaN code can only keep its NaN-ness
// and its sign.
TEST(HalfFloatTest, EveryHalfSurvivesARoundTrip) {
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const uint16_t back = floatToHalf(halfToFloat(uint16_t(h)));
        if (isHalfNan(uint16_t(h))) {
            ASSERT_TRUE(isHalfNan(back));
            ASSERT_EQ(back & 0x8000, h & 0x8000);
        } else {
            ASSERT_EQ(back, h);
        }
    }
}

} // namespace
