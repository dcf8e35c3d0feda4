#pragma once
// Conversions between 32-bit floats and 16-bit IEEE binary16 bit patterns, used
// by the 16-bit float samplers and writers and by the BC6H decoder. Pure
// functions, safe from any thread.

#include <bit>
#include <cstdint>

namespace pixtype {

// Exact: every half, subnormals, infinities and NaN payloads included, has one float.
// Inline and free of branches (selects are masks, the float product is made for
// every input), so that loops over many halves, such as the BC6H decoder's,
// inline and vectorise it.
inline float halfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t magnitude = half & 0x7FFF;
    const uint32_t exponent = magnitude >> 10;
    const uint32_t infinityOrNan = 0u - uint32_t(exponent == 31);
    const uint32_t subnormalOrZero = 0u - uint32_t(exponent == 0);
    // Normal halves move their exponent from bias 15 to bias 127; infinities
    // and NaNs move 112 further, to the all-ones exponent, payload kept.
    const uint32_t normal = (magnitude << 13) + (112u << 23) + (infinityOrNan & (112u << 23));
    // Subnormal halves and zero are magnitude * 2^-24: an integer below 2^10
    // and a power-of-two scale, exact in float, the product a normal float.
    const uint32_t small = std::bit_cast<uint32_t>(float(int32_t(magnitude)) * 0x1p-24f);
    return std::bit_cast<float>(sign | (subnormalOrZero & small) | (~subnormalOrZero & normal));
}

// IEEE round to nearest, ties to even (sticky bits included): magnitudes from
// 65520 up become infinity, those in (65504, 65520) round to 65504. Every
// result carries the sign of x; a NaN gives 0x7FFF with that sign.
// Inline and free of branches like halfToFloat: both roundings are made for
// every input and the result is selected with masks. The rounding decision
// was a branch that mispredicted on about every other computed value (any
// float with more than 11 significant bits).
inline uint16_t floatToHalf(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    // From 2^-14 the half is normal: the exponent moves from bias 127 to bias
    // 15 and the 13 dropped bits round to nearest even by adding 0xFFF plus
    // the lowest kept bit. A carry out of the mantissa raises the exponent,
    // which gives infinity's 0x7C00 from 65520 up to 2^16.
    const uint32_t normal = (magnitude - (112u << 23) + 0xFFF + ((magnitude >> 13) & 1)) >> 13;
    // Below 2^-14 the half is subnormal with an ulp of 2^-24, which is also
    // the float ulp of 0.5: the float sum with 0.5 rounds the value to that
    // ulp (to nearest even, the default mode, which the library never
    // changes), and its low bits are the half; 0x400, the smallest normal,
    // when the value rounds up to it.
    const uint32_t subnormal =
        std::bit_cast<uint32_t>(std::bit_cast<float>(magnitude) + 0.5f) - std::bit_cast<uint32_t>(0.5f);
    const uint32_t isSubnormal = 0u - uint32_t(magnitude < (113u << 23));
    const uint32_t isInfinite = 0u - uint32_t(magnitude >= (143u << 23)); // 2^16 and above, NaN included
    const uint32_t isNan = 0u - uint32_t(magnitude > 0x7F800000);
    const uint32_t finite = (isSubnormal & subnormal) | (~isSubnormal & normal);
    return uint16_t(sign | (~isInfinite & finite) | (isInfinite & 0x7C00) | (isNan & 0x3FF));
}

} // namespace pixtype
