#pragma once
// Textures, byte helpers and short names shared by the decompression,
// converter and texture tests.

#include "hostimg/Decompression.h"
#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace hostimg::test {

inline constexpr uint8_t kUntouched = 0xCD;

inline constexpr pixtype::Format kRgba8 = pixtype::Format::R8G8B8A8_UNORM;
inline constexpr TextureDimension kCube = TextureDimension::TextureCube;

// What a test texture has besides its format and size, named at the call:
// `makeTexture(format, 8, 8, {.arraySize = 2, .mips = 3})`.
struct TextureShape {
    uint32_t depth = 1; // above 1 makes a volume whatever `dimension` says
    TextureDimension dimension = TextureDimension::Texture2D;
    uint32_t arraySize = 1;
    uint32_t mips = 1;
};

inline UniqueTexture makeTexture(pixtype::Format format, uint32_t width, uint32_t height,
                                 const TextureShape& shape = {}) {
    TextureParams p;
    p.format = format;
    p.dimension = shape.depth > 1 ? TextureDimension::Texture3D : shape.dimension;
    p.width = width;
    p.height = height;
    p.depth = shape.depth;
    p.arraySize = shape.arraySize;
    p.faces = p.dimension == TextureDimension::TextureCube ? 6 : 1;
    p.mips = shape.mips;
    return UniqueTexture(p);
}

inline void fill(UniqueTexture& texture, uint8_t value, uint32_t layer = 0) {
    const auto bytes = texture.surfaceData<uint8_t>(layer, 0, 0);
    std::memset(bytes.data(), value, bytes.size());
}

inline void fillRandom(UniqueTexture& texture, uint32_t seed, uint32_t layer = 0) {
    std::mt19937 random(seed);
    for (uint8_t& b : texture.surfaceData<uint8_t>(layer, 0, 0)) {
        b = uint8_t(random());
    }
}

inline void setBytes(UniqueTexture& texture, const std::vector<uint8_t>& bytes, uint32_t layer = 0) {
    const auto surface = texture.surfaceData<uint8_t>(layer, 0, 0);
    std::memcpy(surface.data(), bytes.data(), bytes.size() < surface.size() ? bytes.size() : surface.size());
}

inline std::vector<uint8_t> bytesOf(const UniqueTexture& texture, uint32_t layer = 0, uint32_t face = 0) {
    const auto bytes = texture.surfaceData<uint8_t>(layer, face, 0);
    return {bytes.begin(), bytes.end()};
}

inline bool untouched(const UniqueTexture& texture, uint32_t layer = 0) {
    for (uint8_t b : bytesOf(texture, layer)) {
        if (b != kUntouched) {
            return false;
        }
    }
    return true;
}

// Decompresses surface 0 of `source` into a new texture of `destination`
// format and the same extent, filled with kUntouched first.
inline UniqueTexture decompressed(const UniqueTexture& source, pixtype::Format destination,
                                  bool* ok = nullptr) {
    const TextureView view(source);
    const Extent3D& e = view.mipExtent(0);
    UniqueTexture out =
        makeTexture(destination, e.width, e.height, {.depth = e.depth, .dimension = view.dimension()});
    fill(out, kUntouched);
    const bool done = view.surface(0, 0, 0).decompressTo(TextureSpan(out).surface(0, 0, 0));
    if (ok != nullptr) {
        *ok = done;
    }
    return out;
}

// Fills surface 0 of `destination` with kUntouched, then decompresses mip
// `mip` of `source` into it with the dispatcher; returns its result.
inline int32_t decompressIntoUntouched(const UniqueTexture& source, uint32_t mip,
                                       UniqueTexture& destination) {
    fill(destination, kUntouched);
    const TextureView view(source);
    return decompressSurface(view.format(), view.surface(0, 0, mip),
                             TextureSpan(destination).surface(0, 0, 0));
}

// The dispatcher gives `expected` for mip `mip` of `source` into
// `destination`, and writes into the destination only when it succeeds.
inline void expectDecompressResult(const UniqueTexture& source, uint32_t mip, UniqueTexture& destination,
                                   int32_t expected) {
    const int32_t result = decompressIntoUntouched(source, mip, destination);
    EXPECT_EQ(result, expected) << decompressResultMessage(result);
    EXPECT_EQ(untouched(destination), expected != kDecompressDone);
}

} // namespace hostimg::test
