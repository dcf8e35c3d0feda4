#pragma once
// Textures for the viewer tests: made from their parameters, with texels
// written as floats or raw bytes.

#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

// A BC7 mode 6 block of one colour: both endpoints (7 bits and a shared
// low bit) equal, every index 0; each channel decodes to its value with the
// lowest bit set.
inline std::array<uint8_t, 16> solidBc7Block(const std::array<uint8_t, 4>& rgba) {
    std::array<uint8_t, 16> block{};
    uint32_t bit = 0;
    const auto put = [&](uint32_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++bit) {
            block[bit / 8] |= uint8_t(((value >> i) & 1u) << (bit % 8));
        }
    };
    put(1u << 6, 7);
    for (int channel = 0; channel < 4; ++channel) {
        put(rgba[size_t(channel)] >> 1, 7);
        put(rgba[size_t(channel)] >> 1, 7);
    }
    put(1, 1);
    put(1, 1);
    return block;
}

// A BC1 block of one RGB565 colour: both endpoints equal, every index 0.
inline std::array<uint8_t, 8> solidBc1Block(uint16_t rgb565) {
    const auto low = uint8_t(rgb565 & 0xFF);
    const auto high = uint8_t(rgb565 >> 8);
    return {low, high, low, high, 0, 0, 0, 0};
}

// A texture of one mip whose every block is `block` (a block-compressed
// format) or whose every texel is `block` (an uncompressed one).
template <size_t N>
hostimg::UniqueTexture uniformTexture(pixtype::Format format, uint32_t width, uint32_t height,
                                      const std::array<uint8_t, N>& block) {
    hostimg::UniqueTexture texture = makeTexture(format, width, height);
    const auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    for (size_t at = 0; at + N <= bytes.size(); at += N) {
        std::memcpy(bytes.data() + at, block.data(), N);
    }
    return texture;
}

inline constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

} // namespace viewer_test
