#include "platform/d3d11/compiler/Diagnostics.h"

#include <gtest/gtest.h>

using d3d11gl::locationlessError;
using d3d11gl::rewriteDiagnostics;

namespace {

struct Case {
    const char* name;
    const char* log;
    const char* expected;
};

const Case cases[] = {
    {"ParseErrorTakesColumnOfItsLine",
        "ERROR: p.hlsl:6: 'expression' : Expected \n"
        "ERROR: p.hlsl:6: 'declaration' : Expected \n"
        "ERROR: p.hlsl:2: 'x' : undeclared\n"
        "p.hlsl(6): error at column 18, HLSL parsing failed.\n"
        "ERROR: 3 compilation errors.  No code generated.\n\n",
        "p.hlsl(6,18): error: 'expression' : Expected\n"
        "p.hlsl(6,18): error: 'declaration' : Expected\n"
        "p.hlsl(2,1): error: 'x' : undeclared\n"},
    {"WarningKeepsItsSeverity", "WARNING: dir (old)/a.hlsl:3: 'x' : truncation\n",
        "dir (old)/a.hlsl(3,1): warning: 'x' : truncation\n"},
    {"LinkerMessageWithoutLocation", "ERROR: Linking fragment stage: Missing entry point\n",
        "shown.hlsl(1,1): error: Linking fragment stage: Missing entry point\n"},
    {"UnnamedSourceShowsTheGivenName", "ERROR: <unnamed>:1: 'y' : unknown variable\n",
        "shown.hlsl(1,1): error: 'y' : unknown variable\n"},
    {"IncludedFileKeepsItsName", "ERROR: /tmp/inc/common.hlsli:4: 'z' : unknown variable\n",
        "/tmp/inc/common.hlsli(4,1): error: 'z' : unknown variable\n"},
    {"EmptyLog", "", ""},
};

class DiagnosticsTest : public testing::TestWithParam<Case> {};

TEST_P(DiagnosticsTest, RewritesGlslangLog)
{
    EXPECT_EQ(rewriteDiagnostics(GetParam().log, "shown.hlsl", "<unnamed>"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Logs, DiagnosticsTest, testing::ValuesIn(cases),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// glslang prints no column for a message that is no parse error: the column
// comes from where the quoted name stands on its line, in the file the
// message names (an included file's own text); a message that follows on
// the same line takes the column before it. The parse failure glslang puts
// past the end of the one-line stage file after an error in the included
// file is shown where that error is.
TEST(DiagnosticsTest, ColumnsComeFromTheQuotedNameInTheFileOfTheMessage)
{
    const d3d11gl::SourceTexts sources = {
        {"scene_VS.hlsl", "#include \"common.fxh\""},
        {"/shaders/common.fxh", "// one\nfloat4 f(float4 v) { float4 r = v; r.x = undefinedThing; return r; }\n"},
        {"<unnamed>", "float4 main() : SV_Target { return gTintX + gTint; }\n"},
    };
    const char* log = "ERROR: /shaders/common.fxh:2: 'undefinedThing' : unknown variable \n"
                      "ERROR: /shaders/common.fxh:2: '' : could not create assignment \n"
                      "ERROR: scene_VS.hlsl:2: 'declaration' : Expected \n"
                      "scene_VS.hlsl(2): error at column 0, HLSL parsing failed.\n"
                      "ERROR: /shaders/common.fxh:1: 'missing' : unknown variable \n"
                      "ERROR: <unnamed>:1: 'gTint' : unknown variable \n"
                      "scene_VS.hlsl(1): error at column 22, HLSL parsing failed.\n"
                      "ERROR: 3 compilation errors.  No code generated.\n";
    EXPECT_EQ(rewriteDiagnostics(log, "shown.hlsl", "<unnamed>", sources),
        "/shaders/common.fxh(2,42): error: 'undefinedThing' : unknown variable\n"
        "/shaders/common.fxh(2,42): error: '' : could not create assignment\n"
        "/shaders/common.fxh(2,42): error: 'declaration' : Expected\n"
        "/shaders/common.fxh(1,1): error: 'missing' : unknown variable\n"
        "shown.hlsl(1,45): error: 'gTint' : unknown variable\n");
}

// A parse error of a source without a name takes the column glslang gives
// for it, as a named source's does.
TEST(DiagnosticsTest, UnnamedSourceKeepsTheParseErrorColumn)
{
    EXPECT_EQ(rewriteDiagnostics("ERROR: <unnamed>:3: 'expression' : Expected \n"
                                 "<unnamed>(3): error at column 9, HLSL parsing failed.\n",
                  "shown.hlsl", "<unnamed>"),
        "shown.hlsl(3,9): error: 'expression' : Expected\n");
}

TEST(DiagnosticsTest, LocationlessErrorsGiveEachLineItsOwnMessage)
{
    EXPECT_EQ(d3d11gl::locationlessErrors("p.hlsl", "first: error one\n\nsecond: error two\n"),
        "p.hlsl(1,1): error: first: error one\np.hlsl(1,1): error: second: error two\n");
}

TEST(DiagnosticsTest, LocationlessErrorKeepsOnlyTheFirstLine)
{
    EXPECT_EQ(locationlessError("p.hlsl", "internal error: Matrix types can only be parameterized\n  %mat2v2int = OpTypeMatrix\n"),
        "p.hlsl(1,1): error: internal error: Matrix types can only be parameterized\n");
}

} // namespace
