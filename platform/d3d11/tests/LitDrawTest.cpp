// lit(n·l, n·h, m), drawn through the layer: the lighting coefficients
// (1, max(n·l, 0), n·l < 0 || n·h < 0 ? 0 : pow(n·h, m), 1) of the HLSL
// reference, over the signs and sizes of its three arguments, with the
// arguments as literals (folded by the compiler), as a static const and read
// from a constant buffer at run time.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

struct LitRow {
    float nDotL, nDotH, m;
};

std::string litLiteral(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// The reference, from the documented formula.
float litDiffuse(const LitRow& r) { return r.nDotL < 0 ? 0.0f : r.nDotL; }
float litSpecular(const LitRow& r) { return (r.nDotL < 0 || r.nDotH < 0) ? 0.0f : std::pow(r.nDotH, r.m); }

std::vector<LitRow> litRows()
{
    std::vector<LitRow> rows;
    for (float l : {-0.5f, 0.0f, 0.25f, 1.0f})
        for (float h : {-0.25f, 0.0f, 0.5f, 0.9f, 1.0f})
            for (float m : {1.0f, 2.5f, 16.0f})
                rows.push_back({l, h, m});
    return rows;
}

void PrintTo(const LitRow& r, std::ostream* out)
{
    *out << "lit(" << r.nDotL << ", " << r.nDotH << ", " << r.m << ")";
}

class LitTest : public DrawTest, public ::testing::WithParamInterface<LitRow> {};

TEST_P(LitTest, GivesTheDocumentedCoefficients)
{
    const LitRow& r = GetParam();
    // Words 0-1: the folded literal call's diffuse and specular terms; 2-3:
    // those computed at run time. Any other difference (the constant terms,
    // the static const) turns every word into a NaN.
    std::string source = R"(
cbuffer C : register(b0) { float3 v; };
static const float4 k = lit(ARGS);
uint4 main(float4 pos : SV_Position) : SV_Target
{
    float4 a = lit(ARGS);
    float4 b = lit(v.x, v.y, v.z);
    bool same = all(a.xw == 1) && all(b.xw == 1) && all(k == a);
    return same ? uint4(asuint(a.yz), asuint(b.yz)) : uint4(~0u, ~0u, ~0u, ~0u);
}
)";
    const std::string args = litLiteral(r.nDotL) + ", " + litLiteral(r.nDotH) + ", " + litLiteral(r.m);
    for (size_t at = source.find("ARGS"); at != std::string::npos; at = source.find("ARGS"))
        source.replace(at, 4, args);
    Com<ID3D11PixelShader> p = ps(source.c_str());
    ASSERT_NE(p.get(), nullptr);
    const uint32_t buffer[4] = {word(r.nDotL), word(r.nDotH), word(r.m), 0};
    std::array<uint32_t, 4> got = centreWords(p.get(), buffer);
    const float diffuse = litDiffuse(r), specular = litSpecular(r);
    const float tolerance = 1e-5f + 1e-5f * specular;
    EXPECT_EQ(std::bit_cast<float>(got[0]), diffuse) << "folded diffuse";
    EXPECT_NEAR(std::bit_cast<float>(got[1]), specular, tolerance) << "folded specular";
    EXPECT_EQ(std::bit_cast<float>(got[2]), diffuse) << "run-time diffuse";
    EXPECT_NEAR(std::bit_cast<float>(got[3]), specular, tolerance) << "run-time specular";
}

INSTANTIATE_TEST_SUITE_P(Arguments, LitTest, ::testing::ValuesIn(litRows()));

} // namespace
