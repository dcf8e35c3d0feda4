#pragma once

// Decoder of one 16-byte BC7 block (Khronos Data Format Specification,
// "BPTC" chapter, BC7 / BPTC_UNORM) into 16 x (R, G, B, A) floats, row-major
// (texel (x, y) is element 4*y + x). The sRGB format uses the same decoder;
// no transfer function is applied. A block whose first byte is zero has no
// mode and decodes to transparent black. Pure function, any thread.

#include <cstddef>
#include <cstdint>

namespace pixtype {

void decompressBc7Block(const uint8_t* block, float* out);

// The same texels as 8-bit R, G, B, A, four rows of 16 bytes `pitch` bytes
// apart. Each float of decompressBc7Block is one of these bytes times the
// float nearest 1/255, so the bytes are what the floats round back to.
void decompressBc7BlockRgba8(const uint8_t* block, uint8_t* out, size_t pitch);

} // namespace pixtype
