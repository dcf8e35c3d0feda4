#pragma once
// How the texels of an uncompressed colour format made of equal-sized
// elements (R8G8B8A8, B8G8R8, R16G16_SFLOAT, R64 ...) lie in memory, read
// from the format's record.

#include "pixtype/FormatInfo.h"

#include <cstdint>

// Bytes of one element of such a format, 0 for every other format (packed,
// depth and stencil, compressed, undefined). Texels of these formats are
// element arrays; FormatInfo::channelElement places the channels in them.
inline uint32_t elementBytes(const pixtype::FormatInfo& info) {
    if (info.isPacked || info.isCompressed || info.isDepth || info.isStencil || info.componentCount == 0) {
        return 0;
    }
    // Only the B8G8R8X8 formats hold an element that is no channel; their
    // 4-byte texels show the channel width in the channel table.
    const uint32_t bits =
        info.channels[0].bitCount != 0 ? info.channels[0].bitCount : info.channels[3].bitCount;
    return bits != 0 ? bits / 8 : info.blockByteSize / info.componentCount;
}

// Elements of one texel of such a format.
inline uint32_t elementCount(const pixtype::FormatInfo& info) {
    const uint32_t bytes = elementBytes(info);
    return bytes != 0 ? info.blockByteSize / bytes : 0;
}
