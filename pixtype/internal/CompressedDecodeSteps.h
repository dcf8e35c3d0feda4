#pragma once
// The decode step of every block-compressed format that has a block decoder:
// BC1-BC7, ETC2, EAC and ASTC. The sRGB twins of BC1, BC2, BC3, BC7 and ETC2
// decode exactly as their UNORM formats (stored, non-linear values); the ASTC
// sRGB formats tell the decoder, which then widens endpoints the sRGB way.
// PVRTC has no step: it decodes only as whole surfaces.

#include "pixtype/AstcDecoder.h"
#include "pixtype/Bc6hDecoder.h"
#include "pixtype/Bc7Decoder.h"
#include "pixtype/BcDecoder.h"
#include "pixtype/EtcDecoder.h"
#include "pixtype/internal/CompressedSampler.h"

namespace pixtype::internal {

template <void (*Decode)(const uint8_t*, float*)>
struct DecoderStep {
    static constexpr bool kAvailable = true;
    static void decode(const uint8_t* block, float* texels) { Decode(block, texels); }
};

#define PIXTYPE_DECODE_STEP(format, function)                                                                  \
    template <>                                                                                                \
    struct CompressedDecodeStep<Format::format> : DecoderStep<function> {};

PIXTYPE_DECODE_STEP(BC1_RGB_UNORM_BLOCK, decompressBc1RgbBlock)
PIXTYPE_DECODE_STEP(BC1_RGB_SRGB_BLOCK, decompressBc1RgbBlock)
PIXTYPE_DECODE_STEP(BC1_RGBA_UNORM_BLOCK, decompressBc1RgbaBlock)
PIXTYPE_DECODE_STEP(BC1_RGBA_SRGB_BLOCK, decompressBc1RgbaBlock)
PIXTYPE_DECODE_STEP(BC2_UNORM_BLOCK, decompressBc2Block)
PIXTYPE_DECODE_STEP(BC2_SRGB_BLOCK, decompressBc2Block)
PIXTYPE_DECODE_STEP(BC3_UNORM_BLOCK, decompressBc3Block)
PIXTYPE_DECODE_STEP(BC3_SRGB_BLOCK, decompressBc3Block)
PIXTYPE_DECODE_STEP(BC4_UNORM_BLOCK, decompressBc4UnormBlock)
PIXTYPE_DECODE_STEP(BC4_SNORM_BLOCK, decompressBc4SnormBlock)
PIXTYPE_DECODE_STEP(BC5_UNORM_BLOCK, decompressBc5UnormBlock)
PIXTYPE_DECODE_STEP(BC5_SNORM_BLOCK, decompressBc5SnormBlock)
PIXTYPE_DECODE_STEP(BC7_UNORM_BLOCK, decompressBc7Block)
PIXTYPE_DECODE_STEP(BC7_SRGB_BLOCK, decompressBc7Block)
PIXTYPE_DECODE_STEP(ETC2_R8G8B8_UNORM_BLOCK, decompressEtc2Rgb8Block)
PIXTYPE_DECODE_STEP(ETC2_R8G8B8_SRGB_BLOCK, decompressEtc2Rgb8Block)
PIXTYPE_DECODE_STEP(ETC2_R8G8B8A1_UNORM_BLOCK, decompressEtc2Rgb8A1Block)
PIXTYPE_DECODE_STEP(ETC2_R8G8B8A1_SRGB_BLOCK, decompressEtc2Rgb8A1Block)
PIXTYPE_DECODE_STEP(ETC2_R8G8B8A8_UNORM_BLOCK, decompressEtc2Rgba8Block)
PIXTYPE_DECODE_STEP(ETC2_R8G8B8A8_SRGB_BLOCK, decompressEtc2Rgba8Block)
PIXTYPE_DECODE_STEP(EAC_R11_UNORM_BLOCK, decompressEacR11UnormBlock)
PIXTYPE_DECODE_STEP(EAC_R11_SNORM_BLOCK, decompressEacR11SnormBlock)
PIXTYPE_DECODE_STEP(EAC_R11G11_UNORM_BLOCK, decompressEacRg11UnormBlock)
PIXTYPE_DECODE_STEP(EAC_R11G11_SNORM_BLOCK, decompressEacRg11SnormBlock)

#undef PIXTYPE_DECODE_STEP

// BC6H keeps its floats as decoded: negative values and values above 1.0 pass through.
template <bool Signed>
struct Bc6hStep {
    static constexpr bool kAvailable = true;
    static void decode(const uint8_t* block, float* texels) { decompressBc6hBlock(block, Signed, texels); }
};
template <>
struct CompressedDecodeStep<Format::BC6H_UFLOAT_BLOCK> : Bc6hStep<false> {};
template <>
struct CompressedDecodeStep<Format::BC6H_SFLOAT_BLOCK> : Bc6hStep<true> {};

// ASTC decodes to 8-bit RGBA; each byte becomes byte / 255 (a true division,
// so 255 gives exactly 1.0). A rejected block arrives as opaque magenta.
template <int W, int H, bool Srgb>
struct AstcStep {
    static constexpr bool kAvailable = true;
    static void decode(const uint8_t* block, float* texels) {
        uint8_t rgba[W * H * 4];
        decompressAstcBlock(rgba, block, Srgb, W, H);
        for (int i = 0; i < W * H * 4; ++i) {
            texels[i] = float(rgba[i]) / 255.0f;
        }
    }
};

#define PIXTYPE_ASTC_STEPS(w, h)                                                                               \
    template <>                                                                                                \
    struct CompressedDecodeStep<Format::ASTC_##w##x##h##_UNORM_BLOCK> : AstcStep<w, h, false> {};              \
    template <>                                                                                                \
    struct CompressedDecodeStep<Format::ASTC_##w##x##h##_SRGB_BLOCK> : AstcStep<w, h, true> {};

PIXTYPE_ASTC_STEPS(4, 4)
PIXTYPE_ASTC_STEPS(5, 4)
PIXTYPE_ASTC_STEPS(5, 5)
PIXTYPE_ASTC_STEPS(6, 5)
PIXTYPE_ASTC_STEPS(6, 6)
PIXTYPE_ASTC_STEPS(8, 5)
PIXTYPE_ASTC_STEPS(8, 6)
PIXTYPE_ASTC_STEPS(8, 8)
PIXTYPE_ASTC_STEPS(10, 5)
PIXTYPE_ASTC_STEPS(10, 6)
PIXTYPE_ASTC_STEPS(10, 8)
PIXTYPE_ASTC_STEPS(10, 10)
PIXTYPE_ASTC_STEPS(12, 10)
PIXTYPE_ASTC_STEPS(12, 12)

#undef PIXTYPE_ASTC_STEPS

} // namespace pixtype::internal
