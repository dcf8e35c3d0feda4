/*
 * Checks the channel packers against hand-worked codes: normalized, scaled and integer packing
 * into byte arrays and 32-bit words, single signed fields at fixed bit offsets, and the two packed
 * unsigned float formats. The expected values fix the rules: UNORM and scaled inputs drop their
 * fraction, SNORM rounds halves away from zero, out-of-range, infinite and NaN inputs clamp, and
 * the packed floats round ties to even.
 */
#include "pixtype/Packing.h"
#include "pixtype/PackedFloat.h"

#include "SamplerTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace pixtype;

using pixtype::test::kInf;
using pixtype::test::kNan;

TEST(PackingTest, FourChannelNormalizedPacks) {
    // 0.5 * 255 = 127.5 gives 0x7F and 0.25 * 255 = 63.75 gives 0x3F, so UNORM keeps only the
    // integer part.
    EXPECT_EQ(packR8G8B8A8Unorm({0.5f, 0.25f, 1.0f, 0.0f}), (std::array<uint8_t, 4>{0x7F, 0x3F, 0xFF, 0x00}));
    EXPECT_EQ(packB8G8R8A8Unorm({0.5f, 0.25f, 1.0f, 0.0f}), (std::array<uint8_t, 4>{0xFF, 0x3F, 0x7F, 0x00}));
    // SNORM rounds: -63.5 gives -64, 63.5 gives 64; -128 never occurs.
    EXPECT_EQ(packR8G8B8A8Snorm({-0.5f, 0.5f, -1.0f, 2.0f}), (std::array<int8_t, 4>{-64, 64, -127, 127}));
    EXPECT_EQ(packB8G8R8A8Snorm({-0.5f, 0.5f, -1.0f, 2.0f}), (std::array<int8_t, 4>{-127, 64, -64, 127}));
    EXPECT_EQ(packR16G16B16A16Unorm({1.0f, 0.5f, -3.0f, kNan}), (std::array<uint16_t, 4>{65535, 32767, 0, 0}));
    EXPECT_EQ(packR16G16B16A16Snorm({0.5f, -0.5f, 1.0f, -2.0f}),
              (std::array<int16_t, 4>{16384, -16384, 32767, -32767}));
}

TEST(PackingTest, A8B8G8R8Packs) {
    // Red is the lowest byte and alpha the highest: 0.5 * 127 = 63.5 rounds to 0x40, -0.5 to 0xC0
    // (-64), and 0.25 * 127 = 31.75 to 0x20.
    EXPECT_EQ(packA8B8G8R8Snorm({0.5f, -0.5f, 0.25f, 1.0f}), 0x7F20C040u);
    EXPECT_EQ(packA8B8G8R8Uscaled({1.7f, 300.0f, -2.0f, 128.9f}), 0x8000FF01u);
    EXPECT_EQ(packA8B8G8R8Sscaled({-1.7f, 300.0f, -200.0f, 5.9f}), 0x05807FFFu);
    EXPECT_EQ(packA8B8G8R8Sint({-1, 300, -200, 5}), 0x05807FFFu);
    EXPECT_EQ(packA8B8G8R8Sscaled({kNan, kInf, -kInf, 3e9f}), 0x7F807F00u);
}

TEST(PackingTest, TenTenTenTwoPacks) {
    EXPECT_EQ(packA2B10G10R10Uscaled({1023.7f, 2.5f, 0.0f, 5.0f}), 0xC0000BFFu);
    EXPECT_EQ(packA2R10G10B10Uscaled({1023.7f, 2.5f, 0.0f, 5.0f}), 0xFFF00800u);
    // Signed fields clamp to [-512, 511] and [-2, 1]: -1 gives 0x3FF, 600 gives 0x1FF at bit 10,
    // -600 gives 0x200 at bit 20, and alpha -3 gives binary 10 at bit 30, making 0xA007FFFF.
    EXPECT_EQ(packA2B10G10R10Sint({-1, 600, -600, -3}), 0xA007FFFFu);
    EXPECT_EQ(packA2R10G10B10Sint({-1, 600, -600, -3}), 0xBFF7FE00u);
    EXPECT_EQ(packA2B10G10R10Sscaled({-1.5f, 600.0f, -600.0f, -3.0f}), 0xA007FFFFu);
    EXPECT_EQ(packA2R10G10B10Sscaled({-1.5f, 600.0f, -600.0f, -3.0f}), 0xBFF7FE00u);
}

TEST(PackingTest, SnormFieldPacks) {
    // The ten-bit field scales by 511: 0.5 gives 255.5, rounded to 256 (0x100); -0.5 gives -256,
    // stored as 0x300; -1 gives -511 (0x201), never -512.
    EXPECT_EQ(packSnorm10At0(0.5f), 0x100u);
    EXPECT_EQ(packSnorm10At0(-0.5f), 0x300u);
    EXPECT_EQ(packSnorm10At0(-1.0f), 0x201u);
    EXPECT_EQ(packSnorm10At0(2.0f), 0x1FFu);
    EXPECT_EQ(packSnorm10At0(0.0f), 0u);
    EXPECT_EQ(packSnorm10At0(kNan), 0u);
    EXPECT_EQ(packSnorm10At10(-1.0f), 0x201u << 10);
    EXPECT_EQ(packSnorm10At20(0.5f), 0x100u << 20);
    EXPECT_EQ(packSnorm2At30(0.5f), 0x40000000u);
    EXPECT_EQ(packSnorm2At30(-0.5f), 0xC0000000u);
    EXPECT_EQ(packSnorm2At30(-0.4f), 0u);
    EXPECT_EQ(packSnorm2At30(2.0f), 0x40000000u);
}

// ---- packed unsigned floats ----

float smallFloat(uint32_t exponent, uint32_t mantissa, int mantissaBits) {
    // Value of a code with a five-bit exponent biased by 15: exponent 0 is subnormal, mantissa *
    // 2^(-14 - mantissaBits); otherwise the implicit bit is added, so exponent 15 and mantissa 0
    // with 6 bits give 64 * 2^-6 = 1.
    return exponent == 0 ? std::ldexp(float(mantissa), -14 - mantissaBits)
                         : std::ldexp(float((1u << mantissaBits) | mantissa), int(exponent) - 15 - mantissaBits);
}

TEST(PackedFloatTest, B10G11R11Vectors) {
    // Red takes bits 0-10, green 11-21 and blue, with a five-bit mantissa, 22-31: 1.0 is 15 << 6 =
    // 0x3C0, 0.5 is 0x380 << 11, 0.25 is 13 << 5 = 0x1A0 << 22.
    EXPECT_EQ(packB10G11R11Ufloat(1.0f, 0.5f, 0.25f), 0x681C03C0u);
    EXPECT_EQ(unpackB10G11R11Ufloat(0x681C03C0u), (std::array<float, 3>{1.0f, 0.5f, 0.25f}));
    // Small values keep their place, negatives and NaN give 0, overflow gives the largest finite number.
    EXPECT_EQ(packB10G11R11Ufloat(3e-5f, 0, 0), 0x01Fu); // subnormal: 3e-5 / 2^-20 = 31.46
    EXPECT_EQ(packB10G11R11Ufloat(-1.0f, kNan, -kInf), 0u);
    EXPECT_EQ(packB10G11R11Ufloat(70000.0f, 0, 0), 0x7BFu); // 65024
    EXPECT_EQ(packB10G11R11Ufloat(kInf, 0, kInf), 0x7C0u | (0x3E0u << 22));
    EXPECT_EQ(packB10G11R11Ufloat(1.01172f, 0, 0), 0x3C1u); // rounds to nearest, not down
    const auto special = unpackB10G11R11Ufloat(0x7C0u | (0x7FFu << 11) | (0x001u << 22));
    EXPECT_EQ(special[0], kInf);
    EXPECT_TRUE(std::isnan(special[1]));
    EXPECT_EQ(special[2], std::ldexp(1.0f, -19));
    EXPECT_EQ(unpackB10G11R11Ufloat(0x001u)[0], std::ldexp(1.0f, -20)); // 2^-14 / 64
}

// Every finite 11- and 10-bit code reads and packs back unchanged.
TEST(PackedFloatTest, B10G11R11CodesRoundTrip) {
    for (uint32_t code = 0; code < 0x7C0; ++code) {
        const float v = smallFloat(code >> 6, code & 0x3F, 6);
        ASSERT_EQ(packB10G11R11Ufloat(v, v, 0) & 0x3FFFFF, code | (code << 11)) << code;
    }
    for (uint32_t code = 0; code < 0x3E0; ++code) {
        const float v = smallFloat(code >> 5, code & 0x1F, 5);
        ASSERT_EQ(packB10G11R11Ufloat(0, 0, v) >> 22, code) << code;
        ASSERT_EQ(unpackB10G11R11Ufloat(code << 22)[2], v) << code;
    }
}

// Halfway between two 11-bit codes rounds to the even one.
TEST(PackedFloatTest, B10G11R11TiesGoToEven) {
    const float between = (smallFloat(15, 0, 6) + smallFloat(15, 1, 6)) / 2;
    EXPECT_EQ(packB10G11R11Ufloat(between, 0, 0), 0x3C0u);
    const float next = (smallFloat(15, 1, 6) + smallFloat(15, 2, 6)) / 2;
    EXPECT_EQ(packB10G11R11Ufloat(next, 0, 0), 0x3C2u);
    // Halfway between exponent 15 mantissa 63 and exponent 16 mantissa 0: 63 is odd, so the tie
    // rounds up and carries into the exponent.
    const float carry = (smallFloat(15, 63, 6) + smallFloat(16, 0, 6)) / 2;
    EXPECT_EQ(packB10G11R11Ufloat(carry, 0, 0), 16u << 6);
}

TEST(PackedFloatTest, E5B9G9R9Vectors) {
    // Five shared exponent bits at 27-31 and nine-bit mantissas with no implicit bit, red at 0,
    // green at 9, blue at 18: exponent 16 gives a step of 2^-8, so red 256 reads 1.0, green 128
    // reads 0.5 and blue 64 reads 0.25.
    EXPECT_EQ(packE5B9G9R9Ufloat(1.0f, 0.5f, 0.25f), 0x81010100u);
    EXPECT_EQ(unpackE5B9G9R9Ufloat(0x81010100u), (std::array<float, 3>{1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(unpackE5B9G9R9Ufloat((15u << 27) | (256u << 18) | (256u << 9) | 256u),
              (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(packE5B9G9R9Ufloat(0, 0, 0), 0u);
    EXPECT_EQ(packE5B9G9R9Ufloat(-1.0f, kNan, -kInf), 0u);
    // The largest value is (511 / 512) * 2^16 = 65408, not 32768.
    EXPECT_EQ(unpackE5B9G9R9Ufloat(packE5B9G9R9Ufloat(65000.0f, 0, 0))[0], 65024.0f);
    EXPECT_EQ(unpackE5B9G9R9Ufloat(packE5B9G9R9Ufloat(1e9f, kInf, 0)), (std::array<float, 3>{65408.0f, 65408.0f, 0}));
    // A maximum that rounds up to 512 moves to the next exponent.
    EXPECT_EQ(unpackE5B9G9R9Ufloat(packE5B9G9R9Ufloat(511.9f, 0, 0))[0], 512.0f);
    // Tiny values: the smallest step is 2^-24.
    EXPECT_EQ(unpackE5B9G9R9Ufloat(packE5B9G9R9Ufloat(std::ldexp(3.0f, -24), 0, 0))[0], std::ldexp(3.0f, -24));
    EXPECT_EQ(packE5B9G9R9Ufloat(std::ldexp(1.0f, -30), 0, 0), 0u);
}

// Every canonical encoding (the largest mantissa has its top bit set, or the exponent is 0) packs back as it was.
TEST(PackedFloatTest, E5B9G9R9CanonicalCodesRoundTrip) {
    for (uint32_t exponent = 0; exponent < 32; ++exponent) {
        for (uint32_t mantissa = 0; mantissa < 512; ++mantissa) {
            if (exponent != 0 && mantissa < 256) {
                continue;
            }
            const uint32_t word = (exponent << 27) | (mantissa << 9) | (mantissa / 3);
            const auto rgb = unpackE5B9G9R9Ufloat(word);
            const uint32_t back = packE5B9G9R9Ufloat(rgb[0], rgb[1], rgb[2]);
            // With mantissa 0 both sides are forced to 0, because an all-zero colour packs to word
            // 0 whatever its exponent.
            ASSERT_EQ(mantissa == 0 ? 0u : back, mantissa == 0 ? 0u : word) << exponent << " " << mantissa;
        }
    }
}

} // namespace
