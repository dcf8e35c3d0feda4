#include "zarn/SamplerZARN.h"

#include "zarn/GraphicsContextZARN.h"

#include "vandril/core/Logger.h"

#include <algorithm>

namespace {

D3D11_TEXTURE_ADDRESS_MODE addressMode(WrapMode wrap) {
    return wrap == WrapMode::Wrap ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
}

// Rows: the minification filter; columns: magnification nearest, linear.
D3D11_FILTER filter(MinFilter minFilter, MagFilter magFilter) {
    if (magFilter != MagFilter::Nearest && magFilter != MagFilter::Linear) {
        return D3D11_FILTER_MIN_MAG_MIP_POINT;
    }
    const bool magLinear = magFilter == MagFilter::Linear;
    switch (minFilter) {
    case MinFilter::Nearest:
    case MinFilter::MipNearest:
        return magLinear ? D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_POINT;
    case MinFilter::LinearMipNearest:
        return magLinear ? D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT : D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT;
    case MinFilter::NearestMipLinear:
        return magLinear ? D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR;
    case MinFilter::Linear:
    case MinFilter::LinearMipLinear:
        return magLinear ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR;
    }
    return D3D11_FILTER_MIN_MAG_MIP_POINT;
}

} // namespace

SamplerZARN::SamplerZARN(const SamplerDesc& samplerDesc) : Sampler(samplerDesc) {
    D3D11_SAMPLER_DESC native{};
    native.AddressU = addressMode(desc.wrapU);
    native.AddressV = addressMode(desc.wrapV);
    native.AddressW = addressMode(desc.wrapW);
    if (desc.maxAnisotropy >= 1) {
        native.Filter = D3D11_FILTER_ANISOTROPIC;
        native.MaxAnisotropy = std::min<UINT>(desc.maxAnisotropy, 16);
    } else {
        native.Filter = filter(desc.minFilter, desc.magFilter);
        native.MaxAnisotropy = 1;
    }
    native.MipLODBias = 0.0f;
    native.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    native.MinLOD = desc.minLod;
    native.MaxLOD = desc.maxLod;
    if (FAILED(currentGraphicsContext->device->CreateSamplerState(&native, state.put()))) {
        consoleLogger->error("Failed to create sampler");
        state.reset();
    }
}
