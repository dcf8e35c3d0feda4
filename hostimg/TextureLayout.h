#pragma once
// The size arithmetic of CPU textures: block counts, the mip chain and the
// bytes of every surface, exactly as creation lays a texture out. Readers ask
// it to size a texture before they create one, so both follow one rule.

#include "hostimg/Extent3D.h"
#include "hostimg/TextureParams.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace hostimg {

// Blocks of `footprint` texels needed to cover `texels`, without the
// (texels + footprint - 1) that wraps for counts near 2^32. footprint >= 1.
constexpr uint32_t blocksAlong(uint32_t texels, uint32_t footprint) {
    return texels / footprint + (texels % footprint != 0 ? 1 : 0);
}

// Where the texels of a texture made from some params go.
struct TextureLayout {
    TextureParams params;           // normalised: height, depth, faces, alignment >= 1; mips = chain length
    std::vector<Extent3D> mips;     // the extent of every level
    std::vector<uint64_t> mipSizes; // bytes of one surface of every level, padded to the alignment
    uint32_t surfaceCount = 0;      // arraySize × faces × mips
    uint64_t dataSize = 0;          // bytes of every surface together
    uint64_t blockSize = 0;         // the whole storage block: header, tables and data
    uint64_t baseTexels = 0;        // texels of mip 0

    // Whether creation makes this texture: mip 0 within kMaxSurfaceTexels and
    // the block within kMaxTextureBytes.
    bool withinLimits() const { return baseTexels <= kMaxSurfaceTexels && blockSize <= kMaxTextureBytes; }
};

// The layout of `params` as creation computes it: each dimension halves per
// level (the depth only for 3D textures) down to 1×1×1, at most `mips`
// levels; a surface holds whole blocks, at least one, rounded up to the
// alignment. Empty for params creation refuses as invalid (format 0 or
// without a block size, zero width, height, depth, mips or array size where
// the kind needs them, a cube without 6 faces) and when a size overflows 64
// bits; the limits are left to withinLimits.
std::optional<TextureLayout> textureLayout(TextureParams params);

} // namespace hostimg
