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

TEST(DiagnosticsTest, LocationlessErrorKeepsOnlyTheFirstLine)
{
    EXPECT_EQ(locationlessError("p.hlsl", "internal error: Matrix types can only be parameterized\n  %mat2v2int = OpTypeMatrix\n"),
        "p.hlsl(1,1): error: internal error: Matrix types can only be parameterized\n");
}

} // namespace
