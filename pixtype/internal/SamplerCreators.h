#pragma once
// The factory's two halves, one per translation unit, so that the compressed
// formats' samplers build apart from the uncompressed ones.

#include "pixtype/BlockSampler.h"

#include <memory>

namespace pixtype::internal {

// Values 0 to 134: undefined, uncompressed colour, depth and stencil formats.
std::unique_ptr<BaseBlockSampler> createUncompressedSampler(uint32_t value);
// Values 135 to 196: the block-compressed formats.
std::unique_ptr<BaseBlockSampler> createCompressedSampler(uint32_t value);

// A table of creators for values First..Last, indexed by value - First.
template <template <Format> class Sampler, uint32_t First, uint32_t... I>
constexpr auto samplerCreators(std::integer_sequence<uint32_t, I...>) {
    using Creator = std::unique_ptr<BaseBlockSampler> (*)();
    return std::array<Creator, sizeof...(I)>{
        +[]() -> std::unique_ptr<BaseBlockSampler> { return std::make_unique<Sampler<Format(First + I)>>(); }...};
}

} // namespace pixtype::internal
