// Four task workers compile shaders at once, each its own ShaderZARN, on the
// one device; meant for ThreadSanitizer (label tsan).

#include "zarn/ShaderZARN.h"
#include "zarn/tests/ZarnTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Mesa's llvmpipe (swrast_dri.so, not instrumented) synchronises its threads
// in ways ThreadSanitizer cannot see; its reports there are Mesa's own. (No
// called_from_lib entry: the driver is unloaded when SDL stops at the end of
// the run, which ThreadSanitizer treats as fatal for such an entry.)
extern "C" const char* __tsan_default_suppressions() {
    return "race:swrast_dri.so\n";
}

namespace {

const char* const kVertex = R"(
float gScale = 2.0;
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VSOut vsmain(float3 p : POSITION) { VSOut o; o.pos = float4(p * gScale, 1); o.uv = p.xy; return o; })";

const char* const kPixel = R"(
Texture2D tex : register(t0);
SamplerState samp : register(s0);
float4 gTint = float4(1, 1, 1, 1);
float4 psmain(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target { return tex.Sample(samp, uv) * gTint * SCALE; })";

class ShaderCompileThreadsTest : public zarn_test::ZarnTest {};

TEST_F(ShaderCompileThreadsTest, FourWorkersCompileAtOnce) {
    constexpr int kWorkers = 4;
    constexpr int kPerWorker = 3;
    std::atomic<int> valid{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([w, &valid] {
            for (int i = 0; i < kPerWorker; ++i) {
                ShaderDesc desc;
                desc.name = HashedString(std::string_view("worker" + std::to_string(w)));
                desc.defines = {{"SCALE", std::to_string(w + 1) + ".0"}};
                ShaderSources sources;
                sources.stages[0] = HashedString(std::string_view(kVertex));
                sources.stages[4] = HashedString(std::string_view(kPixel));
                std::shared_ptr<ShaderZARN> shader = makeShaderZARN(std::move(desc));
                if (shader->compile(std::move(sources)) && shader->isValid() && shader->stageMask == 17
                    && shader->constants.size() == 2) {
                    ++valid;
                }
            }
        });
    }
    for (std::thread& t : workers) {
        t.join();
    }
    EXPECT_EQ(valid.load(), kWorkers * kPerWorker);
}

} // namespace
