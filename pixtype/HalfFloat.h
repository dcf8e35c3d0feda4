#pragma once
// Conversions between 32-bit floats and 16-bit IEEE binary16 bit patterns, used
// by the 16-bit float samplers and writers and by the BC6H decoder. Pure
// functions, safe from any thread.

#include <cstdint>

namespace pixtype {

// Exact: every half, subnormals, infinities and NaN payloads included, has one float.
float halfToFloat(uint16_t half);

// IEEE round to nearest, ties to even (sticky bits included): magnitudes from
// 65520 up become infinity, those in (65504, 65520) round to 65504. Every
// result carries the sign of x; a NaN gives 0x7FFF with that sign.
uint16_t floatToHalf(float x);

} // namespace pixtype
