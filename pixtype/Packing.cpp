/*
 * Turns float or integer RGBA colours into the codes of packed and per-channel texel formats.
 * Per-width helpers make one channel code, field masks that code to its width and places it, and
 * word8888 or word1010102 join four fields into one 32-bit word. The public functions only choose
 * the helper, the widths and the channel order.
 */
#include "pixtype/Packing.h"

#include "pixtype/internal/Convert.h"

namespace pixtype {
namespace {

using internal::clampFloat;
using internal::saturatingRound;
using internal::saturatingTruncate;

template <int Bits>
std::array<uint32_t, 4> unorm(const Vec4<float>& c) {
    // Every channel, alpha included, has the same largest code: 255 for 8 bits, 65535 for 16.
    constexpr float kMax = float((1u << Bits) - 1);
    return internal::unormCodes(c, internal::Float4{kMax, kMax, kMax, kMax});
}

template <int Bits>
int32_t snorm(float x) {
    constexpr int32_t kMax = (1 << (Bits - 1)) - 1;
    // With 8 bits, 1.0 gives 127 and -1.0 gives -127. The final clamp keeps any rounded result
    // within [-2^(Bits-1), 2^(Bits-1) - 1].
    const int32_t v = saturatingRound<int32_t>(clampFloat(x, -1.0f, 1.0f) * float(kMax));
    return v < -kMax - 1 ? -kMax - 1 : (v > kMax ? kMax : v);
}

template <int Bits>
int32_t clampSigned(int32_t v) {
    // For 10 bits the range is -512 to 511; for 2 bits it is -2 to 1, so an alpha of 3 stores 1.
    constexpr int32_t kMax = (1 << (Bits - 1)) - 1;
    return v < -kMax - 1 ? -kMax - 1 : (v > kMax ? kMax : v);
}

template <int Bits>
uint32_t uscaled(float x) {
    // The clamp comes before the truncation, so with 2 bits 5.0 stores 3 and a negative value
    // stores 0.
    return saturatingTruncate<uint32_t>(double(clampFloat(x, 0.0f, float((1u << Bits) - 1))));
}

template <int Bits>
int32_t sscaled(float x) {
    // The value is truncated first and clamped after: with 8 bits 200.0 gives 127, and with 2 bits
    // -3.5 gives -2.
    return clampSigned<Bits>(saturatingTruncate<int32_t>(double(x)));
}

// The low `Bits` bits of a two's-complement value at bit `Shift`.
template <int Bits, int Shift>
uint32_t field(int64_t v) {
    // uint32_t(v) keeps v modulo 2^32, so with 10 bits -1 becomes 0x3FF and -511 becomes 0x201.
    // The int64_t parameter takes both the unsigned codes and the signed ones.
    return (uint32_t(v) & ((1u << Bits) - 1)) << Shift;
}

uint32_t word8888(int64_t r, int64_t g, int64_t b, int64_t a) {
    // Red is the lowest byte and alpha the highest.
    return field<8, 0>(r) | field<8, 8>(g) | field<8, 16>(b) | field<8, 24>(a);
}

// R at bit `RShift`, B at bit `BShift`: 0 and 20 for A2B10G10R10, 20 and 0 for A2R10G10B10.
template <int RShift, int BShift>
uint32_t word1010102(int64_t r, int64_t g, int64_t b, int64_t a) {
    return field<10, RShift>(r) | field<10, 10>(g) | field<10, BShift>(b) | field<2, 30>(a);
}

} // namespace

std::array<uint8_t, 4> packR8G8B8A8Unorm(const Vec4<float>& c) {
    const std::array<uint32_t, 4> u = unorm<8>(c);
    return {uint8_t(u[0]), uint8_t(u[1]), uint8_t(u[2]), uint8_t(u[3])};
}
std::array<uint8_t, 4> packB8G8R8A8Unorm(const Vec4<float>& c) {
    const std::array<uint32_t, 4> u = unorm<8>(c);
    return {uint8_t(u[2]), uint8_t(u[1]), uint8_t(u[0]), uint8_t(u[3])};
}
std::array<int8_t, 4> packR8G8B8A8Snorm(const Vec4<float>& c) {
    return {int8_t(snorm<8>(c[0])), int8_t(snorm<8>(c[1])), int8_t(snorm<8>(c[2])), int8_t(snorm<8>(c[3]))};
}
std::array<int8_t, 4> packB8G8R8A8Snorm(const Vec4<float>& c) {
    return {int8_t(snorm<8>(c[2])), int8_t(snorm<8>(c[1])), int8_t(snorm<8>(c[0])), int8_t(snorm<8>(c[3]))};
}
std::array<uint16_t, 4> packR16G16B16A16Unorm(const Vec4<float>& c) {
    const std::array<uint32_t, 4> u = unorm<16>(c);
    return {uint16_t(u[0]), uint16_t(u[1]), uint16_t(u[2]), uint16_t(u[3])};
}
std::array<int16_t, 4> packR16G16B16A16Snorm(const Vec4<float>& c) {
    return {int16_t(snorm<16>(c[0])), int16_t(snorm<16>(c[1])), int16_t(snorm<16>(c[2])),
            int16_t(snorm<16>(c[3]))};
}

uint32_t packA8B8G8R8Snorm(const Vec4<float>& c) {
    return word8888(snorm<8>(c[0]), snorm<8>(c[1]), snorm<8>(c[2]), snorm<8>(c[3]));
}
uint32_t packA8B8G8R8Uscaled(const Vec4<float>& c) {
    return word8888(uscaled<8>(c[0]), uscaled<8>(c[1]), uscaled<8>(c[2]), uscaled<8>(c[3]));
}
uint32_t packA8B8G8R8Sscaled(const Vec4<float>& c) {
    return word8888(sscaled<8>(c[0]), sscaled<8>(c[1]), sscaled<8>(c[2]), sscaled<8>(c[3]));
}
uint32_t packA8B8G8R8Sint(const Vec4<int32_t>& c) {
    return word8888(clampSigned<8>(c[0]), clampSigned<8>(c[1]), clampSigned<8>(c[2]), clampSigned<8>(c[3]));
}

uint32_t packA2B10G10R10Uscaled(const Vec4<float>& c) {
    // Alpha has only 2 bits, so it stores at most 3 here, and -2 to 1 in the signed versions.
    return word1010102<0, 20>(uscaled<10>(c[0]), uscaled<10>(c[1]), uscaled<10>(c[2]), uscaled<2>(c[3]));
}
uint32_t packA2R10G10B10Uscaled(const Vec4<float>& c) {
    return word1010102<20, 0>(uscaled<10>(c[0]), uscaled<10>(c[1]), uscaled<10>(c[2]), uscaled<2>(c[3]));
}
uint32_t packA2B10G10R10Sscaled(const Vec4<float>& c) {
    return word1010102<0, 20>(sscaled<10>(c[0]), sscaled<10>(c[1]), sscaled<10>(c[2]), sscaled<2>(c[3]));
}
uint32_t packA2R10G10B10Sscaled(const Vec4<float>& c) {
    return word1010102<20, 0>(sscaled<10>(c[0]), sscaled<10>(c[1]), sscaled<10>(c[2]), sscaled<2>(c[3]));
}
uint32_t packA2B10G10R10Sint(const Vec4<int32_t>& c) {
    return word1010102<0, 20>(clampSigned<10>(c[0]), clampSigned<10>(c[1]), clampSigned<10>(c[2]),
                              clampSigned<2>(c[3]));
}
uint32_t packA2R10G10B10Sint(const Vec4<int32_t>& c) {
    return word1010102<20, 0>(clampSigned<10>(c[0]), clampSigned<10>(c[1]), clampSigned<10>(c[2]),
                              clampSigned<2>(c[3]));
}

// snorm<10>(-1.0) is -511 and is stored as 0x201; packSnorm2At30(-1.0) puts 3 at bit 30.
uint32_t packSnorm10At0(float x) { return field<10, 0>(snorm<10>(x)); }
uint32_t packSnorm10At10(float x) { return field<10, 10>(snorm<10>(x)); }
uint32_t packSnorm10At20(float x) { return field<10, 20>(snorm<10>(x)); }
uint32_t packSnorm2At30(float x) { return field<2, 30>(snorm<2>(x)); }

} // namespace pixtype
