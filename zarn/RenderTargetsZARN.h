#pragma once
// Off-screen targets on Direct3D 11: render textures and depth-stencil
// textures (a TextureZARN made without data plus its render-target or
// depth-stencil view) and the render target that gathers their views for the
// kernel's output-merger step.

#include "zarn/ComPtr.h"
#include "zarn/TextureZARN.h"

#include "vandril/render/RenderTarget.h"

#include <array>
#include <memory>

class RenderTextureZARN final : public RenderTexture {
public:
    explicit RenderTextureZARN(RenderTextureDesc textureDesc) : RenderTexture(std::move(textureDesc)) {}

    // Makes the texture and its view of mip 0; on any failure both stay empty.
    // Logs "Render texture '{}' target unsupported" for cube and cube-array
    // types and "Could not create render target view for render texture '{}'".
    void create();

    std::shared_ptr<TextureZARN> texture;
    ComPtr<ID3D11RenderTargetView> view;
};

class DepthStencilTextureZARN final : public DepthStencilTexture {
public:
    explicit DepthStencilTextureZARN(RenderTextureDesc textureDesc) : DepthStencilTexture(std::move(textureDesc)) {}

    // For a depth format without stencil: makes typeless storage that shaders
    // read in the format's readable form (D32_FLOAT as R32_FLOAT, D16_UNORM as
    // R16_UNORM) and a depth-stencil view of mip 0; on any failure both stay
    // empty. Logs "Depth stencil texture '{}' target unsupported" for types
    // other than 1D, 2D and their arrays, and "Could not create depth stencil
    // view for depth stencil texture '{}'".
    void create();

    std::shared_ptr<TextureZARN> texture;
    ComPtr<ID3D11DepthStencilView> view;
};

class RenderTargetZARN final : public RenderTarget {
public:
    // Borrows the attachments' views; the base keeps the attachments alive.
    explicit RenderTargetZARN(RenderTargetDesc targetDesc);

    // Views 0 to colourViewCount - 1 are bound; an empty attachment below the
    // last one leaves a null view at its position.
    uint32_t colourViewCount = 0;
    std::array<ID3D11RenderTargetView*, 8> colourViews{};
    ID3D11DepthStencilView* depthView = nullptr;
};
