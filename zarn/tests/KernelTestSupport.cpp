#include "zarn/tests/KernelTestSupport.h"

#include "vandril/image/DxgiFormat.h"

#include <cstring>

namespace zarn_test {

const char* const kQuadVertexShader = R"(
struct VsIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VsOut vsmain(VsIn i) { VsOut o; o.pos = float4(i.pos, 1); o.uv = i.uv; return o; }
)";

namespace {

pixtype::Format rgba8() { return pixtype::fromDxgiFormat(DXGI_FORMAT_R8G8B8A8_UNORM).value(); }

HashedString text(const std::string& source) { return HashedString(source.data(), uint32_t(source.size())); }

} // namespace

void KernelTest::SetUp() {
    ZarnTest::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    kernel = std::make_unique<RenderKernelZARN>(context, nullptr);
    DepthStencilStateDesc depth;
    depth.depthEnabled = false;
    depth.depthWriteEnabled = false;
    RasterStateDesc raster;
    raster.cullEnabled = false;
    kernel->defaultRenderStates = kernel->createRenderStateSet(BlendStateDesc{}, depth, raster);
}

void KernelTest::TearDown() {
    if (kernel) {
        kernel->endFrame();
        kernel.reset();
    }
}

std::shared_ptr<Shader> KernelTest::makeShader(const StageTexts& texts, bool failureExpected) {
    ShaderSources sources;
    const std::string* stages[] = {&texts.vertex, &texts.hull, &texts.domain, &texts.geometry, &texts.pixel};
    for (size_t i = 0; i < kShaderStageCount; ++i) {
        if (!stages[i]->empty()) {
            sources.stages[i] = text(*stages[i]);
        }
    }
    std::shared_ptr<Shader> shader = kernel->createShader(ShaderDesc{}, std::move(sources));
    for (const CompileMessage& message : shader->messages) {
        if (!failureExpected) {
            ADD_FAILURE() << message.text;
        }
    }
    kernel->beginFrame();
    kernel->endFrame();
    return shader;
}

std::shared_ptr<Texture> KernelTest::makeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels) {
    hostimg::TextureParams params;
    params.format = rgba8();
    params.width = width;
    params.height = height;
    hostimg::UniqueTexture cpu(params, {reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4});
    return kernel->createTexture(TextureDesc{}, cpu);
}

std::shared_ptr<Texture> KernelTest::makeCube(uint32_t texel) {
    hostimg::TextureParams params;
    params.format = rgba8();
    params.dimension = hostimg::TextureDimension::TextureCube;
    params.width = 1;
    params.height = 1;
    params.faces = 6;
    const std::vector<uint32_t> texels(6, texel);
    hostimg::UniqueTexture cpu(params, {reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4});
    return kernel->createTexture(TextureDesc{}, cpu);
}

std::shared_ptr<Sampler> KernelTest::pointSampler() {
    SamplerDesc desc;
    desc.minFilter = MinFilter::Nearest;
    desc.magFilter = MagFilter::Nearest;
    return kernel->createSampler(desc);
}

std::shared_ptr<VertexBuffer> KernelTest::quad(float x0, float y0, float x1, float y1) {
    const QuadVertex vertices[6] = {
        {x0, y0, 0, 0, 1}, {x0, y1, 0, 0, 0}, {x1, y1, 0, 1, 0},
        {x0, y0, 0, 0, 1}, {x1, y1, 0, 1, 0}, {x1, y0, 0, 1, 1},
    };
    VertexBufferDesc desc;
    desc.initialData = vertices;
    desc.stride = sizeof(QuadVertex);
    desc.vertexCount = 6;
    return kernel->createVertexBuffer(desc);
}

std::shared_ptr<VertexLayout> KernelTest::quadLayout() {
    const VertexElement elements[] = {{VertexSemantic::Position, VertexFormat::Float3, 0, 0},
                                      {VertexSemantic::TexCoord0, VertexFormat::Float2, 0, 12}};
    return kernel->createVertexLayout(elements);
}

std::shared_ptr<ConstantBuffer> KernelTest::constantBuffer(std::string_view name, const std::vector<float>& values) {
    ConstantBufferDesc desc;
    desc.name = name;
    desc.initialData = std::as_bytes(std::span(values));
    desc.size = uint32_t(values.size() * sizeof(float));
    return kernel->createConstantBuffer(desc);
}

std::vector<uint32_t> KernelTest::backBuffer() { return pixels(context->backBuffer.get()); }

std::vector<uint32_t> KernelTest::drawScreenAndReadBack() {
    const std::shared_ptr<VertexBuffer> screen[] = {quad(-1, -1, 1, 1)};
    kernel->draw({quadLayout(), screen, 1, 0, std::nullopt});
    kernel->endFrame();
    std::vector<uint32_t> image = backBuffer();
    context->present();
    return image;
}

} // namespace zarn_test
