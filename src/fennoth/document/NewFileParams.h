#pragma once
// What the New File dialog asks for: a blank texture of a kind, extent,
// channel set, data type and mip and array counts.

#include <cstdint>

struct NewFileParams {
    // hostimg::TextureDimension: 0 1D, 1 2D, 2 3D, 3 cube.
    int32_t dimension = 1;
    uint32_t width = 256;
    uint32_t height = 256;
    uint32_t depth = 1;
    // Capped by the full chain length.
    uint32_t mipCount = 1;
    uint32_t arraySize = 1;
    // 1 R, 2 G, 4 B, 8 A.
    uint8_t channelMask = 15;
    // 0 8-bit unorm, 1 8-bit snorm, 2 8-bit uint, 3 8-bit sint, 4 16-bit unorm,
    // 5 16-bit snorm, 6 16-bit uint, 7 16-bit sint, 8 16-bit float,
    // 9 32-bit uint, 10 32-bit sint, 11 32-bit float.
    int32_t dataType = 0;
    uint8_t sRGB = 0;
};
