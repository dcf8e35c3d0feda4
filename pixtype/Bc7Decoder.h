#pragma once

// Decoder of one 16-byte BC7 block (Khronos Data Format Specification,
// "BPTC" chapter, BC7 / BPTC_UNORM) into 16 x (R, G, B, A) floats, row-major
// (texel (x, y) is element 4*y + x). The sRGB format uses the same decoder;
// no transfer function is applied. A block whose first byte is zero has no
// mode and decodes to transparent black. Pure function, any thread.

#include <cstdint>

namespace pixtype {

void decompressBc7Block(const uint8_t* block, float* out);

} // namespace pixtype
