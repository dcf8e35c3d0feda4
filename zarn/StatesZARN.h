#pragma once
// Blend, depth-stencil and raster states as Direct3D 11 state objects, made
// on currentGraphicsContext's device. A state whose creation failed holds no
// native object; binding it binds Direct3D 11's default state.

#include "zarn/ComPtr.h"

#include "vandril/render/GpuStates.h"

class BlendStateZARN final : public BlendState {
public:
    explicit BlendStateZARN(const BlendStateDesc& stateDesc);

    ComPtr<ID3D11BlendState> state;
};

class DepthStencilStateZARN final : public DepthStencilState {
public:
    explicit DepthStencilStateZARN(const DepthStencilStateDesc& stateDesc);

    ComPtr<ID3D11DepthStencilState> state;
};

class RasterStateZARN final : public RasterState {
public:
    explicit RasterStateZARN(const RasterStateDesc& stateDesc);

    ComPtr<ID3D11RasterizerState> state;
};
