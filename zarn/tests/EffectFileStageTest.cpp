// Programs whose vertex and pixel stages come from one effect file, each
// stage compiled from its own entry point as the playground compiles a stage:
// the techniques, passes, shader variables and state objects of the file play
// no part, and a sampler written with a state initializer is an ordinary
// sampler that the kernel binds by name. Each is drawn over the whole back
// buffer; the centre pixel must show the colour the pixel stage computes.

#include "zarn/tests/KernelTestSupport.h"

#include "vandril/render/Shader.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>

namespace zarn_test {
namespace {

namespace fs = std::filesystem;

struct EffectCase {
    const char* name;
    const char* file;       // the effect file's name
    const char* text;       // entry points VS and PS
    const char* texture;    // the texture the pixel stage samples
    const char* sampler;    // the sampler it samples with
    uint32_t expected;      // 0xAABBGGRR at the centre
};

void PrintTo(const EffectCase& c, std::ostream* out) { *out << c.name; }

const EffectCase kEffectCases[] = {
    {"Technique11WithStateObjectsAndASamplerInitializer", "scene.fx", R"(
Texture2D txDiffuse;
SamplerState samLinear
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = Wrap;
    AddressV = Wrap;
};
RasterizerState NoCull { CullMode = None; };
DepthStencilState DepthOff { DepthEnable = FALSE; DepthWriteMask = ZERO; };
BlendState Opaque { BlendEnable[0] = FALSE; RenderTargetWriteMask[0] = 0x0F; };
struct VS_INPUT { float3 Pos : POSITION; float2 Tex : TEXCOORD0; };
struct PS_INPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };
PS_INPUT VS(VS_INPUT input)
{
    PS_INPUT output;
    output.Pos = float4(input.Pos, 1);
    output.Tex = input.Tex;
    return output;
}
float4 PS(PS_INPUT input) : SV_Target { return txDiffuse.Sample(samLinear, input.Tex); }
technique11 Render
{
    pass P0
    {
        SetVertexShader(CompileShader(vs_5_0, VS()));
        SetGeometryShader(NULL);
        SetPixelShader(CompileShader(ps_5_0, PS()));
        SetRasterizerState(NoCull);
        SetDepthStencilState(DepthOff, 0);
        SetBlendState(Opaque, float4(0.0f, 0.0f, 0.0f, 0.0f), 0xFFFFFFFF);
    }
}
)",
     "txDiffuse", "samLinear", kTexel},

    // The tint's initializer, behind an annotation, is its default value:
    // the texel times (1, 0.5, 0.5, 1).
    {"Technique10WithShaderVariablesAndAnnotations", "tinted.fx", R"(
float4 tint < string UIName = "Tint"; string UIWidget = "Color"; > = float4(1, 0.5, 0.5, 1);
Texture2D g_txDiffuse < string ResourceName = "diffuse.dds"; >;
SamplerState g_samPoint { Filter = MIN_MAG_MIP_POINT; AddressU = Clamp; AddressV = Clamp; };
struct PS_INPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };
PS_INPUT VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0)
{
    PS_INPUT output = (PS_INPUT)0;
    output.Pos = float4(Pos, 1);
    output.Tex = Tex;
    return output;
}
float4 PS(PS_INPUT input) : SV_Target { return g_txDiffuse.Sample(g_samPoint, input.Tex) * tint; }
VertexShader vsMain = CompileShader(vs_4_0, VS());
technique10 Tinted < string Description = "tinted texture"; >
{
    pass P0 < string Comment = "only pass"; >
    {
        SetVertexShader(vsMain);
        SetGeometryShader(NULL);
        SetPixelShader(CompileShader(ps_4_0, PS()));
    }
}
)",
     "g_txDiffuse", "g_samPoint", rgba(40, 100, 60, 255)},
};

class EffectFileStageTest : public KernelTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EffectFileStageTest, BothStagesFromTheFileDrawTheirColour) {
    const EffectCase& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("zarn-effect-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / c.file;
    std::ofstream(file, std::ios::binary) << c.text;

    ShaderDesc desc;
    ShaderSources sources;
    const std::string text = c.text;
    for (size_t stage : {size_t(0), size_t(4)}) {
        desc.stageFiles[stage] = file.wstring();
        sources.stages[stage] = HashedString(text.data(), uint32_t(text.size()));
    }
    desc.entryPoints[0] = "VS";
    desc.entryPoints[4] = "PS";
    const std::shared_ptr<Shader> shader = kernel->createShader(desc, std::move(sources));
    fs::remove_all(dir);
    for (const CompileMessage& message : shader->messages) {
        ADD_FAILURE() << message.text;
    }
    kernel->beginFrame();
    kernel->endFrame();
    ASSERT_TRUE(shader && shader->isValid());

    const std::shared_ptr<Texture> texture = makeTexture(1, 1, {kTexel});
    ASSERT_TRUE(texture);
    const float clearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    kernel->beginFrame();
    kernel->clear(ClearColor, clearColour);
    kernel->setShader(shader);
    for (size_t i = 0; i < shader->constantCount(); ++i) {
        const ShaderConstantInfo info = shader->constantInfo(i);
        ASSERT_FALSE(info.defaultValue.empty()) << "every constant here has a default value";
        kernel->setConstant(info.key, info.defaultValue);
    }
    const Shader::TextureKey textureKey = shader->findTexture(c.texture);
    const Shader::SamplerKey samplerKey = shader->findSampler(c.sampler);
    EXPECT_GE(textureKey.index, 0) << c.texture;
    EXPECT_GE(samplerKey.index, 0) << c.sampler;
    EXPECT_EQ(shader->samplerCount(), 1u) << "a state object is no sampler";
    kernel->setTexture(textureKey, texture);
    kernel->setSampler(samplerKey, pointSampler());
    const std::vector<uint32_t> image = drawScreenAndReadBack();

    const uint32_t centre = pixel(image, 64, 48);
    EXPECT_TRUE(closeTo(centre, c.expected)) << std::hex << "centre 0x" << centre << ", expected 0x" << c.expected;
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectFileStageTest, ::testing::ValuesIn(kEffectCases),
                         [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zarn_test
