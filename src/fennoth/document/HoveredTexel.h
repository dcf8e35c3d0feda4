#pragma once
// The texel under the mouse: which surface it lies in, its texel and
// normalised coordinates. All zero and not valid while no texel is hovered.

#include <cstdint>

struct HoveredTexel {
    uint32_t x = 0;
    uint32_t y = 0;
    // Depth slice of a 3D texture, else 0.
    uint32_t z = 0;
    float u = 0.0f;
    float v = 0.0f;
    float w = 0.0f;
    uint32_t mip = 0;
    // Array layer; 0 for a 3D texture.
    uint32_t slice = 0;
    uint32_t face = 0;
    bool valid = false;
};
