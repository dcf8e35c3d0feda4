#pragma once
// The block walk shared by the BC and ASTC decompressors, and the helpers
// that every codec entry point uses to see its two surfaces as a block grid
// and a texel image.

#include "hostimg/Decompression.h"
#include "hostimg/SurfaceView.h"
#include "hostimg/TextureLayout.h"
#include "pixtype/BlockSampler.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace hostimg::internal {

// A destination texel of N bytes; the scratch block is an array of these.
template <uint32_t N> struct TexelBytes { std::array<uint8_t, N> bytes; };

// The source surface as a grid of BW x BH blocks: its bytes (empty for a
// view without a texture or with an index out of range) and the block counts
// of its mip's extent. byteSize holds the bytes actually readable.
inline pixtype::BlockSurface sourceGrid(const SurfaceView& source, uint32_t blockWidth,
                                        uint32_t blockHeight) {
    const std::span<const uint8_t> bytes = source.data<uint8_t>();
    const Extent3D& e = source.extent();
    return {bytes.data(), bytes.size(), blocksAlong(e.width, blockWidth), blocksAlong(e.height, blockHeight),
            e.depth};
}

// The destination surface's bytes and its mip's extent.
inline TexelSurface destinationImage(const SurfaceSpan& destination) {
    const std::span<uint8_t> bytes = destination.data<uint8_t>();
    const Extent3D& e = destination.extent();
    return {bytes.data(), bytes.size(), e.width, e.height, e.depth};
}

// Whether `available` bytes hold a * b * c elements of `size` bytes; false
// when the product does not even fit 64 bits.
inline bool holds(uint64_t available, uint64_t a, uint64_t b, uint64_t c, uint64_t size) {
    uint64_t total;
    return !__builtin_mul_overflow(a, b, &total) && !__builtin_mul_overflow(total, c, &total) &&
           !__builtin_mul_overflow(total, size, &total) && total <= available;
}

// Whether the destination is at least as large as the grid of
// `grid` blocks of BW x BH covers, less the overhang of its edge blocks
// (BW - 1 columns, BH - 1 rows), and its bytes hold its own extent.
inline int32_t checkDestination(const pixtype::BlockSurface& grid, const TexelSurface& destination,
                                uint32_t blockWidth, uint32_t blockHeight, uint32_t texelBytes) {
    if (destination.width < uint64_t(grid.width) * blockWidth - (blockWidth - 1) ||
        destination.height < uint64_t(grid.height) * blockHeight - (blockHeight - 1) ||
        destination.depth < grid.depth) {
        return kDecompressDestinationTooSmall;
    }
    if (!holds(destination.byteSize, destination.width, destination.height, destination.depth, texelBytes)) {
        return kDecompressDestinationTooSmall;
    }
    return kDecompressDone;
}

// Decodes every block of `source` once, slice by slice, row by row, left to
// right, each into a scratch block of BW x BH texels by Decode(block, scratch)
// (or Decode(block, texels, rowPitchBytes), see below),
// and copies the part that lies inside `destination`: block (x, y, z) covers
// texels from column x * BW, row y * BH of slice z. Edge blocks are clipped;
// texels beyond the grid and slices from source.depth on keep their values.
//
// Results: kDecompressEmptySource for a zero block count or a source whose
// bytes do not hold the grid, kDecompressDestinationTooSmall for a
// destination smaller than the grid less its overhang or whose bytes do not
// hold its extent, else kDecompressDone. Nothing is written on a failure.
template <uint32_t BW, uint32_t BH, uint32_t BlockBytes, class Texel, auto Decode>
int32_t decompressBlocks(const pixtype::BlockSurface& source, const TexelSurface& destination) {
    if (source.width == 0 || source.height == 0 || source.depth == 0) {
        return kDecompressEmptySource;
    }
    if (source.data == nullptr ||
        !holds(source.byteSize, source.width, source.height, source.depth, BlockBytes)) {
        return kDecompressEmptySource;
    }
    if (const int32_t fit = checkDestination(source, destination, BW, BH, sizeof(Texel));
        fit != kDecompressDone) {
        return fit;
    }
    const uint64_t rowBytes = uint64_t(destination.width) * sizeof(Texel);
    const uint64_t sliceBytes = rowBytes * destination.height;
    const uint8_t* block = source.data;
    Texel scratch[BW * BH];
    // A step that takes a destination and its row pitch writes the blocks
    // that lie wholly inside the destination in place; only the clipped edge
    // blocks go through the scratch block.
    constexpr bool writesInPlace = std::is_invocable_v<decltype(Decode), const uint8_t*, uint8_t*, size_t>;
    for (uint32_t z = 0; z < source.depth; ++z) {
        uint8_t* slice = destination.data + z * sliceBytes;
        for (uint32_t y = 0; y < source.height; ++y) {
            const uint32_t row0 = y * BH;
            const uint32_t rows = destination.height - row0 < BH ? destination.height - row0 : BH;
            for (uint32_t x = 0; x < source.width; ++x, block += BlockBytes) {
                // checkDestination leaves at least one texel of every block
                // inside the destination, so column0 < width and row0 < height.
                const uint32_t column0 = x * BW;
                const uint32_t columns = destination.width - column0 < BW ? destination.width - column0 : BW;
                uint8_t* target = slice + row0 * rowBytes + uint64_t(column0) * sizeof(Texel);
                if constexpr (writesInPlace) {
                    if (rows == BH && columns == BW) {
                        Decode(block, target, size_t(rowBytes));
                        continue;
                    }
                    Decode(block, reinterpret_cast<uint8_t*>(scratch), size_t(BW) * sizeof(Texel));
                } else {
                    Decode(block, scratch);
                }
                for (uint32_t r = 0; r < rows; ++r, target += rowBytes) {
                    std::memcpy(target, scratch + r * BW, columns * sizeof(Texel));
                }
            }
        }
    }
    return kDecompressDone;
}

// The common shape of the BC and ASTC entry points: refuse a destination
// without a texture or of another format than `required` before looking at
// the source, then walk the blocks.
template <uint32_t BW, uint32_t BH, uint32_t BlockBytes, class Texel, auto Decode>
int32_t decompressWithWalk(pixtype::Format required, const SurfaceView& source,
                           const SurfaceSpan& destination) {
    const pixtype::BlockSurface grid = sourceGrid(source, BW, BH);
    if (destination.empty() || destination.format() != required) {
        return kDecompressRefused;
    }
    return decompressBlocks<BW, BH, BlockBytes, Texel, Decode>(grid, destinationImage(destination));
}

} // namespace hostimg::internal
