#include "hostimg/UniqueTexture.h"

#include "hostimg/TextureLayout.h"

#include "platform/memory/LargePages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace hostimg {

namespace {

TextureStorage* allocateBlock(const TextureLayout& layout) {
    const TextureParams& p = layout.params;
    // calloc gives the zero fill the readers rely on, and for large blocks
    // takes fresh zero pages from the system instead of writing them.
    void* memory = std::calloc(1, size_t(layout.blockSize));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    // A reader writes every texel right after this: large pages make the
    // first touch of a large texture several times cheaper.
    platform::adviseLargePages(memory, size_t(layout.blockSize));
    auto* block = static_cast<TextureStorage*>(memory);
    block->params = p;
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
    const std::optional<TextureLayout> layout = textureLayout(params);
    if (!layout || !layout->withinLimits()) {
        return;
    }
    block_ = allocateBlock(*layout);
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
