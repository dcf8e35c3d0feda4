#pragma once
// Which surfaces a document renderer lays out: every mip, array layer, depth
// slice or cube face instead of the selected one.

#include <cstdint>

enum DocumentViewFlags : uint8_t {
    AllMips = 1,
    AllSlices = 2,
    AllDepthSlices = 4,
    AllFaces = 8,
};
