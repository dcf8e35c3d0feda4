// Warm compiles through the Direct3D 11 back end: ShaderZARN::compile of a
// vertex+pixel pair and of a pixel stage of about a hundred lines, each
// including stage objects, reflection and merging. The compiler helper is
// started and warmed up before timing.

#include "ZarnBenchContext.h"

#include "zarn/ShaderZARN.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

bool haveContext() {
    static ZarnBenchContext gpu("ShaderZARNBench", 64, 64);
    return gpu.valid();
}

const char* const kVertex = R"(
cbuffer Transforms : register(b0) { float4x4 world; float4x4 viewProjection; };
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; float3 normal : NORMAL; };
VSOut vsmain(float3 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = mul(viewProjection, mul(world, float4(p, 1)));
    o.normal = mul((float3x3)world, n);
    o.uv = uv;
    return o;
})";

const char* const kPixel = R"(
Texture2D albedo : register(t0);
SamplerState linearSampler : register(s0);
float3 gLight = float3(0, 1, 0);
float4 psmain(float4 pos : SV_Position, float2 uv : TEXCOORD0, float3 normal : NORMAL) : SV_Target
{
    return albedo.Sample(linearSampler, uv) * saturate(dot(normalize(normal), gLight));
})";

// About a hundred lines: constants, a texture, helper functions and loops.
std::string hundredLinePixel() {
    std::string s = "cbuffer Params : register(b0) { float4 tint; float4x4 colorMatrix; float weights[8]; float exposure; };\n"
                    "Texture2D albedo : register(t0);\nSamplerState linearSampler : register(s0);\n";
    for (int f = 0; f < 12; ++f) {
        s += "float3 stage" + std::to_string(f) + "(float3 c, float2 uv)\n{\n";
        s += "    float3 r = c * weights[" + std::to_string(f % 8) + "];\n";
        s += "    for (int i = 0; i < 4; ++i)\n        r += albedo.Sample(linearSampler, uv + float2(i, " + std::to_string(f)
             + ") * 0.01).rgb * 0.1;\n";
        s += "    return saturate(r + tint.rgb * " + std::to_string(f) + ".0 / 12.0);\n}\n";
    }
    s += "float4 psmain(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target\n{\n    float3 c = tint.rgb;\n";
    for (int f = 0; f < 12; ++f) {
        s += "    c = stage" + std::to_string(f) + "(c, uv);\n";
    }
    s += "    c = mul(float4(c, 1), colorMatrix).rgb * exposure;\n    return float4(c, 1);\n}\n";
    return s;
}

void compileWarm(benchmark::State& state, const std::string& vertex, const std::string& pixel) {
    if (!haveContext()) {
        state.SkipWithError("no graphics context on SDL's offscreen video driver");
        return;
    }
    auto compile = [&] {
        ShaderSources sources;
        if (!vertex.empty()) {
            sources.stages[0] = HashedString(vertex);
        }
        sources.stages[4] = HashedString(pixel);
        std::shared_ptr<ShaderZARN> shader = makeShaderZARN(ShaderDesc{});
        return shader->compile(std::move(sources));
    };
    if (!compile()) {
        state.SkipWithError("the shader does not compile");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(compile());
    }
}

void BM_CompileVertexPixelPair(benchmark::State& state) { compileWarm(state, kVertex, kPixel); }
BENCHMARK(BM_CompileVertexPixelPair)->Unit(benchmark::kMillisecond);

void BM_CompileHundredLinePixelStage(benchmark::State& state) { compileWarm(state, "", hundredLinePixel()); }
BENCHMARK(BM_CompileHundredLinePixelStage)->Unit(benchmark::kMillisecond);

} // namespace
