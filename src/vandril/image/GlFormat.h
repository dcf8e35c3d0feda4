#pragma once
// Pixel formats in OpenGL terms: the sized internal format, the pixel-transfer
// format and type, and the swizzle that shows the channels right. The KTX
// reader recognises files by these triples; the viewer names formats with them.

#include "pixtype/FormatInfo.h"

#include <array>
#include <cstdint>
#include <optional>

namespace pixtype {

inline constexpr uint32_t kGlZero = 0;
inline constexpr uint32_t kGlOne = 1;
inline constexpr uint32_t kGlRed = 0x1903;
inline constexpr uint32_t kGlGreen = 0x1904;
inline constexpr uint32_t kGlBlue = 0x1905;
inline constexpr uint32_t kGlAlpha = 0x1906;

struct GlFormat {
    uint32_t internalFormat = 0;
    uint32_t format = 0; // 0 for block-compressed formats
    uint32_t type = 0;   // 0 for block-compressed formats
    std::array<uint32_t, 4> swizzle{kGlRed, kGlGreen, kGlBlue, kGlAlpha};
    friend bool operator==(const GlFormat&, const GlFormat&) = default;
};

// `exact` when OpenGL stores the same bits with the same meaning, `fallback`
// when it can only approximate them (scaled integers, R4G4, R8G8 sRGB); never both.
struct GlFormatMapping {
    std::optional<GlFormat> exact;
    std::optional<GlFormat> fallback;
};

// Both empty for 0, the 64-bit formats, D16_UNORM_S8_UINT and values above 196.
GlFormatMapping toGlFormat(Format format);

} // namespace pixtype
