#pragma once
// PVRTC1 decoding at 2 and 4 bits per texel. Every texel blends the colours of
// up to four neighbouring words, so only whole surfaces can be decoded.

#include <cstdint>
#include <span>

namespace pixtype {

// Decodes a PVRTC1 surface into width x height texels, row-major, 4 bytes each
// (R, G, B, A). is2bpp == 1 selects 2 bits per texel, any other value 4.
//
// Surfaces smaller than one word quad (8x8 texels at 4 bits, 16x8 at 2 bits)
// are decoded at that padded size and cropped. The padded width and height
// must be powers of two and `data` must hold every word of the padded surface;
// otherwise nothing is read or written and the result is 0. On success the
// result is the number of data bytes the padded surface occupies.
// `out` holds at least width * height * 4 bytes.
uint32_t decompressPvrtc(std::span<const uint8_t> data, uint32_t is2bpp, uint32_t width, uint32_t height,
                         uint8_t* out);

} // namespace pixtype
