#pragma once
// The immutable pipeline state objects and the set of three that is bound
// together. Each keeps its description; the back end reaches its native
// object through its own derived type.

#include "vandril/render/PixelRect.h"
#include "vandril/render/StateDescs.h"

#include <memory>
#include <optional>

class BlendState {
public:
    explicit BlendState(const BlendStateDesc& stateDesc) : desc(stateDesc) {}
    virtual ~BlendState() = default;

    BlendStateDesc desc;
};

class RasterState {
public:
    explicit RasterState(const RasterStateDesc& stateDesc) : desc(stateDesc) {}
    virtual ~RasterState() = default;

    RasterStateDesc desc;
};

class DepthStencilState {
public:
    explicit DepthStencilState(const DepthStencilStateDesc& stateDesc) : desc(stateDesc) {}
    virtual ~DepthStencilState() = default;

    DepthStencilStateDesc desc;
};

// Three state objects bound together by RenderKernel::setRenderStates, with
// an optional viewport and scissor that are stored when present.
struct RenderStateSet {
    std::shared_ptr<RasterState> rasterState;
    std::shared_ptr<BlendState> blendState;
    std::shared_ptr<DepthStencilState> depthStencilState;
    std::optional<PixelRect> viewport;
    std::optional<PixelRect> scissor;
};
