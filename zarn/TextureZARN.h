#pragma once
// A GPU texture of any kind as a Direct3D 11 1D, 2D or 3D texture with its
// shader-resource view, made on currentGraphicsContext's device from a CPU
// texture (upload) or without data for render and depth-stencil textures
// (create). Uploads and creations use only the device: any thread, but never
// while the main thread draws with the texture.

#include "zarn/ComPtr.h"

#include "vandril/render/GpuResources.h"

#include "hostimg/TextureView.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class TextureZARN final : public Texture {
public:
    struct Extent {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t depth = 0;
    };
    static constexpr uint32_t maxMipExtents = 15;

    explicit TextureZARN(TextureDesc textureDesc) : Texture(std::move(textureDesc)) {}

    bool isValid() const override { return bool(shaderResourceView); }
    // The ID3D11ShaderResourceView (ImGui's texture id), or null.
    void* nativeHandle() const override { return shaderResourceView.get(); }

    // Replaces the whole texture (size, format and kind included) with the
    // view's texels. False, with the previous texture kept, when the format
    // has no exact DXGI equivalent or creation fails.
    bool upload(const hostimg::TextureView& view);
    // upload, saying why it failed: S_OK, E_INVALIDARG for an empty view,
    // DXGI_ERROR_UNSUPPORTED for a format without an exact DXGI equivalent,
    // else what creation returned.
    HRESULT uploadResult(const hostimg::TextureView& view);
    // Makes the texture a CPU texture of `params` would upload to (kind,
    // size, mip chain, layers and format), with undefined texels until fill;
    // the results of uploadResult, E_INVALIDARG for params no CPU texture has.
    HRESULT reserveResult(const hostimg::TextureParams& params);
    // Whether `view` has the kind, size, mip chain, layers and format of the
    // texture that exists, so that fill can take it.
    bool holds(const hostimg::TextureView& view) const;
    // Writes every surface of `view` (which it holds) into the texture
    // through the immediate context: main thread.
    void fill(const hostimg::TextureView& view);

    // Makes the texture: initial data holds one entry per subresource in
    // Direct3D 11's order (or none), extraBindFlags join
    // D3D11_BIND_SHADER_RESOURCE. The view reads `viewFormat` (UNKNOWN: the
    // storage format). Replaces the resource and views only when every step
    // succeeded; E_NOTIMPL for a type outside 1 to 7.
    HRESULT create(Extent extent, uint32_t mipCount, uint32_t arraySize, DXGI_FORMAT format, TextureType type,
                   std::span<const D3D11_SUBRESOURCE_DATA> initialData, UINT extraBindFlags,
                   DXGI_FORMAT viewFormat = DXGI_FORMAT_UNKNOWN);

    // 0 one-dimensional, 1 two-dimensional (also cube), 2 three-dimensional, 3 unknown.
    uint8_t dimensionClass = 0;
    std::array<Extent, maxMipExtents> mipExtents{};
    uint32_t lastMip = 0;
    uint32_t arraySize = 0;
    ComPtr<ID3D11Resource> resource;
    ComPtr<ID3D11ShaderResourceView> shaderResourceView;
    ComPtr<ID3D11UnorderedAccessView> unorderedAccessView;

private:
    // Makes the texture of `extents.size()` mips, `layers` layers and
    // `texelFormat` from `data` (one entry per subresource, or none).
    HRESULT make(pixtype::Format texelFormat, hostimg::TextureDimension dimension, uint32_t layers,
                 std::span<const hostimg::Extent3D> extents, std::span<const D3D11_SUBRESOURCE_DATA> data);
};

// Where surface (layer, face, mip) stands among a texture's subresources:
// Direct3D 11's order, array slice layer x faces + face, mips within a slice.
constexpr uint32_t subresourceIndex(uint32_t layer, uint32_t face, uint32_t mip, uint32_t faces, uint32_t mips) {
    return (layer * faces + face) * mips + mip;
}

// One entry per surface of the view, in subresourceIndex order, pointing
// into the view's texels with the rows and slices of its format's blocks.
std::vector<D3D11_SUBRESOURCE_DATA> subresourceData(const hostimg::TextureView& view);
