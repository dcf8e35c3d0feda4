#include "hostimg/CopySurfaceRegion.h"

#include "hostimg/TextureLayout.h"

#include <cstring>
#include <optional>

namespace hostimg {

namespace {

// One element is one block of the format: a texel for uncompressed formats.
struct Element {
    uint32_t bytes;
    uint32_t width; // footprint in texels
    uint32_t height;
};

Element elementOf(pixtype::Format format) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    if (info.blockByteSize == 0 || info.blockExtent.x == 0 || info.blockExtent.y == 0) {
        return {1, 1, 1}; // no description: plain bytes
    }
    return {info.blockByteSize, info.blockExtent.x, info.blockExtent.y};
}

bool boxFits(Offset3D offset, Extent3D box, const Extent3D& surface) {
    return uint64_t(offset.x) + box.width <= surface.width &&
           uint64_t(offset.y) + box.height <= surface.height &&
           uint64_t(offset.z) + box.depth <= surface.depth;
}

bool onFootprint(uint32_t x, uint32_t y, Element e) {
    return x % e.width == 0 && y % e.height == 0;
}

// How one surface's elements are laid out: rows of ⌈W / bw⌉ elements, slices
// of ⌈H / bh⌉ rows, D slices.
struct Grid {
    uint64_t rowElements;
    uint64_t sliceRows;
};

// The grid of a surface whose data holds all of its elements, or nothing when
// the data is missing or short (a layer or face out of range, a format that
// does not match the texture).
std::optional<Grid> gridOf(const Extent3D& e, Element element, size_t dataBytes) {
    const Grid grid{blocksAlong(e.width, element.width), blocksAlong(e.height, element.height)};
    uint64_t elements;
    uint64_t bytes;
    if (__builtin_mul_overflow(grid.rowElements, grid.sliceRows, &elements) ||
        __builtin_mul_overflow(elements, uint64_t(e.depth), &elements) ||
        __builtin_mul_overflow(elements, uint64_t(element.bytes), &bytes) || bytes > dataBytes) {
        return std::nullopt;
    }
    return grid;
}

} // namespace

bool copySurfaceRegion(pixtype::Format format, SurfaceView source, Offset3D srcOffset,
                       SurfaceSpan destination, Offset3D dstOffset, Extent3D extent) {
    const Element element = elementOf(format);
    const Extent3D& srcExtent = source.extent();
    const Extent3D& dstExtent = destination.extent();
    if (!boxFits(srcOffset, extent, srcExtent) || !boxFits(dstOffset, extent, dstExtent)) {
        return false;
    }
    if (!onFootprint(srcOffset.x, srcOffset.y, element) || !onFootprint(dstOffset.x, dstOffset.y, element) ||
        !onFootprint(extent.width, extent.height, element)) {
        return false;
    }
    if (extent.width == 0 || extent.height == 0 || extent.depth == 0) {
        return true;
    }
    const std::span<const uint8_t> src = source.data<uint8_t>();
    const std::span<uint8_t> dst = destination.data<uint8_t>();
    const std::optional<Grid> srcGrid = gridOf(srcExtent, element, src.size());
    const std::optional<Grid> dstGrid = gridOf(dstExtent, element, dst.size());
    if (!srcGrid || !dstGrid) {
        return false;
    }
    // The box lies inside both grids (checked above), so every index below
    // stays within the measured data.
    const uint64_t rowBytes = uint64_t(extent.width / element.width) * element.bytes;
    const uint64_t rows = extent.height / element.height;
    const uint64_t srcColumn = srcOffset.x / element.width;
    const uint64_t dstColumn = dstOffset.x / element.width;
    for (uint64_t k = 0; k < extent.depth; ++k) {
        for (uint64_t r = 0; r < rows; ++r) {
            const uint64_t srcRow = (srcOffset.z + k) * srcGrid->sliceRows + srcOffset.y / element.height + r;
            const uint64_t dstRow = (dstOffset.z + k) * dstGrid->sliceRows + dstOffset.y / element.height + r;
            const uint64_t from = (srcRow * srcGrid->rowElements + srcColumn) * element.bytes;
            const uint64_t to = (dstRow * dstGrid->rowElements + dstColumn) * element.bytes;
            // memmove: source and destination may be the same surface.
            std::memmove(dst.data() + to, src.data() + from, size_t(rowBytes));
        }
    }
    return true;
}

} // namespace hostimg
