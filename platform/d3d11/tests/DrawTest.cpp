#include "platform/d3d11/internal/Device.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <cmath>

using namespace d3d11gl::test;

namespace {


TEST_F(DrawTest, ClearsRenderTargetToColor)
{
    Target t = makeTarget();
    clear(t, 1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(pixel(t, 0, 0), rgba(255, 128, 0));
    EXPECT_EQ(pixel(t, 63, 63), rgba(255, 128, 0));
}

// Render targets that the pixel stage writes no value to keep what they held,
// as do all of them when no pixel stage is bound; the targets it writes
// take its values.
TEST_F(DrawTest, TargetsThePixelStageDoesNotWriteKeepTheirContent)
{
    Com<ID3D11PixelShader> secondOnly = ps(R"(
float4 main(float4 p : SV_Position) : SV_Target1 { return float4(0, 1, 0, 1); }
)");
    ASSERT_NE(secondOnly.get(), nullptr);
    Target targets[3] = {makeTarget(4, 4), makeTarget(4, 4), makeTarget(4, 4)};
    ID3D11RenderTargetView* views[3] = {targets[0].view.get(), targets[1].view.get(), targets[2].view.get()};
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    struct Case {
        const char* name;
        ID3D11PixelShader* shader;
        uint32_t expected[3];
    };
    const uint32_t kept = rgba(51, 102, 153, 204);
    const Case cases[] = {
        {"only SV_Target1 written", secondOnly.get(), {kept, rgba(0, 255, 0), kept}},
        {"no pixel stage", nullptr, {kept, kept, kept}},
    };
    for (const Case& c : cases) {
        for (Target& t : targets)
            clear(t, 0.2f, 0.4f, 0.6f, 0.8f);
        context->OMSetRenderTargets(3, views, nullptr);
        context->RSSetViewports(1, &vp);
        fullScreen(c.shader);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pixel(targets[i], 2, 2), c.expected[i]) << c.name << ", target " << i;
    }
}

// A textured quad placed by two matrices, one column-major and one
// row-major, tinted by an array element and a scalar packed after the array.
const char* const quadShader = R"(
cbuffer Transform : register(b0)
{
    float4x4 moveRight;            // column_major, the default
    row_major float4x4 moveUp;
    float weights[3];
    float bias;                    // Direct3D packs it into the array's last register
};
Texture2D tex : register(t0);
SamplerState samp : register(s0);
struct VOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VOut vsMain(float2 pos : POSITION, float2 uv : TEXCOORD0)
{
    VOut o;
    o.pos = mul(mul(float4(pos, 0.5, 1), moveRight), moveUp);
    o.uv = uv;
    return o;
}
float4 psMain(VOut i) : SV_Target
{
    return float4(tex.Sample(samp, i.uv).rgb * weights[2] + bias, 1);
}
)";

struct TransformBuffer {
    float moveRight[16]; // registers hold columns
    float moveUp[16];    // registers hold rows
    float weights[9];    // 3 elements, one register each, tight after the last
    float bias;          // offset 164
    float pad[2];
};
static_assert(sizeof(TransformBuffer) == 176);

class QuadTest : public DrawTest {
protected:
    void drawQuad(Target& t)
    {
        Compiled vsCode;
        auto v = makeShader<ID3D11VertexShader>(quadShader, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader, &vsCode);
        auto p = makeShader<ID3D11PixelShader>(quadShader, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        Com<ID3D11InputLayout> layout;
        ASSERT_EQ(device->CreateInputLayout(elements, 2, vsCode.data(), vsCode.size(), layout.out()), S_OK);
        const float vertices[] = {-0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 1, 0, -0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 1, 1};
        const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
        auto vb = makeBuffer(D3D11_BIND_VERTEX_BUFFER, vertices, sizeof vertices);
        auto ib = makeBuffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof indices);
        TransformBuffer cb{};
        const float rightColumns[16] = {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float upRows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1};
        std::memcpy(cb.moveRight, rightColumns, sizeof rightColumns);
        std::memcpy(cb.moveUp, upRows, sizeof upRows);
        cb.weights[8] = 0.5f;
        cb.bias = 0.25f;
        auto cbuf = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, &cb, sizeof cb);
        // 2x2 texture: red, green / blue, white.
        const uint32_t texels[] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255), rgba(255, 255, 255)};
        D3D11_TEXTURE2D_DESC td{2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        D3D11_SUBRESOURCE_DATA init{texels, 8, 0};
        Com<ID3D11Texture2D> tex;
        ASSERT_EQ(device->CreateTexture2D(&td, &init, tex.out()), S_OK);
        Com<ID3D11ShaderResourceView> srv;
        ASSERT_EQ(device->CreateShaderResourceView(tex.get(), nullptr, srv.out()), S_OK);
        auto sampler = pointSampler();

        clear(t);
        bindTarget(t);
        context->IASetInputLayout(layout.get());
        UINT stride = 16, offset = 0;
        ID3D11Buffer* vbs[] = {vb.get()};
        context->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
        context->IASetIndexBuffer(ib.get(), DXGI_FORMAT_R16_UINT, 0);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(v.get(), nullptr, 0);
        context->PSSetShader(p.get(), nullptr, 0);
        ID3D11Buffer* cbs[] = {cbuf.get()};
        context->VSSetConstantBuffers(0, 1, cbs);
        context->PSSetConstantBuffers(0, 1, cbs);
        ID3D11ShaderResourceView* views[] = {srv.get()};
        context->PSSetShaderResources(0, 1, views);
        ID3D11SamplerState* samplers[] = {sampler.get()};
        context->PSSetSamplers(0, 1, samplers);
        context->DrawIndexedInstanced(6, 1, 0, 0, 0);
    }
};

TEST_F(QuadTest, TexturedQuadThroughBothMatrixLayoutsArraysAndScalarAfterArray)
{
    Target t = makeTarget();
    drawQuad(t);
    // The quad lands in the top-right quarter, texture row 0 on top.
    EXPECT_PIXEL(pixel(t, 40, 8), rgba(191, 64, 64));
    EXPECT_PIXEL(pixel(t, 56, 8), rgba(64, 191, 64));
    EXPECT_PIXEL(pixel(t, 40, 24), rgba(64, 64, 191));
    EXPECT_PIXEL(pixel(t, 56, 24), rgba(191, 191, 191));
    EXPECT_EQ(pixel(t, 8, 8), rgba(0, 0, 0));
    EXPECT_EQ(pixel(t, 40, 40), rgba(0, 0, 0));
}

TEST_F(QuadTest, WithoutTheRepackTheScalarAfterTheArrayIsLost)
{
    Target t = makeTarget();
    d3d11gl::setConstantRepackEnabled(false);
    drawQuad(t);
    d3d11gl::setConstantRepackEnabled(true);
    EXPECT_FALSE(near(pixel(t, 40, 8), rgba(191, 64, 64)));
}

// Each texture kind sampled where its texel (x, y) of layer/face/slice l
// holds the colour (60x, 60y, 20l).
struct TextureKindCase {
    const char* name;
    const char* declaration;
    const char* sample;
    D3D11_RESOURCE_DIMENSION dimension;
    UINT width, height, depthOrLayers;
    bool cube;
    D3D11_SRV_DIMENSION view;
    uint32_t expectX, expectY, expectLayer;
};

uint32_t encode(uint32_t x, uint32_t y, uint32_t layer) { return rgba(uint8_t(60 * x), uint8_t(60 * y), uint8_t(20 * layer)); }

class TextureKindTest : public DrawTest, public ::testing::WithParamInterface<TextureKindCase> {};

TEST_P(TextureKindTest, SamplesTheExpectedTexel)
{
    const TextureKindCase& c = GetParam();
    const UINT layers = c.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 1 : c.depthOrLayers;
    const UINT depth = c.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? c.depthOrLayers : 1;
    std::vector<std::vector<uint32_t>> data(layers);
    std::vector<D3D11_SUBRESOURCE_DATA> init(layers);
    for (UINT l = 0; l < layers; ++l) {
        for (UINT z = 0; z < depth; ++z)
            for (UINT y = 0; y < c.height; ++y)
                for (UINT x = 0; x < c.width; ++x)
                    data[l].push_back(encode(x, y, l + z));
        init[l] = {data[l].data(), c.width * 4, c.width * c.height * 4};
    }
    Com<ID3D11Resource> resource;
    if (c.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D) {
        D3D11_TEXTURE1D_DESC d{c.width, 1, layers, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ASSERT_EQ(device->CreateTexture1D(&d, init.data(), reinterpret_cast<ID3D11Texture1D**>(resource.out())), S_OK);
    } else if (c.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) {
        D3D11_TEXTURE3D_DESC d{c.width, c.height, depth, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ASSERT_EQ(device->CreateTexture3D(&d, init.data(), reinterpret_cast<ID3D11Texture3D**>(resource.out())), S_OK);
    } else {
        D3D11_TEXTURE2D_DESC d{c.width, c.height, 1, layers, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE,
            D3D11_BIND_SHADER_RESOURCE, 0, c.cube ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u};
        ASSERT_EQ(device->CreateTexture2D(&d, init.data(), reinterpret_cast<ID3D11Texture2D**>(resource.out())), S_OK);
    }
    D3D11_SHADER_RESOURCE_VIEW_DESC vd{};
    vd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    vd.ViewDimension = c.view;
    vd.Texture2DArray = {0, UINT(-1), 0, c.cube ? layers / 6 : layers};
    if (c.view == D3D11_SRV_DIMENSION_TEXTURECUBEARRAY)
        vd.TextureCubeArray = {0, UINT(-1), 0, layers / 6};
    Com<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(device->CreateShaderResourceView(resource.get(), &vd, srv.out()), S_OK);
    std::string source = std::string(c.declaration) + " tex : register(t0);\nSamplerState samp : register(s0);\n"
        "float4 main(float4 pos : SV_Position) : SV_Target { return " + c.sample + "; }\n";
    auto p = ps(source.c_str());
    auto sampler = pointSampler();
    Target t = makeTarget(4, 4);
    clear(t);
    bindTarget(t);
    ID3D11ShaderResourceView* views[] = {srv.get()};
    context->PSSetShaderResources(0, 1, views);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    context->PSSetSamplers(0, 1, samplers);
    fullScreen(p.get());
    EXPECT_EQ(pixel(t, 0, 0), encode(c.expectX, c.expectY, c.expectLayer));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextureKindTest,
    ::testing::Values(
        TextureKindCase{"Texture1D", "Texture1D", "tex.Sample(samp, 0.625)", D3D11_RESOURCE_DIMENSION_TEXTURE1D, 4, 1, 1,
            false, D3D11_SRV_DIMENSION_TEXTURE1D, 2, 0, 0},
        TextureKindCase{"Texture1DArray", "Texture1DArray", "tex.Sample(samp, float2(0.875, 1))",
            D3D11_RESOURCE_DIMENSION_TEXTURE1D, 4, 1, 2, false, D3D11_SRV_DIMENSION_TEXTURE1DARRAY, 3, 0, 1},
        TextureKindCase{"Texture2D", "Texture2D", "tex.Sample(samp, float2(0.625, 0.125))",
            D3D11_RESOURCE_DIMENSION_TEXTURE2D, 4, 4, 1, false, D3D11_SRV_DIMENSION_TEXTURE2D, 2, 0, 0},
        TextureKindCase{"Texture2DArray", "Texture2DArray", "tex.Sample(samp, float3(0.125, 0.875, 2))",
            D3D11_RESOURCE_DIMENSION_TEXTURE2D, 4, 4, 3, false, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, 3, 2},
        TextureKindCase{"TextureCube", "TextureCube", "tex.Sample(samp, float3(0.5, 0.5, -1))",
            D3D11_RESOURCE_DIMENSION_TEXTURE2D, 4, 4, 6, true, D3D11_SRV_DIMENSION_TEXTURECUBE, 1, 1, 5},
        TextureKindCase{"TextureCubeArray", "TextureCubeArray", "tex.Sample(samp, float4(1, 0.5, -0.5, 1))",
            D3D11_RESOURCE_DIMENSION_TEXTURE2D, 4, 4, 12, true, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY, 3, 1, 6},
        TextureKindCase{"Texture3D", "Texture3D", "tex.Sample(samp, float3(0.625, 0.125, 0.875))",
            D3D11_RESOURCE_DIMENSION_TEXTURE3D, 4, 4, 4, false, D3D11_SRV_DIMENSION_TEXTURE3D, 2, 0, 3},
        TextureKindCase{"Texture2DLoad", "Texture2D", "tex.Load(int3(3, 1, 0))", D3D11_RESOURCE_DIMENSION_TEXTURE2D, 4, 4,
            1, false, D3D11_SRV_DIMENSION_TEXTURE2D, 3, 1, 0}),
    [](const ::testing::TestParamInfo<TextureKindCase>& info) { return std::string(info.param.name); });

// Direct3D's cube layout: for +X, u runs along -z and v along -y; for +Y, u
// along +x and v along +z; for -Z, u along -x and v along -y (v = 0 on top).
struct CubeFaceCase {
    const char* name;
    const char* direction;
    uint32_t x, y, face;
};

class CubeFaceTest : public DrawTest, public ::testing::WithParamInterface<CubeFaceCase> {};

TEST_P(CubeFaceTest, FacesAreOrientedAsDirect3DOrientsThem)
{
    const CubeFaceCase& c = GetParam();
    std::vector<std::vector<uint32_t>> faces(6);
    std::vector<D3D11_SUBRESOURCE_DATA> init(6);
    for (UINT f = 0; f < 6; ++f) {
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                faces[f].push_back(encode(x, y, f));
        init[f] = {faces[f].data(), 16, 0};
    }
    D3D11_TEXTURE2D_DESC d{4, 4, 1, 6, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE,
        0, D3D11_RESOURCE_MISC_TEXTURECUBE};
    Com<ID3D11Texture2D> cube;
    ASSERT_EQ(device->CreateTexture2D(&d, init.data(), cube.out()), S_OK);
    Com<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(device->CreateShaderResourceView(cube.get(), nullptr, srv.out()), S_OK);
    std::string source = std::string("TextureCube tex : register(t0); SamplerState samp : register(s0);\n"
        "float4 main(float4 pos : SV_Position) : SV_Target { return tex.Sample(samp, float3") + c.direction + "); }";
    auto p = ps(source.c_str());
    auto sampler = pointSampler();
    Target t = makeTarget(4, 4);
    bindTarget(t);
    ID3D11ShaderResourceView* views[] = {srv.get()};
    context->PSSetShaderResources(0, 1, views);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    context->PSSetSamplers(0, 1, samplers);
    fullScreen(p.get());
    EXPECT_EQ(pixel(t, 0, 0), encode(c.x, c.y, c.face));
}

INSTANTIATE_TEST_SUITE_P(Faces, CubeFaceTest,
    ::testing::Values(CubeFaceCase{"PositiveXUpperRight", "(1, 0.5, -0.5)", 3, 1, 0},
        CubeFaceCase{"NegativeXUpperLeft", "(-1, 0.5, -0.5)", 1, 1, 1},
        CubeFaceCase{"PositiveYFar", "(0.5, 1, 0.5)", 3, 3, 2},
        CubeFaceCase{"NegativeYNear", "(0.5, -1, -0.5)", 3, 3, 3},
        CubeFaceCase{"PositiveZUpperLeft", "(-0.5, 0.5, 1)", 1, 1, 4},
        CubeFaceCase{"NegativeZUpperLeft", "(0.5, 0.5, -1)", 1, 1, 5}),
    [](const ::testing::TestParamInfo<CubeFaceCase>& info) { return std::string(info.param.name); });

} // namespace
