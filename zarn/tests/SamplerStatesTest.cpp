// Samplers and state objects: every engine value read back from the native
// object's description, and one draw per family through the layer.

#include "zarn/tests/ZarnTestSupport.h"

#include "zarn/RenderTargetsZARN.h"
#include "zarn/SamplerZARN.h"
#include "zarn/StatesZARN.h"
#include "zarn/TextureZARN.h"

#include "vandril/image/DxgiFormat.h"

#include <array>

namespace {

using zarn_test::ZarnTest;
using d3d11gl::test::near;
using d3d11gl::test::rgba;

D3D11_SAMPLER_DESC nativeDesc(const SamplerZARN& sampler) {
    D3D11_SAMPLER_DESC desc{};
    EXPECT_TRUE(sampler.state);
    if (sampler.state) {
        sampler.state->GetDesc(&desc);
    }
    return desc;
}

class SamplerZARNTest : public ZarnTest {};

TEST_F(SamplerZARNTest, MapsFiltersByMinificationRowAndMagnificationColumn) {
    struct Case {
        uint8_t minFilter;
        uint8_t magFilter;
        D3D11_FILTER expected;
    };
    const Case cases[] = {
        {0, 0, D3D11_FILTER_MIN_MAG_MIP_POINT},
        {0, 1, D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT},
        {2, 0, D3D11_FILTER_MIN_MAG_MIP_POINT},
        {2, 1, D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT},
        {3, 0, D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT},
        {3, 1, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT},
        {4, 0, D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR},
        {4, 1, D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR},
        {1, 0, D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
        {1, 1, D3D11_FILTER_MIN_MAG_MIP_LINEAR},
        {5, 0, D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
        {5, 1, D3D11_FILTER_MIN_MAG_MIP_LINEAR},
        {5, 2, D3D11_FILTER_MIN_MAG_MIP_POINT}, // no such magnification filter
        {6, 1, D3D11_FILTER_MIN_MAG_MIP_POINT}, // no such minification filter
    };
    for (const Case& c : cases) {
        SamplerDesc desc;
        desc.minFilter = MinFilter(c.minFilter);
        desc.magFilter = MagFilter(c.magFilter);
        const D3D11_SAMPLER_DESC native = nativeDesc(SamplerZARN(desc));
        EXPECT_EQ(native.Filter, c.expected) << "min " << int(c.minFilter) << " mag " << int(c.magFilter);
        EXPECT_EQ(native.MaxAnisotropy, 1u);
    }
}

TEST_F(SamplerZARNTest, AnisotropyOverridesTheFiltersAndIsClampedTo16) {
    for (const auto& [requested, expected] : {std::pair{1, 1}, {4, 4}, {16, 16}, {32, 16}, {255, 16}}) {
        SamplerDesc desc;
        desc.minFilter = MinFilter::Nearest;
        desc.magFilter = MagFilter::Nearest;
        desc.maxAnisotropy = uint8_t(requested);
        const D3D11_SAMPLER_DESC native = nativeDesc(SamplerZARN(desc));
        EXPECT_EQ(native.Filter, D3D11_FILTER_ANISOTROPIC) << requested;
        EXPECT_EQ(native.MaxAnisotropy, UINT(expected)) << requested;
    }
}

TEST_F(SamplerZARNTest, WrapsOnlyForWrapAndKeepsLodRangeWithoutBiasOrComparison) {
    SamplerDesc desc;
    desc.wrapU = WrapMode::Wrap;
    desc.wrapV = WrapMode::Clamp;
    desc.wrapW = WrapMode(2);
    desc.minLod = 1.5f;
    desc.maxLod = 7.0f;
    const SamplerZARN sampler(desc);
    const D3D11_SAMPLER_DESC native = nativeDesc(sampler);
    EXPECT_EQ(native.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_EQ(native.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(native.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(native.MinLOD, 1.5f);
    EXPECT_EQ(native.MaxLOD, 7.0f);
    EXPECT_EQ(native.MipLODBias, 0.0f);
    EXPECT_EQ(native.ComparisonFunc, D3D11_COMPARISON_ALWAYS);
    EXPECT_EQ(sampler.desc, desc);
    EXPECT_EQ(sampler.nativeHandle(), static_cast<void*>(sampler.state.get()));
}

TEST(BlendStateZARNTest, MapsEveryFactorAndOperation) {
    const std::array<D3D11_BLEND, 11> factors{
        D3D11_BLEND_ZERO,          D3D11_BLEND_ONE,           D3D11_BLEND_SRC_COLOR, D3D11_BLEND_SRC_ALPHA,
        D3D11_BLEND_DEST_COLOR,    D3D11_BLEND_DEST_ALPHA,    D3D11_BLEND_INV_SRC_COLOR,
        D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_INV_DEST_ALPHA,
        D3D11_BLEND_ZERO, // any other value
    };
    const std::array<D3D11_BLEND_OP, 6> operations{D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT,
                                                   D3D11_BLEND_OP_REV_SUBTRACT, D3D11_BLEND_OP_MIN,
                                                   D3D11_BLEND_OP_MAX, D3D11_BLEND_OP_ADD};
    ASSERT_NE(zarn_test::sharedContext(), nullptr);
    currentGraphicsContext = zarn_test::sharedContext();
    for (size_t value = 0; value < factors.size(); ++value) {
        BlendStateDesc desc;
        desc.independentBlend = true;
        // Each target carries the value in a different field, so a mix-up of fields shows.
        desc.targets[0].srcFactorColor = BlendFactor(value);
        desc.targets[1].dstFactorColor = BlendFactor(value);
        desc.targets[2].srcFactorAlpha = BlendFactor(value);
        desc.targets[3].dstFactorAlpha = BlendFactor(value);
        desc.targets[value % 4].blendEnabled = true;
        desc.targets[0].colorOp = BlendOp(value % operations.size());
        desc.targets[1].alphaOp = BlendOp(value % operations.size());
        const BlendStateZARN state(desc);
        ASSERT_TRUE(state.state);
        D3D11_BLEND_DESC native{};
        state.state->GetDesc(&native);
        EXPECT_EQ(native.AlphaToCoverageEnable, FALSE);
        EXPECT_EQ(native.IndependentBlendEnable, TRUE);
        EXPECT_EQ(native.RenderTarget[0].SrcBlend, factors[value]) << value;
        EXPECT_EQ(native.RenderTarget[1].DestBlend, factors[value]) << value;
        EXPECT_EQ(native.RenderTarget[2].SrcBlendAlpha, factors[value]) << value;
        EXPECT_EQ(native.RenderTarget[3].DestBlendAlpha, factors[value]) << value;
        EXPECT_EQ(native.RenderTarget[0].BlendOp, operations[value % operations.size()]) << value;
        EXPECT_EQ(native.RenderTarget[1].BlendOpAlpha, operations[value % operations.size()]) << value;
        for (UINT target = 0; target < 8; ++target) {
            EXPECT_EQ(native.RenderTarget[target].BlendEnable, target == value % 4 ? TRUE : FALSE) << target;
            EXPECT_EQ(native.RenderTarget[target].RenderTargetWriteMask, target < 4 ? 0xF : 0) << target;
        }
    }
}

TEST(DepthStencilStateZARNTest, MapsEveryComparisonAndStencilOperation) {
    const std::array<D3D11_COMPARISON_FUNC, 8> comparisons{
        D3D11_COMPARISON_LESS,  D3D11_COMPARISON_LESS_EQUAL, D3D11_COMPARISON_GREATER, D3D11_COMPARISON_GREATER_EQUAL,
        D3D11_COMPARISON_EQUAL, D3D11_COMPARISON_NOT_EQUAL,  D3D11_COMPARISON_NEVER,   D3D11_COMPARISON_ALWAYS,
    };
    const std::array<D3D11_STENCIL_OP, 9> operations{
        D3D11_STENCIL_OP_KEEP,   D3D11_STENCIL_OP_ZERO, D3D11_STENCIL_OP_REPLACE,
        D3D11_STENCIL_OP_INCR_SAT, D3D11_STENCIL_OP_DECR_SAT, D3D11_STENCIL_OP_INVERT,
        D3D11_STENCIL_OP_INCR,   D3D11_STENCIL_OP_DECR, D3D11_STENCIL_OP_KEEP, // any other value
    };
    ASSERT_NE(zarn_test::sharedContext(), nullptr);
    currentGraphicsContext = zarn_test::sharedContext();
    for (size_t value = 0; value <= 8; ++value) {
        DepthStencilStateDesc desc;
        desc.depthEnabled = value % 2 == 0;
        desc.depthWriteEnabled = value % 3 == 0;
        desc.depthFunc = CompareFunction(value);
        desc.stencilEnabled = true;
        desc.stencilReadMask = uint8_t(value + 1);
        desc.stencilWriteMask = uint8_t(value + 2);
        desc.stencilFrontFace = {StencilOp(value), StencilOp::Keep, StencilOp::Zero, CompareFunction(value)};
        desc.stencilBackFace = {StencilOp::Replace, StencilOp(value), StencilOp(value), CompareFunction::Always};
        const DepthStencilStateZARN state(desc);
        ASSERT_TRUE(state.state);
        D3D11_DEPTH_STENCIL_DESC native{};
        state.state->GetDesc(&native);
        // An unknown comparison is less for the depth test and never for a stencil test.
        const bool known = value < comparisons.size();
        EXPECT_EQ(native.DepthFunc, known ? comparisons[value] : D3D11_COMPARISON_LESS) << value;
        EXPECT_EQ(native.FrontFace.StencilFunc, known ? comparisons[value] : D3D11_COMPARISON_NEVER) << value;
        EXPECT_EQ(native.FrontFace.StencilFailOp, operations[value]) << value;
        EXPECT_EQ(native.FrontFace.StencilDepthFailOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(native.FrontFace.StencilPassOp, D3D11_STENCIL_OP_ZERO);
        EXPECT_EQ(native.BackFace.StencilFailOp, D3D11_STENCIL_OP_REPLACE);
        EXPECT_EQ(native.BackFace.StencilDepthFailOp, operations[value]) << value;
        EXPECT_EQ(native.BackFace.StencilPassOp, operations[value]) << value;
        EXPECT_EQ(native.BackFace.StencilFunc, D3D11_COMPARISON_ALWAYS);
        EXPECT_EQ(native.DepthEnable, desc.depthEnabled ? TRUE : FALSE);
        EXPECT_EQ(native.DepthWriteMask, desc.depthWriteEnabled ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO);
        EXPECT_EQ(native.StencilEnable, TRUE);
        EXPECT_EQ(native.StencilReadMask, value + 1);
        EXPECT_EQ(native.StencilWriteMask, value + 2);
    }
}

TEST(RasterStateZARNTest, MapsCullingFillAndBias) {
    struct Case {
        bool cullEnabled;
        uint8_t cullFace;
        D3D11_CULL_MODE expected;
    };
    const Case cases[] = {
        {true, 0, D3D11_CULL_FRONT}, {true, 1, D3D11_CULL_BACK},  {true, 2, D3D11_CULL_NONE},
        {false, 1, D3D11_CULL_NONE}, {false, 0, D3D11_CULL_NONE},
    };
    ASSERT_NE(zarn_test::sharedContext(), nullptr);
    currentGraphicsContext = zarn_test::sharedContext();
    for (const Case& c : cases) {
        RasterStateDesc desc;
        desc.cullEnabled = c.cullEnabled;
        desc.cullFace = CullFace(c.cullFace);
        desc.frontFace = FrontFace::Clockwise;
        desc.wireframe = c.cullEnabled;
        desc.depthBias = -3;
        desc.depthBiasClamp = 0.5f;
        desc.slopeScaledDepthBias = 2.0f;
        desc.depthClipEnabled = false;
        desc.scissorEnabled = true;
        desc.multisampleEnabled = true;
        const RasterStateZARN state(desc);
        ASSERT_TRUE(state.state);
        D3D11_RASTERIZER_DESC native{};
        state.state->GetDesc(&native);
        EXPECT_EQ(native.CullMode, c.expected) << c.cullEnabled << " " << int(c.cullFace);
        EXPECT_EQ(native.FillMode, c.cullEnabled ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID);
        EXPECT_EQ(native.FrontCounterClockwise, FALSE);
        EXPECT_EQ(native.DepthBias, -3);
        EXPECT_EQ(native.DepthBiasClamp, 0.5f);
        EXPECT_EQ(native.SlopeScaledDepthBias, 2.0f);
        EXPECT_EQ(native.DepthClipEnable, FALSE);
        EXPECT_EQ(native.ScissorEnable, TRUE);
        EXPECT_EQ(native.MultisampleEnable, TRUE);
        EXPECT_EQ(native.AntialiasedLineEnable, FALSE);
    }
}

// One 4 x 4 render texture drawn into by a full-screen triangle per case.
class StateDrawTest : public ZarnTest {
protected:
    void SetUp() override {
        ZarnTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        RenderTextureDesc desc{*pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8B8A8_UNORM), 4, 4, 1, TextureType::Texture2D,
                               HashedString("StateTarget")};
        target = std::make_unique<RenderTextureZARN>(desc);
        target->create();
        ASSERT_TRUE(target->view);
    }
    void clear(float r, float g, float b, float a) {
        const float colour[4] = {r, g, b, a};
        immediate()->ClearRenderTargetView(target->view.get(), colour);
    }
    void draw(ID3D11PixelShader* shader, ID3D11DepthStencilView* depth = nullptr) {
        drawFullScreen(target->view.get(), 4, 4, shader, depth);
    }
    uint32_t centre() { return pixels(target->texture->resource.get()).at(5); }

    std::unique_ptr<RenderTextureZARN> target;
};

TEST_F(StateDrawTest, WrapRepeatsWhereClampTakesTheEdgeTexel) {
    // Texel 0 red, texel 1 green; u = 1.25 wraps to texel 0 and clamps to texel 1.
    const uint32_t texels[] = {rgba(255, 0, 0), rgba(0, 255, 0)};
    const hostimg::UniqueTexture cpu(
        {*pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8B8A8_UNORM), hostimg::TextureDimension::Texture2D, 2, 1},
        {reinterpret_cast<const uint8_t*>(texels), sizeof texels});
    TextureZARN texture(TextureDesc{});
    ASSERT_TRUE(texture.upload(cpu));
    auto shader = pixelShader(R"(
        Texture2D t : register(t0);
        SamplerState s : register(s0);
        float4 main() : SV_Target { return t.Sample(s, float2(1.25, 0.5)); })");
    for (const auto& [wrap, expected] : {std::pair{WrapMode::Wrap, rgba(255, 0, 0)}, {WrapMode::Clamp, rgba(0, 255, 0)}}) {
        SamplerDesc desc;
        desc.minFilter = MinFilter::Nearest;
        desc.magFilter = MagFilter::Nearest;
        desc.wrapU = wrap;
        const SamplerZARN sampler(desc);
        ID3D11SamplerState* state = sampler.state.get();
        ID3D11ShaderResourceView* view = texture.shaderResourceView.get();
        immediate()->PSSetSamplers(0, 1, &state);
        immediate()->PSSetShaderResources(0, 1, &view);
        clear(0, 0, 0, 1);
        draw(shader.get());
        EXPECT_PIXEL(centre(), expected);
    }
}

TEST_F(StateDrawTest, SourceAlphaBlendMixesWithTheTarget) {
    auto shader = pixelShader("float4 main() : SV_Target { return float4(1, 0, 0, 0.25); }");
    BlendStateDesc desc;
    desc.targets[0] = {true, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
                       BlendFactor::Zero, BlendOp::Add, BlendOp::Add};
    for (const auto& [blend, expected] : {std::pair{true, rgba(64, 0, 191, 64)}, {false, rgba(255, 0, 0, 64)}}) {
        desc.targets[0].blendEnabled = blend;
        const BlendStateZARN state(desc);
        immediate()->OMSetBlendState(state.state.get(), nullptr, 0xFFFFFFFF);
        clear(0, 0, 1, 1);
        draw(shader.get());
        EXPECT_PIXEL(centre(), expected);
    }
}

TEST_F(StateDrawTest, DepthLessRejectsWhatGreaterAccepts) {
    // The full-screen triangle lies at depth 0.5, behind the cleared 0.25.
    DepthStencilTextureZARN depth({*pixtype::fromDxgiFormat(DXGI_FORMAT_D32_FLOAT), 4, 4, 1, TextureType::Texture2D,
                                   HashedString("StateDepth")});
    depth.create();
    ASSERT_TRUE(depth.view);
    auto shader = pixelShader("float4 main() : SV_Target { return float4(0, 1, 0, 1); }");
    DepthStencilStateDesc desc;
    for (const auto& [function, expected] :
         {std::pair{CompareFunction::Less, rgba(0, 0, 0)}, {CompareFunction::Greater, rgba(0, 255, 0)}}) {
        desc.depthFunc = function;
        const DepthStencilStateZARN state(desc);
        immediate()->OMSetDepthStencilState(state.state.get(), 0);
        immediate()->ClearDepthStencilView(depth.view.get(), D3D11_CLEAR_DEPTH, 0.25f, 0);
        clear(0, 0, 0, 1);
        draw(shader.get(), depth.view.get());
        EXPECT_PIXEL(centre(), expected) << int(function);
    }
}

TEST_F(StateDrawTest, CullNoneDrawsWhatCullBackRemoves) {
    // The full-screen triangle winds clockwise on screen: with counter-clockwise
    // front faces it is a back face.
    auto shader = pixelShader("float4 main() : SV_Target { return float4(0, 0, 1, 1); }");
    RasterStateDesc desc;
    desc.cullFace = CullFace::Back;
    desc.frontFace = FrontFace::CounterClockwise;
    for (const auto& [cull, expected] : {std::pair{false, rgba(0, 0, 255)}, {true, rgba(0, 0, 0)}}) {
        desc.cullEnabled = cull;
        const RasterStateZARN state(desc);
        immediate()->RSSetState(state.state.get());
        clear(0, 0, 0, 1);
        draw(shader.get());
        EXPECT_PIXEL(centre(), expected) << cull;
    }
}

} // namespace
