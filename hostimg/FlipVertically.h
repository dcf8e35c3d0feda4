#pragma once
// Turns one two-dimensional image of uncompressed texels upside down: rows of
// `extent.width` texels stored back to back, `extent.height` rows; the depth
// is not used, so callers flip a 3D surface one depth slice at a time.

#include "hostimg/Extent3D.h"
#include "pixtype/FormatInfo.h"

#include <cstdint>
#include <span>

namespace hostimg {

// Writes the rows of `source` into `destination` in reverse order. The two
// spans may be the same span (an in-place flip) or must not overlap at all.
// The texel size is the format's block size; format 0 and values without a
// description are flipped as one-byte texels. Returns false, writing nothing,
// for a block-compressed format, for a span shorter than height × width ×
// texel size bytes, and for spans that overlap without being the same.
// Height 0 or 1 writes nothing (an in-place flip has nothing to do) unless the
// spans differ, in which case the single row is copied.
bool flipVertically(pixtype::Format format, std::span<const uint8_t> source, std::span<uint8_t> destination,
                    Extent3D extent);

} // namespace hostimg
