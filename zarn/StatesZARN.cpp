#include "zarn/StatesZARN.h"

#include "zarn/GraphicsContextZARN.h"

namespace {

D3D11_BLEND blendFactor(BlendFactor factor) {
    switch (factor) {
    case BlendFactor::Zero: return D3D11_BLEND_ZERO;
    case BlendFactor::One: return D3D11_BLEND_ONE;
    case BlendFactor::Src: return D3D11_BLEND_SRC_COLOR;
    case BlendFactor::SrcAlpha: return D3D11_BLEND_SRC_ALPHA;
    case BlendFactor::Dst: return D3D11_BLEND_DEST_COLOR;
    case BlendFactor::DstAlpha: return D3D11_BLEND_DEST_ALPHA;
    case BlendFactor::OneMinusSrc: return D3D11_BLEND_INV_SRC_COLOR;
    case BlendFactor::OneMinusSrcAlpha: return D3D11_BLEND_INV_SRC_ALPHA;
    case BlendFactor::OneMinusDst: return D3D11_BLEND_INV_DEST_COLOR;
    case BlendFactor::OneMinusDstAlpha: return D3D11_BLEND_INV_DEST_ALPHA;
    }
    return D3D11_BLEND_ZERO;
}

D3D11_BLEND_OP blendOp(BlendOp op) {
    switch (op) {
    case BlendOp::Add: return D3D11_BLEND_OP_ADD;
    case BlendOp::Subtract: return D3D11_BLEND_OP_SUBTRACT;
    case BlendOp::ReverseSubtract: return D3D11_BLEND_OP_REV_SUBTRACT;
    case BlendOp::Min: return D3D11_BLEND_OP_MIN;
    case BlendOp::Max: return D3D11_BLEND_OP_MAX;
    }
    return D3D11_BLEND_OP_ADD;
}

// Values outside the enumeration fall back to `otherwise`: less for the depth
// test, never for a stencil test.
D3D11_COMPARISON_FUNC comparison(CompareFunction function, D3D11_COMPARISON_FUNC otherwise) {
    switch (function) {
    case CompareFunction::Less: return D3D11_COMPARISON_LESS;
    case CompareFunction::LessEqual: return D3D11_COMPARISON_LESS_EQUAL;
    case CompareFunction::Greater: return D3D11_COMPARISON_GREATER;
    case CompareFunction::GreaterEqual: return D3D11_COMPARISON_GREATER_EQUAL;
    case CompareFunction::Equal: return D3D11_COMPARISON_EQUAL;
    case CompareFunction::NotEqual: return D3D11_COMPARISON_NOT_EQUAL;
    case CompareFunction::Never: return D3D11_COMPARISON_NEVER;
    case CompareFunction::Always: return D3D11_COMPARISON_ALWAYS;
    }
    return otherwise;
}

D3D11_STENCIL_OP stencilOp(StencilOp op) {
    switch (op) {
    case StencilOp::Keep: return D3D11_STENCIL_OP_KEEP;
    case StencilOp::Zero: return D3D11_STENCIL_OP_ZERO;
    case StencilOp::Replace: return D3D11_STENCIL_OP_REPLACE;
    case StencilOp::IncrementSaturate: return D3D11_STENCIL_OP_INCR_SAT;
    case StencilOp::DecrementSaturate: return D3D11_STENCIL_OP_DECR_SAT;
    case StencilOp::Invert: return D3D11_STENCIL_OP_INVERT;
    case StencilOp::Increment: return D3D11_STENCIL_OP_INCR;
    case StencilOp::Decrement: return D3D11_STENCIL_OP_DECR;
    }
    return D3D11_STENCIL_OP_KEEP;
}

D3D11_DEPTH_STENCILOP_DESC stencilFace(const StencilFaceDesc& face) {
    return {stencilOp(face.fail), stencilOp(face.depthFail), stencilOp(face.pass),
            comparison(face.function, D3D11_COMPARISON_NEVER)};
}

D3D11_CULL_MODE cullMode(const RasterStateDesc& desc) {
    if (!desc.cullEnabled) {
        return D3D11_CULL_NONE;
    }
    switch (desc.cullFace) {
    case CullFace::Front: return D3D11_CULL_FRONT;
    case CullFace::Back: return D3D11_CULL_BACK;
    }
    return D3D11_CULL_NONE;
}

} // namespace

BlendStateZARN::BlendStateZARN(const BlendStateDesc& stateDesc) : BlendState(stateDesc) {
    // Targets 4 to 7 stay all zero: blending off, nothing written.
    D3D11_BLEND_DESC native{};
    native.AlphaToCoverageEnable = FALSE;
    native.IndependentBlendEnable = desc.independentBlend ? TRUE : FALSE;
    for (size_t i = 0; i < desc.targets.size(); ++i) {
        const BlendTargetDesc& target = desc.targets[i];
        native.RenderTarget[i] = {target.blendEnabled ? TRUE : FALSE,
                                  blendFactor(target.srcFactorColor),
                                  blendFactor(target.dstFactorColor),
                                  blendOp(target.colorOp),
                                  blendFactor(target.srcFactorAlpha),
                                  blendFactor(target.dstFactorAlpha),
                                  blendOp(target.alphaOp),
                                  D3D11_COLOR_WRITE_ENABLE_ALL};
    }
    currentGraphicsContext->device->CreateBlendState(&native, state.put());
}

DepthStencilStateZARN::DepthStencilStateZARN(const DepthStencilStateDesc& stateDesc) : DepthStencilState(stateDesc) {
    D3D11_DEPTH_STENCIL_DESC native{};
    native.DepthEnable = desc.depthEnabled ? TRUE : FALSE;
    native.DepthWriteMask = desc.depthWriteEnabled ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    native.DepthFunc = comparison(desc.depthFunc, D3D11_COMPARISON_LESS);
    native.StencilEnable = desc.stencilEnabled ? TRUE : FALSE;
    native.StencilReadMask = desc.stencilReadMask;
    native.StencilWriteMask = desc.stencilWriteMask;
    native.FrontFace = stencilFace(desc.stencilFrontFace);
    native.BackFace = stencilFace(desc.stencilBackFace);
    currentGraphicsContext->device->CreateDepthStencilState(&native, state.put());
}

RasterStateZARN::RasterStateZARN(const RasterStateDesc& stateDesc) : RasterState(stateDesc) {
    D3D11_RASTERIZER_DESC native{};
    native.FillMode = desc.wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    native.CullMode = cullMode(desc);
    native.FrontCounterClockwise = desc.frontFace == FrontFace::CounterClockwise ? TRUE : FALSE;
    native.DepthBias = desc.depthBias;
    native.DepthBiasClamp = desc.depthBiasClamp;
    native.SlopeScaledDepthBias = desc.slopeScaledDepthBias;
    native.DepthClipEnable = desc.depthClipEnabled ? TRUE : FALSE;
    native.ScissorEnable = desc.scissorEnabled ? TRUE : FALSE;
    native.MultisampleEnable = desc.multisampleEnabled ? TRUE : FALSE;
    native.AntialiasedLineEnable = FALSE;
    currentGraphicsContext->device->CreateRasterizerState(&native, state.put());
}
