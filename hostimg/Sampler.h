#pragma once
// Reads single texels of a CPU texture as WideSamples, by decoding the block
// that holds each texel with the format's block sampler. Built once from a
// view and never changed afterwards, so sample() may run on several threads
// at once. The sampler does not own the texture: whoever owns the sampler
// keeps the texture alive and unchanged while it is read.

#include "hostimg/TextureView.h"
#include "pixtype/BlockSampler.h"
#include "pixtype/FormatInfo.h"
#include "pixtype/WideSample.h"

#include <cstdint>
#include <memory>
#include <span>

namespace hostimg {

// Texel coordinate: z is the depth slice of a 3D texture and 0 otherwise.
struct TexelCoord {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

// Every scratch buffer a caller of Sampler::sample needs: 144 is the texel
// count of the largest block (12 x 12).
inline constexpr uint32_t kSampleScratchSize = 144;

class Sampler {
public:
    explicit Sampler(TextureView view);

    // The texel (x, y, z) of array layer `layer`, face `face`, mip `mip`, in
    // the alternative that the format's block sampler produces (float for
    // UNORM, uint32 for R8_UINT ...; sRGB is not linearised). The whole block
    // holding the texel is decoded into `scratch`, which needs at least
    // blockSampler().blockTexelCount() entries. A missing storage, a short
    // scratch, an index or texel outside the texture, and any sampler failure
    // (depth and stencil formats, PVRTC, undefined formats) give the zero
    // sample: alternative float, all four components 0.
    pixtype::WideSample sample(const TexelCoord& texel, std::span<pixtype::WideSample> scratch,
                               uint32_t layer, uint32_t face, uint32_t mip) const;

    // Depth slice `slice` of surface (layer, face, mip) as the block grid the
    // block sampler reads: the grid covers the mip's extent in whole blocks,
    // one block deep. Empty (null data, zero size) when there is no storage,
    // an index or the slice is out of range, or the format has no block extent.
    pixtype::BlockSurface sliceBlocks(uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice) const;

    const TextureView& view() const { return view_; }
    const pixtype::internal::BaseBlockSampler& blockSampler() const { return *blockSampler_; }
    pixtype::Format format() const { return format_; }

private:
    TextureView view_;
    std::unique_ptr<pixtype::internal::BaseBlockSampler> blockSampler_;
    pixtype::Format format_;
};

} // namespace hostimg
