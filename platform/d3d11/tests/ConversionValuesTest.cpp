// Values of conversions, constants and intrinsics as Direct3D computes them,
// drawn through the layer: each pixel stage returns four words to an
// R32G32B32A32_UINT target, read back at its centre. Each stage reads a
// constant buffer of the row's words at b0, so that every rule is seen both
// where the compiler folds constants and where the values come at run time.
// Beside them, programs Direct3D's compiler refuses and the helper must
// refuse with a message, not crash on.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <ostream>

using namespace d3d11gl::test;
using ::testing::HasSubstr;

namespace {

using Words = std::array<uint32_t, 16>;

constexpr uint32_t word(float v) { return std::bit_cast<uint32_t>(v); }
constexpr uint32_t word(int32_t v) { return uint32_t(v); }

struct ValueCase {
    const char* name;
    const char* source; // a ps_5_0 entry point main returning uint4
    Words buffer;
    std::array<uint32_t, 4> expected;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

const ValueCase valueCases[] = {
    // mul of shapes whose inner sizes differ takes a's first columns and b's
    // first rows, as many as the smaller: here one, an outer product.
    {"MulOfAMatrixByASingleRow", R"(
cbuffer C : register(b0) { float4 v; };
uint4 main(float4 pos : SV_Position) : SV_Target
{
    float4x4 x = float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    float1x4 y = float1x4(v);
    return asuint(mul(x, y)[1]);
}
)",
        Words{word(1.0f), word(2.0f), word(3.0f), word(4.0f)},
        {word(5.0f), word(10.0f), word(15.0f), word(20.0f)}},
    {"MulOfASingleColumnByAMatrix", R"(
cbuffer C : register(b0) { float4 v; };
uint4 main(float4 pos : SV_Position) : SV_Target
{
    float4x1 x = float4x1(v);
    float4x4 y = float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    return asuint(mul(x, y)[1]);
}
)",
        Words{word(1.0f), word(2.0f), word(3.0f), word(4.0f)}, {word(2.0f), word(4.0f), word(6.0f), word(8.0f)}},
    {"MulOfAFloat1AndAMatrix", R"(
cbuffer C : register(b0) { float4 v; };
uint4 main(float4 pos : SV_Position) : SV_Target
{
    float1 s = float1(v.x);
    float4x4 m = float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    float4 a = mul(s, m), b = mul(m, s);
    return asuint(float4(a.yw, b.yw));
}
)",
        Words{word(10.0f)}, {word(20.0f), word(40.0f), word(50.0f), word(130.0f)}},
    {"ChoiceBetweenSingleRowsByAVectorCondition", R"(
cbuffer C : register(b0) { float4 v; };
uint4 main(float4 pos : SV_Position) : SV_Target
{
    float4 cond = float4(v.x, 0, 0, v.x);
    float1x4 a = {1, 2, 3, 4};
    float1x4 b = {5, 6, 7, 8};
    return asuint((cond ? a : b)[0]);
}
)",
        Words{word(1.0f)}, {word(1.0f), word(6.0f), word(7.0f), word(4.0f)}},
};

class ConversionValueTest : public DrawTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ConversionValueTest, DrawsDirect3DsValue)
{
    const ValueCase& c = GetParam();
    Com<ID3D11PixelShader> p = ps(c.source);
    ASSERT_NE(p.get(), nullptr);
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, c.buffer.data(), UINT(sizeof c.buffer));
    ID3D11Buffer* buffers[] = {buffer.get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    Target t = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_UINT);
    bindTarget(t);
    fullScreen(p.get());
    std::vector<uint32_t> words = pixels(t.texture.get());
    ASSERT_EQ(words.size(), 4u * 4 * 4);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(words[(2 * 4 + 2) * 4 + k], c.expected[k]) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(Values, ConversionValueTest, ::testing::ValuesIn(valueCases),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

} // namespace
