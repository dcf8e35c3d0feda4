// Draws per second through the Direct3D 11 render kernel at 64x64 pixels, one
// blend-state change and four constants per draw, beside the same draws made
// straight on the layer's device context: the kernel's bookkeeping should
// keep at least half of the layer's rate.

#include "ZarnBenchContext.h"

#include "zarn/RenderKernelZARN.h"

#include "platform/d3d11/internal/Readback.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A full-window triangle from the vertex index; the colour sums four globals.
const char* kVertex = R"(
float4 vsmain(uint id : SV_VertexID) : SV_Position {
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
)";
const char* kPixel = R"(
float4 gA; float4 gB; float4 gC; float4 gD;
float4 psmain(float4 p : SV_Position) : SV_Target { return gA + gB + gC + gD; }
)";
constexpr int kDrawsPerBatch = 100;

struct Gpu : ZarnBenchContext {
    Gpu() : ZarnBenchContext("ZarnKernelBench", 64, 64) {
        if (!valid()) {
            return;
        }
        kernel = std::make_unique<RenderKernelZARN>(context.get(), nullptr);
        DepthStencilStateDesc depth;
        depth.depthEnabled = false;
        RasterStateDesc raster;
        raster.cullEnabled = false;
        kernel->defaultRenderStates = kernel->createRenderStateSet(BlendStateDesc{}, depth, raster);
        BlendStateDesc blend;
        blends[0] = kernel->createBlendState(blend);
        blend.targets[0].blendEnabled = true;
        blends[1] = kernel->createBlendState(blend);
        ShaderSources sources;
        sources.stages[0] = HashedString(std::string_view(kVertex));
        sources.stages[4] = HashedString(std::string_view(kPixel));
        shader = kernel->createShader(ShaderDesc{}, std::move(sources));
        kernel->beginFrame();
        kernel->endFrame();
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i] = shader->findConstant(std::string_view(&"gAgBgCgD"[i * 2], 2));
        }
    }
    ~Gpu() {
        shader.reset();
        blends = {};
        kernel.reset();
    }
    bool ready() const { return kernel && shader && shader->isValid(); }
    void waitForGpu() { benchmark::DoNotOptimize(d3d11gl::readTexture(context->immediateContext.get(), context->backBuffer.get())); }

    std::unique_ptr<RenderKernelZARN> kernel;
    std::array<std::shared_ptr<BlendState>, 2> blends;
    std::shared_ptr<Shader> shader;
    std::array<Shader::ConstantKey, 4> keys;
};

Gpu& gpu() {
    static Gpu instance;
    return instance;
}

void BM_KernelDrawsWithStateChangeAndFourConstants(benchmark::State& state) {
    Gpu& g = gpu();
    if (!g.ready()) {
        state.SkipWithError("no context or shader");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        g.kernel->beginFrame();
        for (int i = 0; i < kDrawsPerBatch; ++i, ++n) {
            g.kernel->setShader(g.shader);
            g.kernel->setBlendState(g.blends[n & 1]);
            for (size_t k = 0; k < g.keys.size(); ++k) {
                g.kernel->setConstant(g.keys[k], ShaderConstant(glm::vec4(float(n % 7) / 28.0f, 0.1f, 0.2f, 0.25f)));
            }
            g.kernel->draw({nullptr, {}, 1, 0, 3u});
        }
        g.kernel->endFrame();
        g.waitForGpu();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrawsPerBatch);
}
BENCHMARK(BM_KernelDrawsWithStateChangeAndFourConstants)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same draws on the layer alone: the shader's own stage objects and
// global block, one map of four constants and one blend change per draw.
void BM_LayerDrawsWithStateChangeAndFourConstants(benchmark::State& state) {
    Gpu& g = gpu();
    if (!g.ready()) {
        state.SkipWithError("no context or shader");
        return;
    }
    ID3D11DeviceContext* dc = g.context->immediateContext.get();
    ID3D11Buffer* cb = nullptr;
    D3D11_BUFFER_DESC bd{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    g.context->device->CreateBuffer(&bd, nullptr, &cb);
    std::array<ID3D11BlendState*, 2> blends{};
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0] = {FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
                             D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    g.context->device->CreateBlendState(&blend, &blends[0]);
    blend.RenderTarget[0].BlendEnable = TRUE;
    g.context->device->CreateBlendState(&blend, &blends[1]);
    ID3D11RenderTargetView* rtv = g.context->backBufferView.get();
    dc->OMSetRenderTargets(1, &rtv, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, 64, 64, 0, 1};
    dc->RSSetViewports(1, &viewport);
    dc->VSSetShader(static_cast<ID3D11VertexShader*>(g.shader->vertexStage()), nullptr, 0);
    dc->PSSetShader(static_cast<ID3D11PixelShader*>(g.shader->pixelStage()), nullptr, 0);
    dc->PSSetConstantBuffers(0, 1, &cb);
    dc->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDrawsPerBatch; ++i, ++n) {
            dc->OMSetBlendState(blends[n & 1], nullptr, 0xffffffff);
            D3D11_MAPPED_SUBRESOURCE mapped{};
            dc->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
            const glm::vec4 values[4] = {glm::vec4(float(n % 7) / 28.0f, 0.1f, 0.2f, 0.25f),
                                         glm::vec4(float(n % 7) / 28.0f, 0.1f, 0.2f, 0.25f),
                                         glm::vec4(float(n % 7) / 28.0f, 0.1f, 0.2f, 0.25f),
                                         glm::vec4(float(n % 7) / 28.0f, 0.1f, 0.2f, 0.25f)};
            std::memcpy(mapped.pData, values, sizeof values);
            dc->Unmap(cb, 0);
            dc->Draw(3, 0);
        }
        g.waitForGpu();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrawsPerBatch);
    dc->ClearState();
    blends[0]->Release();
    blends[1]->Release();
    cb->Release();
}
BENCHMARK(BM_LayerDrawsWithStateChangeAndFourConstants)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
