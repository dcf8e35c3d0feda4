#pragma once
// Decompression of one block-compressed surface into plain texels. Every
// compressed format (BC1-BC7, ETC2/EAC, ASTC, PVRTC) has one fixed destination
// format, the decompressedFormat of its FormatInfo record: no choice of output
// format, no colour-space conversion, no filtering. The usual entry is
// SurfaceView::decompressTo; hostimg::Converter calls it for compressed sources.

#include "hostimg/SurfaceView.h"
#include "pixtype/FormatInfo.h"
#include "pixtype/TexelSurface.h"

#include <cstdint>
#include <string_view>

namespace hostimg {

// Result codes shared by the dispatcher, the per-format entry points and the
// block walk. Nothing is written unless the result is kDecompressDone.
enum DecompressResult : int32_t {
    kDecompressDone = 0,
    // Not a compressed format, or the destination has no texture or not the
    // format the source's route produces.
    kDecompressRefused = 1,
    // The source grid is empty (a zero width, height or depth, a view without
    // a texture or with an out-of-range mip), or the source surface holds
    // fewer bytes than its grid needs (an out-of-range layer or face).
    kDecompressEmptySource = 2,
    // The destination is smaller than the source grid allows, or its surface
    // holds fewer bytes than its extent needs (an out-of-range layer or face).
    // The ETC2 RGB8 and RGB8A1 decoders also refuse a destination wider or
    // higher than their grid covers, which only a direct call can pass.
    kDecompressDestinationTooSmall = 3,
    // A source this library does not decode: PVRTC2 data, and PVRTC surfaces
    // whose padded extent is not a power of two (or above 65536).
    kDecompressUnsupported = 4,
};
inline constexpr int32_t kDecompressResultCount = 5;

std::string_view decompressResultMessage(int32_t result);

// The destination image of a decompression: the destination surface's bytes
// (byteSize of them writable) and the extent of its mip level. Texel
// (i, j, k) is element (k * height + j) * width + i.
using TexelSurface = pixtype::TexelSurface;

// Decompresses `source`, trusted to have `format`, into `destination` by the
// format's route. Formats 0-134 and above 196 give kDecompressRefused.
// Any thread; surfaces may be decompressed concurrently into different
// destinations.
int32_t decompressSurface(pixtype::Format format, SurfaceView source, SurfaceSpan destination);

} // namespace hostimg
