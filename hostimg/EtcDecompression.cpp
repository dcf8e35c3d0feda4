// ETC2 and EAC surfaces into their fixed destination formats through the
// pixel-format library's whole-surface decoders, which walk the block grid
// themselves and clip at the destination's right and bottom edges. Only the
// first depth slice is decoded. EAC's 11-bit results reach the 16-bit
// destinations by bit replication (unorm: 2047 -> 65535) and by sign and
// magnitude with replicated top bits (snorm: 1023 -> 32767), as the decoder
// stores them.

#include "hostimg/internal/BlockWalk.h"
#include "hostimg/internal/DecompressRoutes.h"
#include "pixtype/EtcDecoder.h"

#include <array>
#include <limits>

namespace hostimg {

namespace {

using pixtype::Format;

// The ETC2 RGB8 and RGB8A1 members: the decoder takes the grid and the image.
template <Format Destination, uint32_t TexelSize,
          bool (*Decoder)(const pixtype::BlockSurface&, const pixtype::TexelSurface&)>
int32_t decompressEtc2Image(SurfaceView source, SurfaceSpan destination) {
    const pixtype::BlockSurface grid = internal::sourceGrid(source, 4, 4);
    if (destination.empty() || destination.format() != Destination) {
        return kDecompressRefused;
    }
    const TexelSurface image = internal::destinationImage(destination);
    if (grid.width == 0 || grid.height == 0 || grid.depth == 0) {
        return kDecompressEmptySource;
    }
    if (grid.data == nullptr || !internal::holds(grid.byteSize, grid.width, grid.height, grid.depth, 8)) {
        return kDecompressEmptySource;
    }
    if (const int32_t fit = internal::checkDestination(grid, image, 4, 4, TexelSize);
        fit != kDecompressDone) {
        return fit;
    }
    // The decoder refuses, writing nothing, a destination wider or higher
    // than the grid covers, or one beyond its 32-bit clip coordinates.
    return Decoder(grid, image) ? kDecompressDone : kDecompressDestinationTooSmall;
}

// The members decoded by decompressEtcImage: ETC2 RGBA8 and the four EAC formats.
template <Format Destination, uint32_t BlockBytes, uint32_t TexelSize, pixtype::EtcImageKind Kind>
int32_t decompressEtcKind(SurfaceView source, SurfaceSpan destination) {
    const std::span<const uint8_t> blocks = source.data<uint8_t>();
    const Extent3D& extent = source.extent();
    if (destination.empty() || destination.format() != Destination) {
        return kDecompressRefused;
    }
    const TexelSurface image = internal::destinationImage(destination);
    // The source extent rounded up to whole blocks, in 64 bits so that a
    // width near 2^32 cannot wrap to a small one.
    const uint64_t paddedWidth = uint64_t(blocksAlong(extent.width, 4)) * 4;
    const uint64_t paddedHeight = uint64_t(blocksAlong(extent.height, 4)) * 4;
    if (paddedWidth == 0 || paddedHeight == 0 || extent.depth == 0) {
        return kDecompressEmptySource;
    }
    if (blocks.data() == nullptr ||
        !internal::holds(blocks.size(), paddedWidth / 4, paddedHeight / 4, extent.depth, BlockBytes)) {
        return kDecompressEmptySource;
    }
    if (image.width < paddedWidth - 3 || image.height < paddedHeight - 3 || image.depth < extent.depth ||
        !internal::holds(image.byteSize, image.width, image.height, image.depth, TexelSize)) {
        return kDecompressDestinationTooSmall;
    }
    // The decoder takes 32-bit signed sizes and pitch.
    constexpr uint64_t kLargest = std::numeric_limits<int32_t>::max();
    const uint64_t rowPitch = uint64_t(image.width) * TexelSize;
    if (paddedWidth > kLargest || paddedHeight > kLargest || rowPitch > kLargest || image.height > kLargest) {
        return kDecompressUnsupported;
    }
    const bool decoded = pixtype::decompressEtcImage(
        blocks.data(), image.data, int32_t(paddedWidth), int32_t(paddedHeight), int32_t(image.width),
        int32_t(image.height), int32_t(rowPitch), TexelSize, Kind);
    return decoded ? kDecompressDone : kDecompressUnsupported;
}

// Indexed by format - ETC2_R8G8B8_UNORM_BLOCK, in format order.
constexpr std::array<internal::DecompressEntry, 10> kEtcEntries{
    decompressEtc2Image<Format::R8G8B8_UNORM, 3, pixtype::decompressEtc2Rgb8Image>,
    decompressEtc2Image<Format::R8G8B8_SRGB, 3, pixtype::decompressEtc2Rgb8Image>,
    decompressEtc2Image<Format::R8G8B8A8_UNORM, 4, pixtype::decompressEtc2Rgb8A1Image>,
    decompressEtc2Image<Format::R8G8B8A8_SRGB, 4, pixtype::decompressEtc2Rgb8A1Image>,
    decompressEtcKind<Format::R8G8B8A8_UNORM, 16, 4, pixtype::Etc2Rgba8>,
    decompressEtcKind<Format::R8G8B8A8_SRGB, 16, 4, pixtype::Etc2Rgba8>,
    decompressEtcKind<Format::R16_UNORM, 8, 2, pixtype::EacR11Unorm>,
    decompressEtcKind<Format::R16_SNORM, 8, 2, pixtype::EacR11Snorm>,
    decompressEtcKind<Format::R16G16_UNORM, 16, 4, pixtype::EacRg11Unorm>,
    decompressEtcKind<Format::R16G16_SNORM, 16, 4, pixtype::EacRg11Snorm>,
};
static_assert(uint32_t(Format::EAC_R11G11_SNORM_BLOCK) - uint32_t(Format::ETC2_R8G8B8_UNORM_BLOCK) + 1 ==
              kEtcEntries.size());

} // namespace

internal::DecompressEntry internal::etcEntry(Format format) {
    const uint32_t index = uint32_t(format) - uint32_t(Format::ETC2_R8G8B8_UNORM_BLOCK);
    return index < kEtcEntries.size() ? kEtcEntries[index] : nullptr;
}

} // namespace hostimg
