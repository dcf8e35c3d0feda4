#pragma once
// Re-encodes the texels of a texture, or of one surface, into another pixel
// format: the source format's block sampler decodes each block into wide
// samples and the destination format's texel writer encodes each sample.
// A block-compressed source whose destination is one of its decompressed
// formats goes through SurfaceView::decompressTo instead.
//
// A converter is made for one pair of formats and runs on the thread that
// made it; different converters may run on different threads at once. The
// destination texture must already exist with the destination format and the
// source's layout: nothing is created or resized here.

#include "hostimg/SurfaceView.h"
#include "hostimg/TextureView.h"
#include "pixtype/BlockSampler.h"
#include "pixtype/FormatInfo.h"
#include "pixtype/TexelWriter.h"

#include <memory>
#include <string_view>

namespace hostimg {

// Conversion status, a plain integer. Checks run in the order 6, 7, then
// (convert only) 5 and 8, then per surface the fast path, 5, 8 and the
// sampler's and writer's statuses. On a failure part-way through, surfaces
// (and, within one, texels) converted before it keep their new contents.
enum ConvertStatus : int {
    kConverted = 0,
    kSourceTooSmall = 1,         // the source surface's bytes are fewer than its blocks need
    kOutputTooSmall = 2,         // a destination texel's span is too short, or the destination surface
                                 // (an out-of-range layer or face) holds fewer bytes than its extent
    kSourceDepthStencil = 3,     // the source format has no sampler: depth and stencil formats
    kSourceUnsupported = 4,      // the samplers do not read the source format: undefined, PVRTC
    kNoWriter = 5,               // the destination format has no texel writer
    kWrongSourceFormat = 6,      // the source view's format is not the converter's source format
    kWrongDestinationFormat = 7, // the destination view's format is not the converter's destination
    kLayoutMismatch = 8,         // the surfaces' extents, or the textures' layouts, differ
};
inline constexpr int kConvertStatusCount = 9;

std::string_view convertStatusMessage(int status);

class Converter {
public:
    Converter(pixtype::Format source, pixtype::Format destination);
    ~Converter();
    Converter(Converter&&) noexcept;
    Converter& operator=(Converter&&) noexcept;
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    pixtype::Format sourceFormat() const { return source_; }
    pixtype::Format destinationFormat() const { return destination_; }

    // Converts one surface into a destination surface of the same mip extent.
    // The destination's bytes are checked before anything is written.
    int convertSurface(SurfaceView source, SurfaceSpan destination) const;

    // Converts every surface (layer, then face, then mip) into the surface
    // with the same indices of a texture of the same layout; stops at the
    // first surface that fails and returns its status.
    int convert(TextureView source, TextureSpan destination) const;

private:
    std::unique_ptr<pixtype::internal::BaseBlockSampler> sampler_;
    pixtype::Format source_;
    std::unique_ptr<pixtype::internal::BaseWriter> writer_;
    pixtype::Format destination_;
};

} // namespace hostimg
