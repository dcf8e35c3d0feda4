#pragma once

// Decoders of one 16-byte BC6H block (Khronos Data Format Specification,
// "BPTC" chapter, BC6H unsigned and signed float) into 16 RGB texels,
// row-major (texel (x, y) is element 4*y + x). The four reserved mode values
// (19, 23, 27, 31) decode to opaque black. Pure functions, any thread.

#include <cstddef>
#include <cstdint>

namespace pixtype {

// 16 x (R, G, B) floats; isSigned selects BC6H signed float.
void decompressBc6hBlock(const uint8_t* block, bool isSigned, float* out);
// 16 x (R, G, B, A) half-float bit patterns, alpha 0x3C00 (1.0).
void decompressBc6hBlockHalf(const uint8_t* block, bool isSigned, uint16_t* out);
// 16 x (R, G, B) half-float bit patterns, the same halves as above, written
// four texels (24 bytes, no alignment needed) per row, row y at
// out + y * rowPitchBytes.
void decompressBc6hBlockRgbHalf(const uint8_t* block, bool isSigned, uint8_t* out, size_t rowPitchBytes);
// The same halves by the form that any processor runs, never the wider form
// the functions above pick for this processor (AVX2 and BMI2): for callers
// that choose the form themselves, and for comparing the two.
void decompressBc6hBlockRgbHalfBaseline(const uint8_t* block, bool isSigned, uint8_t* out,
                                        size_t rowPitchBytes);

} // namespace pixtype
