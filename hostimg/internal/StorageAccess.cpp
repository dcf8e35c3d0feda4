#include "hostimg/internal/StorageAccess.h"

#include <cstring>

namespace hostimg::internal {

namespace {

const uint8_t* bytesOf(const TextureStorage* block) {
    return reinterpret_cast<const uint8_t*>(block);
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
    const size_t sliceSize = surface.size() / depth;
    return surface.subspan(size_t(slice) * sliceSize, sliceSize);
}

} // namespace hostimg::internal
