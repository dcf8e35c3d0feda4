// ASTC surfaces (LDR, fourteen 2D footprints, UNORM and sRGB) into R8G8B8A8
// texels through the block walk. A block the decoder cannot decode arrives as
// opaque magenta and is copied like any other; the walk goes on.

#include "hostimg/internal/BlockWalk.h"
#include "hostimg/internal/DecompressRoutes.h"
#include "pixtype/AstcDecoder.h"

#include <algorithm>
#include <array>

namespace hostimg {

namespace {

using pixtype::Format;
using Rgba8 = internal::TexelBytes<4>;

template <uint32_t BW, uint32_t BH, bool Srgb> void astcStep(const uint8_t* block, Rgba8* scratch) {
    // The decoder fills every texel, magenta where it cannot decode; its
    // result only says whether that happened.
    pixtype::decompressAstcBlock(scratch[0].bytes.data(), block, Srgb, int32_t(BW), int32_t(BH));
}

template <uint32_t BW, uint32_t BH, bool Srgb>
int32_t decompressAstcSurface(SurfaceView source, SurfaceSpan destination) {
    constexpr Format kDestination = Srgb ? Format::R8G8B8A8_SRGB : Format::R8G8B8A8_UNORM;
    return internal::decompressWithWalk<BW, BH, 16, Rgba8, astcStep<BW, BH, Srgb>>(kDestination, source,
                                                                                   destination);
}

// Each footprint has its UNORM format and, at the next value, its sRGB one.
template <uint32_t BW, uint32_t BH>
constexpr std::array<internal::DecompressEntry, 2> kPair{decompressAstcSurface<BW, BH, false>,
                                                         decompressAstcSurface<BW, BH, true>};

template <size_t... N> constexpr auto join(const std::array<internal::DecompressEntry, N>&... pairs) {
    std::array<internal::DecompressEntry, (N + ...)> all{};
    size_t i = 0;
    ((std::copy(pairs.begin(), pairs.end(), all.begin() + i), i += N), ...);
    return all;
}

// Indexed by format - ASTC_4x4_UNORM_BLOCK, in format order.
constexpr auto kEntries =
    join(kPair<4, 4>, kPair<5, 4>, kPair<5, 5>, kPair<6, 5>, kPair<6, 6>, kPair<8, 5>, kPair<8, 6>,
         kPair<8, 8>, kPair<10, 5>, kPair<10, 6>, kPair<10, 8>, kPair<10, 10>, kPair<12, 10>, kPair<12, 12>);
static_assert(uint32_t(Format::ASTC_12x12_SRGB_BLOCK) - uint32_t(Format::ASTC_4x4_UNORM_BLOCK) + 1 ==
              kEntries.size());

} // namespace

internal::DecompressEntry internal::astcEntry(Format format) {
    const uint32_t index = uint32_t(format) - uint32_t(Format::ASTC_4x4_UNORM_BLOCK);
    return index < kEntries.size() ? kEntries[index] : nullptr;
}

} // namespace hostimg
