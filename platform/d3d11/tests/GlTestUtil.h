#pragma once
// Shared set-up of the tests that draw: one headless device per test program
// (creating an OpenGL context costs tens of milliseconds), small render
// targets and read-back.

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/internal/Readback.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace d3d11gl::test {

template <class T>
struct Com {
    T* p = nullptr;
    Com() = default;
    explicit Com(T* x) : p(x) {}
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& o) noexcept : p(o.p) { o.p = nullptr; }
    Com& operator=(Com&& o) noexcept
    {
        std::swap(p, o.p);
        return *this;
    }
    ~Com()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T** out() { return &p; }
    T* get() const { return p; }
};

struct Shared {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
};

inline Shared& shared()
{
    static Shared s = [] {
        Shared r;
        D3D_FEATURE_LEVEL level{};
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_DEBUG, levels, 1,
            D3D11_SDK_VERSION, &r.device, &level, &r.context);
        return r;
    }();
    return s;
}

struct Target {
    Com<ID3D11Texture2D> texture;
    Com<ID3D11RenderTargetView> view;
    Com<ID3D11ShaderResourceView> srv;
    UINT width = 0, height = 0;
};

class GlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = shared().device;
        context = shared().context;
        ASSERT_NE(device, nullptr) << "no OpenGL 4.5 device (EGL surfaceless) on this machine";
        context->ClearState();
    }

    Target makeTarget(UINT w = 64, UINT h = 64, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM)
    {
        Target t;
        t.width = w;
        t.height = h;
        D3D11_TEXTURE2D_DESC desc{w, h, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT,
            D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, t.texture.out()), S_OK);
        EXPECT_EQ(device->CreateRenderTargetView(t.texture.get(), nullptr, t.view.out()), S_OK);
        EXPECT_EQ(device->CreateShaderResourceView(t.texture.get(), nullptr, t.srv.out()), S_OK);
        return t;
    }

    void bindTarget(Target& t, ID3D11DepthStencilView* dsv = nullptr)
    {
        ID3D11RenderTargetView* views[] = {t.view.get()};
        context->OMSetRenderTargets(1, views, dsv);
        D3D11_VIEWPORT vp{0, 0, float(t.width), float(t.height), 0, 1};
        context->RSSetViewports(1, &vp);
    }

    // RGBA8 texels as 0xAABBGGRR words.
    std::vector<uint32_t> pixels(ID3D11Resource* texture, uint32_t mip = 0, uint32_t layer = 0)
    {
        std::vector<uint8_t> bytes = readTexture(context, texture, mip, layer);
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

    uint32_t pixel(Target& t, UINT x, UINT y) { return pixels(t.texture.get())[y * t.width + x]; }

    Com<ID3D11Buffer> makeBuffer(UINT bind, const void* data, UINT size, D3D11_USAGE usage = D3D11_USAGE_IMMUTABLE)
    {
        Com<ID3D11Buffer> b;
        D3D11_BUFFER_DESC desc{size, usage, bind, usage == D3D11_USAGE_DYNAMIC ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u, 0, 0};
        D3D11_SUBRESOURCE_DATA init{data, 0, 0};
        EXPECT_EQ(device->CreateBuffer(&desc, data ? &init : nullptr, b.out()), S_OK);
        return b;
    }

    template <class Interface, class Create>
    Com<Interface> makeShader(const char* source, const char* entry, const char* target, Create create,
        Compiled* keep = nullptr)
    {
        Compiled c = compileHlsl(source, entry, target);
        EXPECT_EQ(c.result, S_OK) << c.messages;
        Com<Interface> s;
        if (c.result == S_OK) {
            EXPECT_EQ((device->*create)(c.data(), c.size(), nullptr, s.out()), S_OK);
        }
        if (keep)
            *keep = std::move(c);
        return s;
    }

    Com<ID3D11VertexShader> vs(const char* src, Compiled* keep = nullptr, const char* entry = "main")
    {
        return makeShader<ID3D11VertexShader>(src, entry, "vs_5_0", &ID3D11Device::CreateVertexShader, keep);
    }
    Com<ID3D11PixelShader> ps(const char* src, const char* entry = "main")
    {
        return makeShader<ID3D11PixelShader>(src, entry, "ps_5_0", &ID3D11Device::CreatePixelShader);
    }

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
};

inline uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// The bits of a float or of an int, as a word of a constant buffer.
constexpr uint32_t word(float v) { return std::bit_cast<uint32_t>(v); }
constexpr uint32_t word(int32_t v) { return uint32_t(v); }

// A vertex shader drawing a full-screen triangle from SV_VertexID, no buffers needed.
inline const char* const fullScreenVs = R"(
struct Out { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
Out main(uint id : SV_VertexID)
{
    Out o;
    o.uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(o.uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    return o;
}
)";

// A vertex stage's position for a full-screen triangle from SV_VertexID, as
// the HLSL function `corner`, to put before a stage that calls it.
inline const char* const cornerFunction = R"(
float4 corner(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
)";

// The same position as the HLSL function `cornerOf`.
inline const char* const cornerOfFunction = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
)";

class DrawTest : public GlTest {
protected:
    void clear(Target& t, float r = 0, float g = 0, float b = 0, float a = 1)
    {
        const float color[4] = {r, g, b, a};
        context->ClearRenderTargetView(t.view.get(), color);
    }

    // One triangle of three vertices (numbered by SV_VertexID, no buffers) through `v` and `p`.
    void drawBufferless(ID3D11VertexShader* v, ID3D11PixelShader* p)
    {
        context->VSSetShader(v, nullptr, 0);
        context->PSSetShader(p, nullptr, 0);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->Draw(3, 0);
    }

    // Three vertices (numbered by SV_VertexID, no buffers) through every
    // stage given, a null one off: one three-point patch where a hull stage
    // is given, else one triangle.
    void drawThroughStages(ID3D11VertexShader* v, ID3D11HullShader* h, ID3D11DomainShader* d,
        ID3D11GeometryShader* g, ID3D11PixelShader* p)
    {
        context->VSSetShader(v, nullptr, 0);
        context->HSSetShader(h, nullptr, 0);
        context->DSSetShader(d, nullptr, 0);
        context->GSSetShader(g, nullptr, 0);
        context->PSSetShader(p, nullptr, 0);
        context->IASetPrimitiveTopology(
            h ? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->Draw(3, 0);
    }

    void fullScreen(ID3D11PixelShader* p)
    {
        if (!fullScreenShader.get())
            fullScreenShader = vs(fullScreenVs);
        drawBufferless(fullScreenShader.get(), p);
    }

    // A view of a 1x1 R32G32B32A32_FLOAT texture whose texel is (v, v, v,
    // v); none, with a test failure, where it cannot be made.
    Com<ID3D11ShaderResourceView> texelView(float v)
    {
        const float texel[4] = {v, v, v, v};
        D3D11_TEXTURE2D_DESC desc{1, 1, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
            D3D11_BIND_SHADER_RESOURCE, 0, 0};
        D3D11_SUBRESOURCE_DATA init{texel, 16, 16};
        Com<ID3D11Texture2D> texture;
        Com<ID3D11ShaderResourceView> view;
        EXPECT_EQ(device->CreateTexture2D(&desc, &init, texture.out()), S_OK);
        if (texture.get()) {
            EXPECT_EQ(device->CreateShaderResourceView(texture.get(), nullptr, view.out()), S_OK);
        }
        return view;
    }

    // A point sampler whose address mode is border, of the colour (border,
    // border, border, border); none, with a test failure, where it cannot be made.
    Com<ID3D11SamplerState> borderSampler(float border)
    {
        D3D11_SAMPLER_DESC d{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER,
            D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER, 0, 1, D3D11_COMPARISON_ALWAYS,
            {border, border, border, border}, 0, 1000};
        Com<ID3D11SamplerState> sampler;
        EXPECT_EQ(device->CreateSamplerState(&d, sampler.out()), S_OK);
        return sampler;
    }

    // Textures at t0-t3 of one texel 100 (k + 1) each and point samplers at
    // s0-s2 with the border 1000 (k + 1), bound to the pixel stage and, with
    // `vertexStage`, to the vertex stage: a drawn value tells which texture
    // and which sampler a program read.
    void bindNumberedObjects(std::array<Com<ID3D11ShaderResourceView>, 4>& views,
        std::array<Com<ID3D11SamplerState>, 3>& samplers, bool vertexStage)
    {
        for (UINT k = 0; k < 4; ++k) {
            const float v = 100.0f * float(k + 1);
            views[k] = texelView(v);
            ASSERT_NE(views[k].get(), nullptr);
            ID3D11ShaderResourceView* view[] = {views[k].get()};
            if (vertexStage)
                context->VSSetShaderResources(k, 1, view);
            context->PSSetShaderResources(k, 1, view);
        }
        for (UINT k = 0; k < 3; ++k) {
            const float border = 1000.0f * float(k + 1);
            samplers[k] = borderSampler(border);
            ASSERT_NE(samplers[k].get(), nullptr);
            ID3D11SamplerState* sampler[] = {samplers[k].get()};
            if (vertexStage)
                context->VSSetSamplers(k, 1, sampler);
            context->PSSetSamplers(k, 1, sampler);
        }
    }

    // A 4x4 target of float4s, bound, with every component cleared to `background`.
    Target floatTarget(float background)
    {
        Target t = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
        bindTarget(t);
        clear(t, background, background, background, background);
        return t;
    }

    // The red component that the pixel stage `source` (entry point main,
    // compiled with `flags`) draws at the centre of a 4x4 float target
    // cleared to -5; -5 where it is not drawn, with a test failure where it
    // does not compile.
    float redAtCentre(const std::string& source, UINT flags)
    {
        Compiled compiled = compileHlsl(source, "main", "ps_5_0", "test.hlsl", nullptr, flags);
        EXPECT_EQ(compiled.result, S_OK) << compiled.messages;
        Com<ID3D11PixelShader> p;
        if (compiled.result == S_OK) {
            EXPECT_EQ(device->CreatePixelShader(compiled.data(), compiled.size(), nullptr, p.out()), S_OK);
        }
        if (!p.get())
            return -5;
        Target t = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
        bindTarget(t);
        clear(t, -5, -5, -5, -5);
        fullScreen(p.get());
        std::vector<uint32_t> words = pixels(t.texture.get());
        return words.size() == 4 * 4 * 4 ? std::bit_cast<float>(words[(2 * 4 + 2) * 4]) : -5;
    }

    // The float4 drawn at the centre of a 4x4 float target.
    std::array<float, 4> centre(Target& t)
    {
        std::vector<uint32_t> words = pixels(t.texture.get());
        std::array<float, 4> out{};
        for (size_t k = 0; k < 4 && words.size() == 4 * 4 * 4; ++k)
            out[k] = std::bit_cast<float>(words[(2 * 4 + 2) * 4 + k]);
        return out;
    }

    // The words `p` draws over a row of `width` R32_UINT pixels, with the
    // words `constants` as constant buffer 0: the draw of the table tests
    // that write one word of their results per pixel.
    std::vector<uint32_t> rowWords(ID3D11PixelShader* p, std::span<const uint32_t> constants, UINT width)
    {
        auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants.data(), UINT(constants.size_bytes()));
        ID3D11Buffer* buffers[] = {buffer.get()};
        context->PSSetConstantBuffers(0, 1, buffers);
        Target t = makeTarget(width, 1, DXGI_FORMAT_R32_UINT);
        bindTarget(t);
        fullScreen(p);
        return pixels(t.texture.get());
    }

    // The table tests' check of a pixel stage that writes one word per
    // pixel: `source` (entry point main, ps_5_0) drawn over a row of one
    // pixel per expected word, with `constants` as constant buffer 0; word
    // k must be expected[k], named names[k] where it is not.
    void expectRowWords(const std::string& source, std::span<const uint32_t> constants,
        const std::vector<uint32_t>& expected, const std::vector<std::string>& names)
    {
        const Compiled c = compileHlsl(source, "main", "ps_5_0");
        ASSERT_EQ(c.result, S_OK) << c.messages;
        Com<ID3D11PixelShader> p;
        ASSERT_EQ(device->CreatePixelShader(c.data(), c.size(), nullptr, p.out()), S_OK);
        const std::vector<uint32_t> got = rowWords(p.get(), constants, UINT(expected.size()));
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(got[k], expected[k]) << names[k];
    }

    // The four words `p` draws at the centre of a 4x4 R32G32B32A32_UINT
    // target, with the words `constants` as constant buffer 0.
    std::array<uint32_t, 4> centreWords(ID3D11PixelShader* p, std::span<const uint32_t> constants)
    {
        auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants.data(), UINT(constants.size_bytes()));
        ID3D11Buffer* buffers[] = {buffer.get()};
        context->PSSetConstantBuffers(0, 1, buffers);
        Target t = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_UINT);
        bindTarget(t);
        fullScreen(p);
        std::vector<uint32_t> words = pixels(t.texture.get());
        std::array<uint32_t, 4> out{};
        EXPECT_EQ(words.size(), 4u * 4 * 4);
        for (size_t k = 0; k < 4 && words.size() == 4 * 4 * 4; ++k)
            out[k] = words[(2 * 4 + 2) * 4 + k];
        return out;
    }

    // The stages "vsMain" and "psMain" of one source (shader model 5), and
    // "gsMain" too when `geometry`; `complete` says each one asked for was
    // made (a failed compile is reported as it fails).
    struct Stages {
        Com<ID3D11VertexShader> vertex;
        Com<ID3D11PixelShader> pixel;
        Com<ID3D11GeometryShader> geometry;
        bool complete = false;
    };
    Stages makeStages(const std::string& source, bool geometry)
    {
        Stages s;
        s.vertex = makeShader<ID3D11VertexShader>(source.c_str(), "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
        s.pixel = makeShader<ID3D11PixelShader>(source.c_str(), "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
        if (geometry)
            s.geometry = makeShader<ID3D11GeometryShader>(source.c_str(), "gsMain", "gs_5_0",
                &ID3D11Device::CreateGeometryShader);
        s.complete = s.vertex.get() && s.pixel.get() && (!geometry || s.geometry.get());
        return s;
    }

    Com<ID3D11SamplerState> pointSampler()
    {
        D3D11_SAMPLER_DESC d{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
            D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_ALWAYS, {0, 0, 0, 0}, 0, 1000};
        Com<ID3D11SamplerState> s;
        EXPECT_EQ(device->CreateSamplerState(&d, s.out()), S_OK);
        return s;
    }

    Com<ID3D11VertexShader> fullScreenShader;
};

inline bool near(uint32_t a, uint32_t b, int tolerance = 2)
{
    for (int i = 0; i < 4; ++i) {
        int ca = int((a >> (8 * i)) & 0xff), cb = int((b >> (8 * i)) & 0xff);
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

#define EXPECT_PIXEL(actual, expected) EXPECT_TRUE(near(actual, expected)) << std::hex << "0x" << (actual) << " vs 0x" << (expected)

} // namespace d3d11gl::test
