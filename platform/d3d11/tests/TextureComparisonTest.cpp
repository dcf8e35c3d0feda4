// Sampling that compares, drawn: a reference against the first component of
// texels of a colour format (not only of depth textures), filtered and
// gathered. The texture is 4x4 R32_FLOAT, texel (x, y) holding (x + 4y) / 16;
// s0 compares LESS_EQUAL (the reference against the texel), s1 GREATER; s2
// samples points. Gathers of four offsets are here too.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <bit>
#include <ostream>
#include <string>

using namespace d3d11gl::test;

namespace {

struct ComparisonCase {
    const char* name;
    const char* source; // a pixel stage, entry point main
    std::array<float, 4> expected;
};

void PrintTo(const ComparisonCase& c, std::ostream* out) { *out << c.name; }

// At the centre pixel of the 4x4 target, uv is (0.625, 0.625): texel (2, 2),
// 0.625. At uv (0.5, 0.5) a gather takes texels (1, 2), (2, 2), (2, 1) and
// (1, 1): 0.5625, 0.625, 0.375 and 0.3125.
const ComparisonCase kComparisonCases[] = {
    {"SampleCmpOnAColourTexture", R"(
Texture2D<float> t : register(t0);
SamplerComparisonState lessEqual : register(s0);
SamplerComparisonState greater : register(s1);
float4 main(float4 p : SV_Position) : SV_Target
{
    float2 uv = p.xy / 4;
    return float4(t.SampleCmp(lessEqual, uv, 0.6), t.SampleCmp(lessEqual, uv, 0.7), t.SampleCmp(greater, uv, 0.7),
        t.SampleCmp(greater, uv, 0.6));
}
)",
        {1, 0, 1, 0}},

    {"SampleCmpLevelZeroOnAColourTexture", R"(
Texture2D t : register(t0);
SamplerComparisonState lessEqual : register(s0);
float4 main(float4 p : SV_Position) : SV_Target
{
    float2 uv = p.xy / 4;
    return float4(t.SampleCmpLevelZero(lessEqual, uv, 0.625), t.SampleCmpLevelZero(lessEqual, uv, 0.63),
        t.SampleCmpLevelZero(lessEqual, uv, -4), t.SampleCmpLevelZero(lessEqual, uv + float2(0.25, 0), 0.68));
}
)",
        {1, 0, 1, 1}},

    {"GatherCmpOnAColourTexture", R"(
Texture2D<float> t : register(t0);
SamplerComparisonState lessEqual : register(s0);
float4 main(float4 p : SV_Position) : SV_Target { return t.GatherCmp(lessEqual, float2(0.5, 0.5), 0.5); }
)",
        {1, 1, 0, 0}},

    // Direct3D's GatherCmpGreen, ...Blue and ...Alpha compare the first
    // component too: its recorded values of them on a single-component
    // texture are those of GatherCmpRed.
    {"GatherCmpGreenComparesTheFirstComponent", R"(
Texture2D t : register(t0);
SamplerComparisonState lessEqual : register(s0);
float4 main(float4 p : SV_Position) : SV_Target { return t.GatherCmpGreen(lessEqual, float2(0.5, 0.5), 0.5); }
)",
        {1, 1, 0, 0}},
    {"GatherCmpBlueAndAlphaCompareTheFirstComponent", R"(
Texture2D t : register(t0);
SamplerComparisonState lessEqual : register(s0);
SamplerComparisonState greater : register(s1);
float4 main(float4 p : SV_Position) : SV_Target
{
    float2 uv = float2(0.5, 0.5);
    return float4(t.GatherCmpBlue(lessEqual, uv, 0.6).xy, t.GatherCmpAlpha(greater, uv, 0.4, int2(0, 0)).zw);
}
)",
        {0, 1, 1, 1}},

    {"GatherCmpRedWithAnOffset", R"(
Texture2D<float> t : register(t0);
SamplerComparisonState greater : register(s1);
float4 main(float4 p : SV_Position) : SV_Target { return t.GatherCmpRed(greater, float2(0.25, 0.25), 0.4, int2(1, 1)); }
)",
        {0, 0, 1, 1}},

    // Component k of a gather of four offsets is that of the footprint at
    // offset k: texels (1, 2), (1, 1), (2, 0) and (0, 1).
    {"GatherCmpRedOfFourOffsets", R"(
Texture2D<float> t : register(t0);
SamplerComparisonState greater : register(s1);
float4 main(float4 p : SV_Position) : SV_Target
{
    return t.GatherCmpRed(greater, float2(0.25, 0.25), 0.4, int2(1, 1), int2(0, 0), int2(1, 0), int2(0, 1));
}
)",
        {0, 1, 1, 1}},
    {"GatherRedOfFourOffsets", R"(
Texture2D<float> t : register(t0);
SamplerState nearest : register(s2);
float4 main(float4 p : SV_Position) : SV_Target
{
    return t.GatherRed(nearest, float2(0.25, 0.25), int2(1, 1), int2(0, 0), int2(1, 0), int2(0, 1));
}
)",
        {0.5625f, 0.3125f, 0.125f, 0.25f}},
    {"GatherOfFourEqualOffsets", R"(
Texture2D<float> t : register(t0);
SamplerState nearest : register(s2);
float4 main(float4 p : SV_Position) : SV_Target
{
    return t.GatherRed(nearest, float2(0.5, 0.5), int2(0, 0), int2(0, 0), int2(0, 0), int2(0, 0));
}
)",
        {0.5625f, 0.625f, 0.375f, 0.3125f}},
};

class TextureComparisonTest : public DrawTest {
protected:
    // Texel (3, 3) holds `last`.
    void bindTextureAndSamplers(float last = 15.0f / 16)
    {
        float texels[16];
        for (int k = 0; k < 16; ++k)
            texels[k] = float(k) / 16;
        texels[15] = last;
        D3D11_TEXTURE2D_DESC desc{4, 4, 1, 1, DXGI_FORMAT_R32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
            D3D11_BIND_SHADER_RESOURCE, 0, 0};
        D3D11_SUBRESOURCE_DATA init{texels, 16, 0};
        ASSERT_EQ(device->CreateTexture2D(&desc, &init, texture.out()), S_OK);
        ASSERT_EQ(device->CreateShaderResourceView(texture.get(), nullptr, view.out()), S_OK);
        const D3D11_COMPARISON_FUNC functions[2] = {D3D11_COMPARISON_LESS_EQUAL, D3D11_COMPARISON_GREATER};
        for (int k = 0; k < 2; ++k) {
            D3D11_SAMPLER_DESC d{D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, functions[k], {0, 0, 0, 0}, 0, 1000};
            ASSERT_EQ(device->CreateSamplerState(&d, samplers[k].out()), S_OK);
        }
        D3D11_SAMPLER_DESC d{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
            D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
        ASSERT_EQ(device->CreateSamplerState(&d, samplers[2].out()), S_OK);
        ID3D11ShaderResourceView* views[] = {view.get()};
        ID3D11SamplerState* bound[] = {samplers[0].get(), samplers[1].get(), samplers[2].get()};
        context->PSSetShaderResources(0, 1, views);
        context->PSSetSamplers(0, 3, bound);
    }

    // The float4 drawn at the centre of a 4x4 float target, cleared to -5 first.
    std::array<float, 4> draw(const char* source)
    {
        Com<ID3D11PixelShader> p = ps(source);
        EXPECT_NE(p.get(), nullptr);
        Target t = floatTarget(-5);
        fullScreen(p.get());
        return centre(t);
    }

    Com<ID3D11Texture2D> texture;
    Com<ID3D11ShaderResourceView> view;
    Com<ID3D11SamplerState> samplers[3];
};

class TextureComparisonCaseTest : public TextureComparisonTest, public ::testing::WithParamInterface<ComparisonCase> {};

TEST_P(TextureComparisonCaseTest, ComparesTheReferenceWithTheFirstComponent)
{
    const ComparisonCase& c = GetParam();
    bindTextureAndSamplers();
    std::array<float, 4> drawn = draw(c.source);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(drawn[k], c.expected[k], 1e-4f) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Lookups, TextureComparisonCaseTest, ::testing::ValuesIn(kComparisonCases),
    [](const ::testing::TestParamInfo<ComparisonCase>& info) { return std::string(info.param.name); });

// A depth format holds 0 to 1 only: a texture of a colour format that holds
// other values is not compared (nothing is drawn), and the debug device's
// info queue says why.
TEST_F(TextureComparisonTest, TexelsOutsideZeroToOneAreNotComparedAndTheDrawSaysSo)
{
    bindTextureAndSamplers(5);
    Com<ID3D11Debug> debug;
    ASSERT_EQ(device->QueryInterface(__uuidof(ID3D11Debug), reinterpret_cast<void**>(debug.out())), S_OK);
    Com<ID3D11InfoQueue> queue;
    ASSERT_EQ(debug->QueryInterface(__uuidof(ID3D11InfoQueue), reinterpret_cast<void**>(queue.out())), S_OK);
    queue->ClearStoredMessages();
    std::array<float, 4> drawn = draw(R"(
Texture2D<float> t : register(t0);
SamplerComparisonState lessEqual : register(s0);
float4 main(float4 p : SV_Position) : SV_Target { return t.SampleCmp(lessEqual, float2(0.875, 0.875), 2); }
)");
    EXPECT_EQ(drawn, (std::array<float, 4>{-5, -5, -5, -5}));
    ASSERT_EQ(queue->GetNumStoredMessages(), 1u);
    SIZE_T length = 0;
    ASSERT_EQ(queue->GetMessage(0, nullptr, &length), S_OK);
    std::vector<uint64_t> storage((length + 7) / 8);
    auto* message = reinterpret_cast<D3D11_MESSAGE*>(storage.data());
    ASSERT_EQ(queue->GetMessage(0, message, &length), S_OK);
    EXPECT_NE(std::string(message->pDescription).find("the texture at t0 of the pixel stage is sampled with a "
                                                      "comparison, and holds values outside 0 to 1"),
        std::string::npos)
        << message->pDescription;
    queue->ClearStoredMessages();
}

} // namespace
