#pragma once
// What a CPU texture is created from: its format, kind, mip-0 extent and
// counts. Creation normalises a copy; the caller's record is never changed.

#include "pixtype/FormatInfo.h"

#include <cstdint>

namespace hostimg {

// The kind of a CPU texture; distinct from the GPU layer's texture type.
enum class TextureDimension : uint32_t {
    Texture1D = 0,
    Texture2D = 1,
    Texture3D = 2,
    TextureCube = 3,
};

struct TextureParams {
    pixtype::Format format = pixtype::Format::UNDEFINED; // 0 is invalid
    TextureDimension dimension = TextureDimension::Texture2D;
    uint32_t width = 0;     // at least 1
    uint32_t height = 0;    // required unless Texture1D; 0 becomes 1
    uint32_t depth = 0;     // required for Texture3D; 0 becomes 1
    uint32_t arraySize = 1; // at least 1
    uint32_t faces = 1;     // exactly 6 for TextureCube; 0 becomes 1 for the others
    uint32_t mips = 1;      // requested levels, at least 1; the actual chain length after creation
    uint32_t alignment = 1; // bytes every surface size is rounded up to; 0 becomes 1
};
static_assert(sizeof(TextureParams) == 36, "nine 32-bit fields: the header layout depends on it");

// Creation refuses a texture whose mip 0 holds more texels than this. It keeps
// every texel count and every width × height × texel-size product that code
// derives from a surface well inside 64 bits, whatever a file header claims.
inline constexpr uint64_t kMaxSurfaceTexels = uint64_t(1) << 32;

// Creation refuses a texture whose block (header, tables and texels) would be
// larger than this, so that counts from a file header never turn into a
// wrapped size or a request the process cannot meet.
inline constexpr uint64_t kMaxTextureBytes = uint64_t(16) << 30;

} // namespace hostimg
