// Costs of the Direct3D 11 layer over OpenGL (llvmpipe here): a warm HLSL
// compile, draws that change state each time, a draw of overlapping
// triangles through a read-write and a rasterizer-ordered view, and a large
// texture upload.

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/internal/Readback.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct Gpu {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
};

Gpu& gpu()
{
    static Gpu g = [] {
        Gpu r;
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &r.device,
            nullptr, &r.context);
        return r;
    }();
    return g;
}

// About a hundred lines of pixel shader: constants, a texture, helper
// functions and loops.
std::string hundredLineShader()
{
    std::string s = "cbuffer Params : register(b0) { float4 tint; float4x4 colorMatrix; float weights[8]; float exposure; };\n"
                    "Texture2D albedo : register(t0);\nSamplerState linearSampler : register(s0);\n";
    for (int f = 0; f < 12; ++f) {
        s += "float3 stage" + std::to_string(f) + "(float3 c, float2 uv)\n{\n";
        s += "    float3 r = c * weights[" + std::to_string(f % 8) + "];\n";
        s += "    for (int i = 0; i < 4; ++i)\n        r += albedo.Sample(linearSampler, uv + float2(i, " + std::to_string(f) + ") * 0.01).rgb * 0.1;\n";
        s += "    return saturate(r + tint.rgb * " + std::to_string(f) + ".0 / 12.0);\n}\n";
    }
    s += "float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target\n{\n    float3 c = tint.rgb;\n";
    for (int f = 0; f < 12; ++f)
        s += "    c = stage" + std::to_string(f) + "(c, uv);\n";
    s += "    c = mul(float4(c, 1), colorMatrix).rgb * exposure;\n    return float4(c, 1);\n}\n";
    return s;
}

void BM_CompileWarmPixelShader(benchmark::State& state)
{
    std::string source = hundredLineShader();
    auto compile = [&] {
        ID3DBlob* code = nullptr;
        ID3DBlob* messages = nullptr;
        HRESULT hr = D3DCompile2(source.data(), source.size(), "bench.hlsl", nullptr, D3D_COMPILE_STANDARD_FILE_INCLUDE,
            "main", "ps_5_0", D3DCOMPILE_DEBUG, 0, 7, nullptr, 0, &code, &messages);
        if (code)
            code->Release();
        if (messages)
            messages->Release();
        return hr;
    };
    if (FAILED(compile())) { // warms the helper process
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(compile());
}
BENCHMARK(BM_CompileWarmPixelShader)->Unit(benchmark::kMillisecond)->UseRealTime();

ID3DBlob* compileOrNull(const char* source, const char* target)
{
    ID3DBlob* code = nullptr;
    D3DCompile2(source, strlen(source), "", nullptr, nullptr, "main", target, 0, 0, 0, nullptr, 0, &code, nullptr);
    return code;
}

void BM_DrawsWithStateChangePerDraw(benchmark::State& state)
{
    Gpu& g = gpu();
    if (!g.device) {
        state.SkipWithError("no device");
        return;
    }
    const char* vsSource = "float4 main(uint id : SV_VertexID) : SV_Position { float2 uv = float2((id << 1) & 2, id & 2);"
                           " return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1); }";
    const char* psSource = "cbuffer C : register(b0) { float4 color; }; float4 main(float4 p : SV_Position) : SV_Target { return color; }";
    ID3DBlob* vsCode = compileOrNull(vsSource, "vs_5_0");
    ID3DBlob* psCode = compileOrNull(psSource, "ps_5_0");
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    g.device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &vs);
    g.device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &ps);
    D3D11_TEXTURE2D_DESC td{64, 64, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    g.device->CreateTexture2D(&td, nullptr, &target);
    g.device->CreateRenderTargetView(target, nullptr, &rtv);
    D3D11_BUFFER_DESC bd{16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* cb = nullptr;
    g.device->CreateBuffer(&bd, nullptr, &cb);
    ID3D11BlendState* blends[2] = {};
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0] = {FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
        D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    g.device->CreateBlendState(&blend, &blends[0]);
    blend.RenderTarget[0].BlendEnable = TRUE;
    g.device->CreateBlendState(&blend, &blends[1]);
    g.context->OMSetRenderTargets(1, &rtv, nullptr);
    D3D11_VIEWPORT vp{0, 0, 64, 64, 0, 1};
    g.context->RSSetViewports(1, &vp);
    g.context->VSSetShader(vs, nullptr, 0);
    g.context->PSSetShader(ps, nullptr, 0);
    g.context->PSSetConstantBuffers(0, 1, &cb);
    g.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    constexpr int drawsPerBatch = 100;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < drawsPerBatch; ++i, ++n) {
            g.context->OMSetBlendState(blends[n & 1], nullptr, 0xffffffff);
            D3D11_MAPPED_SUBRESOURCE m{};
            g.context->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m);
            float color[4] = {float(n % 7) / 7.0f, 0.5f, 0.25f, 1};
            std::memcpy(m.pData, color, sizeof color);
            g.context->Unmap(cb, 0);
            g.context->Draw(3, 0);
        }
        benchmark::DoNotOptimize(d3d11gl::readTexture(g.context, target)); // waits for the batch
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * drawsPerBatch);
    g.context->ClearState();
    for (IUnknown* u : std::initializer_list<IUnknown*>{blends[0], blends[1], cb, rtv, target, ps, vs, psCode, vsCode})
        u->Release();
}
BENCHMARK(BM_DrawsWithStateChangePerDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// One draw of 64 full-screen triangles over a 64x64 target whose pixel stage
// adds to its pixel's word of a view: a read-write view (argument 0) or a
// rasterizer-ordered one (1), which keeps the triangles' order where the
// driver has no interlock by drawing them one by one.
void BM_DrawOverlappingThroughView(benchmark::State& state)
{
    Gpu& g = gpu();
    if (!g.device) {
        state.SkipWithError("no device");
        return;
    }
    const char* vsSource = "float4 main(uint id : SV_VertexID) : SV_Position { uint k = id % 3; float2 uv = float2((k << 1) & 2, k & 2);"
                           " return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1); }";
    const std::string psSource = std::string(state.range(0) == 0 ? "RWTexture2D" : "RasterizerOrderedTexture2D")
        + "<uint> u : register(u1); float4 main(float4 p : SV_Position) : SV_Target"
          " { u[uint2(p.xy)] = u[uint2(p.xy)] * 3 + 1; return 0; }";
    ID3DBlob* vsCode = compileOrNull(vsSource, "vs_5_0");
    ID3DBlob* psCode = compileOrNull(psSource.c_str(), "ps_5_0");
    if (!vsCode || !psCode) {
        state.SkipWithError("compile failed");
        return;
    }
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    g.device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr, &vs);
    g.device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr, &ps);
    D3D11_TEXTURE2D_DESC td{64, 64, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    g.device->CreateTexture2D(&td, nullptr, &target);
    g.device->CreateRenderTargetView(target, nullptr, &rtv);
    D3D11_TEXTURE2D_DESC vd{64, 64, 1, 1, DXGI_FORMAT_R32_UINT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0};
    ID3D11Texture2D* words = nullptr;
    ID3D11UnorderedAccessView* uav = nullptr;
    g.device->CreateTexture2D(&vd, nullptr, &words);
    g.device->CreateUnorderedAccessView(words, nullptr, &uav);
    g.context->OMSetRenderTargetsAndUnorderedAccessViews(1, &rtv, nullptr, 1, 1, &uav, nullptr);
    D3D11_VIEWPORT vp{0, 0, 64, 64, 0, 1};
    g.context->RSSetViewports(1, &vp);
    g.context->VSSetShader(vs, nullptr, 0);
    g.context->PSSetShader(ps, nullptr, 0);
    g.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    constexpr int triangles = 64;
    for (auto _ : state) {
        g.context->Draw(3 * triangles, 0);
        benchmark::DoNotOptimize(d3d11gl::readTexture(g.context, words)); // waits for the draw
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
    g.context->ClearState();
    for (IUnknown* u : std::initializer_list<IUnknown*>{uav, words, rtv, target, ps, vs, psCode, vsCode})
        u->Release();
}
BENCHMARK(BM_DrawOverlappingThroughView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadTexture4096WithMips(benchmark::State& state)
{
    Gpu& g = gpu();
    if (!g.device) {
        state.SkipWithError("no device");
        return;
    }
    constexpr UINT size = 4096, mips = 13;
    std::vector<std::vector<uint8_t>> levels(mips);
    std::vector<D3D11_SUBRESOURCE_DATA> init(mips);
    size_t bytes = 0;
    for (UINT m = 0; m < mips; ++m) {
        UINT s = std::max(1u, size >> m);
        levels[m].assign(size_t(s) * s * 4, uint8_t(m * 17));
        init[m] = {levels[m].data(), s * 4, 0};
        bytes += levels[m].size();
    }
    D3D11_TEXTURE2D_DESC td{size, size, mips, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    for (auto _ : state) {
        ID3D11Texture2D* texture = nullptr;
        g.device->CreateTexture2D(&td, init.data(), &texture);
        // Reading the last mip back waits until the upload has landed.
        benchmark::DoNotOptimize(d3d11gl::readTexture(g.context, texture, mips - 1));
        texture->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_UploadTexture4096WithMips)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
