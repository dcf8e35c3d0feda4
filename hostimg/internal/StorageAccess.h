#pragma once
// Reads of a texture block's header and tables, shared by the owning handle
// and the views. Every function accepts a null block and out-of-range indices
// and answers with the zero extent or an empty span.

#include "hostimg/Extent3D.h"
#include "hostimg/TextureStorage.h"

#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>

namespace hostimg::internal {

// The one shared zero extent that accessors return when no real extent exists.
inline constexpr Extent3D kZeroExtent{};

// The extent of mip `mip`, or kZeroExtent. The reference points into the block.
const Extent3D& mipExtent(const TextureStorage* block, uint32_t mip);

// Index of surface (layer, face, mip) in the surface table, or -1 when the
// block is null or an index is out of range.
int64_t surfaceIndex(const TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip);

// The bytes of one whole surface, with the all-ones size resolved; empty when
// the block is null, an index is out of range or the entry lies outside the
// data area.
std::span<uint8_t> surfaceBytes(TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip);

// The bytes of depth slice `slice` of one surface: the surface's size divided
// by its mip's depth, rounded down; empty when the slice is not below that depth.
std::span<uint8_t> sliceBytes(TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip,
                              uint32_t slice);

// Views `bytes` as elements of T (count rounded down). The data area starts
// on a 4-byte boundary only (the header is 72 bytes, mip entries 12, surface
// entries 16), so wider-aligned types are refused at compile time. An address
// that is not aligned for T gives an empty span rather than a misaligned one:
// surfaces are aligned to their texel size when the alignment parameter is a
// power of two, so this only refuses types that do not match the layout.
template <class T> std::span<T> asElements(std::span<uint8_t> bytes) {
    using Mutable = std::remove_const_t<T>;
    static_assert(std::is_trivially_copyable_v<Mutable>, "surface elements are plain bit patterns");
    static_assert(alignof(Mutable) <= 4, "surfaces are only 4-byte aligned: read wider values as bytes");
    if (bytes.empty() || std::bit_cast<uintptr_t>(bytes.data()) % alignof(Mutable) != 0) {
        return {};
    }
    return {reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T)};
}

} // namespace hostimg::internal
