#pragma once
// DXGI formats in OpenGL terms: one row per DXGI_FORMAT value up to
// DXGI_FORMAT_V408, indexed by the enumeration.

#include "platform/d3d11/dxgi.h"

#include <cstdint>

namespace d3d11gl {

enum FormatFlags : uint32_t {
    FormatCompressed = 1u << 0,
    FormatDepth = 1u << 1,
    FormatStencil = 1u << 2,
    FormatInteger = 1u << 3,
    FormatAlphaOne = 1u << 4,   // B8G8R8X8: alpha reads as 1
    FormatAlphaOnly = 1u << 5,  // A8: the red channel shows as alpha
    FormatStencilView = 1u << 6, // a view that reads the stencil of a depth-stencil format
    FormatVertex = 1u << 7,     // usable as a vertex attribute
};

struct GlFormat {
    uint32_t internalFormat = 0; // 0: this OpenGL has no equivalent
    uint32_t format = 0;         // pixel transfer format (uncompressed)
    uint32_t type = 0;           // pixel transfer type (uncompressed)
    uint32_t blockBytes = 0;     // bytes per texel, or per 4x4 block when compressed
    uint32_t flags = 0;
};

inline constexpr uint32_t formatTableSize = uint32_t(DXGI_FORMAT_V408) + 1;

// The row for `format`; an empty row for values past the table.
const GlFormat& glFormat(DXGI_FORMAT format);

// Bytes of one row of blocks and number of block rows of a w x h mip.
uint32_t rowBytes(const GlFormat& f, uint32_t width);
uint32_t blockRows(const GlFormat& f, uint32_t height);

// The storage format of a texture made in `format` with DEPTH_STENCIL bound:
// typeless formats of the depth layouts become their depth format.
DXGI_FORMAT storageFormat(DXGI_FORMAT format, bool depthBound);

} // namespace d3d11gl
