#include "zarn/TextureZARN.h"

#include "zarn/GraphicsContextZARN.h"

#include "vandril/core/Logger.h"
#include "vandril/image/DxgiFormat.h"

#include "hostimg/TextureLayout.h"

#include <algorithm>
#include <optional>

namespace {

struct Classification {
    uint8_t dimensionClass;
    TextureType type;
};

Classification classify(hostimg::TextureDimension dimension, uint32_t arraySize, TextureType previous) {
    using hostimg::TextureDimension;
    switch (dimension) {
    case TextureDimension::Texture1D:
        return {0, arraySize < 2 ? TextureType::Texture1D : TextureType::Texture1DArray};
    case TextureDimension::Texture2D:
        return {1, arraySize < 2 ? TextureType::Texture2D : TextureType::Texture2DArray};
    case TextureDimension::Texture3D:
        return {2, arraySize == 1 ? TextureType::Texture3D : TextureType::None};
    case TextureDimension::TextureCube:
        return {1, arraySize < 2 ? TextureType::TextureCube : TextureType::TextureCubeArray};
    }
    return {3, previous};
}

uint32_t blocks(uint32_t texels, uint32_t blockTexels) {
    return blockTexels > 1 ? (texels + blockTexels - 1) / blockTexels : texels;
}

// Every mip from 0 on.
constexpr UINT allMips = UINT(-1);

struct Created {
    ComPtr<ID3D11Resource> resource;
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    D3D11_UNORDERED_ACCESS_VIEW_DESC access{};
};

HRESULT createResource(ID3D11Device* device, const TextureZARN::Extent& extent, UINT mips, UINT arraySize,
                       DXGI_FORMAT format, TextureType type, const D3D11_SUBRESOURCE_DATA* data, UINT bindFlags,
                       Created& out) {
    const D3D11_USAGE usage = data != nullptr ? D3D11_USAGE_IMMUTABLE : D3D11_USAGE_DEFAULT;
    HRESULT result = E_NOTIMPL;
    switch (type) {
    case TextureType::Texture1D:
    case TextureType::Texture1DArray: {
        const D3D11_TEXTURE1D_DESC desc{extent.width, mips, arraySize, format, usage, bindFlags, 0, 0};
        result = device->CreateTexture1D(&desc, data, reinterpret_cast<ID3D11Texture1D**>(out.resource.put()));
        if (type == TextureType::Texture1D) {
            out.view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
            out.view.Texture1D = {0, allMips};
            out.access.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE1D;
            out.access.Texture1D = {0};
        } else {
            out.view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1DARRAY;
            out.view.Texture1DArray = {0, allMips, 0, arraySize};
            out.access.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE1DARRAY;
            out.access.Texture1DArray = {0, 0, arraySize};
        }
        break;
    }
    case TextureType::Texture2D:
    case TextureType::Texture2DArray:
    case TextureType::TextureCube:
    case TextureType::TextureCubeArray: {
        const bool cube = type == TextureType::TextureCube || type == TextureType::TextureCubeArray;
        const D3D11_TEXTURE2D_DESC desc{extent.width, extent.height, mips, cube ? arraySize * 6 : arraySize,
                                        format, {1, 0}, usage, bindFlags, 0,
                                        cube ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u};
        result = device->CreateTexture2D(&desc, data, reinterpret_cast<ID3D11Texture2D**>(out.resource.put()));
        if (type == TextureType::Texture2D) {
            out.view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            out.view.Texture2D = {0, allMips};
            out.access.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
            out.access.Texture2D = {0};
        } else if (type == TextureType::Texture2DArray) {
            out.view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
            out.view.Texture2DArray = {0, allMips, 0, arraySize};
            out.access.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
            out.access.Texture2DArray = {0, 0, arraySize};
        } else if (type == TextureType::TextureCube) {
            out.view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
            out.view.TextureCube = {0, allMips};
        } else {
            out.view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
            out.view.TextureCubeArray = {0, allMips, 0, arraySize};
        }
        break;
    }
    case TextureType::Texture3D: {
        const D3D11_TEXTURE3D_DESC desc{extent.width, extent.height, extent.depth, mips, format, usage, bindFlags, 0, 0};
        result = device->CreateTexture3D(&desc, data, reinterpret_cast<ID3D11Texture3D**>(out.resource.put()));
        out.view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        out.view.Texture3D = {0, allMips};
        out.access.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
        out.access.Texture3D = {0, 0, extent.depth};
        break;
    }
    case TextureType::None:
        break;
    }
    return result;
}

} // namespace

std::vector<D3D11_SUBRESOURCE_DATA> subresourceData(const hostimg::TextureView& view) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
    const uint32_t layers = view.arraySize();
    const uint32_t faces = view.faces();
    const uint32_t mips = view.mips();
    std::vector<D3D11_SUBRESOURCE_DATA> data(size_t(layers) * faces * mips);
    for (uint32_t layer = 0; layer < layers; ++layer) {
        for (uint32_t face = 0; face < faces; ++face) {
            for (uint32_t mip = 0; mip < mips; ++mip) {
                const hostimg::Extent3D& extent = view.mipExtent(mip);
                const UINT rowPitch = info.blockByteSize * blocks(extent.width, info.blockExtent.x);
                const UINT slicePitch = rowPitch * blocks(extent.height, info.blockExtent.y);
                data[subresourceIndex(layer, face, mip, faces, mips)] = {
                    view.surface(layer, face, mip).data<uint8_t>().data(), rowPitch, slicePitch};
            }
        }
    }
    return data;
}

bool TextureZARN::upload(const hostimg::TextureView& view) { return uploadResult(view) == S_OK; }

HRESULT TextureZARN::uploadResult(const hostimg::TextureView& view) {
    if (view.empty()) {
        return E_INVALIDARG;
    }
    std::vector<hostimg::Extent3D> extents(view.mips());
    for (uint32_t mip = 0; mip < view.mips(); ++mip) {
        extents[mip] = view.mipExtent(mip);
    }
    return make(view.format(), view.dimension(), view.arraySize(), extents, subresourceData(view));
}

HRESULT TextureZARN::reserveResult(const hostimg::TextureParams& params) {
    const std::optional<hostimg::TextureLayout> layout = hostimg::textureLayout(params);
    if (!layout) {
        return E_INVALIDARG;
    }
    return make(layout->params.format, layout->params.dimension, layout->params.arraySize, layout->mips, {});
}

HRESULT TextureZARN::make(pixtype::Format texelFormat, hostimg::TextureDimension dimension, uint32_t layers,
                          std::span<const hostimg::Extent3D> extents, std::span<const D3D11_SUBRESOURCE_DATA> data) {
    const std::optional<uint32_t> dxgiFormat = pixtype::toDxgiFormat(texelFormat).exact;
    if (!dxgiFormat) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    const auto mips = uint32_t(extents.size());
    const Classification kind = classify(dimension, layers, type);
    const hostimg::Extent3D& top = extents[0];
    const HRESULT result = create({top.width, top.height, top.depth}, mips, layers, DXGI_FORMAT(*dxgiFormat),
                                  kind.type, data, 0);
    // The description follows the texture that exists: a failed upload keeps both.
    if (result != S_OK) {
        return result;
    }
    dimensionClass = kind.dimensionClass;
    type = kind.type;
    format = texelFormat;
    arraySize = layers;
    lastMip = mips - 1;
    mipExtents = {};
    for (uint32_t mip = 0; mip < std::min(mips, maxMipExtents); ++mip) {
        mipExtents[mip] = {extents[mip].width, extents[mip].height, extents[mip].depth};
    }
    return S_OK;
}

bool TextureZARN::holds(const hostimg::TextureView& view) const {
    if (!resource || view.empty() || view.format() != format || view.arraySize() != arraySize ||
        view.mips() != lastMip + 1 || view.mips() > maxMipExtents ||
        classify(view.dimension(), view.arraySize(), type).type != type) {
        return false;
    }
    for (uint32_t mip = 0; mip < view.mips(); ++mip) {
        const hostimg::Extent3D& extent = view.mipExtent(mip);
        const Extent& made = mipExtents[mip];
        if (extent.width != made.width || extent.height != made.height || extent.depth != made.depth) {
            return false;
        }
    }
    return true;
}

void TextureZARN::fill(const hostimg::TextureView& view) {
    ID3D11DeviceContext* context = currentGraphicsContext->immediateContext.get();
    const std::vector<D3D11_SUBRESOURCE_DATA> data = subresourceData(view);
    for (size_t index = 0; index < data.size(); ++index) {
        context->UpdateSubresource(resource.get(), UINT(index), nullptr, data[index].pSysMem, data[index].SysMemPitch,
                                   data[index].SysMemSlicePitch);
    }
}

HRESULT TextureZARN::create(Extent extent, uint32_t mipCount, uint32_t layers, DXGI_FORMAT storageFormat,
                            TextureType type, std::span<const D3D11_SUBRESOURCE_DATA> initialData,
                            UINT extraBindFlags, DXGI_FORMAT viewFormat) {
    if (uint8_t(type) < 1 || uint8_t(type) > 7) {
        return E_NOTIMPL;
    }
    ID3D11Device* device = currentGraphicsContext->device.get();
    Created made;
    HRESULT result = createResource(device, extent, mipCount, layers, storageFormat, type,
                                    initialData.empty() ? nullptr : initialData.data(),
                                    D3D11_BIND_SHADER_RESOURCE | extraBindFlags, made);
    if (FAILED(result)) {
        return result;
    }
    made.view.Format = viewFormat != DXGI_FORMAT_UNKNOWN ? viewFormat : storageFormat;
    ComPtr<ID3D11ShaderResourceView> view;
    result = device->CreateShaderResourceView(made.resource.get(), &made.view, view.put());
    if (FAILED(result)) {
        return result;
    }
    ComPtr<ID3D11UnorderedAccessView> access;
    if ((extraBindFlags & D3D11_BIND_UNORDERED_ACCESS) != 0) {
        if (type == TextureType::TextureCube || type == TextureType::TextureCubeArray) {
            consoleLogger->error("Cannot create an unordered access view of a cube map");
        } else {
            made.access.Format = made.view.Format;
            result = device->CreateUnorderedAccessView(made.resource.get(), &made.access, access.put());
            if (FAILED(result)) {
                return result;
            }
        }
    }
    resource = std::move(made.resource);
    shaderResourceView = std::move(view);
    unorderedAccessView = std::move(access);
    setDebugObjectName(resource.get(), desc.name.characters());
    return S_OK;
}
