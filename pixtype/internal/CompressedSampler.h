#pragma once
// How a block-compressed format's sampler is put together. A format's decode
// step is a specialisation of CompressedDecodeStep with
//   static constexpr bool kAvailable = true;
//   static void decode(const uint8_t* block, float* texels);
// writing the block's texels in row order, each as the format's own channels
// (red to alpha, as many as FormatInfo::componentCount) in 32-bit floats.
// CompressedTraits turns that into the three output shapes; a format without
// a decode step gets a sampler that reports FormatNotSupported with the
// format's sizes, like the PVRTC formats, whose samplers decode nothing.

#include "pixtype/WideSample.h"
#include "pixtype/internal/DecodingSampler.h"
#include "pixtype/internal/FormatDescriptor.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace pixtype::internal {

template <Format F>
struct CompressedDecodeStep {
    static constexpr bool kAvailable = false;
};

template <Format F, typename Step = CompressedDecodeStep<F>>
struct CompressedTraits {
    static constexpr FormatInfo kInfo = infoOf(F);
    static constexpr uint32_t kBlockBytes = kInfo.blockByteSize;
    static constexpr Extent3D kExtent = kInfo.blockExtent;
    static constexpr uint32_t kTexels = kExtent.x * kExtent.y * kExtent.z;
    static constexpr uint32_t kChannels = kInfo.componentCount;
    static constexpr uint32_t kNarrowBytes = kInfo.narrowBlockByteSize;
    static constexpr uint32_t kWideBytes = kInfo.wideBlockByteSize;
    static_assert(kNarrowBytes == kTexels * kChannels * sizeof(float));
    static_assert(kWideBytes == kTexels * 4 * sizeof(float));

    // The caller's bytes need not be float-aligned, so the decoder writes to the stack first.
    static void decodeNarrow(const uint8_t* block, uint8_t* out) {
        std::array<float, kTexels * kChannels> texels;
        Step::decode(block, texels.data());
        std::memcpy(out, texels.data(), kNarrowBytes);
    }

    static void decodeWide(const uint8_t* block, uint8_t* out) {
        std::array<float, kTexels * 4> wide;
        widen(block, wide.data());
        std::memcpy(out, wide.data(), kWideBytes);
    }

    static void decodeSamples(const uint8_t* block, WideSample* out) {
        std::array<float, kTexels * 4> wide;
        widen(block, wide.data());
        for (uint32_t t = 0; t < kTexels; ++t) {
            out[t].template emplace<Vec4<float>>(Vec4<float>{wide[4 * t], wide[4 * t + 1], wide[4 * t + 2],
                                                             wide[4 * t + 3]});
        }
    }

    // Missing colours read 0 and a missing alpha 1, whatever the decoder left there.
    static void widen(const uint8_t* block, float* wide) {
        if constexpr (kChannels == 4) {
            Step::decode(block, wide);
        } else {
            std::array<float, kTexels * kChannels> texels;
            Step::decode(block, texels.data());
            for (uint32_t t = 0; t < kTexels; ++t) {
                for (uint32_t c = 0; c < 4; ++c) {
                    wide[4 * t + c] = c < kChannels ? texels[kChannels * t + c] : (c == 3 ? 1.0f : 0.0f);
                }
            }
        }
    }
};

template <Format F>
using UnsupportedCompressedSampler =
    StatusSampler<infoOf(F).blockExtent.x, infoOf(F).blockExtent.y, infoOf(F).narrowBlockByteSize,
                  infoOf(F).wideBlockByteSize, SampleStatus::FormatNotSupported>;

template <Format F>
using CompressedSamplerBase = std::conditional_t<CompressedDecodeStep<F>::kAvailable,
                                                 DecodingSampler<CompressedTraits<F>>, UnsupportedCompressedSampler<F>>;

} // namespace pixtype::internal
