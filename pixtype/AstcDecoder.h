#pragma once
// ASTC block decoding: the LDR profile, two-dimensional footprints, one
// 16-byte block at a time into 8-bit RGBA texels.

#include <cstdint>

namespace pixtype {

// Decodes one ASTC block into blockWidth x blockHeight texels, row-major,
// 4 bytes each (R, G, B, A); every byte of `out` is written.
//
// isSRGB selects how endpoints widen to 16 bits before interpolation (the sRGB
// decode mode or the linear one); both deliver the high byte of the 16-bit
// result, and neither converts sRGB to linear light.
//
// The footprint must be one of the fourteen 2D ASTC footprints (4x4, 5x4, 5x5,
// 6x5, 6x6, 8x5, 8x6, 8x8, 10x5, 10x6, 10x8, 10x10, 12x10, 12x12); for any
// other the function returns false and writes nothing. It also returns false
// when the block is an illegal encoding (every texel is then opaque magenta)
// or when some partitions use HDR endpoint modes (their texels are magenta,
// the rest decode). Throws nothing, allocates nothing.
bool decompressAstcBlock(uint8_t* out, const uint8_t* block, bool isSRGB, int32_t blockWidth,
                         int32_t blockHeight);

} // namespace pixtype
