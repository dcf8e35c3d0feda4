#pragma once
// The single memory block that holds a CPU texture: header, mip-extent table,
// surface table and texels, back to back without padding. Every offset in it
// is relative, so the block may be moved or copied as bytes; it is shared as
// one pointer with the graphics back end, hence the fixed layout below.

#include "hostimg/Extent3D.h"
#include "hostimg/TextureParams.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace hostimg {

// Where one surface lies in the data area and how many bytes it has. A size
// whose bits are all ones means "up to the end of the data area".
struct SurfaceEntry {
    uint64_t offset = 0;
    uint64_t size = 0;
};
static_assert(sizeof(SurfaceEntry) == 16);

inline constexpr uint64_t kSizeToEndOfData = ~uint64_t(0);

// The header at the start of the block. The mip-extent table (one Extent3D
// per mip) starts at mipTableOffset, the surface table (one SurfaceEntry per
// surface, ordered by layer, then face, then mip) at surfaceTableOffset, and
// the texels at dataOffset. Only the header is guaranteed to be aligned: the
// tables are read with memcpy, and the data area starts on a 4-byte boundary.
struct TextureStorage {
    TextureParams params;  // normalised: height, depth, faces, alignment >= 1; mips = chain length
    uint32_t surfaceCount; // arraySize × faces × mips
    uint64_t dataSize;     // bytes of the data area
    uint64_t mipTableOffset;
    uint64_t surfaceTableOffset; // mipTableOffset + 12 × mips
    uint64_t dataOffset;         // surfaceTableOffset + 16 × surfaceCount
};
static_assert(std::is_standard_layout_v<TextureStorage> && std::is_trivially_copyable_v<TextureStorage>);
static_assert(offsetof(TextureStorage, surfaceCount) == 36);
static_assert(offsetof(TextureStorage, dataSize) == 40);
static_assert(offsetof(TextureStorage, mipTableOffset) == 48);
static_assert(offsetof(TextureStorage, surfaceTableOffset) == 56);
static_assert(offsetof(TextureStorage, dataOffset) == 64);
static_assert(sizeof(TextureStorage) == 72);

} // namespace hostimg
