#include "hostimg/TextureLayout.h"

#include "hostimg/TextureStorage.h"

#include <algorithm>

namespace hostimg {

namespace {

// A full chain ends at 1×1×1; longer chains than this are cut (see buildMipChain).
constexpr uint32_t kMaxBuiltMips = 15;

std::optional<uint64_t> checkedMul(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) {
        return std::nullopt;
    }
    return r;
}

std::optional<uint64_t> checkedAdd(uint64_t a, uint64_t b) {
    uint64_t r;
    if (__builtin_add_overflow(a, b, &r)) {
        return std::nullopt;
    }
    return r;
}

bool validParams(const TextureParams& p) {
    if (p.format == pixtype::Format::UNDEFINED || p.mips == 0 || p.arraySize == 0 || p.width == 0) {
        return false;
    }
    switch (p.dimension) {
    case TextureDimension::Texture1D:
        return true;
    case TextureDimension::Texture2D:
        return p.height != 0;
    case TextureDimension::Texture3D:
        return p.height != 0 && p.depth != 0;
    case TextureDimension::TextureCube:
        return p.height != 0 && p.faces == 6;
    }
    return false; // not a value of the enumeration
}

Extent3D reduced(TextureDimension dimension, Extent3D e) {
    const auto half = [](uint32_t v) { return std::max(v >> 1, 1u); };
    e.width = half(e.width);
    if (dimension != TextureDimension::Texture1D) {
        e.height = half(e.height);
    }
    if (dimension == TextureDimension::Texture3D) {
        e.depth = half(e.depth);
    }
    return e;
}

// At most kMaxBuiltMips levels are built by halving; a chain that reaches
// 1×1×1 within them gets that last level too, so a chain of exactly 16 levels
// (largest reduced dimension 32768..65535) stays whole while a longer one
// stops short of 1×1×1. Non-3D kinds carry their depth unchanged.
std::vector<Extent3D> buildMipChain(const TextureParams& p) {
    constexpr Extent3D one{1, 1, 1};
    const uint32_t limit = std::min(p.mips, kMaxBuiltMips);
    std::vector<Extent3D> chain;
    chain.reserve(limit + 1);
    Extent3D current{p.width, p.height, p.depth};
    while (chain.size() < limit && current != one) {
        chain.push_back(current);
        current = reduced(p.dimension, current);
    }
    if (current == one && chain.size() < p.mips) {
        chain.push_back(one);
    }
    return chain;
}

// Bytes of one surface: its whole blocks (at least one), rounded up to the alignment.
std::optional<uint64_t> surfaceSize(Extent3D e, const pixtype::FormatInfo& info, uint32_t alignment) {
    const auto blocksXY =
        checkedMul(blocksAlong(e.width, info.blockExtent.x), blocksAlong(e.height, info.blockExtent.y));
    const auto blocks =
        blocksXY ? checkedMul(*blocksXY, blocksAlong(e.depth, info.blockExtent.z)) : std::nullopt;
    const auto bytes = blocks ? checkedMul(*blocks, info.blockByteSize) : std::nullopt;
    if (!bytes) {
        return std::nullopt;
    }
    const uint64_t atLeastOneBlock = std::max<uint64_t>(*bytes, info.blockByteSize);
    const auto padded = checkedAdd(atLeastOneBlock, alignment - 1);
    if (!padded) {
        return std::nullopt;
    }
    return *padded / alignment * alignment;
}

} // namespace

std::optional<TextureLayout> textureLayout(TextureParams params) {
    if (!validParams(params)) {
        return std::nullopt;
    }
    params.alignment = std::max(params.alignment, 1u);
    params.height = std::max(params.height, 1u);
    params.depth = std::max(params.depth, 1u);
    params.faces = std::max(params.faces, 1u);
    // Formats without a description (above 196) have a zero block extent and
    // size, so no surface size exists for them.
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(params.format);
    if (info.blockByteSize == 0 || info.blockExtent.x == 0 || info.blockExtent.y == 0 ||
        info.blockExtent.z == 0) {
        return std::nullopt;
    }
    TextureLayout layout;
    // Each factor is 32-bit, so width × height cannot overflow.
    const auto texels = checkedMul(uint64_t(params.width) * params.height, params.depth);
    if (!texels) {
        return std::nullopt;
    }
    layout.baseTexels = *texels;
    layout.mips = buildMipChain(params);
    uint64_t stackSize = 0; // one layer-face's mips
    for (const Extent3D& e : layout.mips) {
        const auto size = surfaceSize(e, info, params.alignment);
        const auto sum = size ? checkedAdd(stackSize, *size) : std::nullopt;
        if (!sum) {
            return std::nullopt;
        }
        layout.mipSizes.push_back(*size);
        stackSize = *sum;
    }
    const uint64_t stacks = uint64_t(params.arraySize) * params.faces; // both 32-bit: cannot overflow
    const auto count = checkedMul(stacks, layout.mips.size());
    const auto dataSize = checkedMul(stacks, stackSize);
    if (!count || *count > UINT32_MAX || !dataSize) {
        return std::nullopt;
    }
    const uint64_t tables = sizeof(TextureStorage) + sizeof(Extent3D) * layout.mips.size() +
                            sizeof(SurfaceEntry) * *count; // *count < 2^32: no overflow
    const auto blockSize = checkedAdd(tables, *dataSize);
    if (!blockSize) {
        return std::nullopt;
    }
    params.mips = uint32_t(layout.mips.size());
    layout.params = params;
    layout.surfaceCount = uint32_t(*count);
    layout.dataSize = *dataSize;
    layout.blockSize = *blockSize;
    return layout;
}

} // namespace hostimg
