#pragma once
// DXGI format codes (the DXGI_FORMAT enumeration of the DXGI standard) and
// their names, with the translation between them and pixel formats. The DDS
// reader, the Direct3D 11 back end and the texture viewer share these. Every
// function is pure and may be called from any thread.

#include "pixtype/FormatInfo.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The values 0-115 in enumeration order, without the "DXGI_FORMAT_" prefix.
// Value 106 is spelled "420_OPAQUE" in the standard, which is not an identifier.
#define VANDRIL_DXGI_FORMAT_LIST(X)                                                                    \
    X(UNKNOWN) X(R32G32B32A32_TYPELESS) X(R32G32B32A32_FLOAT) X(R32G32B32A32_UINT)                       \
    X(R32G32B32A32_SINT) X(R32G32B32_TYPELESS) X(R32G32B32_FLOAT) X(R32G32B32_UINT) X(R32G32B32_SINT)     \
    X(R16G16B16A16_TYPELESS) X(R16G16B16A16_FLOAT) X(R16G16B16A16_UNORM) X(R16G16B16A16_UINT)             \
    X(R16G16B16A16_SNORM) X(R16G16B16A16_SINT) X(R32G32_TYPELESS) X(R32G32_FLOAT) X(R32G32_UINT)          \
    X(R32G32_SINT) X(R32G8X24_TYPELESS) X(D32_FLOAT_S8X24_UINT) X(R32_FLOAT_X8X24_TYPELESS)               \
    X(X32_TYPELESS_G8X24_UINT) X(R10G10B10A2_TYPELESS) X(R10G10B10A2_UNORM) X(R10G10B10A2_UINT)           \
    X(R11G11B10_FLOAT) X(R8G8B8A8_TYPELESS) X(R8G8B8A8_UNORM) X(R8G8B8A8_UNORM_SRGB) X(R8G8B8A8_UINT)     \
    X(R8G8B8A8_SNORM) X(R8G8B8A8_SINT) X(R16G16_TYPELESS) X(R16G16_FLOAT) X(R16G16_UNORM)                 \
    X(R16G16_UINT) X(R16G16_SNORM) X(R16G16_SINT) X(R32_TYPELESS) X(D32_FLOAT) X(R32_FLOAT)               \
    X(R32_UINT) X(R32_SINT) X(R24G8_TYPELESS) X(D24_UNORM_S8_UINT) X(R24_UNORM_X8_TYPELESS)               \
    X(X24_TYPELESS_G8_UINT) X(R8G8_TYPELESS) X(R8G8_UNORM) X(R8G8_UINT) X(R8G8_SNORM) X(R8G8_SINT)        \
    X(R16_TYPELESS) X(R16_FLOAT) X(D16_UNORM) X(R16_UNORM) X(R16_UINT) X(R16_SNORM) X(R16_SINT)           \
    X(R8_TYPELESS) X(R8_UNORM) X(R8_UINT) X(R8_SNORM) X(R8_SINT) X(A8_UNORM) X(R1_UNORM)                  \
    X(R9G9B9E5_SHAREDEXP) X(R8G8_B8G8_UNORM) X(G8R8_G8B8_UNORM) X(BC1_TYPELESS) X(BC1_UNORM)              \
    X(BC1_UNORM_SRGB) X(BC2_TYPELESS) X(BC2_UNORM) X(BC2_UNORM_SRGB) X(BC3_TYPELESS) X(BC3_UNORM)         \
    X(BC3_UNORM_SRGB) X(BC4_TYPELESS) X(BC4_UNORM) X(BC4_SNORM) X(BC5_TYPELESS) X(BC5_UNORM)              \
    X(BC5_SNORM) X(B5G6R5_UNORM) X(B5G5R5A1_UNORM) X(B8G8R8A8_UNORM) X(B8G8R8X8_UNORM)                    \
    X(R10G10B10_XR_BIAS_A2_UNORM) X(B8G8R8A8_TYPELESS) X(B8G8R8A8_UNORM_SRGB) X(B8G8R8X8_TYPELESS)        \
    X(B8G8R8X8_UNORM_SRGB) X(BC6H_TYPELESS) X(BC6H_UF16) X(BC6H_SF16) X(BC7_TYPELESS) X(BC7_UNORM)        \
    X(BC7_UNORM_SRGB) X(AYUV) X(Y410) X(Y416) X(NV12) X(P010) X(P016) X(OPAQUE_420) X(YUY2) X(Y210)       \
    X(Y216) X(NV11) X(AI44) X(IA44) X(P8) X(A8P8) X(B4G4R4A4_UNORM)

namespace dxgi {

enum class Format : uint32_t {
#define VANDRIL_DXGI_ENUMERATOR(name) name,
    VANDRIL_DXGI_FORMAT_LIST(VANDRIL_DXGI_ENUMERATOR)
#undef VANDRIL_DXGI_ENUMERATOR
    P208 = 130,
    V208 = 131,
    V408 = 132,
    FORCE_UINT = 0xFFFFFFFF,
};
static_assert(uint32_t(Format::B4G4R4A4_UNORM) == 115);

} // namespace dxgi

namespace pixtype {

// The DXGI format that holds a pixel format's texels: `exact` when it stores
// the same bits with the same meaning, else `fallback` when the texels fit one
// after a conversion. Never both; neither for 15 formats and values above 196.
struct DxgiFormatMapping {
    std::optional<uint32_t> exact;
    std::optional<uint32_t> fallback;
};

DxgiFormatMapping toDxgiFormat(Format format);

// The pixel format whose exact DXGI equivalent is `dxgiFormat`; empty for every
// other value (typeless, video, palette and unknown values).
std::optional<Format> fromDxgiFormat(uint32_t dxgiFormat);

} // namespace pixtype

// "DXGI_FORMAT_..." for 0-115, 130-132 and 0xFFFFFFFF; "DXGI_FORMAT_UNKNOWN"
// for every other value. The text is static.
std::string_view dxgiFormatName(uint32_t dxgiFormat);

// "D3DFMT_..." for the plainly numbered Direct3D 9 formats, "" for every other
// value (four-character codes included). The text is static and NUL-terminated.
const char* d3dFormatName(uint32_t d3dFormat);
