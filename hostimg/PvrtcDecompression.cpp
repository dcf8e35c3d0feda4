// PVRTC1 surfaces into R8G8B8A8 texels. A texel blends the colours of up to
// four neighbouring words with wrap-around at the image's edges, so the whole
// surface, rounded up to whole words, goes to the decoder at once and its
// top-left part is placed in the destination. Only the first depth slice is
// decoded.
//
// The decoder's word order only stays inside the data for power-of-two
// images, so other sizes are refused before anything is read. PVRTC2 data
// has modes that the PVRTC1 rules would turn into wrong texels without a
// word of warning; it is refused too.

#include "hostimg/internal/BlockWalk.h"
#include "hostimg/internal/DecompressRoutes.h"
#include "pixtype/PvrtcDecoder.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace hostimg {

namespace {

using pixtype::Format;

constexpr uint64_t kWordBytes = 8;
// The decoder's own limit on either padded side.
constexpr uint32_t kLargestSide = 65536;

// Word number of word (x, y) in the decoder's grid of numX x numY words:
// Morton order over the shorter side's bits, the longer side's remaining
// bits above them.
uint32_t twiddle(uint32_t x, uint32_t y, uint32_t numX, uint32_t numY) {
    const uint32_t m = numY < numX ? numY : numX;
    const uint32_t r = numY < numX ? x : y;
    uint32_t index = 0;
    uint32_t n = 0;
    for (; (1u << n) < m; ++n) {
        index |= ((y >> n) & 1) << (2 * n);
        index |= ((x >> n) & 1) << (2 * n + 1);
    }
    return index | ((r >> n) << (2 * n));
}

// The words of a grid smaller than the decoder's minimum image (2 x 2 words)
// laid out as that minimum grid, each word taken from the source grid with
// wrap-around, which is what the decoder's own wrap-around would have read.
std::vector<uint8_t> wrappedWords(const uint8_t* words, uint32_t numX, uint32_t numY, uint32_t paddedX,
                                  uint32_t paddedY) {
    std::vector<uint8_t> out(size_t(paddedX) * paddedY * kWordBytes);
    for (uint32_t y = 0; y < paddedY; ++y) {
        for (uint32_t x = 0; x < paddedX; ++x) {
            const uint8_t* word = words + twiddle(x % numX, y % numY, numX, numY) * kWordBytes;
            std::memcpy(out.data() + size_t(twiddle(x, y, paddedX, paddedY)) * kWordBytes, word, kWordBytes);
        }
    }
    return out;
}

template <Format Destination, bool TwoBpp, bool Pvrtc2>
int32_t decompressPvrtcSurface(SurfaceView source, SurfaceSpan destination) {
    constexpr uint32_t kWordWidth = TwoBpp ? 8 : 4;
    const std::span<const uint8_t> words = source.data<uint8_t>();
    const Extent3D& extent = source.extent();
    if (destination.empty() || destination.format() != Destination) {
        return kDecompressRefused;
    }
    const TexelSurface image = internal::destinationImage(destination);
    const uint32_t numX = blocksAlong(extent.width, kWordWidth);
    const uint32_t numY = blocksAlong(extent.height, 4);
    if (numX == 0 || numY == 0 || extent.depth == 0) {
        return kDecompressEmptySource;
    }
    // The source extent rounded up to whole words; no wrap: numX < 2^30.
    const uint64_t paddedWidth = uint64_t(numX) * kWordWidth;
    const uint64_t paddedHeight = uint64_t(numY) * 4;
    if (words.data() == nullptr || !internal::holds(words.size(), numX, numY, 1, kWordBytes)) {
        return kDecompressEmptySource;
    }
    if (image.width < paddedWidth - (kWordWidth - 1) || image.height < paddedHeight - 3 ||
        image.depth < extent.depth ||
        !internal::holds(image.byteSize, image.width, image.height, image.depth, 4)) {
        return kDecompressDestinationTooSmall;
    }
    // The image the decoder works on is at least 2 x 2 words.
    const uint32_t decodedX = numX < 2 ? 2 : numX;
    const uint32_t decodedY = numY < 2 ? 2 : numY;
    if (Pvrtc2 || !std::has_single_bit(decodedX) || !std::has_single_bit(decodedY) ||
        uint64_t(decodedX) * kWordWidth > kLargestSide || uint64_t(decodedY) * 4 > kLargestSide) {
        return kDecompressUnsupported;
    }

    std::span<const uint8_t> data = words.first(size_t(numX) * numY * kWordBytes);
    std::vector<uint8_t> padded;
    if (decodedX != numX || decodedY != numY) {
        padded = wrappedWords(words.data(), numX, numY, decodedX, decodedY);
        data = padded;
    }
    const bool direct = image.width == paddedWidth && image.height == paddedHeight;
    std::vector<uint8_t> decoded;
    uint8_t* out = image.data;
    if (!direct) {
        decoded.resize(size_t(paddedWidth) * paddedHeight * 4);
        out = decoded.data();
    }
    if (pixtype::decompressPvrtc(data, TwoBpp ? 1 : 0, uint32_t(paddedWidth), uint32_t(paddedHeight), out) ==
        0) {
        return kDecompressUnsupported; // not reached: the sizes were checked above
    }
    if (!direct) {
        const size_t columns = size_t(image.width < paddedWidth ? image.width : paddedWidth) * 4;
        const uint64_t rows = image.height < paddedHeight ? image.height : paddedHeight;
        for (uint64_t y = 0; y < rows; ++y) {
            std::memcpy(image.data + y * image.width * 4, decoded.data() + y * paddedWidth * 4, columns);
        }
    }
    return kDecompressDone;
}

// Indexed by format - PVRTC1_2BPP_UNORM_BLOCK_IMG, in format order.
constexpr std::array<internal::DecompressEntry, 8> kPvrtcEntries{
    decompressPvrtcSurface<Format::R8G8B8A8_UNORM, true, false>,
    decompressPvrtcSurface<Format::R8G8B8A8_UNORM, false, false>,
    decompressPvrtcSurface<Format::R8G8B8A8_UNORM, true, true>,
    decompressPvrtcSurface<Format::R8G8B8A8_UNORM, false, true>,
    decompressPvrtcSurface<Format::R8G8B8A8_SRGB, true, false>,
    decompressPvrtcSurface<Format::R8G8B8A8_SRGB, false, false>,
    decompressPvrtcSurface<Format::R8G8B8A8_SRGB, true, true>,
    decompressPvrtcSurface<Format::R8G8B8A8_SRGB, false, true>,
};
static_assert(uint32_t(Format::PVRTC2_4BPP_SRGB_BLOCK_IMG) - uint32_t(Format::PVRTC1_2BPP_UNORM_BLOCK_IMG) +
                  1 ==
              kPvrtcEntries.size());

} // namespace

internal::DecompressEntry internal::pvrtcEntry(Format format) {
    const uint32_t index = uint32_t(format) - uint32_t(Format::PVRTC1_2BPP_UNORM_BLOCK_IMG);
    return index < kPvrtcEntries.size() ? kPvrtcEntries[index] : nullptr;
}

} // namespace hostimg
