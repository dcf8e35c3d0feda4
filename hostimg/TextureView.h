#pragma once
// Views of a whole CPU texture: the block pointer without ownership, copied
// by value. They are valid only while the UniqueTexture that owns the block
// exists. TextureView is read-only; TextureSpan also hands out writable
// surfaces and slices.

#include "hostimg/Extent3D.h"
#include "hostimg/SurfaceView.h"
#include "hostimg/TextureParams.h"
#include "hostimg/TextureStorage.h"
#include "hostimg/UniqueTexture.h"
#include "hostimg/internal/StorageAccess.h"

#include <cstdint>
#include <span>

namespace hostimg {

namespace internal {

class BaseTextureSpan {
public:
    BaseTextureSpan() = default;
    explicit BaseTextureSpan(TextureStorage* block) : block_(block) {}
    BaseTextureSpan(const BaseTextureSpan&) = default;
    BaseTextureSpan& operator=(const BaseTextureSpan&) = default;
    virtual ~BaseTextureSpan() = default;

    bool empty() const { return block_ == nullptr; }
    const TextureStorage* storage() const { return block_; }

    // Header values; 0 for an empty view.
    pixtype::Format format() const;
    TextureDimension dimension() const;
    uint32_t arraySize() const;
    uint32_t faces() const;
    uint32_t mips() const;

    // The extent of `mip`, or the zero extent when the view is empty or the
    // mip is not below mips().
    const Extent3D& mipExtent(uint32_t mip) const { return internal::mipExtent(block_, mip); }

    // Same kind, counts and mip-0 extent; formats are not compared. Two empty
    // views have the same layout.
    bool sameLayout(const BaseTextureSpan& other) const;

protected:
    TextureStorage* block() const { return block_; }

private:
    TextureStorage* block_ = nullptr;
};

} // namespace internal

// Read-only view of a whole texture.
class TextureView : public internal::BaseTextureSpan {
public:
    TextureView() = default;
    TextureView(const UniqueTexture& texture)
        : BaseTextureSpan(const_cast<TextureStorage*>(texture.storage())) {}
    // A view of a temporary texture would dangle at once.
    TextureView(UniqueTexture&&) = delete;

    // A view of one surface; an empty texture view gives an empty surface
    // view with indices 0.
    SurfaceView surface(uint32_t layer, uint32_t face, uint32_t mip) const {
        return empty() ? SurfaceView() : SurfaceView(block(), layer, face, mip);
    }
};

// Writable view of a whole texture.
class TextureSpan : public internal::BaseTextureSpan {
public:
    TextureSpan() = default;
    TextureSpan(UniqueTexture& texture) : BaseTextureSpan(texture.storage()) {}

    SurfaceSpan surface(uint32_t layer, uint32_t face, uint32_t mip) const {
        return empty() ? SurfaceSpan() : SurfaceSpan(block(), layer, face, mip);
    }

    // The rules of UniqueTexture::surfaceData and UniqueTexture::sliceData.
    template <class T> std::span<T> surfaceData(uint32_t layer, uint32_t face, uint32_t mip) const {
        return internal::asElements<T>(internal::surfaceBytes(block(), layer, face, mip));
    }
    std::span<uint8_t> sliceData(uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice) const {
        return internal::sliceBytes(block(), layer, face, mip, slice);
    }
};

// Handed by value to the graphics back end: the vtable pointer and the block pointer.
static_assert(sizeof(TextureView) == 2 * sizeof(void*) && sizeof(TextureSpan) == 2 * sizeof(void*));

} // namespace hostimg
