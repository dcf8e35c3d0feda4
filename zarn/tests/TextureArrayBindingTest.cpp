// An array of textures drawn through the kernel: each element reads the view
// bound to its own register (t2 to t5 for `tex[4] : register(t2)`), not the
// view of the first element or of another unit.

#include "zarn/TextureZARN.h"
#include "zarn/tests/KernelTestSupport.h"

#include "vandril/render/Shader.h"

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/d3dcompiler.h"

#include <array>

namespace zarn_test {
namespace {

// Four columns of the 128-pixel back buffer, column i showing element i.
const char* kPixel = R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
Texture2D tex[4] : register(t2);
SamplerState gSampler : register(s0);
float4 psmain(VsOut i) : SV_Target {
    uint column = uint(i.pos.x) / 32;
    if (column == 0) return tex[0].Sample(gSampler, i.uv);
    if (column == 1) return tex[1].Sample(gSampler, i.uv);
    if (column == 2) return tex[2].Sample(gSampler, i.uv);
    return tex[3].Sample(gSampler, i.uv);
}
)";

class TextureArrayBindingTest : public KernelTest {};

TEST_F(TextureArrayBindingTest, EveryElementSamplesTheViewOfItsOwnRegister) {
    const std::shared_ptr<Shader> shader = makeShader({kQuadVertexShader, "", "", "", kPixel});
    ASSERT_TRUE(shader && shader->isValid());

    // The reflection the plug-in reads: one binding of the array, four registers.
    ID3D11ShaderReflection* reflection = nullptr;
    {
        const StageTexts texts{kQuadVertexShader, "", "", "", kPixel};
        ID3DBlob* code = nullptr;
        ID3DBlob* messages = nullptr;
        ASSERT_EQ(D3DCompile2(texts.pixel.data(), texts.pixel.size(), "array.hlsl", nullptr, nullptr, "psmain", "ps_5_0",
                              0, 0, 0, nullptr, 0, &code, &messages),
                  S_OK);
        if (messages != nullptr) {
            messages->Release();
        }
        ASSERT_EQ(D3DReflect(code->GetBufferPointer(), code->GetBufferSize(), IID_ID3D11ShaderReflection,
                             reinterpret_cast<void**>(&reflection)),
                  S_OK);
        code->Release();
    }
    D3D11_SHADER_DESC desc{};
    ASSERT_EQ(reflection->GetDesc(&desc), S_OK);
    int textures = 0;
    for (UINT i = 0; i < desc.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC bind{};
        ASSERT_EQ(reflection->GetResourceBindingDesc(i, &bind), S_OK);
        if (bind.Type == D3D_SIT_TEXTURE) {
            ++textures;
            EXPECT_EQ(bind.BindPoint, 2u);
            EXPECT_EQ(bind.BindCount, 4u);
        }
    }
    reflection->Release();
    EXPECT_EQ(textures, 1);

    const std::array<uint32_t, 4> colours{rgba(255, 0, 0, 255), rgba(0, 255, 0, 255), rgba(0, 0, 255, 255),
                                          rgba(255, 255, 0, 255)};
    std::array<std::shared_ptr<Texture>, 4> elements;
    for (size_t i = 0; i < elements.size(); ++i) {
        elements[i] = makeTexture(1, 1, {colours[i]});
        ASSERT_TRUE(elements[i]);
    }
    const float black[4] = {0, 0, 0, 1};
    kernel->beginFrame();
    kernel->clear(ClearColor, black);
    kernel->setShader(shader);
    kernel->setSampler(shader->findSampler("gSampler"), pointSampler());
    // The plug-in binds a texture by its name to the array's first register
    // (t2); the other elements' registers are set on the device directly.
    kernel->setTexture(shader->findTexture("tex"), elements[0]);
    std::array<ID3D11ShaderResourceView*, 3> others{};
    for (size_t i = 1; i < elements.size(); ++i) {
        others[i - 1] = static_cast<const TextureZARN&>(*elements[i]).shaderResourceView.get();
    }
    immediate()->PSSetShaderResources(3, UINT(others.size()), others.data());
    const std::vector<uint32_t> image = drawScreenAndReadBack();

    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(pixel(image, column * 32 + 16, 48), colours[size_t(column)]) << "element " << column;
    }
}

} // namespace
} // namespace zarn_test
