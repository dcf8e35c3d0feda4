// Workers create shaders and textures and ask for formats through the kernel
// while the main thread draws frames, as the programs' loaders do; run under
// ThreadSanitizer.

#include "zarn/tests/KernelTestSupport.h"

#include "vandril/image/DxgiFormat.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarn_test {
namespace {

const char* const kVertex = kQuadVertexShader;

std::string pixelSource(int worker, int round) {
    return "struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
           "Texture2D gTexture : register(t0);\nSamplerState gSampler : register(s0);\n"
           "float4 gTint;\n"
           "float4 psmain(VsOut i) : SV_Target { return gTexture.Sample(gSampler, i.uv) * gTint + " +
           std::to_string(worker * 10 + round) + ".0 / 255.0; }\n";
}

TEST_F(KernelTest, WorkersCreateWhileTheMainThreadDraws) {
    constexpr int kWorkers = 4;
    constexpr int kRounds = 3;
    auto vertices = quad(-1, -1, 1, 1);
    auto sampler = pointSampler();
    const std::shared_ptr<VertexBuffer> buffers[] = {vertices};

    // Guarded by `mutex`: what the workers made, taken by the main thread.
    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<Shader>, std::shared_ptr<Texture>>> made;
    std::atomic<int> finished{0};
    const pixtype::Format rgba8 = pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8B8A8_UNORM).value();

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                ShaderSources sources;
                sources.stages[0] = HashedString(std::string_view(kVertex));
                sources.stages[4] = HashedString(pixelSource(w, round));
                std::shared_ptr<Shader> shader = kernel->createShader(ShaderDesc{}, std::move(sources));
                hostimg::TextureParams params;
                params.format = rgba8;
                params.width = 4;
                params.height = 4;
                const std::vector<uint32_t> texels(16, rgba(uint32_t(w * 40), uint32_t(round * 60), 128, 255));
                hostimg::UniqueTexture cpu(params, {reinterpret_cast<const uint8_t*>(texels.data()), 64});
                std::shared_ptr<Texture> texture = kernel->createTexture(TextureDesc{}, cpu);
                EXPECT_NE(kernel->closestSupportedFormat(TextureType::Texture2D, rgba8), pixtype::Format(0));
                std::lock_guard lock(mutex);
                made.emplace_back(std::move(shader), std::move(texture));
            }
            finished.fetch_add(1);
        });
    }

    int frames = 0;
    size_t drawn = 0;
    while (finished.load() < kWorkers || drawn < size_t(kWorkers * kRounds)) {
        std::vector<std::pair<std::shared_ptr<Shader>, std::shared_ptr<Texture>>> ready;
        {
            std::lock_guard lock(mutex);
            ready = made;
        }
        // Shaders taken before this frame start are completed by it.
        kernel->beginFrame();
        const float black[4] = {0, 0, 0, 1};
        kernel->clear(ClearColor, black);
        for (const auto& [shader, texture] : ready) {
            kernel->setShader(shader);
            kernel->setConstant(shader->findConstant("gTint"), ShaderConstant(glm::vec4(1)));
            kernel->setSampler(shader->findSampler("gSampler"), sampler);
            kernel->setTexture(shader->findTexture("gTexture"), texture);
            kernel->draw({quadLayout(), buffers, 1, 0, std::nullopt});
        }
        kernel->endFrame();
        drawn = ready.size();
        ++frames;
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_GT(frames, 0);
    std::lock_guard lock(mutex);
    for (const auto& [shader, texture] : made) {
        EXPECT_TRUE(shader->isValid());
        EXPECT_TRUE(texture->isValid());
    }
}

} // namespace
} // namespace zarn_test
