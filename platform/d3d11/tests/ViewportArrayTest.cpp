// Several viewports and scissor rectangles, drawn: a vertex stage's
// SV_ViewportArrayIndex picks the viewport a primitive is drawn through and
// the scissor rectangle it is cut by; RSSetViewports and RSSetScissorRects
// set the whole array, leaving those past their count unset.

#include "platform/d3d11/tests/GlTestUtil.h"

using namespace d3d11gl::test;

namespace {

// Instance i draws the full-screen triangle through viewport `i + first`, in
// a colour of its own.
const char* const viewportVs = R"(
uint first;
struct Out { float4 pos : SV_Position; float4 colour : COLOR0; uint viewport : SV_ViewportArrayIndex; };
Out main(uint id : SV_VertexID, uint instance : SV_InstanceID)
{
    static const float4 colours[4] = { float4(1, 0, 0, 1), float4(0, 1, 0, 1), float4(0, 0, 1, 1), float4(1, 1, 1, 1) };
    Out o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.viewport = instance + first;
    o.colour = colours[instance + first];
    return o;
}
)";

// The pixel stage returns the interpolated colour unchanged, so the colour at a pixel tells which
// instance, and so which viewport, drew it.
const char* const colourPs = "float4 main(float4 p : SV_Position, float4 c : COLOR0) : SV_Target { return c; }";

class ViewportArrayTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        // The target is 64 by 64, so four 32 by 32 viewports split it into quadrants, and two
        // scissor halves each cover 32 columns.
        target = makeTarget(64, 64);
        bindTarget(target);
        clear(target);
        vertex = vs(viewportVs);
        pixelShader = ps(colourPs);
    }

    // Draws `instances` triangles, the first through viewport `first`.
    void draw(UINT instances, uint32_t first = 0)
    {
        // Constant buffer sizes must be a multiple of 16 bytes, so `first` is padded with three
        // zero words. Only the first word reaches the shader's `first`.
        const uint32_t constants[4] = {first, 0, 0, 0};
        Com<ID3D11Buffer> cb = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants, sizeof constants);
        ID3D11Buffer* buffers[] = {cb.get()};
        context->VSSetConstantBuffers(0, 1, buffers);
        context->VSSetShader(vertex.get(), nullptr, 0);
        context->PSSetShader(pixelShader.get(), nullptr, 0);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        // No vertex buffer is bound, because positions come from SV_VertexID. Ids 0, 1 and 2 give
        // uv (0,0), (2,0) and (0,2). These map to clip positions (-1,1), (3,1) and (-1,-3), a
        // triangle covering the whole viewport.
        context->DrawInstanced(3, instances, 0, 0);
    }

    void setScissorTest()
    {
        // The seventh and eighth members switch on depth clipping and the scissor test. Culling is
        // off, so the triangle's winding does not matter.
        D3D11_RASTERIZER_DESC d{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
        ASSERT_EQ(device->CreateRasterizerState(&d, raster.out()), S_OK);
        context->RSSetState(raster.get());
    }

    Target target;
    Com<ID3D11VertexShader> vertex;
    Com<ID3D11PixelShader> pixelShader;
    Com<ID3D11RasterizerState> raster;
};

TEST_F(ViewportArrayTest, EachInstanceDrawsThroughTheViewportItsVertexStageNames)
{
    const D3D11_VIEWPORT quadrants[4] = {
        {0, 0, 32, 32, 0, 1}, {32, 0, 32, 32, 0, 1}, {0, 32, 32, 32, 0, 1}, {32, 32, 32, 32, 0, 1}};
    context->RSSetViewports(4, quadrants);
    draw(4);
    // Instance 0 names viewport 0, the top-left quadrant, and draws red. Each later instance moves
    // one quadrant along, with the next colour.
    EXPECT_EQ(pixel(target, 16, 16), rgba(255, 0, 0));
    EXPECT_EQ(pixel(target, 48, 16), rgba(0, 255, 0));
    EXPECT_EQ(pixel(target, 16, 48), rgba(0, 0, 255));
    EXPECT_EQ(pixel(target, 48, 48), rgba(255, 255, 255));
}

TEST_F(ViewportArrayTest, EachViewportIsCutByTheScissorRectangleOfItsIndex)
{
    setScissorTest();
    // Both viewports cover the whole target, so only the scissor rectangle of each index keeps the
    // two instances apart.
    const D3D11_VIEWPORT whole[2] = {{0, 0, 64, 64, 0, 1}, {0, 0, 64, 64, 0, 1}};
    const D3D11_RECT halves[2] = {{0, 0, 32, 64}, {32, 0, 64, 64}};
    context->RSSetViewports(2, whole);
    context->RSSetScissorRects(2, halves);
    draw(2);
    // Row 32 lies inside both scissor rectangles. Column 16 shows only instance 0, red, and column
    // 48 shows only instance 1, green.
    EXPECT_EQ(pixel(target, 16, 32), rgba(255, 0, 0));
    EXPECT_EQ(pixel(target, 48, 32), rgba(0, 255, 0));
}

TEST_F(ViewportArrayTest, AViewportPastTheCountOfTheLastCallIsUnset)
{
    const D3D11_VIEWPORT quadrants[2] = {{0, 0, 32, 32, 0, 1}, {32, 0, 32, 32, 0, 1}};
    context->RSSetViewports(2, quadrants);
    // This call sets only viewport 0, so viewport 1 from the previous call is expected to be
    // unset.
    context->RSSetViewports(1, quadrants);
    // A single instance with `first` 1 names viewport 1 and takes the green colour.
    draw(1, 1);
    // Nothing is expected where viewport 1 lay, and nothing in viewport 0's quadrant either, since
    // no instance named it.
    EXPECT_EQ(pixel(target, 48, 16), rgba(0, 0, 0));
    EXPECT_EQ(pixel(target, 16, 16), rgba(0, 0, 0));
}

} // namespace
