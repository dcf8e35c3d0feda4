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
uint16_t floatToHalf(float x);

} // namespace pixtype
