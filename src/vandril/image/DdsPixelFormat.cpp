// How a DDS file names its texel format without the DX10 header: a
// four-character code or Direct3D 9 format number, or channel bit masks.

#include "vandril/image/DdsLoader.h"
#include "vandril/image/DxgiFormat.h"
#include "vandril/image/internal/DdsPixelFormatFlags.h"

#include <fmt/format.h>
#include <string>
#include <utility>

namespace {

using image_internal::DDPF_ALPHA;
using image_internal::DDPF_ALPHAPIXELS;
using image_internal::DDPF_BUMPDUDV;
using image_internal::DDPF_BUMPLUMINANCE;
using image_internal::DDPF_LUMINANCE;
using image_internal::DDPF_RGB;
using P = pixtype::Format;

constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}
static_assert(fourCC("DXT1") == 0x31545844);

// The Direct3D 9 format numbers whose documented Direct3D 10 equivalent (or,
// where Direct3D 10 has none, a format here) stores the same bits with the
// same meaning. Left out, and refused by name: L8 and L16 (read as red, they
// need a swizzle to be grey), D24S8 (Direct3D 9 names it depth-high, its
// Direct3D 10 equivalent keeps depth low), the luminance, palette, 3-3-2,
// X-padded and mixed-sign bump formats, CxV8U8 (its third channel is
// computed), A1 and A2B10G10R10_XR_BIAS, which no format here holds.
constexpr std::pair<uint32_t, P> kFourCCFormats[] = {
    {20, P::B8G8R8_UNORM},             // D3DFMT_R8G8B8
    {21, P::B8G8R8A8_UNORM},           // D3DFMT_A8R8G8B8
    {22, P::B8G8R8X8_UNORM},           // D3DFMT_X8R8G8B8
    {23, P::R5G6B5_UNORM_PACK16},      // D3DFMT_R5G6B5
    {25, P::A1R5G5B5_UNORM_PACK16},    // D3DFMT_A1R5G5B5
    {26, P::A4R4G4B4_UNORM_PACK16},    // D3DFMT_A4R4G4B4
    {28, P::A8_UNORM},                 // D3DFMT_A8, as the alpha mask 0xFF gives it
    {31, P::A2B10G10R10_UNORM_PACK32}, // D3DFMT_A2B10G10R10
    {32, P::R8G8B8A8_UNORM},           // D3DFMT_A8B8G8R8
    {34, P::R16G16_UNORM},             // D3DFMT_G16R16
    {35, P::A2R10G10B10_UNORM_PACK32}, // D3DFMT_A2R10G10B10
    {36, P::R16G16B16A16_UNORM},       // D3DFMT_A16B16G16R16
    {60, P::R8G8_SNORM},               // D3DFMT_V8U8
    {63, P::R8G8B8A8_SNORM},           // D3DFMT_Q8W8V8U8
    {64, P::R16G16_SNORM},             // D3DFMT_V16U16
    {70, P::D16_UNORM},                // D3DFMT_D16_LOCKABLE
    {80, P::D16_UNORM},                // D3DFMT_D16
    {82, P::D32_SFLOAT},               // D3DFMT_D32F_LOCKABLE
    {101, P::R16_UINT},                // D3DFMT_INDEX16
    {102, P::R32_UINT},                // D3DFMT_INDEX32
    {110, P::R16G16B16A16_SNORM},      // D3DFMT_Q16W16V16U16
    {111, P::R16_SFLOAT},              // D3DFMT_R16F
    {112, P::R16G16_SFLOAT},           // D3DFMT_G16R16F
    {113, P::R16G16B16A16_SFLOAT},     // D3DFMT_A16B16G16R16F
    {114, P::R32_SFLOAT},              // D3DFMT_R32F
    {115, P::R32G32_SFLOAT},           // D3DFMT_G32R32F
    {116, P::R32G32B32A32_SFLOAT},     // D3DFMT_A32B32G32R32F
    {fourCC("DXT1"), P::BC1_RGBA_UNORM_BLOCK},
    {fourCC("DXT2"), P::BC2_UNORM_BLOCK},
    {fourCC("DXT3"), P::BC2_UNORM_BLOCK},
    {fourCC("DXT4"), P::BC3_UNORM_BLOCK},
    {fourCC("DXT5"), P::BC3_UNORM_BLOCK},
    {fourCC("ATI1"), P::BC4_UNORM_BLOCK},
    {fourCC("BC4U"), P::BC4_UNORM_BLOCK},
    {fourCC("BC4S"), P::BC4_SNORM_BLOCK},
    {fourCC("ATI2"), P::BC5_UNORM_BLOCK},
    {fourCC("BC5U"), P::BC5_UNORM_BLOCK},
    {fourCC("BC5S"), P::BC5_SNORM_BLOCK},
    {fourCC("BC6H"), P::BC6H_UFLOAT_BLOCK},
    {fourCC("BC7L"), P::BC7_UNORM_BLOCK},
    {fourCC("ET2 "), P::ETC2_R8G8B8_UNORM_BLOCK},
    {fourCC("ET2A"), P::ETC2_R8G8B8A8_UNORM_BLOCK},
    {fourCC("EAR "), P::EAC_R11_UNORM_BLOCK},
    {fourCC("EARG"), P::EAC_R11G11_UNORM_BLOCK},
};

// Direct3D 9 formats that a DDS file states by masks and that no texture
// format here matches: bits per texel, masks (red or luminance, green, blue,
// alpha), whether the luminance flag is set, and the format's number.
struct MaskFormat {
    uint32_t bits;
    uint32_t r, g, b, a;
    bool luminance;
    uint32_t d3dFormat;
};
constexpr MaskFormat kUnreadMaskFormats[] = {
    {8, 0xFF, 0, 0, 0, true, 50},           // D3DFMT_L8
    {16, 0xFF, 0, 0, 0xFF00, true, 51},     // D3DFMT_A8L8
    {8, 0x0F, 0, 0, 0xF0, true, 52},        // D3DFMT_A4L4
    {16, 0xFFFF, 0, 0, 0, true, 81},        // D3DFMT_L16
    {16, 0x7C00, 0x3E0, 0x1F, 0, false, 24}, // D3DFMT_X1R5G5B5
    {8, 0xE0, 0x1C, 0x3, 0, false, 27},     // D3DFMT_R3G3B2
    {16, 0xE0, 0x1C, 0x3, 0xFF00, false, 29}, // D3DFMT_A8R3G3B2
    {16, 0xF00, 0xF0, 0xF, 0, false, 30},   // D3DFMT_X4R4G4B4
    {32, 0xFF, 0xFF00, 0xFF0000, 0, false, 33}, // D3DFMT_X8B8G8R8
};

// Direct3D 9's bump-map formats as a DDS file states them: the U mask where
// red stands, V where green, W or luminance where blue, Q or alpha where
// alpha. U, V, W and Q are signed; the luminance of L6V5U5 and X8L8V8U8 and
// the alpha of A2W10V10U10 are unsigned, a mix that no format here holds, so
// those are refused by name (UNDEFINED below).
struct BumpFormat {
    uint32_t bits;
    uint32_t u, v, w, q;
    uint32_t d3dFormat;
    P format;
};
constexpr BumpFormat kBumpFormats[] = {
    {16, 0xFF, 0xFF00, 0, 0, 60, P::R8G8_SNORM},                     // D3DFMT_V8U8
    {16, 0x1F, 0x3E0, 0xFC00, 0, 61, P::UNDEFINED},                  // D3DFMT_L6V5U5
    {32, 0xFF, 0xFF00, 0xFF0000, 0, 62, P::UNDEFINED},               // D3DFMT_X8L8V8U8
    {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 63, P::R8G8B8A8_SNORM}, // D3DFMT_Q8W8V8U8
    {32, 0xFFFF, 0xFFFF0000, 0, 0, 64, P::R16G16_SNORM},             // D3DFMT_V16U16
    {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 67, P::UNDEFINED},  // D3DFMT_A2W10V10U10
    // A2W10V10U10 with the U and W masks swapped, as writers store the
    // 10-10-10-2 colour formats too.
    {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 67, P::UNDEFINED},
};

const BumpFormat* knownBumpFormat(const DdsLoader::PixelFormat& pf) {
    for (const BumpFormat& b : kBumpFormats) {
        if (b.bits == pf.rgbBitCount && b.u == pf.rBitMask && b.v == pf.gBitMask && b.w == pf.bBitMask &&
            b.q == pf.aBitMask) {
            return &b;
        }
    }
    return nullptr;
}

} // namespace

bool ddsIsBumpMap(const DdsLoader::PixelFormat& pf) {
    return (pf.flags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) != 0;
}

pixtype::Format ddsBumpFormat(const DdsLoader::PixelFormat& pf) {
    if (const BumpFormat* known = knownBumpFormat(pf)) {
        return known->format;
    }
    return ddsMaskFormat(pf, true);
}

pixtype::Format ddsFourCCFormat(uint32_t code) {
    for (const auto& [candidate, format] : kFourCCFormats) {
        if (candidate == code) {
            return format;
        }
    }
    return P::UNDEFINED;
}

pixtype::Format ddsMaskFormat(const DdsLoader::PixelFormat& pf, bool isSigned) {
    for (uint32_t value = 0; value < pixtype::kFormatCount; ++value) {
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(P(value));
        if (uint64_t(info.blockByteSize) * 8 != pf.rgbBitCount || info.isSigned != isSigned ||
            info.channels[0].mask != pf.rBitMask || info.channels[1].mask != pf.gBitMask ||
            info.channels[2].mask != pf.bBitMask || info.channels[3].mask != pf.aBitMask) {
            continue;
        }
        const pixtype::DxgiFormatMapping dxgi = pixtype::toDxgiFormat(P(value));
        if (dxgi.exact || dxgi.fallback) {
            return P(value);
        }
    }
    return P::UNDEFINED;
}

std::string ddsUnreadMaskFormatMessage(const DdsLoader::PixelFormat& pf) {
    const bool bump = ddsIsBumpMap(pf);
    const bool luminance = !bump && (pf.flags & DDPF_LUMINANCE) != 0;
    const char* kind = bump                                           ? "bump-map"
                       : luminance                                    ? "luminance"
                       : (pf.flags & DDPF_RGB)                        ? "RGB"
                       : (pf.flags & (DDPF_ALPHA | DDPF_ALPHAPIXELS)) ? "alpha"
                                                                      : nullptr;
    if (kind == nullptr) {
        return {};
    }
    const BumpFormat* known = bump ? knownBumpFormat(pf) : nullptr;
    if (known != nullptr) {
        return fmt::format(
            "The file holds its texels in the format {}, which the viewer does not read: no texture "
            "format here holds its unsigned {} beside signed channels.",
            d3dFormatName(known->d3dFormat), known->q != 0 ? "alpha" : "luminance");
    }
    for (const MaskFormat& m : kUnreadMaskFormats) {
        if (!bump && m.bits == pf.rgbBitCount && m.r == pf.rBitMask && m.g == pf.gBitMask &&
            m.b == pf.bBitMask && m.a == pf.aBitMask && m.luminance == luminance) {
            return fmt::format("The file holds its texels in the format {}, which the viewer does not read.",
                               d3dFormatName(m.d3dFormat));
        }
    }
    return fmt::format("The file holds {} texels of {} bits with the masks 0x{:08X}, 0x{:08X}, 0x{:08X} and alpha "
                       "0x{:08X}, a format the viewer does not read.",
                       kind, pf.rgbBitCount, pf.rBitMask, pf.gBitMask, pf.bBitMask, pf.aBitMask);
}
