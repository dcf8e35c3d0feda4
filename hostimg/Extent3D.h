#pragma once
// The extent of one mip level in texels, as the texture's mip-extent table
// stores it.

#include <cstdint>

namespace hostimg {

struct Extent3D {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;

    friend bool operator==(const Extent3D&, const Extent3D&) = default;
};
static_assert(sizeof(Extent3D) == 12);

} // namespace hostimg
