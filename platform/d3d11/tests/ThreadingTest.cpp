// Worker threads create resources, views, samplers and shaders on the
// device while the main thread keeps drawing; the main thread then draws
// with what the workers made. Meant for ThreadSanitizer (label tsan).

#include "platform/d3d11/tests/GlTestUtil.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace d3d11gl::test;

// Mesa's llvmpipe (swrast_dri.so, not instrumented) synchronises its
// rasteriser threads in ways ThreadSanitizer cannot see (it destroys fence
// mutexes its threads last locked); the races it reports there are Mesa's
// own bookkeeping, not this layer's.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\ncalled_from_lib:swrast_dri.so\n";
}

namespace {

struct Made {
    Com<ID3D11Texture2D> texture;
    Com<ID3D11ShaderResourceView> view;
    Com<ID3D11PixelShader> shader;
    Com<ID3D11SamplerState> sampler;
    uint32_t color = 0;
};

class ThreadingTest : public DrawTest {};

TEST_F(ThreadingTest, WorkersCreateWhileMainThreadDraws)
{
    constexpr int workers = 4;
    constexpr int perWorker = 3;
    std::mutex mutex;
    std::vector<Made> made;
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};

    auto work = [&](int index) {
        for (int i = 0; i < perWorker; ++i) {
            Made m;
            m.color = rgba(uint8_t(40 * index + 20), uint8_t(60 * i + 10), 200);
            std::vector<uint32_t> texels(16, m.color);
            D3D11_TEXTURE2D_DESC td{4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
            D3D11_SUBRESOURCE_DATA init{texels.data(), 16, 0};
            D3D11_SAMPLER_DESC sd{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_ALWAYS, {0, 0, 0, 0}, 0, 1000};
            uint8_t bytes[256] = {};
            D3D11_BUFFER_DESC bd{256, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
            D3D11_SUBRESOURCE_DATA binit{bytes, 0, 0};
            Com<ID3D11Buffer> scratch; // made and dropped on the worker
            const std::string source = "Texture2D t : register(t0); SamplerState s : register(s0);\n"
                                       "float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(s, float2(0.5, 0.5)) * "
                + std::to_string(1.0 + 0.0 * index) + "; }";
            Compiled code = compileHlsl(source, "main", "ps_5_0");
            bool ok = device->CreateTexture2D(&td, &init, m.texture.out()) == S_OK
                && device->CreateShaderResourceView(m.texture.get(), nullptr, m.view.out()) == S_OK
                && device->CreateSamplerState(&sd, m.sampler.out()) == S_OK
                && device->CreateBuffer(&bd, &binit, scratch.out()) == S_OK && code.result == S_OK
                && device->CreatePixelShader(code.data(), code.size(), nullptr, m.shader.out()) == S_OK;
            if (!ok) {
                ++failures;
                continue;
            }
            std::lock_guard lock(mutex);
            made.push_back(std::move(m));
        }
        ++finished;
    };

    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(work, w);

    // The main thread draws all the while, using whatever has arrived.
    Target t = makeTarget(8, 8);
    bindTarget(t);
    auto solid = ps("float4 main(float4 p : SV_Position) : SV_Target { return float4(0.2, 0.4, 0.6, 1); }");
    size_t used = 0;
    for (;;) {
        fullScreen(solid.get());
        bool done = finished.load() == workers;
        Made m;
        {
            std::lock_guard lock(mutex);
            if (used < made.size())
                m = std::move(made[used++]);
            else if (done)
                break;
        }
        if (m.view.get()) {
            ID3D11ShaderResourceView* views[] = {m.view.get()};
            ID3D11SamplerState* samplers[] = {m.sampler.get()};
            context->PSSetShaderResources(0, 1, views);
            context->PSSetSamplers(0, 1, samplers);
            fullScreen(m.shader.get());
            EXPECT_EQ(pixel(t, 4, 4), m.color);
        }
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(used, size_t(workers * perWorker));
}

} // namespace
