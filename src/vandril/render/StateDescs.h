#pragma once
// The descriptions that raster, blend and depth-stencil state objects and
// samplers are created from. Plain records filled by their users; a new one
// holds the defaults noted per field.

#include "vandril/render/GpuEnums.h"

#include <algorithm>
#include <array>
#include <cstdint>

// A back end culls nothing when cullEnabled is false or cullFace holds neither
// value; lines are never antialiased.
struct RasterStateDesc {
    bool cullEnabled = true;
    CullFace cullFace = CullFace::Back;
    FrontFace frontFace = FrontFace::CounterClockwise;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool depthClipEnabled = true;
    bool scissorEnabled = false;
    bool multisampleEnabled = false;
    bool wireframe = false;

    friend bool operator==(const RasterStateDesc&, const RasterStateDesc&) = default;
};

// One render target's blending; every target writes all four colour channels.
struct BlendTargetDesc {
    bool blendEnabled = false;
    BlendFactor srcFactorColor = BlendFactor::One;
    BlendFactor dstFactorColor = BlendFactor::Zero;
    BlendFactor srcFactorAlpha = BlendFactor::One;
    BlendFactor dstFactorAlpha = BlendFactor::Zero;
    BlendOp colorOp = BlendOp::Add;
    BlendOp alphaOp = BlendOp::Add;

    friend bool operator==(const BlendTargetDesc&, const BlendTargetDesc&) = default;
};

// Render targets 0 to 3; when independentBlend is false target 0's settings
// apply to every target. Alpha-to-coverage is never used.
struct BlendStateDesc {
    std::array<BlendTargetDesc, 4> targets{};
    bool independentBlend = false;

    friend bool operator==(const BlendStateDesc&, const BlendStateDesc&) = default;
};

// What happens when the stencil test fails, when it passes but the depth test
// fails, and when both pass; and the stencil test itself.
struct StencilFaceDesc {
    StencilOp fail = StencilOp::Keep;
    StencilOp depthFail = StencilOp::Keep;
    StencilOp pass = StencilOp::Keep;
    CompareFunction function = CompareFunction::Always;

    friend bool operator==(const StencilFaceDesc&, const StencilFaceDesc&) = default;
};

// Depth writes are all bits or none.
struct DepthStencilStateDesc {
    bool depthEnabled = true;
    bool depthWriteEnabled = true;
    CompareFunction depthFunc = CompareFunction::LessEqual;
    bool stencilEnabled = false;
    uint8_t stencilReadMask = 0;
    uint8_t stencilWriteMask = 0;
    StencilFaceDesc stencilFrontFace{};
    StencilFaceDesc stencilBackFace{};

    friend bool operator==(const DepthStencilStateDesc&, const DepthStencilStateDesc&) = default;
};

// A sampler never compares (its comparison is always) and has no mip bias.
struct SamplerDesc {
    MinFilter minFilter = MinFilter::LinearMipLinear;
    MagFilter magFilter = MagFilter::Linear;
    WrapMode wrapU = WrapMode::Clamp;
    WrapMode wrapV = WrapMode::Clamp;
    WrapMode wrapW = WrapMode::Clamp;
    float minLod = -1000.0f;
    float maxLod = 1000.0f;
    // 0: the two filters apply; 1 to 16: anisotropic filtering with this
    // maximum, the filters ignored; larger values act as 16.
    uint8_t maxAnisotropy = 0;

    friend bool operator==(const SamplerDesc&, const SamplerDesc&) = default;
};

// The anisotropy a back end programs: 0 (use the filters) or 1 to 16.
constexpr uint8_t effectiveMaxAnisotropy(const SamplerDesc& desc) {
    return std::min<uint8_t>(desc.maxAnisotropy, 16);
}
