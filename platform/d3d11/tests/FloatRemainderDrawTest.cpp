// The remainder of floats, x % y, drawn through the layer: HLSL's % of floats
// gives f with x = i * y + f for an integer i, f of the sign of x and |f| <
// |y|, as fmod does. The table crosses dividends and divisors of each sign
// with the place the remainder is computed: folded from literals in a
// function, folded into a static const, and at run time.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

struct RemainderRow {
    float x, y;
};

void PrintTo(const RemainderRow& r, std::ostream* out) { *out << r.x << " % " << r.y; }

std::vector<RemainderRow> remainderRows()
{
    std::vector<RemainderRow> rows;
    for (float x : {-7.5f, 7.5f, 5.25f, -5.25f, 0.75f, 0.0f})
        for (float y : {2.0f, -2.0f, 0.5f, -1.5f, 3.0f})
            rows.push_back({x, y});
    return rows;
}

std::string remainderLiteral(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    const std::string number = text;
    return "(" + number + (number.find_first_of(".e") == std::string::npos ? ".0" : "") + ")";
}

class FloatRemainderTest : public DrawTest, public ::testing::WithParamInterface<RemainderRow> {};

TEST_P(FloatRemainderTest, TakesTheSignOfTheDividend)
{
    const RemainderRow& r = GetParam();
    std::string source = R"(
cbuffer C : register(b0) { float2 v; };
static const float k = DIVIDEND % DIVISOR;
uint4 main(float4 pos : SV_Position) : SV_Target
{
    float local = DIVIDEND % DIVISOR;
    return uint4(asuint(local), asuint(k), asuint(v.x % v.y), 0);
}
)";
    const std::pair<std::string, float> operands[] = {{"DIVIDEND", r.x}, {"DIVISOR", r.y}};
    for (const auto& [name, value] : operands)
        for (size_t at = source.find(name); at != std::string::npos; at = source.find(name))
            source.replace(at, name.size(), remainderLiteral(value));
    Com<ID3D11PixelShader> p = ps(source.c_str());
    ASSERT_NE(p.get(), nullptr);
    const uint32_t buffer[4] = {word(r.x), word(r.y), 0, 0};
    const std::array<uint32_t, 4> got = centreWords(p.get(), buffer);
    const float expected = std::fmod(r.x, r.y);
    EXPECT_EQ(std::bit_cast<float>(got[0]), expected) << "folded in a function";
    EXPECT_EQ(std::bit_cast<float>(got[1]), expected) << "static const";
    EXPECT_EQ(std::bit_cast<float>(got[2]), expected) << "at run time";
}

INSTANTIATE_TEST_SUITE_P(Operands, FloatRemainderTest, ::testing::ValuesIn(remainderRows()));

} // namespace
