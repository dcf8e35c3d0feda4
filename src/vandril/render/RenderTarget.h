#pragma once
// Off-screen targets: render textures, depth-stencil textures and the render
// target that gathers up to eight of the first and one of the second. No
// caller binds one yet: every draw renders into the window's back buffer.

#include "vandril/render/ResourceDescs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

class RenderTexture {
public:
    explicit RenderTexture(RenderTextureDesc textureDesc) : desc(std::move(textureDesc)) {}
    virtual ~RenderTexture() = default;

    RenderTextureDesc desc;
};

class DepthStencilTexture {
public:
    explicit DepthStencilTexture(RenderTextureDesc textureDesc) : desc(std::move(textureDesc)) {}
    virtual ~DepthStencilTexture() = default;

    RenderTextureDesc desc;
};

// Any attachment may be empty.
struct RenderTargetDesc {
    std::array<std::shared_ptr<RenderTexture>, 8> colour{};
    std::shared_ptr<DepthStencilTexture> depth;
};

class RenderTarget {
public:
    explicit RenderTarget(RenderTargetDesc targetDesc) : desc(std::move(targetDesc)) {
        for (const auto& attachment : desc.colour) {
            colourCount += attachment ? 1u : 0u;
        }
    }
    virtual ~RenderTarget() = default;

    RenderTargetDesc desc;
    // The number of non-empty colour attachments.
    uint32_t colourCount = 0;
};
