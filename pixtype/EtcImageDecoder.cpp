// Whole-surface ETC2 RGB8 and RGB8A1 decoding into 3- and 4-byte texels.

#include "pixtype/BlockSampler.h"
#include "pixtype/EtcDecoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pixtype {
namespace {

constexpr uint64_t etc2BlockBytes = 8;

// Both surfaces must hold what the decoding touches: every block of the first
// slice, and width x height texels; and the blocks must cover every texel, so
// that none is left unwritten. The texel extent must also fit the 32-bit clip
// coordinates of the block decoder (with room for an edge block).
bool surfacesFit(const BlockSurface& source, const TexelSurface& destination, uint64_t texelBytes)
{
    constexpr uint64_t largestExtent = std::numeric_limits<int32_t>::max() - 4;
    if (destination.width > largestExtent || destination.height > largestExtent) {
        return false;
    }
    if ((uint64_t{destination.width} + 3) / 4 > source.width || (uint64_t{destination.height} + 3) / 4 > source.height) {
        return false;
    }
    // Products of two 32-bit values fit in 64 bits; the third factor is at most 8.
    const uint64_t blockBytes = uint64_t{source.width} * source.height * etc2BlockBytes;
    const uint64_t texels = uint64_t{destination.width} * destination.height;
    if (blockBytes > source.byteSize || (blockBytes != 0 && source.data == nullptr)) {
        return false;
    }
    if (texels > destination.byteSize / texelBytes || (texels != 0 && destination.data == nullptr)) {
        return false;
    }
    return true;
}

// Decodes the blocks that overlap the destination, clipped to it, storing the
// first `texelBytes` bytes (R, G, B or R, G, B, A) of each decoded texel.
void decodeSurface(const BlockSurface& source, const TexelSurface& destination, int texelBytes, bool punchThrough)
{
    static constexpr uint8_t opaque[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                           255, 255, 255, 255, 255, 255, 255, 255};
    const auto width = static_cast<int32_t>(destination.width);
    const auto height = static_cast<int32_t>(destination.height);
    const uint32_t blocksWide = std::min<uint32_t>(source.width, (destination.width + 3) / 4);
    const uint32_t blocksHigh = std::min<uint32_t>(source.height, (destination.height + 3) / 4);
    const uint64_t pitch = uint64_t{destination.width} * static_cast<uint64_t>(texelBytes);
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* block = source.data + (uint64_t{by} * source.width + bx) * etc2BlockBytes;
            const auto x = static_cast<int32_t>(4 * bx);
            const auto y = static_cast<int32_t>(4 * by);
            uint8_t texels[16 * 4];
            decodeEtc2ColorBlock(block, texels, x, y, width, height, 16, opaque, punchThrough);
            for (int32_t row = 0; row < 4 && y + row < height; ++row) {
                uint8_t* line = destination.data + static_cast<uint64_t>(y + row) * pitch;
                for (int32_t col = 0; col < 4 && x + col < width; ++col) {
                    std::copy_n(texels + 16 * row + 4 * col, texelBytes,
                                line + static_cast<uint64_t>(x + col) * static_cast<uint64_t>(texelBytes));
                }
            }
        }
    }
}

} // namespace

bool decompressEtc2Rgb8Image(const BlockSurface& source, const TexelSurface& destination)
{
    if (!surfacesFit(source, destination, 3)) {
        return false;
    }
    decodeSurface(source, destination, 3, false);
    return true;
}

bool decompressEtc2Rgb8A1Image(const BlockSurface& source, const TexelSurface& destination)
{
    if (!surfacesFit(source, destination, 4)) {
        return false;
    }
    decodeSurface(source, destination, 4, true);
    return true;
}

} // namespace pixtype
