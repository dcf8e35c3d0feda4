#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace d3d11gl::test;
using ::testing::HasSubstr;

namespace {

// Triangles from a float3 POSITION buffer, coloured from cbuffer b0.
const char* const flatShader = R"(
cbuffer Draw : register(b0) { float4 color; };
float4 vsMain(float3 pos : POSITION) : SV_Position { return float4(pos, 1); }
float4 psMain(float4 pos : SV_Position) : SV_Target { return color; }
)";

class PipelineTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        Compiled code;
        flatVs = makeShader<ID3D11VertexShader>(flatShader, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader, &code);
        flatPs = makeShader<ID3D11PixelShader>(flatShader, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
        const D3D11_INPUT_ELEMENT_DESC element{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        ASSERT_EQ(device->CreateInputLayout(&element, 1, code.data(), code.size(), flatLayout.out()), S_OK);
        colorBuffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 16, D3D11_USAGE_DYNAMIC);
    }

    void setColor(float r, float g, float b, float a = 1)
    {
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(context->Map(colorBuffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        const float c[4] = {r, g, b, a};
        std::memcpy(m.pData, c, 16);
        context->Unmap(colorBuffer.get(), 0);
    }

    // A triangle covering the whole target at depth z, in Direct3D's
    // clockwise order (or the reverse).
    void drawFlat(float z, bool counterClockwise = false)
    {
        float v[] = {-1, 1, z, 3, 1, z, -1, -3, z};
        if (counterClockwise)
            std::swap(v[3], v[6]), std::swap(v[4], v[7]);
        auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, v, sizeof v);
        drawBuffer(vb.get(), 3);
    }

    void drawBuffer(ID3D11Buffer* vb, UINT count)
    {
        UINT stride = 12, offset = 0;
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetInputLayout(flatLayout.get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(flatVs.get(), nullptr, 0);
        context->PSSetShader(flatPs.get(), nullptr, 0);
        ID3D11Buffer* cbs[] = {colorBuffer.get()};
        context->PSSetConstantBuffers(0, 1, cbs);
        context->Draw(count, 0);
    }

    // Clears `t` and draws the three vertices of `vb`, of `stride` bytes
    // each, through `layout` and the two shaders.
    void drawTriangle(Target& t, ID3D11Buffer* vb, UINT stride, ID3D11InputLayout* layout, ID3D11VertexShader* vs,
        ID3D11PixelShader* ps)
    {
        const UINT offset = 0;
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetInputLayout(layout);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(ps, nullptr, 0);
        clear(t, 0, 0, 0, 0);
        context->Draw(3, 0);
    }

    struct DepthTarget {
        Com<ID3D11Texture2D> texture;
        Com<ID3D11DepthStencilView> view;
    };

    DepthTarget makeDepth(UINT w = 64, UINT h = 64)
    {
        DepthTarget d;
        D3D11_TEXTURE2D_DESC desc{w, h, 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, d.texture.out()), S_OK);
        D3D11_DEPTH_STENCIL_VIEW_DESC vd{};
        vd.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        vd.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        EXPECT_EQ(device->CreateDepthStencilView(d.texture.get(), &vd, d.view.out()), S_OK);
        context->ClearDepthStencilView(d.view.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
        return d;
    }

    // Draws the pixel stage `compiled` of `source` with its vertex stage
    // `vsMain` over a cleared 4x4 target; the colour of texel (1, 1).
    uint32_t drawLamps(const std::string& source, const Compiled& compiled)
    {
        auto v = makeShader<ID3D11VertexShader>(source.c_str(), "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
        Com<ID3D11PixelShader> p;
        EXPECT_EQ(device->CreatePixelShader(
                      compiled.code->GetBufferPointer(), compiled.code->GetBufferSize(), nullptr, p.out()),
            S_OK);
        Target t = makeTarget(4, 4);
        clear(t, 0, 0, 0, 0);
        bindTarget(t);
        drawBufferless(v.get(), p.get());
        return pixel(t, 1, 1);
    }

    Com<ID3D11VertexShader> flatVs;
    Com<ID3D11PixelShader> flatPs;
    Com<ID3D11InputLayout> flatLayout;
    Com<ID3D11Buffer> colorBuffer;
};

TEST_F(PipelineTest, DepthRunsFromZeroToOneAndClipsOutside)
{
    Target t = makeTarget();
    DepthTarget d = makeDepth();
    clear(t);
    bindTarget(t, d.view.get());
    setColor(1, 0, 0);
    drawFlat(0.5f);
    setColor(0, 1, 0);
    drawFlat(0.75f); // behind: LESS fails
    EXPECT_EQ(pixel(t, 10, 10), rgba(255, 0, 0));
    setColor(0, 0, 1);
    drawFlat(0.25f);
    EXPECT_EQ(pixel(t, 10, 10), rgba(0, 0, 255));
    setColor(1, 1, 0);
    drawFlat(-0.1f); // in front of the near plane: clipped, as OpenGL's -1..1 would not
    drawFlat(1.1f);
    EXPECT_EQ(pixel(t, 10, 10), rgba(0, 0, 255));
}

// A depth-only view cleared after a depth-stencil one (the window's main
// buffer, then a render target's depth texture) takes its own clear value.
TEST_F(PipelineTest, DepthOnlyClearAfterDepthStencilClearTakesEffect)
{
    DepthTarget first = makeDepth(); // D24S8, cleared with depth and stencil
    D3D11_TEXTURE2D_DESC desc{16, 16, 1, 1, DXGI_FORMAT_D32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
    Com<ID3D11Texture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, texture.out()), S_OK);
    Com<ID3D11DepthStencilView> view;
    ASSERT_EQ(device->CreateDepthStencilView(texture.get(), nullptr, view.out()), S_OK);
    context->ClearDepthStencilView(view.get(), D3D11_CLEAR_DEPTH, 0.75f, 0);
    Target t = makeTarget(16, 16);
    clear(t);
    bindTarget(t, view.get());
    setColor(1, 0, 0);
    drawFlat(0.5f); // LESS passes only against the cleared 0.75
    EXPECT_EQ(pixel(t, 4, 4), rgba(255, 0, 0));
}

// A depth buffer bound only as depth-stencil, made without initial data and
// cleared before its first use: whatever draws come before, a draw that
// tests depth or stencil sees the clear's values (Direct3D's clear sets
// every texel of the view; LESS passes a nearer depth, EQUAL the same
// stencil), for every format whose depth is a 32-bit float.
struct EarlyClearCase {
    const char* name;
    DXGI_FORMAT texture;
    DXGI_FORMAT view;
    bool stencil;      // the view has a stencil aspect
    UINT clearFlags;   // the first clear's
    bool untestedDraw; // a draw testing neither depth nor stencil comes first
};

void PrintTo(const EarlyClearCase& c, std::ostream* os) { *os << c.name; }

class EarlyClearTest : public PipelineTest, public ::testing::WithParamInterface<EarlyClearCase> {};

TEST_P(EarlyClearTest, DrawsTestAgainstTheClearedValues)
{
    const EarlyClearCase& c = GetParam();
    D3D11_TEXTURE2D_DESC desc{16, 16, 1, 1, c.texture, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
    Com<ID3D11Texture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, texture.out()), S_OK);
    D3D11_DEPTH_STENCIL_VIEW_DESC vd{};
    vd.Format = c.view;
    vd.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    Com<ID3D11DepthStencilView> view;
    ASSERT_EQ(device->CreateDepthStencilView(texture.get(), &vd, view.out()), S_OK);
    // A depth-only clear of a view with stencil leaves the stencil as it
    // was; a second clear then sets it.
    context->ClearDepthStencilView(view.get(), c.clearFlags, 0.5f, 3);
    if (c.stencil && !(c.clearFlags & D3D11_CLEAR_STENCIL))
        context->ClearDepthStencilView(view.get(), D3D11_CLEAR_STENCIL, 0.0f, 3);
    Target t = makeTarget(16, 16);
    clear(t);
    bindTarget(t, view.get());
    if (c.untestedDraw) {
        const D3D11_DEPTH_STENCIL_DESC off{FALSE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_ALWAYS, FALSE, 0xff, 0xff,
            {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS},
            {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS}};
        Com<ID3D11DepthStencilState> offState;
        ASSERT_EQ(device->CreateDepthStencilState(&off, offState.out()), S_OK);
        context->OMSetDepthStencilState(offState.get(), 0);
        setColor(0, 0, 1);
        drawFlat(0.9f);
        EXPECT_EQ(pixel(t, 4, 4), rgba(0, 0, 255));
        context->OMSetDepthStencilState(nullptr, 0);
    }
    setColor(0, 1, 0);
    drawFlat(0.75f); // behind the cleared 0.5: LESS fails
    setColor(1, 0, 0);
    drawFlat(0.25f); // in front: LESS passes and writes 0.25
    EXPECT_EQ(pixel(t, 4, 4), rgba(255, 0, 0));
    setColor(1, 1, 0);
    drawFlat(0.4f); // behind the written 0.25
    EXPECT_EQ(pixel(t, 4, 4), rgba(255, 0, 0));
    if (!c.stencil)
        return;
    D3D11_DEPTH_STENCIL_DESC equal{FALSE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, TRUE, 0xff, 0xff,
        {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_EQUAL},
        {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_EQUAL}};
    Com<ID3D11DepthStencilState> equalState;
    ASSERT_EQ(device->CreateDepthStencilState(&equal, equalState.out()), S_OK);
    context->OMSetDepthStencilState(equalState.get(), 2);
    setColor(0, 1, 1);
    drawFlat(0.5f); // stencil 3 is not 2
    EXPECT_EQ(pixel(t, 4, 4), rgba(255, 0, 0));
    context->OMSetDepthStencilState(equalState.get(), 3);
    setColor(1, 0, 1);
    drawFlat(0.5f);
    EXPECT_EQ(pixel(t, 4, 4), rgba(255, 0, 255));
}

constexpr UINT kDepthAndStencil = D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL;

INSTANTIATE_TEST_SUITE_P(Formats, EarlyClearTest,
    ::testing::Values(
        EarlyClearCase{"D32Float", DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_D32_FLOAT, false, D3D11_CLEAR_DEPTH, false},
        EarlyClearCase{"D32FloatAfterUntestedDraw", DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_D32_FLOAT, false, D3D11_CLEAR_DEPTH, true},
        EarlyClearCase{"R32TypelessAsD32Float", DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, false, kDepthAndStencil, true},
        EarlyClearCase{"D32FloatS8", DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, true, kDepthAndStencil, false},
        EarlyClearCase{"D32FloatS8AfterUntestedDraw", DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, true,
            kDepthAndStencil, true},
        EarlyClearCase{"D32FloatS8DepthOnlyClear", DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, true,
            D3D11_CLEAR_DEPTH, true},
        EarlyClearCase{"R32G8X24TypelessAsD32FloatS8", DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_D32_FLOAT_S8X24_UINT, true,
            kDepthAndStencil, true},
        EarlyClearCase{"D24S8", DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, true, kDepthAndStencil, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CullCase {
    const char* name;
    D3D11_CULL_MODE cull;
    BOOL frontCounterClockwise;
    bool counterClockwiseTriangle;
    bool drawn;
};

class CullTest : public PipelineTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(CullTest, CullsAsDirect3DDoes)
{
    const CullCase& c = GetParam();
    D3D11_RASTERIZER_DESC rd{D3D11_FILL_SOLID, c.cull, c.frontCounterClockwise, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    Com<ID3D11RasterizerState> rs;
    ASSERT_EQ(device->CreateRasterizerState(&rd, rs.out()), S_OK);
    Target t = makeTarget(8, 8);
    clear(t);
    bindTarget(t);
    context->RSSetState(rs.get());
    setColor(1, 1, 1);
    drawFlat(0.5f, c.counterClockwiseTriangle);
    EXPECT_EQ(pixel(t, 2, 2), c.drawn ? rgba(255, 255, 255) : rgba(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, CullTest,
    ::testing::Values(CullCase{"BackCullKeepsClockwise", D3D11_CULL_BACK, FALSE, false, true},
        CullCase{"BackCullDropsCounterClockwise", D3D11_CULL_BACK, FALSE, true, false},
        CullCase{"FrontCullDropsClockwise", D3D11_CULL_FRONT, FALSE, false, false},
        CullCase{"FrontCounterClockwiseFlipsFront", D3D11_CULL_BACK, TRUE, false, false},
        CullCase{"NoCullKeepsBoth", D3D11_CULL_NONE, FALSE, true, true}),
    [](const ::testing::TestParamInfo<CullCase>& info) { return std::string(info.param.name); });

TEST_F(PipelineTest, BlendsSourceOverDestinationAndMasksChannels)
{
    D3D11_BLEND_DESC bd{};
    bd.RenderTarget[0] = {TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
        D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    Com<ID3D11BlendState> over;
    ASSERT_EQ(device->CreateBlendState(&bd, over.out()), S_OK);
    bd.RenderTarget[0].BlendEnable = FALSE;
    bd.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_GREEN;
    Com<ID3D11BlendState> greenOnly;
    ASSERT_EQ(device->CreateBlendState(&bd, greenOnly.out()), S_OK);

    Target t = makeTarget(8, 8);
    clear(t, 0, 0, 1, 1);
    bindTarget(t);
    context->OMSetBlendState(over.get(), nullptr, 0xffffffff);
    setColor(1, 0, 0, 0.5f);
    drawFlat(0.5f);
    EXPECT_PIXEL(pixel(t, 2, 2), rgba(128, 0, 128, 128));
    context->OMSetBlendState(greenOnly.get(), nullptr, 0xffffffff);
    setColor(1, 1, 1, 1);
    drawFlat(0.5f);
    EXPECT_PIXEL(pixel(t, 2, 2), rgba(128, 255, 128, 128));
}

TEST_F(PipelineTest, StencilMarksThenMasksADraw)
{
    Target t = makeTarget();
    DepthTarget d = makeDepth();
    clear(t);
    bindTarget(t, d.view.get());
    D3D11_DEPTH_STENCIL_DESC mark{FALSE, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, TRUE, 0xff, 0xff,
        {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_REPLACE, D3D11_COMPARISON_ALWAYS},
        {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_REPLACE, D3D11_COMPARISON_ALWAYS}};
    D3D11_DEPTH_STENCIL_DESC test = mark;
    test.FrontFace = test.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_EQUAL};
    Com<ID3D11DepthStencilState> markState, testState;
    ASSERT_EQ(device->CreateDepthStencilState(&mark, markState.out()), S_OK);
    ASSERT_EQ(device->CreateDepthStencilState(&test, testState.out()), S_OK);
    D3D11_RASTERIZER_DESC rd{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
    Com<ID3D11RasterizerState> scissored;
    ASSERT_EQ(device->CreateRasterizerState(&rd, scissored.out()), S_OK);
    D3D11_BLEND_DESC bd{};
    bd.RenderTarget[0] = {FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0};
    Com<ID3D11BlendState> noColor;
    ASSERT_EQ(device->CreateBlendState(&bd, noColor.out()), S_OK);

    const D3D11_RECT leftHalf{0, 0, 32, 64};
    context->RSSetScissorRects(1, &leftHalf);
    context->RSSetState(scissored.get());
    context->OMSetDepthStencilState(markState.get(), 1);
    context->OMSetBlendState(noColor.get(), nullptr, 0xffffffff);
    setColor(0, 1, 0);
    drawFlat(0.5f);
    context->RSSetState(nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xffffffff);
    context->OMSetDepthStencilState(testState.get(), 1);
    setColor(1, 0, 0);
    drawFlat(0.5f);
    EXPECT_EQ(pixel(t, 8, 30), rgba(255, 0, 0));
    EXPECT_EQ(pixel(t, 50, 30), rgba(0, 0, 0));
}

TEST_F(PipelineTest, MapWriteDiscardBetweenDrawsKeepsEachDrawsValues)
{
    // float2 scale[2] then a float3 packed into the array's last register:
    // the repacked copy must follow every map.
    const char* source = R"(
cbuffer Draw : register(b0) { float scale[2]; float3 color; };
float4 main(float4 pos : SV_Position) : SV_Target { return float4(color * scale[1], 1); }
)";
    auto p = ps(source);
    auto cb = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, 32, D3D11_USAGE_DYNAMIC);
    Target t = makeTarget();
    clear(t);
    bindTarget(t);
    ID3D11Buffer* cbs[] = {cb.get()};
    context->PSSetConstantBuffers(0, 1, cbs);
    const float colors[2][3] = {{1, 0, 0}, {0, 1, 0}};
    for (int half = 0; half < 2; ++half) {
        D3D11_MAPPED_SUBRESOURCE m{};
        ASSERT_EQ(context->Map(cb.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        EXPECT_EQ(m.RowPitch, 32u);
        float data[8] = {0, 0, 0, 0, 1, colors[half][0], colors[half][1], colors[half][2]};
        std::memcpy(m.pData, data, sizeof data);
        context->Unmap(cb.get(), 0);
        D3D11_VIEWPORT vp{half * 32.0f, 0, 32, 64, 0, 1};
        context->RSSetViewports(1, &vp);
        fullScreen(p.get());
    }
    EXPECT_EQ(pixel(t, 10, 10), rgba(255, 0, 0));
    EXPECT_EQ(pixel(t, 50, 10), rgba(0, 255, 0));
}

TEST_F(PipelineTest, RendersToATextureThenSamplesIt)
{
    Target first = makeTarget(16, 16);
    clear(first, 1, 0, 0, 1);
    bindTarget(first);
    D3D11_VIEWPORT topLeft{0, 0, 8, 8, 0, 1};
    context->RSSetViewports(1, &topLeft);
    setColor(0, 1, 0);
    drawFlat(0.5f);

    auto p = ps("Texture2D tex : register(t0); SamplerState samp : register(s0);\n"
                "float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return tex.Sample(samp, uv); }");
    auto sampler = pointSampler();
    Target second = makeTarget(16, 16);
    bindTarget(second);
    ID3D11ShaderResourceView* views[] = {first.srv.get()};
    context->PSSetShaderResources(0, 1, views);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    context->PSSetSamplers(0, 1, samplers);
    fullScreen(p.get());
    EXPECT_EQ(pixel(second, 2, 2), rgba(0, 255, 0));
    EXPECT_EQ(pixel(second, 12, 2), rgba(255, 0, 0));
    EXPECT_EQ(pixel(second, 2, 12), rgba(255, 0, 0));
}

TEST_F(PipelineTest, DrawsIndexedInstancesWithPerInstanceData)
{
    const char* source = R"(
struct VOut { float4 pos : SV_Position; float4 color : COLOR0; };
VOut vsMain(float2 pos : POSITION, float2 offset : OFFSET, uint instance : SV_InstanceID)
{
    VOut o;
    o.pos = float4(pos + offset, 0.5, 1);
    o.color = float4(instance == 0 || instance == 2, instance == 1 || instance == 2, instance == 3, 1);
    return o;
}
float4 psMain(VOut i) : SV_Target { return i.color; }
)";
    Compiled code;
    auto v = makeShader<ID3D11VertexShader>(source, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader, &code);
    auto p = makeShader<ID3D11PixelShader>(source, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"OFFSET", 0, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1}};
    Com<ID3D11InputLayout> layout;
    ASSERT_EQ(device->CreateInputLayout(elements, 2, code.data(), code.size(), layout.out()), S_OK);
    const float quad[] = {-0.25f, 0.25f, 0.25f, 0.25f, -0.25f, -0.25f, 0.25f, -0.25f};
    const float offsets[] = {-0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f};
    const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
    auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, quad, sizeof quad);
    auto instances = makeBuffer(D3D11_BIND_VERTEX_BUFFER, offsets, sizeof offsets);
    auto ib = makeBuffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof indices);
    Target t = makeTarget();
    clear(t);
    bindTarget(t);
    ID3D11Buffer* vbs[] = {vb.get(), instances.get()};
    const UINT strides[] = {8, 8}, zero[] = {0, 0};
    context->IASetVertexBuffers(0, 2, vbs, strides, zero);
    context->IASetIndexBuffer(ib.get(), DXGI_FORMAT_R32_UINT, 0);
    context->IASetInputLayout(layout.get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(v.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->DrawIndexedInstanced(6, 4, 0, 0, 0);
    EXPECT_EQ(pixel(t, 16, 16), rgba(255, 0, 0));
    EXPECT_EQ(pixel(t, 48, 16), rgba(0, 255, 0));
    EXPECT_EQ(pixel(t, 16, 48), rgba(255, 255, 0));
    EXPECT_EQ(pixel(t, 48, 48), rgba(0, 0, 255));
    EXPECT_EQ(pixel(t, 32, 32), rgba(0, 0, 0));
}

// A layout is matched against the vertex shader of each draw, not the one it
// was created with: the second shader declares its inputs in another order
// (other attribute locations) and one the layout does not give.
TEST_F(PipelineTest, InputLayoutFeedsEachVertexShaderBySemantic)
{
    const char* source = R"(
struct VOut { float4 pos : SV_Position; float4 color : COLOR0; };
VOut vsCreating(float2 pos : POSITION, float4 color : COLOR0)
{
    VOut o;
    o.pos = float4(pos, 0.5, 1);
    o.color = color;
    return o;
}
VOut vsOther(float4 tangent : TANGENT, float4 color : COLOR0, float2 pos : POSITION)
{
    VOut o;
    o.pos = float4(pos, 0.5, 1);
    o.color = float4(color.rg, tangent.w, tangent.x + color.a - 1);
    return o;
}
float4 psMain(VOut i) : SV_Target { return i.color; }
)";
    Compiled code;
    auto creating = makeShader<ID3D11VertexShader>(source, "vsCreating", "vs_5_0", &ID3D11Device::CreateVertexShader, &code);
    auto other = makeShader<ID3D11VertexShader>(source, "vsOther", "vs_5_0", &ID3D11Device::CreateVertexShader);
    auto p = makeShader<ID3D11PixelShader>(source, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    // B8G8R8X8: blue, green, red, and a fourth byte that is not alpha.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_B8G8R8X8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    Com<ID3D11InputLayout> layout;
    ASSERT_EQ(device->CreateInputLayout(elements, 2, code.data(), code.size(), layout.out()), S_OK);
    struct Vertex {
        float pos[2];
        uint8_t bgrx[4];
    };
    const Vertex v[] = {{{-1, 1}, {0, 128, 255, 0}}, {{3, 1}, {0, 128, 255, 0}}, {{-1, -3}, {0, 128, 255, 0}}};
    auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, v, sizeof v);
    Target t = makeTarget(4, 4);
    bindTarget(t);
    drawTriangle(t, vb.get(), sizeof(Vertex), layout.get(), creating.get(), p.get());
    EXPECT_PIXEL(pixel(t, 1, 1), rgba(255, 128, 0, 255));
    // TANGENT is absent and reads (0, 0, 0, 1).
    drawTriangle(t, vb.get(), sizeof(Vertex), layout.get(), other.get(), p.get());
    EXPECT_PIXEL(pixel(t, 1, 1), rgba(255, 128, 255, 0));
}

// A semantic on a structure input gives its members TEXCOORD0, TEXCOORD1:
// the layout feeds them by those names.
TEST_F(PipelineTest, InputLayoutFeedsTheMembersOfAStructureUnderOneSemantic)
{
    const char* source = R"(
struct VIn { float2 pos; float4 colour; };
struct VOut { float4 pos : SV_Position; float4 color : COLOR0; };
VOut vsMain(VIn v : TEXCOORD)
{
    VOut o;
    o.pos = float4(v.pos, 0.5, 1);
    o.color = v.colour;
    return o;
}
float4 psMain(VOut i) : SV_Target { return i.color; }
)";
    Compiled code;
    auto v = makeShader<ID3D11VertexShader>(source, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader, &code);
    auto p = makeShader<ID3D11PixelShader>(source, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    Com<ID3D11InputLayout> layout;
    ASSERT_EQ(device->CreateInputLayout(elements, 2, code.data(), code.size(), layout.out()), S_OK);
    struct Vertex {
        float pos[2];
        float colour[4];
    };
    const Vertex vertices[] = {
        {{-1, 1}, {1, 0.5f, 0, 1}}, {{3, 1}, {1, 0.5f, 0, 1}}, {{-1, -3}, {1, 0.5f, 0, 1}}};
    auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, vertices, sizeof vertices);
    Target t = makeTarget(4, 4);
    bindTarget(t);
    drawTriangle(t, vb.get(), sizeof(Vertex), layout.get(), v.get(), p.get());
    EXPECT_PIXEL(pixel(t, 1, 1), rgba(255, 128, 0, 255));
}

// A matrix input takes one element per register, WORLD0 to WORLDn: a column
// of the matrix each by default, a row each when it is row_major. The
// pixel shows row 1 of the matrix the layout fed, which reads otherwise
// when the registers are taken the other way round or only the first is fed.
struct MatrixInputCase {
    const char* name;
    const char* matrix; // member of VIn after `float2 pos`
    const char* color;  // of row 1 of the matrix
    UINT registers;
    DXGI_FORMAT format; // of each register's element
    bool perInstance;
    UINT expected;           // rgba of the pixel
    const char* before = ""; // pragmas and typedefs before VIn
    const char* parameters = "VIn v";
};

void PrintTo(const MatrixInputCase& c, std::ostream* out) { *out << c.name; }

class MatrixInputTest : public PipelineTest, public ::testing::WithParamInterface<MatrixInputCase> {};

TEST_P(MatrixInputTest, EachRegisterFeedsItsColumnOrRow)
{
    const MatrixInputCase& e = GetParam();
    const std::string source = std::string(e.before) + "struct VIn { float2 pos : POSITION; " + e.matrix + " };" + R"(
struct VOut { float4 pos : SV_Position; float4 color : COLOR0; };
VOut vsMain(PARAMETERS)
{
    VOut o;
    o.pos = float4(v.pos, 0.5, 1);
    o.color = COLOR;
    return o;
}
float4 psMain(VOut i) : SV_Target { return i.color; }
)";
    const D3D_SHADER_MACRO defines[] = {{"COLOR", e.color}, {"PARAMETERS", e.parameters}, {nullptr, nullptr}};
    Compiled code = compileHlsl(source, "vsMain", "vs_5_0", "test.hlsl", defines);
    ASSERT_EQ(code.result, S_OK) << code.messages;
    Com<ID3D11VertexShader> v;
    ASSERT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, v.out()), S_OK);
    Compiled pixelCode = compileHlsl(source, "psMain", "ps_5_0", "test.hlsl", defines);
    ASSERT_EQ(pixelCode.result, S_OK) << pixelCode.messages;
    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, p.out()), S_OK);
    const D3D11_INPUT_CLASSIFICATION matrixClass =
        e.perInstance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA;
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    for (UINT k = 0; k < e.registers; ++k)
        elements.push_back({"WORLD", k, e.format, 1, 16 * k, matrixClass, e.perInstance ? 1u : 0u});
    Com<ID3D11InputLayout> layout;
    ASSERT_EQ(
        device->CreateInputLayout(elements.data(), UINT(elements.size()), code.data(), code.size(), layout.out()),
        S_OK);
    const float positions[] = {-1, 1, 3, 1, -1, -3};
    // Register k holds the values 4k to 4k + 3, in fifteenths.
    float registers[3][16] = {};
    for (auto& copy : registers)
        for (int i = 0; i < 16; ++i)
            copy[i] = float(i) / 15;
    auto pb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, positions, sizeof positions);
    auto mb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, registers, sizeof registers);
    Target t = makeTarget(4, 4);
    bindTarget(t);
    ID3D11Buffer* vbs[] = {pb.get(), mb.get()};
    const UINT strides[] = {8, 64}, offsets[] = {0, 0};
    context->IASetVertexBuffers(0, 2, vbs, strides, offsets);
    context->IASetInputLayout(layout.get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(v.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    clear(t, 0, 0, 0, 0);
    context->DrawInstanced(3, 1, 0, 0);
    EXPECT_PIXEL(pixel(t, 1, 1), e.expected);
}

// Row 1 of the default packing: the second value of each register,
// 1, 5, 9, 13 fifteenths; of row_major: the second register, 4 to 7.
const UINT kSecondValues = rgba(17, 85, 153, 221);
const UINT kSecondRegister = rgba(68, 85, 102, 119);
const DXGI_FORMAT kFloat4 = DXGI_FORMAT_R32G32B32A32_FLOAT;

INSTANTIATE_TEST_SUITE_P(Packings, MatrixInputTest,
    ::testing::Values(
        MatrixInputCase{"PerInstanceWorldMatrix", "float4x4 m : WORLD;", "v.m[1]", 4, kFloat4, true, kSecondValues},
        MatrixInputCase{"PerVertexWorldMatrix", "float4x4 m : WORLD;", "v.m[1]", 4, kFloat4, false, kSecondValues},
        MatrixInputCase{"ColumnMajorDeclared", "column_major float4x4 m : WORLD;", "v.m[1]", 4, kFloat4, true,
            kSecondValues},
        MatrixInputCase{"RowMajorDeclared", "row_major float4x4 m : WORLD;", "v.m[1]", 4, kFloat4, true,
            kSecondRegister},
        MatrixInputCase{"RowMajorByPragma", "float4x4 m : WORLD;", "v.m[1]", 4, kFloat4, true, kSecondRegister,
            "#pragma pack_matrix(row_major)\n"},
        MatrixInputCase{"ColumnMajorByPragma", "float4x4 m : WORLD;", "v.m[1]", 4, kFloat4, true, kSecondValues,
            "#pragma pack_matrix(row_major)\n#pragma pack_matrix(column_major)\n"},
        MatrixInputCase{"RowMajorTypedef", "RowMatrix m : WORLD;", "v.m[1]", 4, kFloat4, true, kSecondRegister,
            "typedef row_major float4x4 RowMatrix;\n"},
        // Four rows of three columns: three registers of four values.
        MatrixInputCase{"FourRowsThreeColumns", "float4x3 m : WORLD;", "float4(v.m[1], 1)", 3, kFloat4, true,
            rgba(17, 85, 153, 255)},
        MatrixInputCase{"FourRowsThreeColumnsRowMajor", "row_major float4x3 m : WORLD;", "float4(v.m[1], 1)", 4,
            DXGI_FORMAT_R32G32B32_FLOAT, true, rgba(68, 85, 102, 255)},
        // Three rows of four columns: four registers of three values.
        MatrixInputCase{"ThreeRowsFourColumns", "float3x4 m : WORLD;", "v.m[1]", 4, DXGI_FORMAT_R32G32B32_FLOAT, true,
            kSecondValues},
        MatrixInputCase{"ThreeRowsFourColumnsRowMajor", "row_major float3x4 m : WORLD;", "v.m[1]", 3, kFloat4, true,
            kSecondRegister},
        // An array of two: registers 0 to 3 and 4 to 7, which the buffer fills alike.
        MatrixInputCase{"ArrayOfMatrices", "float4x4 m[2] : WORLD;", "v.m[1][1]", 8, kFloat4, true, kSecondValues},
        // One row of four columns: a register of one value per column.
        MatrixInputCase{"OneRowFourColumns", "float1x4 m : WORLD;", "(float4)v.m", 4, DXGI_FORMAT_R32_FLOAT, true,
            rgba(0, 68, 136, 204)},
        MatrixInputCase{"ParameterBesideAStructure", "", "world[1]", 4, kFloat4, true, kSecondValues, "",
            "VIn v, float4x4 world : WORLD"}),
    [](const ::testing::TestParamInfo<MatrixInputCase>& info) { return std::string(info.param.name); });

// A matrix between the stages takes its registers' semantic indices: the
// member after a float3x4 of a structure under TEXCOORD0 is TEXCOORD4, what
// ever the pixel stage declares it in.
TEST_F(PipelineTest, MatrixOutputTakesTheSemanticIndicesOfItsRegisters)
{
    const char* source = R"(
struct VOut { float3x4 m; float4 colour; };
void vsMain(float2 pos : POSITION, out VOut o : TEXCOORD0, out float4 p : SV_Position)
{
    p = float4(pos, 0.5, 1);
    o.m = float3x4(0, 0.2, 0, 0, 0, 0, 0.4, 0, 0, 0, 0, 0.6);
    o.colour = float4(0.2, 0, 0, 0.2);
}
float4 psMain(float4 p : SV_Position, float3x4 m : TEXCOORD0, float4 colour : TEXCOORD4) : SV_Target
{
    return colour + float4(m[0].y, m[1].z, m[2].w, 0);
}
)";
    Compiled code;
    auto v = makeShader<ID3D11VertexShader>(source, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader, &code);
    auto p = makeShader<ID3D11PixelShader>(source, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    const D3D11_INPUT_ELEMENT_DESC element{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    Com<ID3D11InputLayout> layout;
    ASSERT_EQ(device->CreateInputLayout(&element, 1, code.data(), code.size(), layout.out()), S_OK);
    const float positions[] = {-1, 1, 3, 1, -1, -3};
    auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, positions, sizeof positions);
    Target t = makeTarget(4, 4);
    bindTarget(t);
    drawTriangle(t, vb.get(), 8, layout.get(), v.get(), p.get());
    EXPECT_PIXEL(pixel(t, 1, 1), rgba(102, 102, 153, 51));
}

// Direct3D links the stages register by register: a stage may read fewer
// components of an output than were written, or more (the others are
// undefined), and takes an integer register's bits as they are; an input
// no stage writes is undefined.
TEST_F(PipelineTest, StageReadsAnOutputOfAnotherWidthRegisterByRegister)
{
    struct Case {
        const char* name;
        const char* written; // the vertex stage's output under TEXCOORD0, and its value
        const char* read;    // the pixel stage's input under TEXCOORD0
        const char* colour;  // of the input `t`
        UINT expected;
    };
    const Case cases[] = {
        {"two of four", "float4 t : TEXCOORD0; ... o.t = float4(0.2, 0.4, 0.6, 0.8);", "float2 t : TEXCOORD0",
            "float4(t, 0, 1)", rgba(51, 102, 0, 255)},
        {"three of four", "float4 t : TEXCOORD0; ... o.t = float4(0.2, 0.4, 0.6, 0.8);", "float3 t : TEXCOORD0",
            "float4(t, 1)", rgba(51, 102, 153, 255)},
        {"one of three", "float3 t : TEXCOORD0; ... o.t = float3(0.2, 0.4, 0.6);", "float t : TEXCOORD0",
            "float4(t, t, t, 1)", rgba(51, 51, 51, 255)},
        {"the two written of four read", "float2 t : TEXCOORD0; ... o.t = float2(0.2, 0.4);",
            "float4 t : TEXCOORD0", "float4(t.xy, 0, 1)", rgba(51, 102, 0, 255)},
        {"one unsigned of two", "nointerpolation uint2 t : TEXCOORD0; ... o.t = uint2(51, 7);",
            "nointerpolation uint t : TEXCOORD0", "float4(t / 255.0, 0, 0, 1)", rgba(51, 0, 0, 255)},
        {"an integer's bits as a float", "nointerpolation int t : TEXCOORD0; ... o.t = asint(0.4f);",
            "nointerpolation float t : TEXCOORD0", "float4(t, 0, 0, 1)", rgba(102, 0, 0, 255)},
        {"two of another width, the later semantic first",
            "float4 t : TEXCOORD0; float4 c : COLOR0; ... o.t = float4(0.2, 0.4, 0.6, 0.8); o.c = 0.6;",
            "float2 t : TEXCOORD0, float3 c : COLOR0", "float4(t, c.z, 1)", rgba(51, 102, 153, 255)},
        // An input the vertex stage does not write is undefined in Direct3D:
        // it reads 0 here, and the stages still draw.
        {"one not written", "float4 t : TEXCOORD0; ... o.t = float4(0.2, 0.4, 0.6, 0.8);",
            "float4 t : TEXCOORD0, float4 n : NORMAL0, nointerpolation uint k : INDEX3",
            "float4(t.xy, n.x + k + 0.5, 1)", rgba(51, 102, 128, 255)},
    };
    const float positions[] = {-1, 1, 3, 1, -1, -3};
    auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, positions, sizeof positions);
    const D3D11_INPUT_ELEMENT_DESC element{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = c.written;
        const size_t split = written.find(" ... ");
        const std::string source = "struct VOut { float4 p : SV_Position; " + written.substr(0, split) + R"( };
VOut vsMain(float2 pos : POSITION)
{
    VOut o;
    o.p = float4(pos, 0.5, 1);
    )" + written.substr(split + 5) + R"(
    return o;
}
float4 psMain(float4 p : SV_Position, )" + c.read + ") : SV_Target { return " + c.colour + "; }\n";
        Compiled code;
        auto v = makeShader<ID3D11VertexShader>(source.c_str(), "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader, &code);
        auto ps = makeShader<ID3D11PixelShader>(source.c_str(), "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
        Com<ID3D11InputLayout> layout;
        ASSERT_EQ(device->CreateInputLayout(&element, 1, code.data(), code.size(), layout.out()), S_OK);
        Target t = makeTarget(4, 4);
        bindTarget(t);
        drawTriangle(t, vb.get(), 8, layout.get(), v.get(), ps.get());
        EXPECT_PIXEL(pixel(t, 1, 1), c.expected);
    }
}

// The same for the control points of a patch, into the hull stage and out
// of it.
TEST_F(PipelineTest, TessellationStagesReadOutputsOfAnotherWidth)
{
    const char* source = R"(
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VOut vsMain(uint id : SV_VertexID)
{
    VOut o;
    float2 uv = float2(id == 1 ? 1 : 0, id == 2 ? 1 : 0);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.uv = float2(0.2, 0.4);
    return o;
}
struct HIn { float4 pos : POSITION; float4 uv : TEXCOORD0; };
struct CP { float4 pos : CLIPPOSITION; float2 uv : TEXCOORD0; };
struct DIn { float4 pos : CLIPPOSITION; float4 uv : TEXCOORD0; };
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
Patch patchMain(InputPatch<HIn, 3> ip)
{
    Patch p;
    p.edges[0] = p.edges[1] = p.edges[2] = 2;
    p.inside = 2;
    return p;
}
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("patchMain")]
CP hsMain(InputPatch<HIn, 3> ip, uint id : SV_OutputControlPointID)
{
    CP o;
    o.pos = ip[id].pos;
    o.uv = ip[id].uv.xy + ip[id].uv.zw;
    return o;
}
struct DOut { float4 pos : SV_Position; float4 color : COLOR0; };
[domain("tri")]
DOut dsMain(Patch p, float3 bary : SV_DomainLocation, const OutputPatch<DIn, 3> cp)
{
    DOut o;
    o.pos = cp[0].pos * bary.x + cp[1].pos * bary.y + cp[2].pos * bary.z;
    o.color = float4(cp[0].uv.xy, cp[1].uv.z + cp[2].uv.w, 1);
    return o;
}
float4 psMain(DOut i) : SV_Target { return i.color; }
)";
    auto v = makeShader<ID3D11VertexShader>(source, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
    auto h = makeShader<ID3D11HullShader>(source, "hsMain", "hs_5_0", &ID3D11Device::CreateHullShader);
    auto d = makeShader<ID3D11DomainShader>(source, "dsMain", "ds_5_0", &ID3D11Device::CreateDomainShader);
    auto p = makeShader<ID3D11PixelShader>(source, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    Target t = makeTarget(8, 8);
    clear(t);
    bindTarget(t);
    context->VSSetShader(v.get(), nullptr, 0);
    context->HSSetShader(h.get(), nullptr, 0);
    context->DSSetShader(d.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST);
    context->Draw(3, 0);
    EXPECT_PIXEL(pixel(t, 1, 1), rgba(51, 102, 0, 255));
}

// Lighting by LAMPS lamps with soft shadows of 128 taps each, the shadow
// map of each lamp an element of an array of textures chosen in a loop. The
// OpenGL driver on this machine (llvmpipe with LLVM 15) crashes building the
// machine code of such a choice at run time, which it does at the first draw.
const char* const kDriverCrasher = R"(
SamplerState wrapSampler : register(s0);
SamplerState clampSampler : register(s1);
SamplerComparisonState depthTest : register(s3);
TextureCube radianceMap : register(t10);
TextureCube irradianceMap : register(t12);
Texture2D lookupTable : register(t13);
Texture2D depthMaps[LAMPS] : register(t15);
struct Lamp
{
    float3 colour;
    float nearFade;
    float3 axis;
    float farFade;
    float3 origin;
    float coneExponent;
    uint flags;
    float size;
    float4x4 toDepth;
    float4x4 fromDepth;
};
cbuffer Frame : register(b1)
{
    float3 viewer;
    float ambientScale;
    Lamp lamps[LAMPS];
};
cbuffer Surface : register(b0)
{
    int hasOpacity;
};
static const float2 ring[128] = { RING };
float3 reflectance(float3 base, float cosine)
{
    return base + (1.0 - base) * pow(2.0, (-5.5 * cosine - 7.0) * cosine);
}
float3 ambient(float3 colour, float3 n, float3 v, float occlusion, float metal, float rough)
{
    float3 base = lerp(0.04, colour, metal);
    float3 diffuse = lerp(1.0 - reflectance(base, max(0.0, dot(n, v))), 0.0, metal) * colour
        * irradianceMap.SampleLevel(wrapSampler, n, 0).rgb;
    float2 lookup = lookupTable.SampleLevel(clampSampler, float2(dot(n, v), 1.0 - rough), 0.0).rg;
    float3 specular = (base * lookup.x + lookup.y) * radianceMap.SampleLevel(wrapSampler, reflect(-v, n), 2 + rough * 5.0).rgb;
    return (diffuse + specular) * occlusion;
}
float distribution(float cosine, float rough, float widened)
{
    float a = rough * rough;
    float d = cosine * cosine * (a * a - 1.0) + 1.0;
    return widened * widened / (3.14159 * d * d);
}
float visibility(float a, float b, float rough)
{
    float k = (rough + 1.0) * (rough + 1.0) / 8.0;
    return a / (a * (1.0 - k) + k) * (b / (b * (1.0 - k) + k));
}
float viewDepth(float depth, float4x4 fromDepth)
{
    float4 p = mul(float4(0, 0, depth, 1), fromDepth);
    return p.z / p.w;
}
float filtered(float2 uv, float depth, float radius, Texture2D map)
{
    float sum = 0.0;
    for (int i = 0; i < 128; ++i)
        sum += map.SampleCmpLevelZero(depthTest, uv + ring[i] * radius, depth);
    return sum / 128;
}
float softShadow(float2 uv, float depth, Texture2D map, float4x4 fromDepth, float size)
{
    float receiver = viewDepth(depth, fromDepth);
    float blocker = 0;
    float ratio = (receiver - blocker) / blocker;
    return filtered(uv, depth, ratio * size / 0.34641 * (0.1 / receiver), map);
}
float3 lampLight(Lamp lamp, float3 target, float3 p, Texture2D map)
{
    float3 toLamp = lamp.flags & 1 ? -lamp.axis : target - p;
    float distance = length(toLamp);
    float cone = lamp.flags & 4 ? pow(max(-dot(toLamp, lamp.axis), 0.0), lamp.coneExponent) : 1.0;
    float fade = saturate((lamp.farFade - distance) / (lamp.farFade - lamp.nearFade));
    float4 q = mul(float4(p, 1.0), lamp.toDepth);
    float shadow = softShadow(float2(q.x, -q.y), q.z - 0.001, map, lamp.fromDepth, lamp.size);
    float amount = lamp.colour * cone * fade * shadow;
    return amount;
}
struct Interpolated
{
    float3 world : POSITION1;
    float3 normal : NORMAL0;
};
Interpolated vsMain(uint id : SV_VertexID, out float4 position : SV_Position)
{
    Interpolated o;
    position = float4(float((id << 1) & 2) * 2 - 1, 1 - float(id & 2) * 2, 0.5, 1); // clockwise, over the target
    o.world = position.xyz;
    o.normal = float3(0, 0, -1);
    return o;
}
float4 main(Interpolated input) : SV_Target
{
    float3 v = normalize(viewer - input.world);
    float3 n = normalize(input.normal);
    float4 sampled = 1;
    float3 colour = 0.5, glow = 0;
    float occlusion = 1, metal = 0.5, rough = 0.5;
    float3 result = ambient(colour, n, v, occlusion, metal, rough) * ambientScale;
    for (int i = 0; i < LAMPS; ++i)
    {
        float3 toLamp = lamps[i].origin - input.world;
        float3 r = normalize(reflect(viewer - input.world, n));
        float3 offAxis = dot(toLamp, r) * r - toLamp;
        float3 target = toLamp + offAxis * clamp(lamps[i].size / length(offAxis), 0.0, 1.0);
        float3 l = target - input.world;
        float3 h = normalize(v + l);
        float nl = max(0.0, dot(n, l));
        float nv = max(0.0, dot(n, v));
        float nh = max(0.0, dot(n, h));
        float3 f = reflectance(lerp(0.04, colour, metal), max(0.0, dot(h, v)));
        float3 diffuse = lerp(float3(1, 1, 1) - f, float3(0, 0, 0), metal) * colour;
        float widened = saturate(rough * rough + lamps[i].size / (2.0 * length(l)));
        float3 specular = f * distribution(nh, rough, widened) * visibility(nl, nv, rough) / max(1e-5, 4.0 * nl * nv);
        result += (diffuse + specular) * lampLight(lamps[i], target, input.world, depthMaps[i]) * nl;
    }
    return float4(result + glow, hasOpacity ? sampled.a : 1.0);
}
)";

// The lamps shader for `lamps` lamps, its 128 taps filled in.
std::string lampsShader(int lamps)
{
    std::string ring;
    for (int k = 0; k < 128; ++k) {
        const double radius = std::sqrt((k + 0.5) / 128), angle = k * 2.4;
        ring += (k ? ", float2(" : "float2(") + std::to_string(radius * std::cos(angle)) + ", "
            + std::to_string(radius * std::sin(angle)) + ")";
    }
    std::string source = kDriverCrasher;
    source.replace(source.find("RING"), 4, ring);
    for (size_t at = source.find("LAMPS"); at != std::string::npos; at = source.find("LAMPS", at))
        source.replace(at, 5, std::to_string(lamps));
    return source;
}

// A shader of three lamps: each texture function of an element chosen at run
// time becomes a choice among the functions of each element, which the driver
// builds, and draws.
TEST_F(PipelineTest, ShadowMapsChosenInALoopCompileAndDraw)
{
    const std::string source = lampsShader(3);
    Compiled compiled = compileHlsl(source, "main", "ps_5_0", "lamps.hlsl");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages;
    EXPECT_NE(drawLamps(source, compiled), rgba(0, 0, 0, 0));
}

// Each element of an array of textures chosen by a loop counter (which
// the generated program keeps as a loop) or by a constant reads its own
// texture. (Direct3D takes no index known only at run time: a uniform or
// the counter of a [loop] loop is refused, ResourceArrayIndexTest.)
TEST_F(PipelineTest, TexturesOfAnArrayChosenAtRunTimeReadTheirOwn)
{
    auto p = ps(R"(
Texture2D maps[3] : register(t0);
SamplerState pointSampler : register(s0);
static const uint pick = 2;
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float4 sum = 0;
    for (uint i = 0; i < 3; ++i)
        sum += maps[i].Sample(pointSampler, uv) * (0.5 * (i + 1));
    return float4(sum.rgb, maps[pick].Load(int3(0, 0, 0)).b + maps[2 - pick].SampleLevel(pointSampler, uv, 0).r);
}
)");
    Target maps[3] = {makeTarget(1, 1), makeTarget(1, 1), makeTarget(1, 1)};
    clear(maps[0], 0.2f, 0, 0, 1);
    clear(maps[1], 0, 0.4f, 0, 1);
    clear(maps[2], 0, 0, 0.6f, 1);
    auto sampler = pointSampler();
    Target t = makeTarget(4, 4);
    bindTarget(t);
    ID3D11ShaderResourceView* views[] = {maps[0].srv.get(), maps[1].srv.get(), maps[2].srv.get()};
    context->PSSetShaderResources(0, 3, views);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    context->PSSetSamplers(0, 1, samplers);
    fullScreen(p.get());
    // (0.1, 0.4, 0.9) from the loop; alpha 0.6 + 0.2
    EXPECT_PIXEL(pixel(t, 1, 1), rgba(26, 102, 230, 204));
}

// Seventeen lamps: an array that long is left to the driver, and the compile
// draws once itself, so that a driver that crashes building the shader ends
// the compiler helper (the compile fails) rather than the program at its draw.
TEST_F(PipelineTest, AShaderTheDriverCannotBuildFailsToCompileRatherThanCrashingTheDraw)
{
    const std::string source = lampsShader(17);
    Compiled compiled = compileHlsl(source, "main", "ps_5_0", "lamps.hlsl");
    if (FAILED(compiled.result)) {
        EXPECT_THAT(compiled.messages, HasSubstr("lamps.hlsl(1,1): error: the shader compiler crashed"));
        return;
    }
    EXPECT_NE(drawLamps(source, compiled), rgba(0, 0, 0, 0)); // a driver that builds it draws it
}

// A geometry stage runs between the vertex and pixel stages, and reads its
// inputs register by register: the vertex stage writes two components of
// TEXCOORD0, the geometry stage reads four (the others zero).
TEST_F(PipelineTest, GeometryShaderStageRuns)
{
    const char* source = R"(
struct V { float4 pos : SV_Position; float4 uv : TEXCOORD0; };
struct G { float4 pos : SV_Position; float4 color : COLOR0; };
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<G> stream)
{
    for (int i = 0; i < 3; ++i) {
        G g;
        g.pos = input[i].pos;
        g.color = float4(input[i].uv.xy * 0.5, input[i].uv.z, 1);
        stream.Append(g);
    }
}
float4 psMain(G i) : SV_Target { return i.color; }
)";
    auto g = makeShader<ID3D11GeometryShader>(source, "gsMain", "gs_5_0", &ID3D11Device::CreateGeometryShader);
    auto p = makeShader<ID3D11PixelShader>(source, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    Target t = makeTarget(8, 8);
    clear(t);
    bindTarget(t);
    context->GSSetShader(g.get(), nullptr, 0);
    fullScreen(p.get());
    // uv is (0.5625, 0.5625) at the centre of texel (4, 4)
    EXPECT_PIXEL(pixel(t, 4, 4), rgba(72, 72, 0, 255));
}

// The control points reach the hull stage and leave it under the semantics
// of the case; a system value between two stages is a built-in of OpenGL
// (gl_Position, gl_in[].gl_Position), a user semantic a named varying.
// The patch-constant function `patchMain` as most write it: it returns the
// factors; a factor of 0 would cull the patch.
const char* const kPatchReturned = R"(
Patch patchMain(InputPatch<VOut, 3> ip)
{
    Patch p;
    p.edges[0] = p.edges[1] = p.edges[2] = 2;
    p.inside = 2;
    return p;
}
)";

struct TessellationCase {
    const char* name;
    const char* vertexToHull;
    const char* hullToDomain;
    const char* patchFunction = kPatchReturned;
};

class TessellationTest : public DrawTest, public ::testing::WithParamInterface<TessellationCase> {};

TEST_P(TessellationTest, HullAndDomainShadersTessellateAPatch)
{
    const std::string source = std::string("#define VS_OUT ") + GetParam().vertexToHull + "\n#define HS_OUT "
        + GetParam().hullToDomain + R"(
struct VOut { float4 pos : VS_OUT; };
// The upper left half of the target, in Direct3D's clockwise order.
VOut vsMain(uint id : SV_VertexID)
{
    VOut o;
    float2 uv = float2(id == 1 ? 1 : 0, id == 2 ? 1 : 0);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    return o;
}
struct CP { float4 pos : HS_OUT; };
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
)" + GetParam().patchFunction + R"(
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("patchMain")]
CP hsMain(InputPatch<VOut, 3> ip, uint id : SV_OutputControlPointID)
{
    CP o;
    o.pos = ip[id].pos;
    return o;
}
struct DOut { float4 pos : SV_Position; float4 color : COLOR0; };
[domain("tri")]
DOut dsMain(Patch p, float3 bary : SV_DomainLocation, const OutputPatch<CP, 3> cp)
{
    DOut o;
    o.pos = cp[0].pos * bary.x + cp[1].pos * bary.y + cp[2].pos * bary.z;
    o.color = float4(1, 0, 1, 1);
    return o;
}
float4 psMain(DOut i) : SV_Target { return i.color; }
)";
    auto v = makeShader<ID3D11VertexShader>(source.c_str(), "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
    Compiled hullCode;
    auto h = makeShader<ID3D11HullShader>(source.c_str(), "hsMain", "hs_5_0", &ID3D11Device::CreateHullShader, &hullCode);
    // The patch list takes its size from the hull stage's reflection, as the
    // back end sets it.
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(hullCode.data(), hullCode.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    D3D11_SHADER_DESC hullDesc{};
    reflection->GetDesc(&hullDesc);
    reflection->Release();
    EXPECT_EQ(hullDesc.cControlPoints, 3u);
    auto d = makeShader<ID3D11DomainShader>(source.c_str(), "dsMain", "ds_5_0", &ID3D11Device::CreateDomainShader);
    auto p = makeShader<ID3D11PixelShader>(source.c_str(), "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    Target t = makeTarget(8, 8);
    clear(t);
    bindTarget(t);
    context->VSSetShader(v.get(), nullptr, 0);
    context->HSSetShader(h.get(), nullptr, 0);
    context->DSSetShader(d.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->IASetPrimitiveTopology(
        D3D11_PRIMITIVE_TOPOLOGY(D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST - 1 + hullDesc.cControlPoints));
    context->Draw(3, 0);
    EXPECT_EQ(pixel(t, 1, 1), rgba(255, 0, 255));
    EXPECT_EQ(pixel(t, 6, 6), rgba(0, 0, 0));
}

const TessellationCase tessellationCases[] = {
    {"UserSemantics", "POSITION", "CLIPPOSITION"},
    {"HullReadsSvPosition", "SV_Position", "CLIPPOSITION"},
    {"SvPositionThroughout", "SV_Position", "SV_Position"},
    // The factors written through `out` parameters, as Direct3D allows.
    {"PatchConstantsThroughAnOutParameter", "POSITION", "CLIPPOSITION", R"(
void patchMain(InputPatch<VOut, 3> ip, out Patch p)
{
    p.edges[0] = p.edges[1] = p.edges[2] = 2;
    p.inside = 2;
}
)"},
    {"PatchConstantsThroughOutParametersOfSemantics", "POSITION", "CLIPPOSITION", R"(
void patchMain(InputPatch<VOut, 3> ip, out float edges[3] : SV_TessFactor, out float inside : SV_InsideTessFactor)
{
    edges[0] = edges[1] = edges[2] = 2;
    inside = 2;
    if (ip[0].pos.x > 100)
        return;
}
)"},
    // The OutputPatch holds the control points the hull entry point
    // returned: only control point 1 has x = 1 (factors of 2); another, or
    // a point left undefined, gives factors of 0 or less, which cull the
    // patch.
    {"PatchConstantsReadTheOutputPatch", "POSITION", "CLIPPOSITION", R"(
Patch patchMain(InputPatch<VOut, 3> ip, OutputPatch<CP, 3> op)
{
    Patch p;
    p.edges[0] = p.edges[1] = p.edges[2] = op[1].pos.x + 1;
    p.inside = op[2].pos.y + 3;
    return p;
}
)"},
    {"PatchConstantsReadAnOutputPatchOfSvPosition", "SV_Position", "SV_Position", R"(
Patch patchMain(OutputPatch<CP, 3> op, InputPatch<VOut, 3> ip)
{
    Patch p;
    p.edges[0] = p.edges[1] = p.edges[2] = op[1].pos.x * 2;
    p.inside = op[2].pos.y + 3;
    return p;
}
)"},
    {"PatchConstantsReadTheOutputPatchInALoop", "POSITION", "SV_Position", R"(
void patchMain(OutputPatch<CP, 3> op, out Patch p)
{
    float x = 0;
    for (uint i = 0; i < 3; ++i)
        x += op[i].pos.x; // -1 + 1 - 1
    p.edges[0] = p.edges[1] = p.edges[2] = x * -2;
    p.inside = 2;
}
)"},
};

INSTANTIATE_TEST_SUITE_P(Semantics, TessellationTest, ::testing::ValuesIn(tessellationCases),
    [](const ::testing::TestParamInfo<TessellationCase>& info) { return std::string(info.param.name); });

} // namespace
