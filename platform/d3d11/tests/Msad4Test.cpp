// msad4(reference, source, accum), drawn through the layer and compared with
// a reference written from its definition: for each byte alignment i (0 to
// 3) of the eight source bytes (source.x's low byte first), the sum over the
// reference's four bytes of |reference byte j - source byte i + j|, leaving
// out reference bytes that are 0, added to accum's component i with uint
// arithmetic (wrapping at 2^32). The rows cover zero reference bytes at
// every position, the largest differences, each alignment's bytes and sums
// that wrap. Below Shader Model 5 a call is refused.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <array>
#include <ostream>

using namespace d3d11gl::test;

namespace {

std::array<uint32_t, 4> referenceMsad4(uint32_t reference, uint32_t sourceX, uint32_t sourceY,
    const std::array<uint32_t, 4>& accum)
{
    const uint64_t source = uint64_t(sourceX) | uint64_t(sourceY) << 32;
    std::array<uint32_t, 4> out{};
    for (int i = 0; i < 4; ++i) {
        uint32_t sum = 0;
        for (int j = 0; j < 4; ++j) {
            const int r = int(reference >> (8 * j) & 0xFF);
            const int s = int(source >> (8 * (i + j)) & 0xFF);
            if (r != 0)
                sum += uint32_t(r > s ? r - s : s - r);
        }
        out[i] = accum[i] + sum;
    }
    return out;
}

struct Msad4Case {
    const char* name;
    uint32_t reference, sourceX, sourceY;
    std::array<uint32_t, 4> accum;
};

void PrintTo(const Msad4Case& c, std::ostream* out) { *out << c.name; }

const Msad4Case msad4Cases[] = {
    {"AllZero", 0, 0, 0, {0, 0, 0, 0}},
    {"ZeroReferenceMasksEverything", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, {1, 2, 3, 4}},
    {"ZeroLowReferenceByte", 0xFFFFFF00u, 0x01020304u, 0x05060708u, {0, 0, 0, 0}},
    {"ZeroHighReferenceByte", 0x00FFFFFFu, 0x01020304u, 0x05060708u, {0, 0, 0, 0}},
    {"ZeroMiddleReferenceBytes", 0x7F0000FFu, 0x80808080u, 0x00FF00FFu, {0, 0, 0, 0}},
    {"LargestDifferences", 0xFFFFFFFFu, 0, 0, {0, 0, 0, 0}},
    {"OneAgainstMaximumBytes", 0x01010101u, 0xFFFFFFFFu, 0xFFFFFFFFu, {0, 0, 0, 0}},
    {"EachAlignmentSeesItsBytes", 0x04030201u, 0x04030201u, 0x08070605u, {0, 0, 0, 0}},
    {"SourceHighWordOnly", 0x10203040u, 0, 0x40302010u, {0, 0, 0, 0}},
    {"AccumulationWraps", 0xFFFFFFFFu, 0, 0, {0xFFFFFFFFu, 0xFFFFFF00u, 0xFFFFFC05u, 7}},
    {"MixedBytes", 0x00A0FF01u, 0x12345678u, 0x9ABCDEF0u, {100, 200, 300, 400}},
};

class Msad4Test : public DrawTest, public ::testing::WithParamInterface<Msad4Case> {};

TEST_P(Msad4Test, DrawsItsDefinition)
{
    const Msad4Case& c = GetParam();
    Com<ID3D11PixelShader> p = ps(R"(
cbuffer C : register(b0) { uint4 v; uint4 accum; };
uint4 main(float4 pos : SV_Position) : SV_Target
{
    return msad4(v.x, v.yz, accum);
}
)");
    ASSERT_NE(p.get(), nullptr);
    const std::array<uint32_t, 8> words{
        c.reference, c.sourceX, c.sourceY, 0, c.accum[0], c.accum[1], c.accum[2], c.accum[3]};
    EXPECT_EQ(centreWords(p.get(), words), referenceMsad4(c.reference, c.sourceX, c.sourceY, c.accum));
}

INSTANTIATE_TEST_SUITE_P(Values, Msad4Test, ::testing::ValuesIn(msad4Cases),
    [](const ::testing::TestParamInfo<Msad4Case>& info) { return std::string(info.param.name); });

// Literal arguments, and ones converted from int, give the same values.
TEST_F(DrawTest, Msad4OfLiteralsAndIntArguments)
{
    Com<ID3D11PixelShader> p = ps(R"(
cbuffer C : register(b0) { int4 v; };
uint4 main(float4 pos : SV_Position) : SV_Target
{
    uint4 a = msad4(0x00A0FF01, uint2(0x12345678, 0x9ABCDEF0), uint4(100, 200, 300, 400));
    uint4 b = msad4(v.x, int2(v.y, v.z), 0);
    return uint4(a.xyz - b.xyz, b.w);
}
)");
    ASSERT_NE(p.get(), nullptr);
    const std::array<uint32_t, 4> words{0x00A0FF01u, 0x12345678u, 0x9ABCDEF0u, 0};
    const std::array<uint32_t, 4> b = referenceMsad4(0x00A0FF01u, 0x12345678u, 0x9ABCDEF0u, {0, 0, 0, 0});
    EXPECT_EQ(centreWords(p.get(), words), (std::array<uint32_t, 4>{100, 200, 300, b[3]}));
}

TEST(Msad4Refusal, BelowShaderModel5IsRefusedNamingIt)
{
    Compiled c = compileHlsl(
        "uint4 main() : SV_Target { return msad4(1, uint2(2, 3), 0); }", "main", "ps_4_0", "m.hlsl");
    EXPECT_NE(c.result, S_OK);
    EXPECT_THAT(c.messages, ::testing::HasSubstr("m.hlsl(1,35): error X3004: 'msad4'"));
}

} // namespace
