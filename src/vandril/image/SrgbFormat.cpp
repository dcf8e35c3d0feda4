#include "vandril/image/SrgbFormat.h"

#include <array>
#include <utility>

namespace pixtype {

namespace {

#define SRGB_PAIR(unorm, srgb) std::pair{Format::unorm, Format::srgb}
#define ASTC_PAIR(w, h) SRGB_PAIR(ASTC_##w##x##h##_UNORM_BLOCK, ASTC_##w##x##h##_SRGB_BLOCK)

constexpr std::array kPairs = {
    SRGB_PAIR(R8_UNORM, R8_SRGB),
    SRGB_PAIR(R8G8_UNORM, R8G8_SRGB),
    SRGB_PAIR(R8G8B8_UNORM, R8G8B8_SRGB),
    SRGB_PAIR(B8G8R8_UNORM, B8G8R8_SRGB),
    SRGB_PAIR(R8G8B8A8_UNORM, R8G8B8A8_SRGB),
    SRGB_PAIR(B8G8R8A8_UNORM, B8G8R8A8_SRGB),
    SRGB_PAIR(B8G8R8X8_UNORM, B8G8R8X8_SRGB),
    SRGB_PAIR(A8B8G8R8_UNORM_PACK32, A8B8G8R8_SRGB_PACK32),
    SRGB_PAIR(BC1_RGB_UNORM_BLOCK, BC1_RGB_SRGB_BLOCK),
    SRGB_PAIR(BC1_RGBA_UNORM_BLOCK, BC1_RGBA_SRGB_BLOCK),
    SRGB_PAIR(BC2_UNORM_BLOCK, BC2_SRGB_BLOCK),
    SRGB_PAIR(BC3_UNORM_BLOCK, BC3_SRGB_BLOCK),
    SRGB_PAIR(BC7_UNORM_BLOCK, BC7_SRGB_BLOCK),
    SRGB_PAIR(ETC2_R8G8B8_UNORM_BLOCK, ETC2_R8G8B8_SRGB_BLOCK),
    SRGB_PAIR(ETC2_R8G8B8A1_UNORM_BLOCK, ETC2_R8G8B8A1_SRGB_BLOCK),
    SRGB_PAIR(ETC2_R8G8B8A8_UNORM_BLOCK, ETC2_R8G8B8A8_SRGB_BLOCK),
    ASTC_PAIR(4, 4),
    ASTC_PAIR(5, 4),
    ASTC_PAIR(5, 5),
    ASTC_PAIR(6, 5),
    ASTC_PAIR(6, 6),
    ASTC_PAIR(8, 5),
    ASTC_PAIR(8, 6),
    ASTC_PAIR(8, 8),
    ASTC_PAIR(10, 5),
    ASTC_PAIR(10, 6),
    ASTC_PAIR(10, 8),
    ASTC_PAIR(10, 10),
    ASTC_PAIR(12, 10),
    ASTC_PAIR(12, 12),
    SRGB_PAIR(PVRTC1_2BPP_UNORM_BLOCK_IMG, PVRTC1_2BPP_SRGB_BLOCK_IMG),
    SRGB_PAIR(PVRTC1_4BPP_UNORM_BLOCK_IMG, PVRTC1_4BPP_SRGB_BLOCK_IMG),
    SRGB_PAIR(PVRTC2_2BPP_UNORM_BLOCK_IMG, PVRTC2_2BPP_SRGB_BLOCK_IMG),
    SRGB_PAIR(PVRTC2_4BPP_UNORM_BLOCK_IMG, PVRTC2_4BPP_SRGB_BLOCK_IMG),
};

#undef ASTC_PAIR
#undef SRGB_PAIR

static_assert(kPairs.size() == 8 + 5 + 3 + 14 + 4, "the eight 8-bit pairs, BC, ETC2, ASTC and PVRTC");

} // namespace

std::optional<Format> toSrgbFormat(Format format) {
    for (const auto& [unorm, srgb] : kPairs) {
        if (format == unorm || format == srgb) {
            return srgb;
        }
    }
    return std::nullopt;
}

} // namespace pixtype
