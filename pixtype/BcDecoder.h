#pragma once

// Decoders of one 4x4 block of the BC1 to BC5 block-compression formats
// (Khronos Data Format Specification, "S3TC" and "RGTC" chapters) into floats.
//
// Each decoder reads exactly one block (8 or 16 bytes, no alignment needed)
// and writes all 16 texels, row-major (texel (x, y) is element 4*y + x), with
// 1 to 4 floats per texel. Every bit pattern is valid input; nothing is
// checked: the caller guarantees a readable block and room for the output.
// Pure functions, safe to call from any thread.

#include <cstdint>

namespace pixtype {

// 8-byte block into 16 x (R, G, B); index 3 of a three-colour block is black.
void decompressBc1RgbBlock(const uint8_t* block, float* out);
// 8-byte block into 16 x (R, G, B, A); index 3 of a three-colour block is (0, 0, 0, 0).
void decompressBc1RgbaBlock(const uint8_t* block, float* out);
// 16-byte block (explicit 4-bit alpha, then colour) into 16 x (R, G, B, A).
void decompressBc2Block(const uint8_t* block, float* out);
// 16-byte block (alpha ramp, then colour) into 16 x (R, G, B, A).
void decompressBc3Block(const uint8_t* block, float* out);
// 8-byte block into 16 x R in [0, 1].
void decompressBc4UnormBlock(const uint8_t* block, float* out);
// 8-byte block into 16 x R in [-1, 1].
void decompressBc4SnormBlock(const uint8_t* block, float* out);
// 16-byte block (red ramp, then green ramp) into 16 x (R, G) in [0, 1].
void decompressBc5UnormBlock(const uint8_t* block, float* out);
// 16-byte block into 16 x (R, G) in [-1, 1].
void decompressBc5SnormBlock(const uint8_t* block, float* out);

// Fills entries 2 to 7 of an eight-entry ramp whose entries 0 and 1 hold the
// two normalised endpoints. eightValues selects the interpolated ramp (endpoint
// 0 greater than endpoint 1); otherwise entries 2-5 interpolate in fifths,
// entry 6 is low (0 unsigned, -1 signed) and entry 7 is 1.
void expandBc4Ramp(bool eightValues, float low, float* ramp);

} // namespace pixtype
