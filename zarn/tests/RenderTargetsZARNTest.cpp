// Render textures, depth-stencil textures and render targets.

#include "zarn/tests/ZarnTestSupport.h"

#include "zarn/RenderTargetsZARN.h"

#include "vandril/image/DxgiFormat.h"

namespace {

using zarn_test::ZarnTest;
using d3d11gl::test::near;
using d3d11gl::test::rgba;

pixtype::Format pixelFormat(DXGI_FORMAT format) {
    return *pixtype::fromDxgiFormat(format);
}

RenderTextureDesc describe(DXGI_FORMAT format, TextureType type, const char* name, uint32_t depth = 1) {
    return {pixelFormat(format), 4, 4, depth, type, HashedString(name)};
}

class RenderTargetsZARNTest : public ZarnTest {};

TEST_F(RenderTargetsZARNTest, RenderTextureIsDrawnIntoAndReadBack) {
    RenderTextureZARN target(describe(DXGI_FORMAT_R8G8B8A8_UNORM, TextureType::Texture2D, "Colour"));
    target.create();
    ASSERT_TRUE(target.view);
    ASSERT_TRUE(target.texture);
    EXPECT_TRUE(target.texture->isValid());
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
    target.view->GetDesc(&viewDesc);
    EXPECT_EQ(viewDesc.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(viewDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    auto shader = pixelShader("float4 main(float4 p : SV_Position) : SV_Target { return float4(p.x / 4, 0.5, 0, 1); }");
    drawFullScreen(target.view.get(), 4, 4, shader.get());
    const std::vector<uint32_t> texels = pixels(target.texture->resource.get());
    ASSERT_EQ(texels.size(), 16u);
    EXPECT_PIXEL(texels[0], rgba(32, 128, 0));
    EXPECT_PIXEL(texels[15], rgba(223, 128, 0));
}

TEST_F(RenderTargetsZARNTest, RenderTextureViewsFollowTheType) {
    struct Case {
        TextureType type;
        uint32_t depth;
        D3D11_RTV_DIMENSION expected;
    };
    const Case cases[] = {
        {TextureType::Texture1D, 1, D3D11_RTV_DIMENSION_TEXTURE1D},
        {TextureType::Texture1DArray, 1, D3D11_RTV_DIMENSION_TEXTURE1DARRAY},
        {TextureType::Texture2DArray, 1, D3D11_RTV_DIMENSION_TEXTURE2DARRAY},
        {TextureType::Texture3D, 3, D3D11_RTV_DIMENSION_TEXTURE3D},
    };
    for (const Case& c : cases) {
        RenderTextureZARN target(describe(DXGI_FORMAT_R8G8B8A8_UNORM, c.type, "Typed", c.depth));
        target.create();
        ASSERT_TRUE(target.view) << int(c.type);
        D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
        target.view->GetDesc(&viewDesc);
        EXPECT_EQ(viewDesc.ViewDimension, c.expected) << int(c.type);
        if (c.type == TextureType::Texture3D) {
            EXPECT_EQ(viewDesc.Texture3D.WSize, 3u);
        }
    }
}

TEST_F(RenderTargetsZARNTest, CubeRenderTexturesAreUnsupported) {
    for (const TextureType type : {TextureType::TextureCube, TextureType::TextureCubeArray}) {
        RenderTextureZARN target(describe(DXGI_FORMAT_R8G8B8A8_UNORM, type, "Sky"));
        target.create();
        EXPECT_FALSE(target.view);
        EXPECT_FALSE(target.texture);
    }
    EXPECT_TRUE(log.contains("Render texture 'Sky' target unsupported")) << log.text();

    // Without a DXGI format nothing is made and nothing is logged.
    log.clear();
    RenderTextureZARN untranslatable({pixtype::Format::R8G8B8_UNORM, 4, 4, 1, TextureType::Texture2D,
                                      HashedString("Rgb")});
    untranslatable.create();
    EXPECT_FALSE(untranslatable.texture);
    EXPECT_EQ(log.text(), "");
}

TEST_F(RenderTargetsZARNTest, DepthTexturesAreReadThroughTheirReadableFormat) {
    struct Case {
        DXGI_FORMAT depth;
        DXGI_FORMAT readable;
    };
    auto shader = pixelShader(R"(
        Texture2D<float> depth : register(t0);
        float4 main(float4 p : SV_Position) : SV_Target { return float4(depth.Load(int3(p.xy, 0)), 0, 0, 1); })");
    for (const Case& c : {Case{DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT},
                          Case{DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM}}) {
        SCOPED_TRACE(c.depth);
        DepthStencilTextureZARN depth(describe(c.depth, TextureType::Texture2D, "Depth"));
        depth.create();
        ASSERT_TRUE(depth.view);
        ASSERT_TRUE(depth.texture);
        D3D11_DEPTH_STENCIL_VIEW_DESC depthDesc{};
        depth.view->GetDesc(&depthDesc);
        EXPECT_EQ(depthDesc.Format, c.depth);
        EXPECT_EQ(depthDesc.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2D);
        D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
        depth.texture->shaderResourceView->GetDesc(&viewDesc);
        EXPECT_EQ(viewDesc.Format, c.readable);

        immediate()->ClearDepthStencilView(depth.view.get(), D3D11_CLEAR_DEPTH, 0.25f, 0);
        RenderTextureZARN target(describe(DXGI_FORMAT_R8G8B8A8_UNORM, TextureType::Texture2D, "Reader"));
        target.create();
        ASSERT_TRUE(target.view);
        ID3D11ShaderResourceView* views[] = {depth.texture->shaderResourceView.get()};
        immediate()->PSSetShaderResources(0, 1, views);
        drawFullScreen(target.view.get(), 4, 4, shader.get());
        EXPECT_PIXEL(pixels(target.texture->resource.get()).at(5), rgba(64, 0, 0));
        ID3D11ShaderResourceView* none[] = {nullptr};
        immediate()->PSSetShaderResources(0, 1, none);
    }
}

TEST_F(RenderTargetsZARNTest, DepthTexturesNeedADepthFormatWithoutStencilAndAFlatType) {
    DepthStencilTextureZARN stencil(describe(DXGI_FORMAT_D24_UNORM_S8_UINT, TextureType::Texture2D, "Stencil"));
    stencil.create();
    EXPECT_FALSE(stencil.view);
    DepthStencilTextureZARN colour(describe(DXGI_FORMAT_R32_FLOAT, TextureType::Texture2D, "Colour"));
    colour.create();
    EXPECT_FALSE(colour.view);
    EXPECT_EQ(log.text(), "");

    for (const TextureType type : {TextureType::TextureCube, TextureType::Texture3D}) {
        DepthStencilTextureZARN unsupported(describe(DXGI_FORMAT_D32_FLOAT, type, "Shadow"));
        unsupported.create();
        EXPECT_FALSE(unsupported.view);
        EXPECT_FALSE(unsupported.texture);
    }
    EXPECT_TRUE(log.contains("Depth stencil texture 'Shadow' target unsupported")) << log.text();

    DepthStencilTextureZARN array(describe(DXGI_FORMAT_D16_UNORM, TextureType::Texture2DArray, "Layers"));
    array.create();
    ASSERT_TRUE(array.view);
    D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
    array.view->GetDesc(&desc);
    EXPECT_EQ(desc.ViewDimension, D3D11_DSV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(desc.Texture2DArray.ArraySize, 1u);
}

TEST_F(RenderTargetsZARNTest, TargetBindsViewsUpToItsLastAttachment) {
    auto first = std::make_shared<RenderTextureZARN>(describe(DXGI_FORMAT_R8G8B8A8_UNORM, TextureType::Texture2D, "A"));
    auto third = std::make_shared<RenderTextureZARN>(describe(DXGI_FORMAT_R8G8B8A8_UNORM, TextureType::Texture2D, "C"));
    auto depth = std::make_shared<DepthStencilTextureZARN>(describe(DXGI_FORMAT_D32_FLOAT, TextureType::Texture2D, "D"));
    first->create();
    third->create();
    depth->create();
    RenderTargetDesc desc;
    desc.colour[0] = first;
    desc.colour[2] = third;
    desc.depth = depth;
    const RenderTargetZARN target(desc);
    EXPECT_EQ(target.colourCount, 2u);
    EXPECT_EQ(target.colourViewCount, 3u);
    EXPECT_EQ(target.colourViews[0], first->view.get());
    EXPECT_EQ(target.colourViews[1], nullptr);
    EXPECT_EQ(target.colourViews[2], third->view.get());
    EXPECT_EQ(target.colourViews[3], nullptr);
    EXPECT_EQ(target.depthView, depth->view.get());

    const RenderTargetZARN empty(RenderTargetDesc{});
    EXPECT_EQ(empty.colourViewCount, 0u);
    EXPECT_EQ(empty.depthView, nullptr);
}

} // namespace
