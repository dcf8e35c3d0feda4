#pragma once
// The owning handle of one CPU texture: a single pointer to its storage block
// (TextureStorage.h), or null for an empty texture. Moving hands the block on
// and leaves the source empty; views taken earlier keep pointing at the block
// and must not outlive the handle that frees it.

#include "hostimg/TextureParams.h"
#include "hostimg/TextureStorage.h"
#include "hostimg/internal/StorageAccess.h"

#include <cstdint>
#include <span>

namespace hostimg {

class UniqueTexture {
public:
    UniqueTexture() = default;

    // Creates the texture described by `params`, zero-filled, then copies the
    // first min(data size, initialData.size()) bytes of `initialData` to the
    // start of the data area (surfaces in layer, face, mip order, each in its
    // padded size). Invalid parameters, or a texture beyond kMaxSurfaceTexels
    // or kMaxTextureBytes, give an empty texture and allocate nothing.
    // Throws std::bad_alloc when memory runs out; nothing is left allocated.
    explicit UniqueTexture(TextureParams params, std::span<const uint8_t> initialData = {});

    ~UniqueTexture();
    UniqueTexture(UniqueTexture&& other) noexcept;
    UniqueTexture& operator=(UniqueTexture&& other) noexcept;
    UniqueTexture(const UniqueTexture&) = delete;
    UniqueTexture& operator=(const UniqueTexture&) = delete;

    bool empty() const { return block_ == nullptr; }
    explicit operator bool() const { return block_ != nullptr; }

    // The block, or null; owned by this handle.
    TextureStorage* storage() { return block_; }
    const TextureStorage* storage() const { return block_; }

    // One whole surface as elements of T (byte size / sizeof(T), rounded
    // down); {null, 0} when empty or when an index is out of range.
    template <class T> std::span<T> surfaceData(uint32_t layer, uint32_t face, uint32_t mip) {
        return internal::asElements<T>(internal::surfaceBytes(block_, layer, face, mip));
    }
    template <class T> std::span<const T> surfaceData(uint32_t layer, uint32_t face, uint32_t mip) const {
        return internal::asElements<const T>(internal::surfaceBytes(block_, layer, face, mip));
    }

    // The bytes of one depth slice of a surface; {null, 0} when empty or when
    // an index or the slice is out of range.
    std::span<uint8_t> sliceData(uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice) {
        return internal::sliceBytes(block_, layer, face, mip, slice);
    }
    std::span<const uint8_t> sliceData(uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice) const {
        return internal::sliceBytes(block_, layer, face, mip, slice);
    }

private:
    TextureStorage* block_ = nullptr;
};

} // namespace hostimg
