#include "hostimg/internal/StorageAccess.h"

#include "pixtype/FormatInfo.h"

#include <cstring>

namespace hostimg::internal {

namespace {

const uint8_t* bytesOf(const TextureStorage* block) {
    return reinterpret_cast<const uint8_t*>(block);
}

// Bytes of one depth slice of a surface of `surfaceSize` bytes. The surface
// size is rounded up to the texture's alignment, so dividing it by the depth
// would move every slice after the first when the padding reaches the depth
// (a 3x1x2 R8 volume with 4-byte alignment has 6 bytes of texels in 8): the
// slice is one layer of whole blocks instead. Formats whose blocks span
// several slices keep the plain division.
size_t sliceSize(const TextureStorage* block, uint32_t mip, size_t surfaceSize) {
    const Extent3D& e = mipExtent(block, mip);
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(block->params.format);
    if (e.depth > 1 && info.blockExtent.z == 1 && info.blockExtent.x > 0 && info.blockExtent.y > 0) {
        const uint64_t across = (uint64_t(e.width) + info.blockExtent.x - 1) / info.blockExtent.x;
        const uint64_t down = (uint64_t(e.height) + info.blockExtent.y - 1) / info.blockExtent.y;
        const uint64_t bytes = across * down * info.blockByteSize;
        if (bytes * e.depth <= surfaceSize) {
            return size_t(bytes);
        }
    }
    return surfaceSize / e.depth;
}

} // namespace

const Extent3D& mipExtent(const TextureStorage* block, uint32_t mip) {
    if (block == nullptr || mip >= block->params.mips) {
        return kZeroExtent;
    }
    // The table starts right after the 72-byte header, so its entries keep
    // the 4-byte alignment of Extent3D.
    return reinterpret_cast<const Extent3D*>(bytesOf(block) + block->mipTableOffset)[mip];
}

int64_t surfaceIndex(const TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip) {
    if (block == nullptr) {
        return -1;
    }
    const TextureParams& p = block->params;
    if (layer >= p.arraySize || face >= p.faces || mip >= p.mips) {
        return -1;
    }
    return (int64_t(layer) * p.faces + face) * p.mips + mip;
}

std::span<uint8_t> surfaceBytes(TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip) {
    const int64_t index = surfaceIndex(block, layer, face, mip);
    if (index < 0) {
        return {};
    }
    // An odd mip count leaves the table on a 4-byte boundary only, so the
    // 8-byte fields are copied out rather than read in place.
    SurfaceEntry entry;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(block);
    std::memcpy(&entry, bytes + block->surfaceTableOffset + uint64_t(index) * sizeof(SurfaceEntry),
                sizeof(entry));
    if (entry.offset > block->dataSize) {
        return {};
    }
    const uint64_t available = block->dataSize - entry.offset;
    const uint64_t size = entry.size == kSizeToEndOfData ? available : entry.size;
    if (size > available) {
        return {};
    }
    return {bytes + block->dataOffset + entry.offset, size_t(size)};
}

std::span<uint8_t> sliceBytes(TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip,
                              uint32_t slice) {
    const std::span<uint8_t> surface = surfaceBytes(block, layer, face, mip);
    const uint32_t depth = mipExtent(block, mip).depth;
    if (surface.data() == nullptr || slice >= depth) {
        return {};
    }
    const size_t size = sliceSize(block, mip, surface.size());
    return surface.subspan(size_t(slice) * size, size);
}

} // namespace hostimg::internal
