/*
 * These tests feed HLSL text to scanHlslSource and check the facts it returns. The facts cover
 * each variable's initializer values, type name, packoffset, register and declaration order, plus
 * function parameters, integer matrices and the spelling of semantics. Each source is also scanned
 * at every prefix length, so truncated input must not fault.
 */
#include "platform/d3d11/compiler/SourceScanner.h"

#include <gtest/gtest.h>

using d3d11gl::scanHlslSource;

namespace {

// The source mixes the forms a global can take: several declarators sharing one type, a brace
// list, constructor calls, a hex literal, a call to a function, annotations in angle brackets, and
// a function body whose `local` must not be read as a global.
const char* const source = R"(
#line 1 "x.hlsl"
cbuffer Material : register(b1) { float4 tint = float4(1, 0.5, 0, 1); float gloss; };
static const float kPi = 3.14159;
float gScale = 2.0, gOther = -1.5e1;
float2 gOffset = { 1, -2 };
row_major float2x2 gMat = float2x2(1, 2, 3, 4);
bool3 gFlags = bool3(true, false, true);
uint gMask = 0xff;
float gComputed = sin(1.0);
Texture2D tex : register(t0);
SamplerState samp { Filter = MIN_MAG_MIP_LINEAR; };
struct S { float a; };
[domain("tri")]
float4 main(float4 pos : SV_Position, float2 uv : TexCoord0) : SV_Target { float local = 3; return tex.Sample(samp, uv); }
float gAfterFunction = 7;
cbuffer Placed { float3 pA : packoffset(c2); float pB : packoffset(c0.w); float pC : packoffset(x1); };
float4 gAtRegister : register(c3);
float4 gAnnotated : COLOR < string UIName = "Tint"; float UIMax = 1; > = float4(1, 0.5, 0.5, 1);
)";

TEST(SourceScannerTest, ReadsInitializersOfGlobalsAndCbufferMembers)
{
    auto facts = scanHlslSource(source);
    ASSERT_TRUE(facts.variables.count("gScale"));
    // Both declarators on one line are read, so `-1.5e1` for gOther yields -15 and `0xff` for
    // gMask yields 255.
    EXPECT_EQ(facts.variables["gScale"].values, std::vector<double>{2.0});
    EXPECT_EQ(facts.variables["gOther"].values, std::vector<double>{-15.0});
    EXPECT_EQ(facts.variables["gOffset"].values, (std::vector<double>{1, -2}));
    EXPECT_EQ(facts.variables["gMat"].values, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(facts.variables["gMat"].typeName, "float2x2");
    // Booleans become numbers, so bool3(true, false, true) reads as 1, 0, 1.
    EXPECT_EQ(facts.variables["gFlags"].values, (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(facts.variables["gMask"].values, std::vector<double>{255});
    EXPECT_EQ(facts.variables["tint"].values, (std::vector<double>{1, 0.5, 0, 1}));
    EXPECT_FALSE(facts.variables["gloss"].hasInitializer);
    EXPECT_TRUE(facts.variables["kPi"].isStatic);
    EXPECT_FALSE(facts.variables["gComputed"].hasInitializer); // not a literal expression
    EXPECT_EQ(facts.variables["gAfterFunction"].values, std::vector<double>{7});
    EXPECT_EQ(facts.variables["gAnnotated"].values, (std::vector<double>{1, 0.5, 0.5, 1}));
    EXPECT_FALSE(facts.variables.count("local"));
    // Semantic keys are upper case without the trailing index, and they map to the spelling as
    // written, so `TexCoord0` is stored under TEXCOORD as "TexCoord".
    EXPECT_EQ(facts.semanticSpelling["TEXCOORD"], "TexCoord");
    EXPECT_EQ(facts.semanticSpelling["SV_POSITION"], "SV_Position");
}

TEST(SourceScannerTest, ReadsPackoffsetsAndConstantRegisters)
{
    auto facts = scanHlslSource(source);
    // Packoffsets are byte offsets with 16 bytes per c register and 4 per component: c2 gives 2*16
    // = 32, and c0.w gives 0*16 + 3*4 = 12.
    EXPECT_EQ(facts.variables["pA"].packOffset, 32);
    EXPECT_EQ(facts.variables["pB"].packOffset, 12);
    EXPECT_EQ(facts.variables["pC"].packOffset, -1); // not a c register
    // A global's register(c3) reads like a packoffset, so it gives 3*16 = 48.
    EXPECT_EQ(facts.variables["gAtRegister"].packOffset, 48);
    EXPECT_EQ(facts.variables["tex"].packOffset, -1);
    EXPECT_EQ(facts.variables["gScale"].packOffset, -1);
}

TEST(SourceScannerTest, EveryPrefixOfTheSourceScansWithoutFault)
{
    std::string text = source;
    // Here n runs up to and including the full length, so both the empty string and the complete
    // source are scanned.
    for (size_t n = 0; n <= text.size(); ++n) {
        std::string prefix(text.begin(), text.begin() + long(n)); // its own allocation for AddressSanitizer
        scanHlslSource(prefix);
    }
}

// Types spelt through typedefs and templates read as their plain names;
// resources note their register and their place among the declarations.
const char* const typedSource = R"(
typedef int2x2 imat;
typedef imat imat2, other;
cbuffer C { imat a; other b; matrix<uint, 3, 2> c; vector<int, 3> d; matrix<float, 2, 2> e; };
Texture2D t0 : register(t4);
Texture2D<float4> arr[3];
SamplerState s : register(S2);
SamplerState p : register(ps_5_0, s1);
float4 main(imat2 m, uint i : SV_SampleIndex) : SV_Target { if (i < 2 && i > 0) { int2x2 local; } return 0; }
)";

TEST(SourceScannerTest, ResolvesTypedefsTemplatesAndRegisters)
{
    // The profile argument picks out register bindings aimed at one stage, which is why `p` binds
    // s1 here and has no register under vs_5_0.
    auto facts = scanHlslSource(typedSource, "ps_5_0");
    EXPECT_EQ(facts.variables["a"].typeName, "int2x2");
    EXPECT_EQ(facts.variables["b"].typeName, "int2x2");
    EXPECT_EQ(facts.variables["c"].typeName, "uint3x2");
    EXPECT_EQ(facts.variables["d"].typeName, "int3");
    EXPECT_EQ(facts.variables["e"].typeName, "float2x2");
    // The template arguments of a resource are dropped from its type name, leaving "Texture2D<>".
    EXPECT_EQ(facts.variables["arr"].typeName, "Texture2D<>");
    // The first index picks the first declaration of main, and the second picks its first
    // parameter, whose imat2 typedef resolves through imat to int2x2.
    EXPECT_EQ(facts.functions["main"].at(0).at(0).typeName, "int2x2");
    EXPECT_EQ(facts.variables["t0"].registerName, "t4");
    EXPECT_EQ(facts.variables["arr"].registerName, "");
    // The register class letter is stored in lower case, so `S2` reads as "s2".
    EXPECT_EQ(facts.variables["s"].registerName, "s2");
    EXPECT_EQ(facts.variables["p"].registerName, "s1");
    EXPECT_EQ(scanHlslSource(typedSource, "vs_5_0").variables["p"].registerName, ""); // for another stage
    EXPECT_LT(facts.variables["t0"].order, facts.variables["arr"].order);
    EXPECT_LT(facts.variables["arr"].order, facts.variables["s"].order);
    // The integer matrices come from typedefs, templates, a parameter, and a local inside a nested
    // block of a function body. A vector, a float matrix, a texture and a scalar parameter are
    // never listed.
    for (const char* name : {"a", "b", "c", "m", "local"})
        EXPECT_TRUE(facts.integerMatrices.count(name)) << name;
    for (const char* name : {"d", "e", "t0", "i"})
        EXPECT_FALSE(facts.integerMatrices.count(name)) << name;
    EXPECT_EQ(facts.integerMatrices["c"].element, "uint");
    EXPECT_EQ(facts.integerMatrices["c"].rows, 3u);
    EXPECT_EQ(facts.integerMatrices["c"].columns, 2u);
}

TEST(SourceScannerTest, EveryPrefixOfTypedefsAndTemplatesScansWithoutFault)
{
    std::string text = typedSource;
    for (size_t n = 0; n <= text.size(); ++n) {
        std::string prefix(text.begin(), text.begin() + long(n));
        scanHlslSource(prefix);
    }
}

// Array sizes and register offsets are constant expressions of the source's
// own literals: one whose value overflows, or that nests past any real
// program's depth, reads as no size or no register instead of faulting.
TEST(SourceScannerTest, ConstantExpressionsThatOverflowOrNestDeeplyReadAsNoValue)
{
    // Here 100000 opening parentheses wrap a single literal, nesting far deeper than any real
    // program.
    const std::string deep = std::string(100000, '(') + "2" + std::string(100000, ')');
    const struct {
        std::string source;
        uint32_t registers;     // of `a`
        std::string registerName; // of `t`
    } rows[] = {
        {"float a[2 * (3 + 1)]; Texture2D t : register(t[1 + 2 * 3]);", 8, "t7"},
        {"float a[(4294967296 + 4294967296) * (4294967296 + 4294967296)]; Texture2D t;", 1, ""},
        {"float a[4294967296 << 31]; Texture2D t;", 1, ""},
        {"float a[-(4294967296 * 4294967296 * 4294967296)]; Texture2D t;", 1, ""},
        {"float a[" + deep + "];", 1, ""},
        {"float a; Texture2D t : register(t[999999999 * 999999999 + 999999999 * 999999999 + 999999999 * 999999999 + "
         "999999999 * 999999999 + 999999999 * 999999999 + 999999999 * 999999999 + 999999999 * 999999999 + "
         "999999999 * 999999999 + 999999999 * 999999999 + 999999999 * 999999999 + 999999999 * 999999999]);",
            1, ""},
        {"float a; Texture2D t : register(t[" + deep + "]);", 1, ""},
    };
    for (const auto& row : rows) {
        auto facts = scanHlslSource(row.source);
        // The first row gives 2*(3+1) = 8 registers for `a` and t[1+2*3] = t7. A plain `float a`
        // gives 1, and 4294967296 is 2^32, so its products reach 2^66 and overflow. The sum of
        // eleven products of about 1e18 passes the signed 64-bit maximum of about 9.2e18.
        EXPECT_EQ(facts.variables["a"].registers, row.registers) << row.source.substr(0, 120);
        EXPECT_EQ(facts.variables["t"].registerName, row.registerName) << row.source.substr(0, 120);
    }
}

} // namespace
