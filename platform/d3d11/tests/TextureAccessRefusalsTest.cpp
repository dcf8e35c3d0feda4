// Reads of textures that Direct3D's compiler refuses, each with its message,
// and the forms next to them that it takes: texel offsets outside -8 to 7
// (of a sample or a Load, also from an unrolled loop; a gather's may be
// any), a subscript of another number of components than the texture's
// location, a buffer's Load of a vector, and a structure's flat list short
// of an object.
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace d3d11gl::test;

namespace {

struct AccessCase {
    const char* name;
    const char* source; // a pixel stage, entry point main
    bool compiles;
    const char* message; // a part of the messages of a refusal
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

const AccessCase kAccessCases[] = {
    {"LoadOffsetBeyond7", R"(
Texture2D t;
float4 main() : sv_target { return t.Load(int3(0, 0, 0), int2(8, 1)); }
)",
        false, "a.hlsl(1,1): error: a texel offset of a sample or a Load must lie between -8 and 7 (8 given)"},
    {"SampleOffsetBelowMinus8", R"(
Texture2D t;
SamplerState s;
float4 main() : sv_target { return t.SampleLevel(s, float2(0, 0), 0, int2(0, -9)); }
)",
        false, "must lie between -8 and 7 (-9 given)"},
    {"LoadOffsetOfAnUnrolledLoop", R"(
Texture2D t;
float4 main() : sv_target
{
    float4 c = 0;
    [unroll] for (int i = 0; i < 10; ++i)
        c += t.Load(int3(0, 0, 0), int2(i, 0));
    return c;
}
)",
        false, "must lie between -8 and 7 (8 given)"},
    {"OffsetsAtTheEndsOfTheRange", R"(
Texture2D t;
SamplerState s;
float4 main() : sv_target { return t.Load(int3(0, 0, 0), int2(-8, 7)) + t.Sample(s, float2(0, 0), int2(7, -8)); }
)",
        true, ""},
    {"GatherOffsetBeyond7", R"(
Texture2D t;
SamplerState s;
float4 main() : sv_target { return t.Gather(s, float2(0, 0), int2(8, -9)); }
)",
        true, ""},
    {"SubscriptOfThreeComponents", R"(
Texture2D t;
float4 main() : sv_target { return t[uint3(0, 0, 0)]; }
)",
        false, "a.hlsl(3,36): error X3013: 'Texture2D[]': no matching location of 3 components (it takes 2)"},
    {"SubscriptOfTwoComponents", R"(
Texture2D t;
float4 main() : sv_target { return t[uint2(0, 0)]; }
)",
        true, ""},
    // A buffer's location is its first component.
    {"BufferLoadOfAVector", R"(
Buffer b;
RWBuffer<float> w : register(u1);
float4 main() : sv_target { return b.Load(float2(2, 9999)) + w.Load(int2(1, 5)); }
)",
        true, ""},
    // A flat list one texture short for its structure.
    {"StructureOfTexturesShortOfOne", R"(
Texture2D tex;
struct S { float2 a; Texture2D b; Texture2D c; float4 d; };
float4 main() : sv_target
{
    S s = {10, 20, tex, 30, 40, 50, 60};
    return s.d;
}
)",
        false, "a.hlsl(6,"},
};

class TextureAccessRefusalsTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(TextureAccessRefusalsTest, CompilesAsDirect3DDoes)
{
    const AccessCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", "ps_5_0", "a.hlsl");
    EXPECT_EQ(SUCCEEDED(compiled.result), c.compiles) << compiled.messages;
    if (!c.compiles) {
        EXPECT_THAT(compiled.messages, ::testing::HasSubstr(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(Textures, TextureAccessRefusalsTest, ::testing::ValuesIn(kAccessCases),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

} // namespace
