// Samplers of the block-compressed formats (135-196). Each format's decode
// step is a CompressedDecodeStep specialisation (internal/CompressedSampler.h);
// formats without one, the PVRTC formats among them, report FormatNotSupported.

#include "pixtype/BlockSampler.h"
#include "pixtype/internal/CompressedDecodeSteps.h"
#include "pixtype/internal/SamplerCreators.h"

#include <utility>

namespace pixtype::internal {

template <Format F>
    requires(uint32_t(F) >= 135 && uint32_t(F) < kFormatCount)
class BlockSamplerT<F> final : public CompressedSamplerBase<F> {};

std::unique_ptr<BaseBlockSampler> createCompressedSampler(uint32_t value) {
    static constexpr auto kCreators =
        samplerCreators<BlockSamplerT, 135>(std::make_integer_sequence<uint32_t, kFormatCount - 135>{});
    return kCreators[value - 135]();
}

} // namespace pixtype::internal
