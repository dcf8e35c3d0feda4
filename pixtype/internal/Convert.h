#pragma once
// Number conversions of the samplers and writers. Every float-to-integer
// conversion saturates (NaN gives 0), so no input is undefined behaviour.

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace pixtype::internal {

static_assert(std::endian::native == std::endian::little, "texel bytes are read as little-endian integers");

// Truncation toward zero, saturated to the range of I; NaN gives 0.
template <typename I>
constexpr I saturatingTruncate(double x) {
    if (!(x == x)) {
        return 0;
    }
    // 2^digits is exact in double for every integer type here; the minimum is -2^digits or 0.
    constexpr double kAboveMax = double(uint64_t(1) << (std::numeric_limits<I>::digits - 1)) * 2.0;
    constexpr double kMin = double(std::numeric_limits<I>::min());
    if (x >= kAboveMax) {
        return std::numeric_limits<I>::max();
    }
    if (x <= kMin) {
        return std::numeric_limits<I>::min();
    }
    return I(x);
}

// Round to nearest, halves away from zero, saturated to the range of I; NaN gives 0.
template <typename I>
I saturatingRound(float x) {
    return saturatingTruncate<I>(std::round(double(x)));
}

// Nearest float of a double; beyond the float range the result is the largest
// finite float or infinity, as round-to-nearest decides (ties at FLT_MAX plus
// half an ulp go to infinity, its mantissa being odd).
constexpr float narrowToFloat(double x) {
    constexpr double kInfinityEdge = double(FLT_MAX) + 0x1p103;
    if (x >= kInfinityEdge) {
        return std::numeric_limits<float>::infinity();
    }
    if (x <= -kInfinityEdge) {
        return -std::numeric_limits<float>::infinity();
    }
    if (x > double(FLT_MAX)) {
        return FLT_MAX;
    }
    if (x < -double(FLT_MAX)) {
        return -FLT_MAX;
    }
    return float(x); // in range, or NaN
}

// Sample components to a writer's working types. Integers convert modulo the
// target width where the wrap is the documented behaviour of the 32- and 64-bit
// integer formats; floats truncate with saturation.
template <typename E>
constexpr float toFloat(E v) {
    if constexpr (std::is_same_v<E, double>) {
        return narrowToFloat(v);
    } else {
        return float(v);
    }
}

template <typename E>
constexpr double toDouble(E v) {
    return double(v);
}

template <typename E>
constexpr uint32_t toUint32(E v) {
    if constexpr (std::is_floating_point_v<E>) {
        return saturatingTruncate<uint32_t>(double(v));
    } else {
        return uint32_t(v);
    }
}

template <typename E>
constexpr int32_t toInt32(E v) {
    if constexpr (std::is_floating_point_v<E>) {
        return saturatingTruncate<int32_t>(double(v));
    } else {
        return int32_t(uint32_t(v));
    }
}

template <typename E>
constexpr uint64_t toUint64(E v) {
    if constexpr (std::is_floating_point_v<E>) {
        return saturatingTruncate<uint64_t>(double(v));
    } else if constexpr (std::is_signed_v<E>) {
        return uint64_t(int64_t(v));
    } else {
        return uint64_t(v);
    }
}

template <typename E>
constexpr int64_t toInt64(E v) {
    if constexpr (std::is_floating_point_v<E>) {
        return saturatingTruncate<int64_t>(double(v));
    } else {
        return int64_t(v);
    }
}

// Any component as an int64 that keeps its place relative to every channel
// range of up to 32 bits: floats truncate with saturation, uint64 values above
// the int64 range saturate. UINT and SINT channels of up to 16 bits clamp it.
template <typename E>
constexpr int64_t toSaturatedInt64(E v) {
    if constexpr (std::is_floating_point_v<E>) {
        return saturatingTruncate<int64_t>(double(v));
    } else if constexpr (std::is_same_v<E, uint64_t>) {
        return v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v);
    } else {
        return int64_t(v);
    }
}

// Clamp as the writers define it: hi when x > hi, else lo when x < lo, else x
// (a NaN passes unchanged).
constexpr float clampFloat(float x, float lo, float hi) { return x > hi ? hi : (x < lo ? lo : x); }

// Four floats, or four int32s, in one vector register (GCC vector extension):
// the UNORM encoding below runs on the four channels at once.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

// Four floats as a vector, read as two 8-byte halves: a sample written just
// before is often stored that way (a function returning four floats hands
// them back in two registers, e.g. the samplers' texel reads), and a 16-byte
// load of two fresh 8-byte stores cannot take its data from the store buffer
// and waits for both to reach the cache, where each half load forwards at once.
inline Float4 loadFloat4(const float* p) {
    using Float2 = float __attribute__((vector_size(8)));
    Float2 low;
    Float2 high;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + 2, sizeof high);
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}

// UNORM codes of four components, lane c scaled by scale[c] (2^bits - 1 of its
// channel, at most 2^24 - 1; 0 for an absent channel gives 0): clamp to
// [0, 1], scale in float, truncate, a NaN giving 0. Lane by lane this equals
// saturatingTruncate<uint32_t>(double(clampFloat(x, 0, 1) * scale)): a NaN
// fails both comparisons and becomes 0 at the first, and the product lies in
// [0, scale], where an int32 truncation is exact. Written as vector selects
// because the scalar comparisons compile to branches, which mispredicted on
// every channel of random or out-of-range input.
inline std::array<uint32_t, 4> unormCodes(const std::array<float, 4>& v, Float4 scale) {
    Float4 x = loadFloat4(v.data());
    const Float4 zero{};
    const Float4 one{1.0f, 1.0f, 1.0f, 1.0f};
    x = x > zero ? x : zero;
    x = x < one ? x : one;
    const Int4 codes = __builtin_convertvector(x * scale, Int4);
    std::array<uint32_t, 4> out;
    std::memcpy(out.data(), &codes, sizeof out);
    return out;
}

// Binary16 bit patterns of four floats: lane by lane the same steps, and the
// same result for every float, as floatToHalf (HalfFloat.h explains them),
// with the selects made as vector masks. The lanes are int32 because SSE2
// compares only signed words; a magnitude is below 2^31, so no sum overflows
// and only the lanes that the selects discard go negative.
inline std::array<uint16_t, 4> halfCodes(const std::array<float, 4>& v) {
    const Int4 bits = std::bit_cast<Int4>(loadFloat4(v.data()));
    const Int4 magnitude = bits & 0x7FFFFFFF;
    const Int4 normal = (magnitude + (0xFFF - (112 << 23)) + ((magnitude >> 13) & 1)) >> 13;
    const Int4 subnormal = std::bit_cast<Int4>(std::bit_cast<Float4>(magnitude) + 0.5f) - 0x3F000000;
    Int4 h = magnitude < (113 << 23) ? subnormal : normal;
    h = magnitude >= (143 << 23) ? 0x7C00 : h;
    h = magnitude > 0x7F800000 ? 0x7FFF : h;
    h |= (bits >> 16) & 0x8000;
    using Short4 = int16_t __attribute__((vector_size(8)));
    const Short4 halves = __builtin_convertvector(h, Short4);
    std::array<uint16_t, 4> out;
    std::memcpy(out.data(), &halves, sizeof out);
    return out;
}

} // namespace pixtype::internal
