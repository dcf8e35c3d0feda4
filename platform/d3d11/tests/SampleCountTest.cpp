// The sample count of a multisample texture type: a literal or a constant
// expression of integer literals and `static const` integers, wherever the
// type stands (a global, an array of them, a typedef, a local, a parameter),
// compiles, and reflection gives the count a global declares (0 where it
// declares none; -1 for a texture that is not multisampled). A count that is
// no constant is refused.

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace d3d11gl::test;

namespace {

struct CountCase {
    const char* name;
    const char* declarations; // declare `t`, which main reads as `READ`
    const char* read;
    UINT samples;   // NumSamples that reflection gives `t`
    UINT bindCount; // of `t`
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

const CountCase kCountCases[] = {
    {"Literal", "Texture2DMS<float4, 4> t;", "t.Load(p, 1)", 4, 1},
    {"NoCount", "Texture2DMS<float4> t;", "t.Load(p, 1)", 0, 1},
    {"StaticConstMinusOne", "static const int size = 2; Texture2DMS<float4, size - 1> t;", "t.Load(p, 0)", 1, 1},
    {"ProductInParentheses", "static const int size = 2; Texture2DMS<float4, (size + 2) * 2> t;", "t.Load(p, 0)", 8,
        1},
    {"ConstantOfConstants", "static const int a = 2; static const uint b = a * a; Texture2DMS<float4, b + a> t;",
        "t.Load(p, 0)", 6, 1},
    {"NegativeConstant", "static const int minus = -3; Texture2DMS<float4, 5 + minus> t;", "t.Load(p, 0)", 2, 1},
    {"ShiftedLiteral", "Texture2DMS<float4, (1 << 3)> t;", "t.Load(p, 0)", 8, 1},
    {"MultisampleArray", "static const int size = 2; Texture2DMSArray<float4, size * 2> t;", "t.Load(int3(p, 1), 3)", 4,
        1},
    {"Typedef", "static const int size = 2; typedef Texture2DMS<float4, size + 2> MS; MS t;", "t.Load(p, 3)", 4, 1},
    {"ArrayOfThem", "static const int size = 2; Texture2DMS<float4, size * 4> t[2];", "t[1].Load(p, 7)", 8, 2},
    {"Local", "static const int size = 2; Texture2DMS<float4, size - 1> t;",
        "(Texture2DMS<float4, size + 2> s = t, s.Load(p, 0))", 1, 1},
    {"Parameter", "static const int size = 2; Texture2DMS<float4> t;"
        "float4 f(Texture2DMS<float4, size - 1> m, int2 at) { return m.Load(at, 0); }",
        "f(t, p)", 0, 1},
    {"NotMultisampled", "Texture2D t;", "t.Load(int3(p, 0))", 0xFFFFFFFFu, 1},
};

// A pixel stage reading `c.read` at the pixel's location p.
std::string program(const CountCase& c)
{
    std::string read = c.read;
    std::string body = "int2 p = int2(pos.xy); return " + read + ";";
    if (read.front() == '(') { // a local declaration, then its read
        const size_t comma = read.find(", s.");
        body = "int2 p = int2(pos.xy); " + read.substr(1, comma - 1) + "; return " + read.substr(comma + 2,
            read.size() - comma - 3) + ";";
    }
    return std::string(c.declarations) + "\nfloat4 main(float4 pos : SV_Position) : SV_Target { " + body + " }\n";
}

class SampleCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(SampleCountTest, CompilesAndReflectsTheCount)
{
    const CountCase& c = GetParam();
    const std::string source = program(c);
    Compiled compiled = compileHlsl(source, "main", "ps_5_0");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages << "\n" << source;
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    D3D11_SHADER_DESC shader{};
    EXPECT_EQ(reflection->GetDesc(&shader), S_OK);
    int listed = 0;
    for (UINT i = 0; i < shader.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC desc{};
        EXPECT_EQ(reflection->GetResourceBindingDesc(i, &desc), S_OK);
        if (std::string(desc.Name) != "t")
            continue;
        ++listed;
        EXPECT_EQ(desc.NumSamples, c.samples);
        EXPECT_EQ(desc.BindCount, c.bindCount);
    }
    EXPECT_EQ(listed, 1);
    reflection->Release();
}

INSTANTIATE_TEST_SUITE_P(Counts, SampleCountTest, ::testing::ValuesIn(kCountCases),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Counts that are no constant: a uniform, and a static that is not const.
TEST(SampleCountRefusalTest, RefusesACountThatIsNoConstant)
{
    for (const char* declarations : {"int size; Texture2DMS<float4, size> t;",
             "static int size = 2; Texture2DMS<float4, size + 1> t;"}) {
        const std::string source = std::string(declarations)
            + "\nfloat4 main(float4 pos : SV_Position) : SV_Target { return t.Load(int2(pos.xy), 0); }\n";
        Compiled compiled = compileHlsl(source, "main", "ps_5_0");
        EXPECT_NE(compiled.result, S_OK) << source;
        EXPECT_NE(compiled.messages.find("size"), std::string::npos) << compiled.messages;
    }
}

} // namespace
