#include "platform/d3d11/tests/GlTestUtil.h"

using namespace d3d11gl::test;

namespace {

class DrawTest : public GlTest {};

TEST_F(DrawTest, ClearsRenderTargetToColor)
{
    Target t = makeTarget();
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    context->ClearRenderTargetView(t.view.get(), color);
    EXPECT_EQ(pixel(t, 0, 0), rgba(255, 128, 0));
    EXPECT_EQ(pixel(t, 63, 63), rgba(255, 128, 0));
}

TEST_F(DrawTest, DrawsFullScreenTriangleWithPixelShaderColor)
{
    Target t = makeTarget();
    auto v = vs(fullScreenVs);
    auto p = ps("float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return float4(0, 1, 0, 1); }");
    const float black[4] = {0, 0, 0, 1};
    context->ClearRenderTargetView(t.view.get(), black);
    bindTarget(t);
    context->VSSetShader(v.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->Draw(3, 0);
    EXPECT_EQ(pixel(t, 0, 0), rgba(0, 255, 0));
    EXPECT_EQ(pixel(t, 63, 63), rgba(0, 255, 0));
}

} // namespace
