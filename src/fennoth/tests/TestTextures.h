#pragma once
// Textures for the viewer tests: made from their parameters, with texels
// written as floats or raw bytes.

#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace viewer_test {

inline hostimg::UniqueTexture makeTexture(pixtype::Format format, uint32_t width, uint32_t height,
                                          uint32_t depth = 1, uint32_t mips = 1, uint32_t layers = 1,
                                          bool cube = false) {
    hostimg::TextureParams p;
    p.format = format;
    p.dimension =
        cube ? hostimg::TextureDimension::TextureCube
             : (depth > 1 ? hostimg::TextureDimension::Texture3D : hostimg::TextureDimension::Texture2D);
    p.width = width;
    p.height = height;
    p.depth = depth;
    p.arraySize = layers;
    p.faces = cube ? 6 : 1;
    p.mips = mips;
    return hostimg::UniqueTexture(p);
}

// Writes `values` (four floats per texel) over the first texels of surface 0
// of an R32G32B32A32_SFLOAT texture.
inline void setTexels(hostimg::UniqueTexture& texture, const std::vector<float>& values, uint32_t mip = 0) {
    const auto floats = texture.surfaceData<float>(0, 0, mip);
    if (values.empty()) {
        return;
    }
    std::memcpy(floats.data(), values.data(), std::min(floats.size(), values.size()) * sizeof(float));
}

inline constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

} // namespace viewer_test
