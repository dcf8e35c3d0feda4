#include "hostimg/UniqueTexture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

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

uint32_t blocksAlong(uint32_t texels, uint32_t blockExtent) {
    // Not (texels + extent - 1) / extent: that wraps for texels near 2^32.
    return texels / blockExtent + (texels % blockExtent != 0 ? 1 : 0);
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

// The sizes of every level and the header values derived from them, all
// checked against the limits before anything is allocated.
struct Layout {
    std::vector<Extent3D> mips;
    std::vector<uint64_t> mipSizes;
    uint32_t surfaceCount = 0;
    uint64_t dataSize = 0;
    uint64_t blockSize = 0;
};

std::optional<Layout> computeLayout(const TextureParams& p, const pixtype::FormatInfo& info) {
    const auto texels = checkedMul(uint64_t(p.width) * p.height, p.depth);
    if (!texels || *texels > kMaxSurfaceTexels) {
        return std::nullopt;
    }
    Layout layout;
    layout.mips = buildMipChain(p);
    uint64_t stackSize = 0; // one layer-face's mips
    for (const Extent3D& e : layout.mips) {
        const auto size = surfaceSize(e, info, p.alignment);
        const auto sum = size ? checkedAdd(stackSize, *size) : std::nullopt;
        if (!sum) {
            return std::nullopt;
        }
        layout.mipSizes.push_back(*size);
        stackSize = *sum;
    }
    const uint64_t stacks = uint64_t(p.arraySize) * p.faces; // both 32-bit: cannot overflow
    const auto count = checkedMul(stacks, layout.mips.size());
    const auto dataSize = checkedMul(stacks, stackSize);
    if (!count || *count > UINT32_MAX || !dataSize) {
        return std::nullopt;
    }
    const uint64_t tables = sizeof(TextureStorage) + sizeof(Extent3D) * layout.mips.size() +
                            sizeof(SurfaceEntry) * *count; // *count < 2^32: no overflow
    const auto blockSize = checkedAdd(tables, *dataSize);
    if (!blockSize || *blockSize > kMaxTextureBytes) {
        return std::nullopt;
    }
    layout.surfaceCount = uint32_t(*count);
    layout.dataSize = *dataSize;
    layout.blockSize = *blockSize;
    return layout;
}

TextureStorage* allocateBlock(const TextureParams& p, const Layout& layout) {
    // calloc gives the zero fill the readers rely on, and for large blocks
    // takes fresh zero pages from the system instead of writing them.
    void* memory = std::calloc(1, size_t(layout.blockSize));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<TextureStorage*>(memory);
    block->params = p;
    block->params.mips = uint32_t(layout.mips.size());
    block->surfaceCount = layout.surfaceCount;
    block->dataSize = layout.dataSize;
    block->mipTableOffset = sizeof(TextureStorage);
    block->surfaceTableOffset = block->mipTableOffset + sizeof(Extent3D) * layout.mips.size();
    block->dataOffset = block->surfaceTableOffset + sizeof(SurfaceEntry) * uint64_t(layout.surfaceCount);

    uint8_t* bytes = static_cast<uint8_t*>(memory);
    std::memcpy(bytes + block->mipTableOffset, layout.mips.data(), sizeof(Extent3D) * layout.mips.size());
    // The surface table is written straight into the block: in layer, face,
    // mip order the sizes repeat per (layer, face), the offsets keep growing.
    uint8_t* entryOut = bytes + block->surfaceTableOffset;
    uint64_t offset = 0;
    for (uint64_t stack = 0; stack < uint64_t(p.arraySize) * p.faces; ++stack) {
        for (uint64_t size : layout.mipSizes) {
            const SurfaceEntry entry{offset, size};
            std::memcpy(entryOut, &entry, sizeof(entry));
            entryOut += sizeof(entry);
            offset += size;
        }
    }
    return block;
}

} // namespace

UniqueTexture::UniqueTexture(TextureParams params, std::span<const uint8_t> initialData) {
    if (!validParams(params)) {
        return;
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
        return;
    }
    const std::optional<Layout> layout = computeLayout(params, info);
    if (!layout) {
        return;
    }
    block_ = allocateBlock(params, *layout);
    const size_t copied = size_t(std::min<uint64_t>(layout->dataSize, initialData.size()));
    if (copied != 0) {
        std::memcpy(reinterpret_cast<uint8_t*>(block_) + block_->dataOffset, initialData.data(), copied);
    }
}

UniqueTexture::~UniqueTexture() {
    std::free(block_);
    block_ = nullptr;
}

UniqueTexture::UniqueTexture(UniqueTexture&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

UniqueTexture& UniqueTexture::operator=(UniqueTexture&& other) noexcept {
    if (this != &other) {
        std::free(block_);
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

} // namespace hostimg
