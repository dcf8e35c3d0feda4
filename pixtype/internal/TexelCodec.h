#pragma once
// Reading and writing one texel of an uncompressed colour format, fixed at
// compile time by the format's descriptor: which layout (bit fields of a word,
// equal-sized elements, packed floats), which kind of channel, which channels.
// Used by the samplers' decode traits and by the texel writers.

#include "pixtype/HalfFloat.h"
#include "pixtype/PackedFloat.h"
#include "pixtype/WideSample.h"
#include "pixtype/internal/Convert.h"
#include "pixtype/internal/FormatDescriptor.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pixtype::internal {

// The format whose texel code a format shares: every SRGB format reads and
// writes like its UNORM twin.
constexpr Format codeTwin(Format f) {
    using enum Format;
    switch (f) {
    case R8_SRGB: return R8_UNORM;
    case R8G8_SRGB: return R8G8_UNORM;
    case R8G8B8_SRGB: return R8G8B8_UNORM;
    case B8G8R8_SRGB: return B8G8R8_UNORM;
    case R8G8B8A8_SRGB: return R8G8B8A8_UNORM;
    case B8G8R8A8_SRGB: return B8G8R8A8_UNORM;
    case B8G8R8X8_SRGB: return B8G8R8X8_UNORM;
    case A8B8G8R8_SRGB_PACK32: return A8B8G8R8_UNORM_PACK32;
    default: return f;
    }
}

template <typename T>
inline T loadLittle(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void storeLittle(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Reads `bytes` (1 to 4) little-endian bytes as one word.
template <int Bytes>
inline uint32_t loadWord(const uint8_t* p) {
    if constexpr (Bytes == 1) {
        return p[0];
    } else if constexpr (Bytes == 2) {
        return loadLittle<uint16_t>(p);
    } else if constexpr (Bytes == 3) {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    } else {
        return loadLittle<uint32_t>(p);
    }
}

template <int Bytes>
inline void storeWord(uint8_t* p, uint32_t w) {
    if constexpr (Bytes == 1) {
        p[0] = uint8_t(w);
    } else if constexpr (Bytes == 2) {
        storeLittle(p, uint16_t(w));
    } else {
        storeLittle(p, w);
    }
}

constexpr int64_t signExtend(uint64_t u, int bits) {
    return bits == 64 ? int64_t(u) : int64_t(u << (64 - bits)) >> (64 - bits);
}

enum class Working { Float, Double, Uint32, Int32, Uint64, Int64, SaturatedInt64 };

template <Working W>
struct WorkingTraits;
template <> struct WorkingTraits<Working::Float> { using Type = float; };
template <> struct WorkingTraits<Working::Double> { using Type = double; };
template <> struct WorkingTraits<Working::Uint32> { using Type = uint32_t; };
template <> struct WorkingTraits<Working::Int32> { using Type = int32_t; };
template <> struct WorkingTraits<Working::Uint64> { using Type = uint64_t; };
template <> struct WorkingTraits<Working::Int64> { using Type = int64_t; };
template <> struct WorkingTraits<Working::SaturatedInt64> { using Type = int64_t; };

// A sample's four components in a writer's working type, whatever its
// alternative (defined once per working type, not per format).
template <Working W>
Vec4<typename WorkingTraits<W>::Type> toWorking(const WideSample& sample);

template <Format F>
struct TexelCodec {
    static constexpr Descriptor kD = descriptorOf(F);
    static constexpr Layout kL = kD.layout;
    static constexpr Kind kKind = kD.kind == Kind::Srgb ? Kind::Unorm : kD.kind;
    static constexpr int kBytes = kL.bytes;
    static constexpr bool kWide64 = kL.elementBits == 64;
    static_assert(kL.cls == LayoutClass::Packed || kL.cls == LayoutClass::Elements ||
                  kL.cls == LayoutClass::PackedFloat);

    using Element = std::conditional_t<
        kKind == Kind::Uint, std::conditional_t<kWide64, uint64_t, uint32_t>,
        std::conditional_t<kKind == Kind::Sint, std::conditional_t<kWide64, int64_t, int32_t>,
                           std::conditional_t<kWide64, double, float>>>;

    static constexpr bool has(int c) { return kL.fields[c].bits != 0; }
    static constexpr int kChannels = int(has(0)) + int(has(1)) + int(has(2)) + int(has(3));

    // ---- reading ----

    template <int Bits>
    static Element readChannel(uint64_t u) {
        if constexpr (kKind == Kind::Unorm) {
            return float(u) / float((uint64_t(1) << Bits) - 1);
        } else if constexpr (kKind == Kind::Snorm) {
            // s times the float nearest 1 / (2^(b-1) - 1), clamped: the most negative code reads -1.
            constexpr float kScale = 1.0f / float((uint64_t(1) << (Bits - 1)) - 1);
            const float v = float(signExtend(u, Bits)) * kScale;
            return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        } else if constexpr (kKind == Kind::Uscaled) {
            return float(u);
        } else if constexpr (kKind == Kind::Sscaled) {
            return float(signExtend(u, Bits));
        } else if constexpr (kKind == Kind::Uint) {
            return Element(u);
        } else if constexpr (kKind == Kind::Sint) {
            return Element(signExtend(u, Bits));
        } else {
            static_assert(kKind == Kind::Sfloat);
            if constexpr (Bits == 16) {
                return halfToFloat(uint16_t(u));
            } else if constexpr (Bits == 32) {
                return std::bit_cast<float>(uint32_t(u));
            } else {
                return std::bit_cast<double>(u);
            }
        }
    }

    template <int C>
    static Element readField(const uint8_t* texel) {
        constexpr Field kF = kL.fields[C];
        if constexpr (kF.bits == 0) {
            return Element(C == 3 ? 1 : 0);
        } else if constexpr (kL.cls == LayoutClass::Packed) {
            const uint32_t word = loadWord<kBytes>(texel);
            return readChannel<kF.bits>((word >> kF.offset) & uint32_t((uint64_t(1) << kF.bits) - 1));
        } else {
            const uint8_t* p = texel + kF.offset / 8;
            if constexpr (kF.bits == 8) {
                return readChannel<8>(p[0]);
            } else if constexpr (kF.bits == 16) {
                return readChannel<16>(loadLittle<uint16_t>(p));
            } else if constexpr (kF.bits == 32) {
                return readChannel<32>(loadLittle<uint32_t>(p));
            } else {
                return readChannel<64>(loadLittle<uint64_t>(p));
            }
        }
    }

    // Kept out of line: every sampler operation calls it, and one copy per
    // format keeps the 127 sampler classes quick to compile.
    [[gnu::noinline]] static Vec4<Element> read(const uint8_t* texel) {
        if constexpr (kL.cls == LayoutClass::PackedFloat) {
            const uint32_t word = loadLittle<uint32_t>(texel);
            const std::array<float, 3> rgb =
                kL.fields[2].bits == 10 ? unpackB10G11R11Ufloat(word) : unpackE5B9G9R9Ufloat(word);
            return {rgb[0], rgb[1], rgb[2], 1.0f};
        } else {
            return {readField<0>(texel), readField<1>(texel), readField<2>(texel), readField<3>(texel)};
        }
    }

    // ---- writing ----

    // The number type a sample is converted to before encoding (conversion
    // table of the writers); SaturatedInt64 serves UINT and SINT channels of up
    // to 16 bits, whose values saturate to the channel range.
    static constexpr Working kWorking =
        kKind == Kind::Uint ? (kL.elementBits == 64 ? Working::Uint64
                               : kL.elementBits == 32 ? Working::Uint32 : Working::SaturatedInt64)
        : kKind == Kind::Sint ? (kL.elementBits == 64 ? Working::Int64
                                 : kL.elementBits == 32 ? Working::Int32 : Working::SaturatedInt64)
        : kWide64 ? Working::Double : Working::Float;
    using WorkingType = typename WorkingTraits<kWorking>::Type;

    // The stored bits of one channel of `Bits` bits from a working value.
    template <int Bits>
    static uint64_t encodeChannel(WorkingType x) {
        constexpr uint64_t kMask = Bits == 64 ? ~uint64_t(0) : (uint64_t(1) << Bits) - 1;
        static_assert(kKind != Kind::Unorm, "UNORM channels are encoded four at a time by encodeAll");
        if constexpr (kKind == Kind::Snorm) {
            // Rounds to nearest so that every code read by the sampler comes back unchanged.
            constexpr int32_t kMax = int32_t((uint64_t(1) << (Bits - 1)) - 1);
            const int32_t v = saturatingRound<int32_t>(clampFloat(x, -1.0f, 1.0f) * float(kMax));
            return uint64_t(int64_t(v < -kMax - 1 ? -kMax - 1 : (v > kMax ? kMax : v))) & kMask;
        } else if constexpr (kKind == Kind::Uscaled) {
            return saturatingTruncate<uint32_t>(double(clampFloat(x, 0.0f, float(kMask))));
        } else if constexpr (kKind == Kind::Sscaled) {
            // Truncating first and clamping first agree once the truncation saturates.
            constexpr int32_t kMax = int32_t((uint64_t(1) << (Bits - 1)) - 1);
            const int32_t v = saturatingTruncate<int32_t>(double(x));
            return uint64_t(int64_t(v < -kMax - 1 ? -kMax - 1 : (v > kMax ? kMax : v))) & kMask;
        } else if constexpr (kWorking == Working::SaturatedInt64 && kKind == Kind::Uint) {
            return uint64_t(x < 0 ? 0 : (x > int64_t(kMask) ? int64_t(kMask) : x));
        } else if constexpr (kWorking == Working::SaturatedInt64) {
            constexpr int64_t kMax = int64_t(kMask >> 1);
            return uint64_t(x < -kMax - 1 ? -kMax - 1 : (x > kMax ? kMax : x)) & kMask;
        } else if constexpr (kKind == Kind::Uint || kKind == Kind::Sint) {
            return uint64_t(x) & kMask; // 32- and 64-bit integers store the converted value as it is
        } else {
            static_assert(kKind == Kind::Sfloat);
            if constexpr (Bits == 16) {
                return floatToHalf(x);
            } else if constexpr (Bits == 32) {
                return std::bit_cast<uint32_t>(x);
            } else {
                return std::bit_cast<uint64_t>(x);
            }
        }
    }

    template <int C>
    static uint64_t encodeField(const Vec4<WorkingType>& v) {
        constexpr Field kF = kL.fields[C];
        if constexpr (kF.bits == 0) {
            return 0;
        } else {
            return encodeChannel<kF.bits>(v[C]);
        }
    }

    // 16-bit float elements are encoded four at a time, absent channels too
    // (their lanes are not stored).
    static constexpr bool kHalfElements = kKind == Kind::Sfloat && kL.elementBits == 16;
    // R16G16B16A16: the four halves are the texel's eight bytes in lane order.
    static constexpr bool kHalfTexel = kHalfElements && kChannels == 4 && kL.fields[0].offset == 0 &&
                                       kL.fields[1].offset == 16 && kL.fields[2].offset == 32 &&
                                       kL.fields[3].offset == 48;

    // Lane c: the largest code of channel c, 0 where the channel is absent.
    static constexpr float unormScale(int c) {
        return has(c) ? float((uint32_t(1) << kL.fields[c].bits) - 1) : 0.0f;
    }

    // The stored bits of the four channels, 0 for an absent one.
    static std::array<uint64_t, 4> encodeAll(const Vec4<WorkingType>& v) {
        if constexpr (kKind == Kind::Unorm) {
            static_assert(std::is_same_v<WorkingType, float>);
            constexpr Float4 kScale{unormScale(0), unormScale(1), unormScale(2), unormScale(3)};
            const std::array<uint32_t, 4> codes = unormCodes(v, kScale);
            return {codes[0], codes[1], codes[2], codes[3]};
        } else if constexpr (kHalfElements) {
            const std::array<uint16_t, 4> halves = halfCodes(v);
            return {halves[0], halves[1], halves[2], halves[3]};
        } else {
            return {encodeField<0>(v), encodeField<1>(v), encodeField<2>(v), encodeField<3>(v)};
        }
    }

    template <int C>
    static uint32_t packField(const std::array<uint64_t, 4>& codes) {
        return uint32_t(codes[C]) << kL.fields[C].offset;
    }

    template <int C>
    static void storeElement(const std::array<uint64_t, 4>& codes, uint8_t* texel) {
        constexpr Field kF = kL.fields[C];
        if constexpr (kF.bits != 0) {
            uint8_t* p = texel + kF.offset / 8;
            const uint64_t bits = codes[C];
            if constexpr (kF.bits == 8) {
                p[0] = uint8_t(bits);
            } else if constexpr (kF.bits == 16) {
                storeLittle(p, uint16_t(bits));
            } else if constexpr (kF.bits == 32) {
                storeLittle(p, uint32_t(bits));
            } else {
                storeLittle(p, bits);
            }
        }
    }

    // Writes all kBytes bytes of the texel.
    static void write(const Vec4<WorkingType>& v, uint8_t* texel) {
        if constexpr (kL.cls == LayoutClass::PackedFloat) {
            const float r = v[0], g = v[1], b = v[2];
            storeLittle(texel, kL.fields[2].bits == 10 ? packB10G11R11Ufloat(r, g, b) : packE5B9G9R9Ufloat(r, g, b));
        } else if constexpr (kL.cls == LayoutClass::Packed) {
            const std::array<uint64_t, 4> codes = encodeAll(v);
            storeWord<kBytes>(texel, packField<0>(codes) | packField<1>(codes) | packField<2>(codes) |
                                         packField<3>(codes));
        } else if constexpr (kHalfTexel) {
            const std::array<uint16_t, 4> halves = halfCodes(v);
            std::memcpy(texel, halves.data(), sizeof halves);
        } else {
            const std::array<uint64_t, 4> codes = encodeAll(v);
            if constexpr (kChannels * kL.elementBits / 8 < kBytes) {
                // B8G8R8X8: the byte without a channel is written as 0xFF, opaque to whoever reads it as alpha.
                std::memset(texel, 0xFF, size_t(kBytes));
            }
            storeElement<0>(codes, texel);
            storeElement<1>(codes, texel);
            storeElement<2>(codes, texel);
            storeElement<3>(codes, texel);
        }
    }
};

} // namespace pixtype::internal
