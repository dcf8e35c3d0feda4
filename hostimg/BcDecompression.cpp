// BC1-BC7 surfaces into their fixed destination formats: each block goes
// through the pixel-format library's float (BC6H: half) decoder, then every
// component is stored by the format's rule into the scratch block of the walk.

#include "hostimg/internal/BlockWalk.h"
#include "hostimg/internal/DecompressRoutes.h"
#include "pixtype/Bc6hDecoder.h"
#include "pixtype/Bc7Decoder.h"
#include "pixtype/BcDecoder.h"

#include <array>
#include <cstring>
#include <utility>

namespace hostimg {

namespace {

using internal::TexelBytes;
using pixtype::Format;

// Four floats or four 32-bit integers at a time: GCC's vector extensions,
// which compile to SSE min, max and truncating conversion on x86-64 and to
// the matching instructions elsewhere. Scalar code with the same clamps
// compiles to two data-dependent branches per component.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

// Unorm store: v limited to [0, 1] (NaN to 0), times 255 in single precision,
// truncated: 1.0 gives 255, 0.5 gives 127 and a 5-bit endpoint 16/31 gives 131.
// Snorm store: v limited to [-1, 1] (NaN to -1), times 127, truncated toward
// zero, so -1.0 stores -127 (0x81) and never -128.
template <bool Signed> Ints4 storeRule(Floats4 v) {
    constexpr float kLow = Signed ? -1.0f : 0.0f;
    constexpr float kScale = Signed ? 127.0f : 255.0f;
    const Floats4 low = {kLow, kLow, kLow, kLow};
    const Floats4 high = {1.0f, 1.0f, 1.0f, 1.0f};
    const Floats4 limited = v > low ? v : low;
    return __builtin_convertvector((limited < high ? limited : high) * kScale, Ints4);
}

// Decode step of the float decoders: sixteen texels of Channels floats into
// sixteen texels of Channels bytes by the store rule.
template <void (*Decoder)(const uint8_t*, float*), uint32_t Channels, bool Signed>
void floatStep(const uint8_t* block, TexelBytes<Channels>* scratch) {
    alignas(16) float decoded[16 * Channels];
    Decoder(block, decoded);
    uint8_t stored[16 * Channels];
    for (uint32_t i = 0; i < 16 * Channels; i += 4) {
        Floats4 v;
        std::memcpy(&v, decoded + i, sizeof(v));
        const Ints4 bytes = storeRule<Signed>(v);
        for (uint32_t k = 0; k < 4; ++k) {
            stored[i + k] = uint8_t(bytes[k]);
        }
    }
    std::memcpy(scratch, stored, sizeof(stored));
}

// BC6H: the red, green and blue halves copied bit for bit; alpha dropped.
template <bool Signed> void halfStep(const uint8_t* block, TexelBytes<6>* scratch) {
    uint16_t decoded[16 * 4];
    pixtype::decompressBc6hBlockHalf(block, Signed, decoded);
    for (uint32_t i = 0; i < 16; ++i) {
        std::memcpy(scratch[i].bytes.data(), decoded + 4 * i, 6);
    }
}

// One member of the family: destination format, source block bytes, texel
// bytes and decode step.
template <Format Destination, uint32_t BlockBytes, uint32_t TexelSize, auto Step> struct Member {
    static int32_t entry(SurfaceView source, SurfaceSpan destination) {
        return internal::decompressWithWalk<4, 4, BlockBytes, TexelBytes<TexelSize>, Step>(
            Destination, source, destination);
    }
};

template <Format Destination, uint32_t BlockBytes, void (*Decoder)(const uint8_t*, float*), uint32_t Channels,
          bool Signed = false>
using FloatMember = Member<Destination, BlockBytes, Channels, floatStep<Decoder, Channels, Signed>>;

using Bc1Rgb = FloatMember<Format::R8G8B8_UNORM, 8, pixtype::decompressBc1RgbBlock, 3>;
using Bc1RgbSrgb = FloatMember<Format::R8G8B8_SRGB, 8, pixtype::decompressBc1RgbBlock, 3>;
using Bc1Rgba = FloatMember<Format::R8G8B8A8_UNORM, 8, pixtype::decompressBc1RgbaBlock, 4>;
using Bc1RgbaSrgb = FloatMember<Format::R8G8B8A8_SRGB, 8, pixtype::decompressBc1RgbaBlock, 4>;
using Bc2 = FloatMember<Format::R8G8B8A8_UNORM, 16, pixtype::decompressBc2Block, 4>;
using Bc2Srgb = FloatMember<Format::R8G8B8A8_SRGB, 16, pixtype::decompressBc2Block, 4>;
using Bc3 = FloatMember<Format::R8G8B8A8_UNORM, 16, pixtype::decompressBc3Block, 4>;
using Bc3Srgb = FloatMember<Format::R8G8B8A8_SRGB, 16, pixtype::decompressBc3Block, 4>;
using Bc4Unorm = FloatMember<Format::R8_UNORM, 8, pixtype::decompressBc4UnormBlock, 1>;
using Bc4Snorm = FloatMember<Format::R8_SNORM, 8, pixtype::decompressBc4SnormBlock, 1, true>;
using Bc5Unorm = FloatMember<Format::R8G8_UNORM, 16, pixtype::decompressBc5UnormBlock, 2>;
using Bc5Snorm = FloatMember<Format::R8G8_SNORM, 16, pixtype::decompressBc5SnormBlock, 2, true>;
using Bc6hUfloat = Member<Format::R16G16B16_SFLOAT, 16, 6, halfStep<false>>;
using Bc6hSfloat = Member<Format::R16G16B16_SFLOAT, 16, 6, halfStep<true>>;
using Bc7 = FloatMember<Format::R8G8B8A8_UNORM, 16, pixtype::decompressBc7Block, 4>;
using Bc7Srgb = FloatMember<Format::R8G8B8A8_SRGB, 16, pixtype::decompressBc7Block, 4>;

// Indexed by format - BC1_RGB_UNORM_BLOCK, in format order.
constexpr std::array<internal::DecompressEntry, 16> kEntries{
    Bc1Rgb::entry,     Bc1RgbSrgb::entry, Bc1Rgba::entry,  Bc1RgbaSrgb::entry,
    Bc2::entry,        Bc2Srgb::entry,    Bc3::entry,      Bc3Srgb::entry,
    Bc4Unorm::entry,   Bc4Snorm::entry,   Bc5Unorm::entry, Bc5Snorm::entry,
    Bc6hUfloat::entry, Bc6hSfloat::entry, Bc7::entry,      Bc7Srgb::entry,
};
static_assert(uint32_t(Format::BC7_SRGB_BLOCK) - uint32_t(Format::BC1_RGB_UNORM_BLOCK) + 1 ==
              kEntries.size());

} // namespace

internal::DecompressEntry internal::bcEntry(Format format) {
    const uint32_t index = uint32_t(format) - uint32_t(Format::BC1_RGB_UNORM_BLOCK);
    return index < kEntries.size() ? kEntries[index] : nullptr;
}

} // namespace hostimg
