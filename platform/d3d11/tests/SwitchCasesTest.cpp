// A switch reaches each of its cases, however many it has: a pixel stage
// whose switch over a constant-buffer integer gives each case its own value
// is drawn once for every case and once for the default.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <bit>
#include <string>

using namespace d3d11gl::test;

namespace {

// case k gives k + 1 (in all four components, as integers and floats mix),
// the default -1; cases fall through nothing.
std::string switchShader(int cases)
{
    std::string s = "cbuffer C : register(b0) { int selector; };\n"
                    "float4 main(float4 pos : SV_Position) : SV_Target\n{\n    int r;\n    switch (selector) {\n";
    for (int k = 0; k < cases; ++k)
        s += "    case " + std::to_string(k) + ": r = " + std::to_string(k + 1) + "; break;\n";
    s += "    default: r = -1; break;\n    }\n    return float4(r, r * 2, -r, 1);\n}\n";
    return s;
}

class SwitchCasesTest : public DrawTest, public ::testing::WithParamInterface<int> {};

TEST_P(SwitchCasesTest, EveryCaseAndTheDefaultGiveTheirValue)
{
    const int cases = GetParam();
    const std::string source = switchShader(cases);
    Com<ID3D11PixelShader> p = ps(source.c_str());
    ASSERT_NE(p.get(), nullptr);
    Target t = makeTarget(1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT);
    int32_t words[4] = {0, 0, 0, 0};
    auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, nullptr, sizeof words, D3D11_USAGE_DYNAMIC);
    ID3D11Buffer* buffers[] = {buffer.get()};
    for (int selector = -1; selector <= cases; ++selector) {
        SCOPED_TRACE("selector " + std::to_string(selector));
        words[0] = selector;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ASSERT_EQ(context->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, words, sizeof words);
        context->Unmap(buffer.get(), 0);
        context->PSSetConstantBuffers(0, 1, buffers);
        bindTarget(t);
        clear(t, 0.5f, 0.5f, 0.5f, 0.5f);
        fullScreen(p.get());
        const std::vector<uint32_t> drawn = pixels(t.texture.get());
        ASSERT_EQ(drawn.size(), 4u);
        const float r = selector >= 0 && selector < cases ? float(selector + 1) : -1.0f;
        EXPECT_EQ(std::bit_cast<float>(drawn[0]), r);
        EXPECT_EQ(std::bit_cast<float>(drawn[1]), r * 2);
        EXPECT_EQ(std::bit_cast<float>(drawn[2]), -r);
        EXPECT_EQ(std::bit_cast<float>(drawn[3]), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchCasesTest, ::testing::Values(3, 100, 300),
    [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Cases"; });

} // namespace
