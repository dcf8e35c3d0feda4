// The render kernel base's binding tracking per draw: bind a shader, 16
// textures, 16 samplers and 8 constant buffers by key, then draw, through the
// recording back end (which applies the dirty bindings but records no draw
// details), so the time is the tracking's own cost per draw.

#include "vandril/tests/support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Scene {
    Scene() : context(GraphicsContextDesc{}, 1280, 720), kernel(&context) {
        kernel.recordDraws = false;
        std::string source;
        for (int i = 0; i < 16; ++i) {
            source += "texture gTexture" + std::to_string(i) + " 2d\n";
            source += "sampler gSampler" + std::to_string(i) + "\n";
        }
        for (int i = 0; i < 8; ++i) {
            source += "cbuffer Buffer" + std::to_string(i) + " 64\n";
        }
        ShaderSources sources;
        sources.stages[0] = HashedString(source);
        shader = kernel.createShader(ShaderDesc{}, sources);
        for (size_t i = 0; i < 16; ++i) {
            textureKeys.push_back(shader->textureInfo(i).key);
            samplerKeys.push_back(shader->samplerKey(i));
            textures.push_back(kernel.createTexture({}, {}));
            samplers.push_back(kernel.createSampler({}));
        }
        for (size_t i = 0; i < 8; ++i) {
            bufferKeys.push_back(shader->constantBufferInfo(i).key);
            buffers.push_back(kernel.createConstantBuffer({"b", {}, 64, 0}));
        }
        vertexBuffers.push_back(kernel.createVertexBuffer({nullptr, 12, 36, BufferUsageDynamic}));
        layout = kernel.createVertexLayout(std::vector<VertexElement>{{}});
        kernel.defaultRenderStates = kernel.createRenderStateSet({}, {}, {});
    }

    recording::RecordingContext context;
    recording::RecordingKernel kernel;
    std::shared_ptr<Shader> shader;
    std::vector<Shader::TextureKey> textureKeys;
    std::vector<Shader::SamplerKey> samplerKeys;
    std::vector<Shader::ConstantBufferKey> bufferKeys;
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<std::shared_ptr<Sampler>> samplers;
    std::vector<std::shared_ptr<ConstantBuffer>> buffers;
    std::vector<std::shared_ptr<VertexBuffer>> vertexBuffers;
    std::shared_ptr<VertexLayout> layout;
};

void BM_BindAndDraw(benchmark::State& state) {
    Scene scene;
    RenderKernel& kernel = scene.kernel;
    constexpr int kDrawsPerFrame = 100;
    int64_t draws = 0;
    for (auto _ : state) {
        kernel.beginFrame();
        for (int d = 0; d < kDrawsPerFrame; ++d) {
            kernel.setShader(scene.shader);
            for (size_t i = 0; i < 16; ++i) {
                kernel.setTexture(scene.textureKeys[i], scene.textures[i]);
                kernel.setSampler(scene.samplerKeys[i], scene.samplers[i]);
            }
            for (size_t i = 0; i < 8; ++i) {
                kernel.setConstantBuffer(scene.bufferKeys[i], scene.buffers[i]);
            }
            kernel.draw({scene.layout, scene.vertexBuffers, 1, 0, {}});
        }
        kernel.endFrame();
        draws += kDrawsPerFrame;
    }
    benchmark::DoNotOptimize(scene.kernel.drawCount);
    // Reported as time per draw.
    state.SetItemsProcessed(draws);
    state.counters["ns_per_draw"] =
        benchmark::Counter(double(draws), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BindAndDraw);

} // namespace
