#pragma once
// Views of one surface (array layer, face, mip) of a CPU texture. They hold
// the block pointer without owning it plus the three indices, truncated to
// 16, 8 and 8 bits as stored; the indices are checked only when the surface
// is used. SurfaceView never hands out writable elements, SurfaceSpan does.

#include "hostimg/Extent3D.h"
#include "hostimg/TextureParams.h"
#include "hostimg/TextureStorage.h"
#include "hostimg/internal/StorageAccess.h"

#include <cstdint>
#include <span>

namespace hostimg {

class SurfaceSpan;

namespace internal {

class BaseSurfaceSpan {
public:
    BaseSurfaceSpan() = default;
    BaseSurfaceSpan(TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip)
        : block_(block), layer_(uint16_t(layer)), face_(uint8_t(face)), mip_(uint8_t(mip)) {}
    BaseSurfaceSpan(const BaseSurfaceSpan&) = default;
    BaseSurfaceSpan& operator=(const BaseSurfaceSpan&) = default;
    virtual ~BaseSurfaceSpan() = default;

    bool empty() const { return block_ == nullptr; }
    uint32_t arrayLayer() const { return layer_; }
    uint32_t face() const { return face_; }
    uint32_t mip() const { return mip_; }

    // The texture's format and kind; 0 for an empty view.
    pixtype::Format format() const;
    TextureDimension dimension() const;

    // The extent of the view's mip, or the zero extent when the view is empty
    // or the mip is out of range. A valid mip with an out-of-range layer or
    // face still has its extent; its data span is empty.
    const Extent3D& extent() const { return mipExtent(block_, mip_); }

protected:
    std::span<uint8_t> bytes() const { return surfaceBytes(block_, layer_, face_, mip_); }

private:
    TextureStorage* block_ = nullptr;
    uint16_t layer_ = 0;
    uint8_t face_ = 0;
    uint8_t mip_ = 0;
};

} // namespace internal

// Read-only view of one surface.
class SurfaceView : public internal::BaseSurfaceSpan {
public:
    SurfaceView() = default;
    SurfaceView(const TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip)
        : BaseSurfaceSpan(const_cast<TextureStorage*>(block), layer, face, mip) {}

    // The surface as elements of T, {null, 0} when the view is empty or an
    // index is out of range.
    template <class T> std::span<const T> data() const { return internal::asElements<const T>(bytes()); }

    // Decompresses this block-compressed surface into `destination`, which
    // must have the source format's decompressed format (or its four-channel
    // decompressed format, which no route produces), the same texture
    // dimension and the same mip extent; layer and face may differ. Returns
    // true when the destination now holds the decoded texels; on false
    // nothing has been written (Decompression.h).
    bool decompressTo(SurfaceSpan destination) const;
};

// Writable view of one surface.
class SurfaceSpan : public internal::BaseSurfaceSpan {
public:
    SurfaceSpan() = default;
    SurfaceSpan(TextureStorage* block, uint32_t layer, uint32_t face, uint32_t mip)
        : BaseSurfaceSpan(block, layer, face, mip) {}

    template <class T> std::span<T> data() const { return internal::asElements<T>(bytes()); }
};

// The vtable pointer, the block pointer and four bytes of indices, padded.
static_assert(sizeof(SurfaceView) == 2 * sizeof(void*) + 8 && sizeof(SurfaceSpan) == sizeof(SurfaceView));

} // namespace hostimg
