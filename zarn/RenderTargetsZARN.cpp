#include "zarn/RenderTargetsZARN.h"

#include "zarn/GraphicsContextZARN.h"

#include "vandril/core/Logger.h"
#include "vandril/image/DxgiFormat.h"

namespace {

struct DepthFormats {
    DXGI_FORMAT depth;
    DXGI_FORMAT storage;
    DXGI_FORMAT readable;
};

// The depth formats a depth-stencil texture can have: the storage is the
// typeless format of the same layout, so that the depth view and the
// shader's view can each take their own typed format.
constexpr DepthFormats depthFormats[] = {
    {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS},
    {DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
    {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_UNORM},
};

const DepthFormats* findDepthFormats(uint32_t depth) {
    for (const DepthFormats& formats : depthFormats) {
        if (formats.depth == depth) {
            return &formats;
        }
    }
    return nullptr;
}

// A render texture's texture, named after it with the default option bytes.
std::shared_ptr<TextureZARN> makeTexture(const RenderTextureDesc& desc) {
    TextureDesc textureDesc;
    textureDesc.name = desc.name;
    return std::make_shared<TextureZARN>(std::move(textureDesc));
}

TextureZARN::Extent extentOf(const RenderTextureDesc& desc) {
    return {desc.width, desc.height, desc.depth};
}

} // namespace

void RenderTextureZARN::create() {
    const std::optional<uint32_t> format = pixtype::toDxgiFormat(desc.format).exact;
    if (!format) {
        return;
    }
    std::shared_ptr<TextureZARN> made = makeTexture(desc);
    if (made->create(extentOf(desc), 1, 1, DXGI_FORMAT(*format), desc.type, {}, D3D11_BIND_RENDER_TARGET) != S_OK) {
        return;
    }
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
    viewDesc.Format = DXGI_FORMAT(*format);
    switch (desc.type) {
    case TextureType::Texture1D:
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE1D;
        viewDesc.Texture1D = {0};
        break;
    case TextureType::Texture1DArray:
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE1DARRAY;
        viewDesc.Texture1DArray = {0, 0, 1};
        break;
    case TextureType::Texture2D:
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        viewDesc.Texture2D = {0};
        break;
    case TextureType::Texture2DArray:
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
        viewDesc.Texture2DArray = {0, 0, 1};
        break;
    case TextureType::Texture3D:
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
        viewDesc.Texture3D = {0, 0, desc.depth};
        break;
    default:
        consoleLogger->error("Render texture '{}' target unsupported", desc.name);
        return;
    }
    ComPtr<ID3D11RenderTargetView> madeView;
    if (FAILED(currentGraphicsContext->device->CreateRenderTargetView(made->resource.get(), &viewDesc,
                                                                       madeView.put()))) {
        consoleLogger->error("Could not create render target view for render texture '{}'", desc.name);
        return;
    }
    texture = std::move(made);
    view = std::move(madeView);
}

void DepthStencilTextureZARN::create() {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(desc.format);
    if (!info.isDepth || info.isStencil) {
        return;
    }
    const std::optional<uint32_t> format = pixtype::toDxgiFormat(desc.format).exact;
    const DepthFormats* formats = format ? findDepthFormats(*format) : nullptr;
    if (formats == nullptr) {
        return;
    }
    // Shaders read the texture through a format that has a pixel format of its own.
    const std::optional<pixtype::Format> readable = pixtype::fromDxgiFormat(formats->readable);
    if (!readable || pixtype::toDxgiFormat(*readable).exact != uint32_t(formats->readable)) {
        return;
    }
    std::shared_ptr<TextureZARN> made = makeTexture(desc);
    if (made->create(extentOf(desc), 1, 1, formats->storage, desc.type, {}, D3D11_BIND_DEPTH_STENCIL,
                     formats->readable) != S_OK) {
        return;
    }
    D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc{};
    viewDesc.Format = formats->depth;
    viewDesc.Flags = 0;
    switch (desc.type) {
    case TextureType::Texture1D:
        viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE1D;
        viewDesc.Texture1D = {0};
        break;
    case TextureType::Texture1DArray:
        viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE1DARRAY;
        viewDesc.Texture1DArray = {0, 0, 1};
        break;
    case TextureType::Texture2D:
        viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        viewDesc.Texture2D = {0};
        break;
    case TextureType::Texture2DArray:
        viewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
        viewDesc.Texture2DArray = {0, 0, 1};
        break;
    default:
        consoleLogger->error("Depth stencil texture '{}' target unsupported", desc.name);
        return;
    }
    ComPtr<ID3D11DepthStencilView> madeView;
    if (FAILED(currentGraphicsContext->device->CreateDepthStencilView(made->resource.get(), &viewDesc,
                                                                       madeView.put()))) {
        consoleLogger->error("Could not create depth stencil view for depth stencil texture '{}'", desc.name);
        return;
    }
    texture = std::move(made);
    view = std::move(madeView);
}

RenderTargetZARN::RenderTargetZARN(RenderTargetDesc targetDesc) : RenderTarget(std::move(targetDesc)) {
    for (uint32_t i = 0; i < desc.colour.size(); ++i) {
        const auto* attachment = dynamic_cast<const RenderTextureZARN*>(desc.colour[i].get());
        if (attachment != nullptr && attachment->view) {
            colourViews[i] = attachment->view.get();
            colourViewCount = i + 1;
        }
    }
    if (const auto* depth = dynamic_cast<const DepthStencilTextureZARN*>(desc.depth.get())) {
        depthView = depth->view.get();
    }
}
