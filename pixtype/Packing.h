#pragma once
// Packing helpers of the texel writers: whole-texel packs of common layouts,
// per-field packs of the 10:10:10:2 SNORM layouts. Pure functions. Every
// float-to-integer conversion saturates and a NaN component stores 0. SNORM
// packs round to nearest (halves away from zero), so that a value read from an
// SNORM code packs back to that code. floatToHalf lives in HalfFloat.h, the
// packed unsigned floats in PackedFloat.h.

#include "pixtype/WideSample.h"

#include <array>
#include <cstdint>

namespace pixtype {

// Clamp to [0, 1] (or [-1, 1]), scale, then truncate (UNORM) or round (SNORM);
// elements in memory order.
std::array<uint8_t, 4> packR8G8B8A8Unorm(const Vec4<float>& rgba);
std::array<uint8_t, 4> packB8G8R8A8Unorm(const Vec4<float>& rgba); // B, G, R, A
std::array<int8_t, 4> packR8G8B8A8Snorm(const Vec4<float>& rgba);
std::array<int8_t, 4> packB8G8R8A8Snorm(const Vec4<float>& rgba); // B, G, R, A
std::array<uint16_t, 4> packR16G16B16A16Unorm(const Vec4<float>& rgba);
std::array<int16_t, 4> packR16G16B16A16Snorm(const Vec4<float>& rgba);

// One 32-bit word: R bits 0-7, G 8-15, B 16-23, A 24-31.
uint32_t packA8B8G8R8Snorm(const Vec4<float>& rgba);
uint32_t packA8B8G8R8Uscaled(const Vec4<float>& rgba); // clamp to [0, 255], truncate
uint32_t packA8B8G8R8Sscaled(const Vec4<float>& rgba); // truncate, clamp to [-128, 127]
uint32_t packA8B8G8R8Sint(const Vec4<int32_t>& rgba);  // clamp to [-128, 127]

// 10:10:10:2 words: alpha in bits 30-31, G in 10-19; the A2B10G10R10 packs put
// R in bits 0-9 and B in 20-29, the A2R10G10B10 packs the other way round.
uint32_t packA2B10G10R10Uscaled(const Vec4<float>& rgba);
uint32_t packA2R10G10B10Uscaled(const Vec4<float>& rgba);
uint32_t packA2B10G10R10Sscaled(const Vec4<float>& rgba);
uint32_t packA2R10G10B10Sscaled(const Vec4<float>& rgba);
uint32_t packA2B10G10R10Sint(const Vec4<int32_t>& rgba);
uint32_t packA2R10G10B10Sint(const Vec4<int32_t>& rgba);

// One SNORM field of a 10:10:10:2 word, every other bit 0: round(clamp(x, -1, 1) * 511)
// (bits 0-9, 10-19, 20-29) or round(clamp(x, -1, 1)) (bits 30-31), two's complement.
uint32_t packSnorm10At0(float x);
uint32_t packSnorm10At10(float x);
uint32_t packSnorm10At20(float x);
uint32_t packSnorm2At30(float x);

} // namespace pixtype
