#include "pixtype/HalfFloat.h"

#include <bit>

namespace pixtype {

uint16_t floatToHalf(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    if (magnitude >= 0x7F800000) {
        return uint16_t(sign | (magnitude > 0x7F800000 ? 0x7FFF : 0x7C00));
    }
    // 65520 = 65504 + half an ulp: the first magnitude that rounds to infinity.
    if (magnitude >= 0x477FF000) {
        return uint16_t(sign | 0x7C00);
    }
    const uint32_t exponent = magnitude >> 23;
    // The value in units of the result's ulp, with `drop` bits below that unit.
    uint32_t significand = 0;
    uint32_t drop = 0;
    uint32_t base = 0;
    if (exponent < 113) {
        // Below 2^-14 the half is subnormal; its ulp is 2^-24.
        if (exponent < 102) {
            return uint16_t(sign); // below 2^-25, less than half the smallest subnormal
        }
        significand = (magnitude & 0x7FFFFF) | 0x800000;
        drop = 126 - exponent; // 13 + (113 - exponent)
    } else {
        significand = magnitude & 0x7FFFFF;
        drop = 13;
        base = (exponent - 112) << 10;
    }
    const uint32_t kept = significand >> drop;
    const uint32_t rest = significand & ((1u << drop) - 1);
    const uint32_t halfway = 1u << (drop - 1);
    const uint32_t roundUp = rest > halfway || (rest == halfway && (kept & 1) != 0) ? 1 : 0;
    // A carry out of the mantissa raises the exponent, as it should.
    return uint16_t(sign | (base + kept + roundUp));
}

} // namespace pixtype
