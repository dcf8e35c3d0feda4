#pragma once
// The two packed unsigned-float texels, following their definitions in the
// Khronos Data Format Specification (unsigned 11- and 10-bit floats, and the
// shared-exponent RGB9E5 encoding as Vulkan defines it).
//
// Packing rounds to nearest; negative values, -0, negative infinity and NaN
// give 0. B10G11R11: finite values above the largest finite number store that
// number, +infinity stores infinity. E5B9G9R9 has no infinity: everything
// above its largest value (65408) stores 65408. Pure functions.

#include <array>
#include <cstdint>

namespace pixtype {

// Word: R bits 0-10, G bits 11-21 (11-bit floats), B bits 22-31 (10-bit float).
uint32_t packB10G11R11Ufloat(float r, float g, float b);
std::array<float, 3> unpackB10G11R11Ufloat(uint32_t word);

// Word: 9-bit mantissas R bits 0-8, G 9-17, B 18-26, shared exponent 27-31 (bias 15).
uint32_t packE5B9G9R9Ufloat(float r, float g, float b);
std::array<float, 3> unpackE5B9G9R9Ufloat(uint32_t word);

} // namespace pixtype
