#include "pixtype/PackedFloat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace pixtype {
namespace {

// Unsigned float with a 5-bit exponent (bias 15) and `mantissaBits` of mantissa:
// exponent 0 is subnormal (mantissa * 2^(-14 - mantissaBits)), exponent 31 is
// infinity (mantissa 0) or NaN.
float decodeSmallFloat(uint32_t code, int mantissaBits) {
    const uint32_t exponent = code >> mantissaBits;
    const uint32_t mantissa = code & ((1u << mantissaBits) - 1);
    if (exponent == 31) {
        return mantissa == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    }
    if (exponent == 0) {
        return std::ldexp(float(mantissa), -14 - mantissaBits);
    }
    return std::ldexp(float((1u << mantissaBits) | mantissa), int(exponent) - 15 - mantissaBits);
}

uint32_t encodeSmallFloat(float x, int mantissaBits) {
    if (!(x > 0.0f)) {
        return 0; // negatives, zeros and NaN
    }
    const uint32_t infinity = 31u << mantissaBits;
    if (std::isinf(x)) {
        return infinity;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    if ((bits >> 23) == 0) {
        return 0; // a float subnormal is far below half the smallest subnormal here
    }
    const int exponent = int(bits >> 23) - 127;
    const uint32_t significand = (bits & 0x7FFFFF) | 0x800000; // x = significand * 2^(exponent - 23)
    // Bits below the result's ulp: 2^(exponent - m) for normals, 2^(-14 - m) below 2^-14.
    const int drop = 23 - mantissaBits + std::max(0, -14 - exponent);
    if (drop >= 32) {
        return 0;
    }
    const uint32_t kept = significand >> drop;
    const uint32_t rest = significand & ((1u << drop) - 1);
    const uint32_t halfway = 1u << (drop - 1);
    const uint32_t rounded = kept + (rest > halfway || (rest == halfway && (kept & 1) != 0) ? 1 : 0);
    // For normals the implicit bit in `rounded` adds one to the exponent field;
    // a carry out of the mantissa raises it as it should.
    const uint32_t code = exponent >= -14 ? (uint32_t(exponent + 14) << mantissaBits) + rounded : rounded;
    return std::min(code, infinity - 1); // finite overflow stores the largest finite value
}

constexpr int kSharedExponentBias = 15;
constexpr int kSharedMantissaBits = 9;
constexpr float kSharedExponentMax = 65408.0f; // (511 / 512) * 2^16

float clampShared(float x) { return x > 0.0f ? std::min(x, kSharedExponentMax) : 0.0f; }

uint32_t sharedMantissa(float c, int exponent) {
    // floor(c / 2^(exponent - B - N) + 0.5); exact in double for these magnitudes.
    return uint32_t(std::floor(std::ldexp(double(c), kSharedExponentBias + kSharedMantissaBits - exponent) + 0.5));
}

} // namespace

uint32_t packB10G11R11Ufloat(float r, float g, float b) {
    return encodeSmallFloat(r, 6) | (encodeSmallFloat(g, 6) << 11) | (encodeSmallFloat(b, 5) << 22);
}

std::array<float, 3> unpackB10G11R11Ufloat(uint32_t word) {
    return {decodeSmallFloat(word & 0x7FF, 6), decodeSmallFloat((word >> 11) & 0x7FF, 6),
            decodeSmallFloat(word >> 22, 5)};
}

// The shared-exponent encoding of the Vulkan specification ("Shared Exponent Conversion").
uint32_t packE5B9G9R9Ufloat(float r, float g, float b) {
    const float rc = clampShared(r);
    const float gc = clampShared(g);
    const float bc = clampShared(b);
    const float maxc = std::max({rc, gc, bc});
    if (maxc == 0.0f) {
        return 0;
    }
    const int expP = std::max(-kSharedExponentBias - 1, std::ilogb(maxc)) + 1 + kSharedExponentBias;
    const int expS = sharedMantissa(maxc, expP) < (1u << kSharedMantissaBits) ? expP : expP + 1;
    return sharedMantissa(rc, expS) | (sharedMantissa(gc, expS) << 9) | (sharedMantissa(bc, expS) << 18) |
           (uint32_t(expS) << 27);
}

std::array<float, 3> unpackE5B9G9R9Ufloat(uint32_t word) {
    const int scale = int(word >> 27) - kSharedExponentBias - kSharedMantissaBits;
    return {std::ldexp(float(word & 0x1FF), scale), std::ldexp(float((word >> 9) & 0x1FF), scale),
            std::ldexp(float((word >> 18) & 0x1FF), scale)};
}

} // namespace pixtype
