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

// [0, 1] times 255, truncated: 1.0 gives 255, 0.5 gives 127 and a 5-bit
// endpoint 16/31 gives 131. NaN stores 0.
inline uint8_t unormByte(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 1.0f ? 255 : uint8_t(v * 255.0f);
}

// [-1, 1] times 127, truncated toward zero, so -1.0 stores -127 (0x81) and
// never -128. NaN stores 0.
inline uint8_t snormByte(float v) {
    if (v != v) {
        return 0;
    }
    const float clamped = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    return uint8_t(int8_t(clamped * 127.0f));
}

// Decode step of the float decoders: sixteen texels of Channels floats into
// sixteen texels of Channels bytes.
template <void (*Decoder)(const uint8_t*, float*), uint32_t Channels, bool Signed>
void floatStep(const uint8_t* block, TexelBytes<Channels>* scratch) {
    float decoded[16 * Channels];
    Decoder(block, decoded);
    uint8_t* out = scratch[0].bytes.data();
    for (uint32_t i = 0; i < 16 * Channels; ++i) {
        out[i] = Signed ? snormByte(decoded[i]) : unormByte(decoded[i]);
    }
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
