#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/internal/CompilerPool.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

using namespace d3d11gl::test;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

const char* const pixelShader = R"(
Texture2D tex : register(t0);
SamplerState samp : register(s0);
float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    return tex.Sample(samp, uv) * COLOR_SCALE;
}
)";

TEST(CompilerTest, CompilesWithStageAndProgramMacros)
{
    const D3D_SHADER_MACRO defines[] = {{"COLOR_SCALE", "0.5"}, {"UNUSED", "1"}, {nullptr, nullptr}};
    Compiled c = compileHlsl(pixelShader, "main", "ps_5_0", "test.hlsl", defines);
    ASSERT_EQ(c.result, S_OK) << c.messages;
    EXPECT_GT(c.size(), 0u);
}

// As with Direct3D's compiler, a macro given twice takes its later value
// instead of failing the compile.
TEST(CompilerTest, MacroGivenTwiceKeepsItsLaterValue)
{
    const D3D_SHADER_MACRO defines[] = {{"COLOR_SCALE", "0.5"}, {"COLOR_SCALE", "0.25"}, {nullptr, nullptr}};
    Compiled c = compileHlsl(pixelShader, "main", "ps_5_0", "test.hlsl", defines);
    EXPECT_EQ(c.result, S_OK) << c.messages;
    EXPECT_EQ(c.messages, "");
}

TEST(CompilerTest, ReportsSyntaxErrorWithFileLineAndColumn)
{
    Compiled c = compileHlsl("float4 main() : SV_Target\n{\n    return undefinedVar;\n}\n", "main", "ps_5_0",
        "shaders/broken.hlsl");
    EXPECT_TRUE(FAILED(c.result));
    EXPECT_EQ(c.code, nullptr);
    EXPECT_THAT(c.messages, HasSubstr("shaders/broken.hlsl(3,"));
    EXPECT_THAT(c.messages, MatchesRegex("(.|\n)*broken\\.hlsl\\(3,[0-9]+\\): error X3004: (.|\n)*undefinedVar(.|\n)*"));
}

// glslang gives a parse error's column on a line of its own; every error of
// that line takes it, and no other line remains.
TEST(CompilerTest, ParseErrorLinesCarryGlslangsColumn)
{
    Compiled c = compileHlsl("float4 main() : SV_Target\n{\n    float x = 1;\n\n\n    float y = x +* ;\n    return y;\n}\n",
        "main", "ps_5_0", "dir (old)/p.pixel.hlsl");
    EXPECT_TRUE(FAILED(c.result));
    EXPECT_THAT(c.messages, MatchesRegex("(dir \\(old\\)/p\\.pixel\\.hlsl\\(6,18\\): error X3000: [^\n]*\n)+"));
}

// Editors on Windows start files with a UTF-8 byte-order mark. It is skipped,
// in the stage file and in included files, and an error still points at the
// file's own line and column (line 1's columns count from after the mark).
TEST(CompilerTest, SkipsByteOrderMarkAndKeepsLinesAndColumns)
{
    const std::string mark = "\xEF\xBB\xBF";
    Compiled ok = compileHlsl(mark + "float4 main() : SV_Target { return 1; }\n", "main", "ps_5_0", "bom.hlsl");
    EXPECT_EQ(ok.result, S_OK) << ok.messages;

    Compiled later = compileHlsl(mark + "float4 main() : SV_Target\n{\n    float x = 1;\n    float y = x +* ;\n    return y;\n}\n",
        "main", "ps_5_0", "bom.hlsl");
    EXPECT_TRUE(FAILED(later.result));
    EXPECT_THAT(later.messages, MatchesRegex("(bom\\.hlsl\\(4,18\\): error X3000: [^\n]*\n)+"));

    Compiled first = compileHlsl(mark + "float4 main() : SV_Target { return 1 +* ; }\n", "main", "ps_5_0", "bom.hlsl");
    EXPECT_TRUE(FAILED(first.result));
    EXPECT_THAT(first.messages, MatchesRegex("(bom\\.hlsl\\(1,39\\): error X3000: [^\n]*\n)+"));

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("d3d11-bom-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "shared.hlsli", std::ios::binary) << mark << "float4 tint() { return 1; }\n";
    std::string name = (dir / "main.hlsl").string();
    Compiled included = compileHlsl(mark + "#include \"shared.hlsli\"\nfloat4 main() : SV_Target { return tint(); }\n",
        "main", "ps_5_0", name.c_str());
    EXPECT_EQ(included.result, S_OK) << included.messages;
    fs::remove_all(dir);
}

// A vector condition choosing between textures, once an internal error of
// the SPIR-V tools, is one error line at the end of the choice.
TEST(CompilerTest, VectorConditionBetweenTexturesIsOneLocatedLine)
{
    Compiled c = compileHlsl("Texture2D t; float4 f; float4 main() : SV_Target { f ? t : t; return 0; }",
        "main", "ps_5_0", "sample.hlsl");
    ASSERT_TRUE(FAILED(c.result));
    EXPECT_THAT(c.messages,
        MatchesRegex("sample\\.hlsl\\(1,61\\): error X3020: dimension of conditional does not match value\n"));
}

TEST(CompilerTest, MissingEntryPointIsAnError)
{
    Compiled c = compileHlsl("float4 main() : SV_Target { return 1; }", "notThere", "ps_5_0", "stage.hlsl");
    EXPECT_TRUE(FAILED(c.result));
    // It names the entry point asked for and has no place in the source.
    EXPECT_THAT(c.messages, HasSubstr("error: 'notThere' : entry point not found"));
    EXPECT_THAT(c.messages, Not(HasSubstr("(1,1)")));
}

// An element of an integer matrix handed to an inout parameter where no
// temporary can stand (a for's increment) is refused with a message; the
// helper does not crash on it.
TEST(CompilerTest, InoutElementOfAnIntegerMatrixInAForIncrementIsAnError)
{
    Compiled c = compileHlsl(R"(
void Bump(inout int x) { x += 1; }
float4 main(float4 p : SV_Position) : SV_Target
{
    int2x2 m = int2x2(1, 2, 3, 4);
    for (int i = 0; i < 2; Bump(m[0].x), ++i) { }
    return m[0].x;
}
)",
        "main", "ps_5_0", "loop.hlsl");
    EXPECT_TRUE(FAILED(c.result));
    EXPECT_THAT(c.messages, HasSubstr("loop.hlsl"));
    EXPECT_THAT(c.messages, HasSubstr("error"));
    EXPECT_THAT(c.messages, Not(HasSubstr("signal")));
}

// Messages name what the program wrote, never the layer's stand-ins for it
// (an element of a sampler array is a sampler of its own there).
TEST(CompilerTest, MessagesNameWhatTheProgramWrote)
{
    Compiled c = compileHlsl(R"(
Texture2D t : register(t0);
SamplerState s[2] : register(s0);
float4 main(float4 p : SV_Position) : SV_Target { s[1] = s[0]; return t.Sample(s[1], p.xy); }
)",
        "main", "ps_5_0", "names.hlsl");
    EXPECT_TRUE(FAILED(c.result));
    EXPECT_THAT(c.messages, HasSubstr("s[1]")) << c.messages;
    EXPECT_THAT(c.messages, Not(HasSubstr("_element"))) << c.messages;
    EXPECT_THAT(c.messages, Not(HasSubstr("d3d11gl_"))) << c.messages;
}

// What the layer cannot compute exactly on an integer matrix is refused with
// a message that names the operation and the place; the helper never crashes.
TEST(CompilerTest, IntegerMatrixOperationsThatCannotBeExactAreRefused)
{
    struct Case {
        const char* name;
        const char* body; // of main, after `int2x2 m[2]` and `int j` are set
        const char* message;
    };
    const Case cases[] = {
        {"float added to an element written with side effects", "m[j++][0][0] += 0.5;",
            "matrix.hlsl(8,18): error: '+=' : a float value added to, taken from or multiplied into an integer matrix "
            "or its element is supported only where it is written without side effects"},
        {"division stored into a matrix written with side effects", "m[j++] /= 2;",
            "matrix.hlsl(8,12): error: '/' : a store that computes '/' into an integer matrix is supported only where "
            "the matrix is read without side effects"},
        {"bitwise not of an integer matrix", "m[0] = ~m[1];",
            "matrix.hlsl(8,12): error: '~' : this operation on an integer or boolean matrix is not supported; "
            "compute it row by row"},
        {"bitwise not of a product of integer matrices", "int4x4 q = j; q = ~mul(q, q);",
            "matrix.hlsl(8,23): error: '~' : this operation on an integer or boolean matrix is not supported; "
            "compute it row by row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string(R"(struct Pair { float f; int2x2 k; };
cbuffer C : register(b0) { Pair p; int i; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m[2] = { int2x2(1, 2, 3, 4), int2x2(5, 6, 7, 8) };
    int j = i;
    // the operation
    )") + c.body + R"(
    return float4(m[0][0], m[1][1]);
}
)";
        Compiled compiled = compileHlsl(source.c_str(), "main", "ps_5_0", "matrix.hlsl");
        EXPECT_TRUE(FAILED(compiled.result));
        EXPECT_THAT(compiled.messages, HasSubstr(c.message)) << compiled.messages;
        // Nothing but the program's construct is named.
        EXPECT_THAT(compiled.messages, Not(HasSubstr("(temporary)"))) << compiled.messages;
    }
}

// A built-in function called with an integer matrix compiles; a wrong call
// beside it (of the same function or of another) is refused as Direct3D
// refuses it, naming the function as the program wrote it, at its place.
TEST(CompilerTest, WrongBuiltInCallsBesideIntegerMatrixCallsAreNamedAsWritten)
{
    struct Case {
        const char* statements;
        const char* message;
    };
    const Case cases[] = {
        {"float2x2 r = sin(m) + lerp(m, m);\n    return float4(r[0], r[1]);",
            "calls.hlsl(7,27): error X3013: 'lerp': no matching 2 parameter intrinsic function"},
        {"float2x2 r = sin(m);\n    return float4(r[0], sin(s), 0);",
            "calls.hlsl(8,25): error X3013: 'sin': no matching 1 parameter intrinsic function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        const std::string source = std::string(R"(struct S { float f; };
cbuffer C : register(b0) { int4 init; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(init);
    S s; s.f = 1;
    )") + c.statements + "\n}\n";
        Compiled compiled = compileHlsl(source.c_str(), "main", "ps_5_0", "calls.hlsl");
        EXPECT_TRUE(FAILED(compiled.result));
        EXPECT_THAT(compiled.messages, HasSubstr(c.message)) << compiled.messages;
        EXPECT_THAT(compiled.messages, Not(HasSubstr("d3d11gl_"))) << compiled.messages;
    }
}

// A structured buffer or a stage input or output holds an integer matrix's
// 32-bit integers, which the layer's double stand-in cannot read or write:
// refused, naming the variable and where it is.
TEST(CompilerTest, IntegerMatricesInStructuredBuffersAndStageSignaturesAreRefusedByName)
{
    struct Case {
        const char* source;
        const char* target;
        const char* message;
    };
    const Case cases[] = {
        {"StructuredBuffer<int2x2> sb : register(t0);\n"
         "float4 main(float4 pos : SV_Position) : SV_Target { int2x2 m = sb[0]; return float4(m[0], m[1]); }\n",
            "ps_5_0", "'sb' : an integer matrix in a structured buffer is not supported"},
        {"struct S { float f; uint3x2 m; };\nRWStructuredBuffer<S> rw : register(u1);\n"
         "float4 main(float4 pos : SV_Position) : SV_Target { rw[0].m = (uint3x2)pos.x; return 1; }\n",
            "ps_5_0", "'rw' : an integer matrix in a structured buffer is not supported"},
        {"float4 main(float4 pos : SV_Position, nointerpolation int2x2 m : TEXCOORD0) : SV_Target\n"
         "{ return float4(m[0], m[1]); }\n",
            "ps_5_0", "'m' : an integer matrix in a stage input is not supported"},
        {"struct VSOut { float4 pos : SV_Position; nointerpolation int2x2 m : TEXCOORD0; };\n"
         "VSOut main(float4 p : POSITION) { VSOut o; o.pos = p; o.m = int2x2(1, 2, 3, 4); return o; }\n",
            "vs_5_0", "'m' : an integer matrix in a stage output is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Compiled compiled = compileHlsl(c.source, "main", c.target, "storage.hlsl");
        EXPECT_TRUE(FAILED(compiled.result));
        EXPECT_THAT(compiled.messages, HasSubstr(std::string("storage.hlsl(")));
        EXPECT_THAT(compiled.messages, HasSubstr(c.message)) << compiled.messages;
    }
}

// Overloads of a function that differ only in int against uint, or bool
// against float, matrix types are refused with a message that names the
// function, at the later definition, whether the entry point calls them or
// not; int against float matrices, and another shape, compile.
TEST(CompilerTest, OverloadsOnIntAgainstUintOrBoolAgainstFloatMatricesAreRefusedByName)
{
    struct Case {
        const char* name;
        const char* functions;
        const char* message; // nullptr: compiles
    };
    const Case cases[] = {
        {"int2x2 against float2x2 parameters",
            "float f(int2x2 m) { return m[0][0]; }\nfloat f(float2x2 m) { return m[0][1]; }", nullptr},
        {"bool2x2 against float2x2, never called",
            "float g(bool2x2 m) { return m[0][0]; }\nfloat g(float2x2 m) { return m[0][1]; }",
            "overloads.hlsl(3,7): error: 'g' : overloads that differ only in int against uint (or double) matrix "
            "types, or in bool against float matrix types, are not supported"},
        {"uint2x2 against int2x2 with the matrix result",
            "uint2x2 h(uint2x2 m, float x) { return m; }\nint2x2 h(int2x2 m, float x) { return m; }",
            "overloads.hlsl(3,8): error: 'h' : overloads"},
        {"float3x3 after int3x3 as an inout parameter",
            "void k(inout int3x3 m) { m[0][0] = 1; }\nvoid k(inout float3x3 m) { m[0][0] = 2; }", nullptr},
        {"int2x2 against float3x3",
            "float f(int2x2 m) { return m[0][0]; }\nfloat f(float3x3 m) { return m[0][1]; }", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string("cbuffer C : register(b0) { float4 v; };\n") + c.functions + R"(
float4 main(float4 pos : SV_Position) : SV_Target
{
    int2x2 m = int2x2(v);
    return float4(m[0], m[1]);
}
)";
        Compiled compiled = compileHlsl(source.c_str(), "main", "ps_5_0", "overloads.hlsl");
        if (!c.message) {
            EXPECT_EQ(compiled.result, S_OK) << compiled.messages;
            continue;
        }
        EXPECT_TRUE(FAILED(compiled.result));
        EXPECT_THAT(compiled.messages, HasSubstr(c.message)) << compiled.messages;
        EXPECT_THAT(compiled.messages, Not(HasSubstr("already has a body"))) << compiled.messages;
    }
}

// A use of a sampler array that the source rewrite cannot split into its
// elements keeps the program's sampler arrays whole: an element read at an
// index that folds to a constant once functions are inlined compiles (the
// array copied whole, an index a function of the program gives), one chosen
// at run time is refused as Direct3D refuses it (X3512) at the index, and a
// literal index past the end with X3504; never as an undeclared identifier.
TEST(CompilerTest, SamplerArrayUsesThatCannotBeSplitAreRefusedByName)
{
    struct Case {
        const char* name;
        const char* body;    // of main
        const char* message; // nullptr: compiles
    };
    const Case cases[] = {
        {"element chosen at run time held in a local", "SamplerState one = gs[k]; return t.Sample(one, uv);",
            "samplers.hlsl(7,28): error X3512: sampler array index must be a literal expression"},
        {"element chosen at run time inside a call that another chooses", "return t.Sample(gs[k], uv + "
            "t.Sample(gs[1 - k], uv).xy);",
            "samplers.hlsl(7,25): error X3512: sampler array index must be a literal expression"},
        {"index that increments", "uint j = k; return t.Sample(gs[j++], uv);",
            "samplers.hlsl(7,37): error X3512: sampler array index must be a literal expression"},
        {"index that a function of the program gives, folded", "return t.Sample(gs[Next()], uv);", nullptr},
        {"the array assigned whole", "SamplerState two[2] = gs; return t.Sample(two[1], uv);", nullptr},
        {"literal index out of bounds", "return t.Sample(gs[2], uv);",
            "samplers.hlsl(7,24): error X3504: array index out of bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string(R"(Texture2D t : register(t0);
SamplerState gs[2] : register(s0);
cbuffer C : register(b0) { uint k; };
static uint counter = 0;
uint Next() { return counter++; }
float4 main(float2 uv : TEXCOORD0) : SV_Target
{    )") + c.body + R"(
}
)";
        Compiled compiled = compileHlsl(source.c_str(), "main", "ps_5_0", "samplers.hlsl");
        EXPECT_EQ(FAILED(compiled.result), c.message != nullptr) << compiled.messages;
        if (c.message) {
            EXPECT_THAT(compiled.messages, HasSubstr(c.message)) << compiled.messages;
        }
        EXPECT_THAT(compiled.messages, Not(HasSubstr("undeclared"))) << compiled.messages;
        EXPECT_THAT(compiled.messages, Not(HasSubstr("_element"))) << compiled.messages;
    }
}

// A matrix of one row or one column compiles as a vector, whose accesses the
// rewrite makes the matrix's by the types it knows; mul of a column by an
// operation whose type it cannot tell is refused, naming the access.
TEST(CompilerTest, SingleRowMatrixAccessesWhoseTypeCannotBeToldAreRefused)
{
    // In a macro's body as written anywhere: Direct3D gives the outer
    // product, the vectors standing for the matrices their dot product.
    Compiled expanded = compileHlsl(R"(#define ROW(m) mul(K, m * 2)[0]
cbuffer C : register(b0) { float1x4 R; float4x1 K; };
float4 main(float4 pos : SV_Position) : SV_Target { return ROW(R); }
)",
        "main", "ps_5_0", "row.hlsl");
    EXPECT_TRUE(FAILED(expanded.result));
    EXPECT_THAT(expanded.messages, HasSubstr("row.hlsl(3,"));
    EXPECT_THAT(expanded.messages, HasSubstr("'mul(K, R * 2)' : an index, swizzle or mul")) << expanded.messages;
    Compiled operation = compileHlsl(R"(cbuffer C : register(b0) { float1x4 R; float4x1 K; };
float4 main(float4 pos : SV_Position) : SV_Target { float4x4 o = mul(K, R * 2); return o[1]; }
)",
        "main", "ps_5_0", "row.hlsl");
    EXPECT_TRUE(FAILED(operation.result));
    EXPECT_THAT(operation.messages, HasSubstr("row.hlsl(2,")) << operation.messages;
    EXPECT_THAT(operation.messages, HasSubstr("'mul(K, R * 2)' : an index, swizzle or mul")) << operation.messages;
}

// When the entry point's name is shared by several functions, the one whose
// parameters and result carry semantics is compiled; when no single one
// does, the message says so (never only that linking failed).
struct OverloadedEntryCase {
    const char* name;
    const char* source;
    const char* message; // nullptr: compiles
};

void PrintTo(const OverloadedEntryCase& c, std::ostream* out) { *out << c.name; }

const OverloadedEntryCase kOverloadedEntryCases[] = {
    {"HelperFirst", R"(
float3 ToneMap(float3 c, float e) { return c * e; }
float4 ToneMap(float4 p : SV_Position) : SV_Target { return float4(ToneMap(p.xyz, 2.0), 1); }
)",
        nullptr},
    {"HelperAfterAPrototype", R"(
float4 ToneMap(float4 p : SV_Position) : SV_Target;
float3 ToneMap(float3 c) { return c * 0.5; }
float4 ToneMap(float4 p : SV_Position) : SV_Target { return float4(ToneMap(p.xyz), 1); }
)",
        nullptr},
    {"StructureInAndOut", R"(
struct In { float4 p : SV_Position; };
struct Out { float4 c : SV_Target; };
float ToneMap(float x) { return x / (1 + x); }
Out ToneMap(In i) { Out o; o.c = ToneMap(i.p.x).xxxx; return o; }
)",
        nullptr},
    {"EntryParametersFromAMacro", R"(
#define PIXEL_INPUT float4 p : SV_Position
float3 ToneMap(float3 c, float e) { return c * e; }
float4 ToneMap(PIXEL_INPUT) : SV_Target { return float4(ToneMap(p.xyz, 2.0), 1); }
)",
        nullptr},
    // Without other overloads: glslang alone takes a prototype for the entry point.
    {"PrototypeOfTheEntryPoint", R"(
float4 ToneMap(float4 p : SV_Position) : SV_Target;
float4 ToneMap(float4 p : SV_Position) : SV_Target { return p * 0.5; }
)",
        nullptr},
    {"TwoOverloadsCarrySemantics", R"(
float4 ToneMap(float4 p : SV_Position) : SV_Target { return p; }
float4 ToneMap(float2 uv : TEXCOORD0) : SV_Target { return uv.xyxy; }
)",
        "error: more than one function named 'ToneMap' can be the entry point"},
    {"NoOverloadCarriesSemantics", R"(
float3 ToneMap(float3 c) { return c; }
float4 ToneMap(float4 c) { return c; }
)",
        "error: no function named 'ToneMap' can be the entry point"},
};

class OverloadedEntryTest : public ::testing::TestWithParam<OverloadedEntryCase> {};

TEST_P(OverloadedEntryTest, CompilesTheOverloadThatCanBeTheEntryPoint)
{
    const OverloadedEntryCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "ToneMap", "ps_5_0", "tonemap.hlsl");
    if (!c.message) {
        EXPECT_EQ(compiled.result, S_OK) << compiled.messages;
        return;
    }
    EXPECT_TRUE(FAILED(compiled.result));
    EXPECT_THAT(compiled.messages, HasSubstr(c.message));
    EXPECT_THAT(compiled.messages, Not(HasSubstr("linking failed")));
}

INSTANTIATE_TEST_SUITE_P(Sources, OverloadedEntryTest, ::testing::ValuesIn(kOverloadedEntryCases),
    [](const ::testing::TestParamInfo<OverloadedEntryCase>& info) { return std::string(info.param.name); });

TEST(CompilerTest, RejectsUnknownTarget)
{
    Compiled c = compileHlsl("float4 main() : SV_Target { return 1; }", "main", "cs_5_0");
    EXPECT_TRUE(FAILED(c.result));
    EXPECT_THAT(c.messages, HasSubstr("cs_5_0"));
}

TEST(CompilerTest, ResolvesIncludesBesideTheSource)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("d3d11-include-" + std::to_string(::getpid()));
    fs::create_directories(dir / "lib");
    std::ofstream(dir / "lib" / "common.hlsli") << "#include \"inner.hlsli\"\nfloat4 tint() { return INNER; }\n";
    std::ofstream(dir / "lib" / "inner.hlsli") << "#define INNER float4(1, 0, 0, 1)\n";
    std::string source = "#include \"lib/common.hlsli\"\nfloat4 main() : SV_Target { return tint(); }\n";
    std::string name = (dir / "main.hlsl").string();
    Compiled ok = compileHlsl(source, "main", "ps_5_0", name.c_str());
    EXPECT_EQ(ok.result, S_OK) << ok.messages;

    // A stage file, or an included one, that is an #include and nothing after it.
    std::ofstream(dir / "only.hlsli") << "#include \"lib/common.hlsli\"";
    std::ofstream(dir / "body.hlsli") << "float4 main() : SV_Target { return tint(); }\n";
    Compiled bare = compileHlsl("#include \"only.hlsli\"\n#include \"body.hlsli\"", "main", "ps_5_0", name.c_str());
    EXPECT_EQ(bare.result, S_OK) << bare.messages;

    // Windows folder separators, in the stage file and in an included one,
    // whatever letter follows them (`\C` or `\l` is no escape in a file
    // name), also where an include guard or an #if skips the line.
    fs::create_directories(dir / "Common");
    std::ofstream(dir / "Common" / "Lights.hlsl")
        << "#ifndef LIGHTS\n#define LIGHTS\n#include \"..\\lib\\common.hlsli\"\n#endif\n";
    Compiled windows = compileHlsl("#include \".\\Common\\Lights.hlsl\"\n#include \"Common\\Lights.hlsl\"\n"
                                   "#if 0\n#include \"Common\\None.hlsl\"\n#endif\n"
                                   "float4 main() : SV_Target { return tint(); }\n",
        "main", "ps_5_0", name.c_str());
    EXPECT_EQ(windows.result, S_OK) << windows.messages;

    Compiled missing = compileHlsl("#include \"nothere.hlsli\"\nfloat4 main() : SV_Target { return 1; }\n", "main",
        "ps_5_0", name.c_str());
    EXPECT_TRUE(FAILED(missing.result));
    EXPECT_THAT(missing.messages, HasSubstr("error"));
    fs::remove_all(dir);
}

// An error inside an included file names that file, the line in it and
// the column of the name it is about, not the stage file that includes it.
TEST(CompilerTest, ErrorsInAnIncludedFileCarryThatFilesPathLineAndColumn)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("d3d11-include-error-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream common(dir / "common.fxh");
        for (int line = 1; line < 65; ++line)
            common << "// line " << line << "\n";
        common << "float4 shade(float4 v) { float4 r = v; r.x = r.y * 2.0 + undefinedThing; return r; }\n";
    }
    const std::string stage = (dir / "scene_VS.hlsl").string();
    Compiled c = compileHlsl("#include \"common.fxh\"\nfloat4 main(float4 p : POSITION) : SV_Position { return shade(p); }\n",
        "main", "vs_5_0", stage.c_str());
    EXPECT_TRUE(FAILED(c.result));
    const std::string included = (dir / "common.fxh").string();
    EXPECT_THAT(c.messages, HasSubstr(included + "(65,58): error X3004: undeclared identifier 'undefinedThing'")) << c.messages;
    // Every message names the file it is in: none is put on the stage file.
    EXPECT_THAT(c.messages, Not(HasSubstr(stage + "("))) << c.messages;
    fs::remove_all(dir);
}

// Without an EGL vendor the helper cannot reach the OpenGL driver: it
// compiles without checking the generated GLSL and says so once, instead of
// ending in the loader (every compile then failing as a crash).
TEST(CompilerTest, WithoutAnEglVendorCompilesAndWarnsOnce)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("no-egl-helper-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path script = dir / "helper";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo started >> '" << (dir / "starts").string() << "'\n"
                          << "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json exec '" << D3D11GL_COMPILER_HELPER_PATH
                          << "' 2>> '" << (dir / "stderr").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    d3d11gl::setCompilerHelperPath(script.string());
    const D3D_SHADER_MACRO defines[] = {{"COLOR_SCALE", "2"}, {nullptr, nullptr}};
    Compiled first = compileHlsl(pixelShader, "main", "ps_5_0", "test.hlsl", defines);
    Compiled second = compileHlsl("float4 main() : SV_Target { return 1; }", "main", "ps_5_0");
    d3d11gl::setCompilerHelperPath("");
    EXPECT_EQ(first.result, S_OK) << first.messages;
    EXPECT_EQ(second.result, S_OK) << second.messages;

    auto lines = [](const fs::path& file, const std::string& holding) {
        std::ifstream in(file);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find(holding) != std::string::npos ? 1 : 0;
        return count;
    };
    const int starts = lines(dir / "starts", "started");
    EXPECT_GE(starts, 1);
    EXPECT_EQ(lines(dir / "stderr", "warning: no OpenGL driver"), starts);
    EXPECT_EQ(lines(dir / "stderr", "No provider"), 0);
    fs::remove_all(dir);
}

TEST(CompilerTest, CompilerCrashBecomesACompileError)
{
    // A stand-in helper that dies on every request, as glslang does on some
    // valid HLSL: the compile is tried on a second helper, then fails.
    d3d11gl::setCompilerHelperPath("/bin/false");
    Compiled c = compileHlsl(pixelShader, "main", "ps_5_0");
    d3d11gl::setCompilerHelperPath("");
    EXPECT_TRUE(FAILED(c.result));
    EXPECT_THAT(c.messages, HasSubstr("test.hlsl(1,1): error: the shader compiler crashed while compiling this shader "
                                      "(exit status 1; tried again: exit status 1)"))
        << c.messages;

    const D3D_SHADER_MACRO defines[] = {{"COLOR_SCALE", "1"}, {nullptr, nullptr}};
    Compiled after = compileHlsl(pixelShader, "main", "ps_5_0", "test.hlsl", defines);
    EXPECT_EQ(after.result, S_OK) << after.messages;
}

// A helper that ends in the middle of a compile (a fault, or killed for
// memory) is replaced and the compile tried once more; the log and the
// messages say so. Each stand-in here ends the first helper's compile its
// own way, after reading part or all of the request; later helpers are the
// real one.
TEST(CompilerTest, AHelperThatDiesDuringACompileIsReplacedAndTheCompileTriedAgain)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* firstHelper; // the first helper's shell script
        const char* howItEnded;
    };
    const Case cases[] = {
        {"fault after the length", "ulimit -c 0; head -c 4 >/dev/null; kill -SEGV $$", "signal 11"},
        {"killed after the request", "head -c 64 >/dev/null; kill -KILL $$", "signal 9"},
        {"exit in the middle of its answer", "head -c 4 >/dev/null; printf '\\100\\0\\0\\0xyz'; exit 3",
            "exit status 3"},
        // Answers something that is no response and goes on running: it is
        // ended, not waited for.
        {"garbled answer", "head -c 4 >/dev/null; printf '\\4\\0\\0\\0\\0\\0\\0\\0'; exec sleep 600", "signal 9"},
    };
    const D3D_SHADER_MACRO defines[] = {{"COLOR_SCALE", "2"}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fs::temp_directory_path() / ("dying-helper-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "first.sh") << c.firstHelper << "\n";
        const fs::path script = dir / "helper";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "echo started >> '" << (dir / "starts").string() << "'\n"
                              << "if mkdir '" << (dir / "first").string() << "' 2>/dev/null; then\n"
                              << "  exec sh '" << (dir / "first.sh").string() << "'\n"
                              << "fi\n"
                              << "exec '" << D3D11GL_COMPILER_HELPER_PATH << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        d3d11gl::setCompilerHelperPath(script.string());
        ::testing::internal::CaptureStderr();
        Compiled compiled = compileHlsl(pixelShader, "main", "ps_5_0", "retried.hlsl", defines);
        const std::string log = ::testing::internal::GetCapturedStderr();
        d3d11gl::setCompilerHelperPath("");
        EXPECT_EQ(compiled.result, S_OK) << compiled.messages;
        EXPECT_THAT(compiled.messages,
            HasSubstr(std::string("retried.hlsl(1,1): warning: the shader compiler ended while compiling this shader (")
                + c.howItEnded))
            << compiled.messages;
        EXPECT_THAT(log, HasSubstr(std::string("d3d11gl: the shader compiler ended while compiling retried.hlsl (")
                             + c.howItEnded))
            << log;
        EXPECT_THAT(log, HasSubstr("d3d11gl: retried.hlsl compiled again on a new shader compiler")) << log;
        std::ifstream starts(dir / "starts");
        int count = 0;
        for (std::string line; std::getline(starts, line);)
            ++count;
        EXPECT_EQ(count, 2);
        fs::remove_all(dir);
    }
}

TEST(CompilerTest, ShaderThatCrashesGlslangFailsAndTheNextCompileWorks)
{
    // glslang 12 dies on msad4, which is refused before it, naming it;
    // should a later version compile it, success is fine too: what matters
    // is that this process lives on.
    Compiled c = compileHlsl("float4 main() : SV_Target { uint4 r = msad4(1u, uint2(2u, 3u), uint4(0, 0, 0, 0)); return float4(r); }",
        "main", "ps_5_0", "msad.hlsl");
    if (FAILED(c.result)) {
        EXPECT_THAT(c.messages, HasSubstr("msad.hlsl(1,39): error: 'msad4' : msad4 is not supported"));
    }
    Compiled after = compileHlsl("float4 main() : SV_Target { return 1; }", "main", "ps_5_0");
    EXPECT_EQ(after.result, S_OK) << after.messages;
}

TEST(CompilerTest, CompilesFromSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&succeeded, i] {
            std::string scale = std::to_string(i + 1);
            const D3D_SHADER_MACRO defines[] = {{"COLOR_SCALE", scale.c_str()}, {nullptr, nullptr}};
            if (compileHlsl(pixelShader, "main", "ps_5_0", "test.hlsl", defines).result == S_OK)
                ++succeeded;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(succeeded.load(), 4);
}

TEST(CompilerTest, AHelperHungOnItsFirstCompileHoldsTheOthersOnlyAWhile)
{
    // Helpers start one at a time; a stand-in whose first start never
    // answers (a compile that loops) must not hold every later compile.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("hung-helper-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path script = dir / "helper";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "if mkdir '" << (dir / "first").string() << "' 2>/dev/null; then\n"
                          << "  echo $$ > '" << (dir / "pid").string() << "'\n"
                          << "  exec sleep 600\n"
                          << "fi\n"
                          << "exec '" << D3D11GL_COMPILER_HELPER_PATH << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    d3d11gl::setCompilerHelperPath(script.string());

    std::promise<Compiled> hungResult;
    std::thread hung([&hungResult] {
        const D3D_SHADER_MACRO scale[] = {{"COLOR_SCALE", "3"}, {nullptr, nullptr}};
        hungResult.set_value(compileHlsl(pixelShader, "main", "ps_5_0", "test.hlsl", scale));
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir / "pid") && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!fs::exists(dir / "pid")) {
        hung.join(); // the stand-in never started: its compile has failed
        d3d11gl::setCompilerHelperPath("");
        FAIL() << "the stand-in helper never started";
    }
    const D3D_SHADER_MACRO defines[] = {{"COLOR_SCALE", "2"}, {nullptr, nullptr}};
    Compiled other = compileHlsl(pixelShader, "main", "ps_5_0", "test.hlsl", defines);
    EXPECT_EQ(other.result, S_OK) << other.messages;

    // Ending the hung helper ends its compile there; the compile is tried
    // once more, on the helper that is now idle, and the messages say so.
    pid_t pid = 0;
    std::ifstream(dir / "pid") >> pid;
    EXPECT_GT(pid, 0);
    if (pid > 0)
        ::kill(pid, SIGKILL);
    hung.join();
    const Compiled retried = hungResult.get_future().get();
    EXPECT_EQ(retried.result, S_OK) << retried.messages;
    EXPECT_THAT(retried.messages, HasSubstr("warning: the shader compiler ended while compiling this shader (signal 9"));
    d3d11gl::setCompilerHelperPath("");
    fs::remove_all(dir);
}

} // namespace
