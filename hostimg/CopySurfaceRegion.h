#pragma once
// Copies a box of texels between two surfaces of one pixel format, each at
// its own position; block-compressed formats are copied whole block by whole
// block, without decoding.

#include "hostimg/Extent3D.h"
#include "hostimg/SurfaceView.h"
#include "pixtype/FormatInfo.h"

#include <cstdint>

namespace hostimg {

// A texel position (x, y, z) within a surface.
struct Offset3D {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

// Copies the box of `extent` texels from `srcOffset` of `source` to `dstOffset` of
// `destination`. `format` is trusted to be the format of both surfaces.
// Returns false, writing nothing, when the box leaves either surface's mip
// extent, when a surface's data is missing or shorter than its extent needs
// (empty view, layer or face out of range), or, for a block footprint larger
// than 1×1, when x or y of an offset or of the extent is not a multiple of
// the footprint. An extent with a zero component copies nothing and returns
// true.
bool copySurfaceRegion(pixtype::Format format, SurfaceView source, Offset3D srcOffset,
                       SurfaceSpan destination, Offset3D dstOffset, Extent3D extent);

} // namespace hostimg
