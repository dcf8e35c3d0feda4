#include "platform/d3d11/compiler/Diagnostics.h"
#include "platform/d3d11/compiler/StandInNames.h"

#include <gtest/gtest.h>

#include <optional>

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
        "p.hlsl(2,1): error: 'x' : undeclared\n"},
    // What follows an error on its line is left out, and so is what the
    // grammar expected right after an error, on any line (glslang stops
    // reading at its first error); a message of another line about a name,
    // or one of its own, stays.
    {"CascadeAfterAnErrorIsLeftOut",
        "ERROR: p.hlsl:4: 'Shade' : no matching overloaded function found \n"
        "ERROR: p.hlsl:4: 'expression' : Expected \n"
        "ERROR: p.hlsl:4: ';' : Expected \n"
        "ERROR: p.hlsl:4: '' : could not create assignment \n"
        "ERROR: p.hlsl:5: ';' : Expected \n"
        "ERROR: p.hlsl:6: 'y' : unknown variable \n"
        "p.hlsl(4): error at column 21, HLSL parsing failed.\n",
        "p.hlsl(4,21): error: 'Shade' : no matching overloaded function found\n"
        "p.hlsl(6,1): error X3004: undeclared identifier 'y'\n"},
    {"ErrorsAboutOtherNamesOfTheLineStay",
        "ERROR: p.hlsl:3: 'a' : unknown variable \n"
        "ERROR: p.hlsl:3: 'return' : type does not match, or is not convertible to, the function's return type \n"
        "ERROR: p.hlsl:3: '=' :  cannot convert from ' temp float' to ' temp int'\n"
        "ERROR: p.hlsl:3: 'b' : unknown variable \n"
        "ERROR: p.hlsl:3: 'b.x' : cannot do this \n",
        "p.hlsl(3,1): error X3004: undeclared identifier 'a'\n"
        "p.hlsl(3,1): error X3004: undeclared identifier 'b'\n"},
    {"ExpectationInTheIncludingFileAfterAnErrorIsLeftOut",
        "ERROR: /inc/b.hlsli:3: 'x' : unknown variable \n"
        "ERROR: p.hlsl:2: 'expression' : Expected \n"
        "ERROR: p.hlsl:7: 'y' : unknown variable \n"
        "ERROR: p.hlsl:9: ';' : Expected \n",
        "/inc/b.hlsli(3,1): error X3004: undeclared identifier 'x'\n"
        "p.hlsl(7,1): error X3004: undeclared identifier 'y'\n"},
    // glslang reads an unknown name in a constructor's argument twice.
    {"RepeatedMessageIsGivenOnce",
        "ERROR: p.hlsl:3: 'missing' : unknown variable \n"
        "ERROR: p.hlsl:3: 'missing' : unknown variable \n"
        "ERROR: p.hlsl:4: 'missing' : unknown variable \n",
        "p.hlsl(3,1): error X3004: undeclared identifier 'missing'\n"
        "p.hlsl(4,1): error X3004: undeclared identifier 'missing'\n"},
    {"ColumnGivenInTheLogIsKept", "WARNING: p.hlsl:3:12: X3206: implicit truncation of vector type\n",
        "p.hlsl(3,12): warning X3206: implicit truncation of vector type\n"},
    {"WarningsDoNotHideTheErrorsOfTheirLine",
        "WARNING: p.hlsl:4: 'x' : truncation \nERROR: p.hlsl:4: ';' : Expected \n",
        "p.hlsl(4,1): warning: 'x' : truncation\np.hlsl(4,1): error: ';' : Expected\n"},
    {"MessageNumberFollowsTheSeverity",
        "WARNING: p.hlsl:3: X3206: implicit truncation of vector type\n"
        "ERROR: p.hlsl:4: X3004: undeclared identifier 'f'\n"
        "ERROR: p.hlsl:5: X: not a number\n",
        "p.hlsl(3,1): warning X3206: implicit truncation of vector type\n"
        "p.hlsl(4,1): error X3004: undeclared identifier 'f'\n"
        "p.hlsl(5,1): error: X: not a number\n"},
    {"WarningKeepsItsSeverity", "WARNING: dir (old)/a.hlsl:3: 'x' : truncation\n",
        "dir (old)/a.hlsl(3,1): warning: 'x' : truncation\n"},
    {"LinkerMessageWithoutLocation", "ERROR: Linking fragment stage: Missing entry point\n",
        "shown.hlsl(1,1): error: Linking fragment stage: Missing entry point\n"},
    {"UnnamedSourceShowsTheGivenName", "ERROR: <unnamed>:1: 'y' : unknown variable\n",
        "shown.hlsl(1,1): error X3004: undeclared identifier 'y'\n"},
    {"IncludedFileKeepsItsName", "ERROR: /tmp/inc/common.hlsli:4: 'z' : unknown variable\n",
        "/tmp/inc/common.hlsli(4,1): error X3004: undeclared identifier 'z'\n"},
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
// message names (an included file's own text). The parse failure glslang
// puts past the end of the one-line stage file after an error in the
// included file belongs to that error, as does the failed assignment that
// follows it: both are left out.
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
        "/shaders/common.fxh(2,42): error X3004: undeclared identifier 'undefinedThing'\n"
        "/shaders/common.fxh(1,1): error X3004: undeclared identifier 'missing'\n"
        "shown.hlsl(1,45): error X3004: undeclared identifier 'gTint'\n");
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

// A column past the end of its line (a rewrite made the line glslang parsed
// longer) moves to the line's first word; one on the line stays, and a
// message of a blank line or past the file's end is at its first column.
TEST(DiagnosticsTest, ColumnsStayOnTheUsersLine)
{
    const d3d11gl::SourceTexts sources = {{"p.hlsl", "float4x4 m;\n    float3 d = m._m00_m11_m22(1);\n\n"}};
    EXPECT_EQ(rewriteDiagnostics("ERROR: p.hlsl:2:161: 'x' : far\n"
                                 "ERROR: p.hlsl:2:16: 'y' : near\n"
                                 "ERROR: p.hlsl:3:7: 'z' : blank\n"
                                 "ERROR: p.hlsl:9:4: 'w' : after\n",
                  "p.hlsl", "<unnamed>", sources),
        "p.hlsl(2,5): error: 'x' : far\n"
        "p.hlsl(2,16): error: 'y' : near\n"
        "p.hlsl(3,1): error: 'z' : blank\n"
        "p.hlsl(9,1): error: 'w' : after\n");
}

// A name quoted in the middle of the message gives the column as well, and
// it wins over where parsing failed: Direct3D shows an unknown name where it
// stands.
TEST(DiagnosticsTest, NamedErrorTakesTheColumnOfItsNameOverTheParseFailure)
{
    const d3d11gl::SourceTexts sources = {{"p.hlsl", "\n\n\n    return Shade(c) * 0.5;\n"}};
    EXPECT_EQ(rewriteDiagnostics("ERROR: p.hlsl:4: X3004: undeclared identifier 'Shade'\n"
                                 "ERROR: p.hlsl:4: 'expression' : Expected \n"
                                 "p.hlsl(4): error at column 21, HLSL parsing failed.\n",
                  "shown.hlsl", "<unnamed>", sources),
        "p.hlsl(4,12): error X3004: undeclared identifier 'Shade'\n");
}

struct CallCase {
    const char* name;
    const char* log;
    const char* expected;
};

// Only a name that the program does not declare ("Tint" here, "Later" from
// line 10 on) where it is called and that is no intrinsic is undeclared; an
// unknown method keeps its own name.
const CallCase callCases[] = {
    {"FunctionDeclaredBelowTheCall", "ERROR: p.hlsl:4: 'Later' : no matching overloaded function found \n",
        "ERROR: p.hlsl:4: X3004: undeclared identifier 'Later'\n"},
    {"FunctionDeclaredAboveTheCall", "ERROR: p.hlsl:12: 'Later' : no matching overloaded function found \n",
        "ERROR: p.hlsl:12: 'Later' : no matching overloaded function found \n"},
    {"NameDeclaredNowhere", "ERROR: p.hlsl:4: 'Shade' : no matching overloaded function found \n",
        "ERROR: p.hlsl:4: X3004: undeclared identifier 'Shade'\n"},
    {"DeclaredFunction", "ERROR: p.hlsl:4: 'Tint' : no matching overloaded function found \n",
        "ERROR: p.hlsl:4: 'Tint' : no matching overloaded function found \n"},
    {"Intrinsic", "ERROR: p.hlsl:4: 'lerp' : no matching overloaded function found \n",
        "ERROR: p.hlsl:4: 'lerp' : no matching overloaded function found \n"},
    {"UnknownMethodOfAnObject", "ERROR: dir: a/p.hlsl:4: '__BI_Sampel' : no matching overloaded function found \n",
        "ERROR: dir: a/p.hlsl:4: X3018: invalid subscript 'Sampel'\n"},
    {"KnownMethodOfAnObject", "ERROR: p.hlsl:4: '__BI_Sample' : no matching overloaded function found \n",
        "ERROR: p.hlsl:4: 'Sample' : no matching overloaded function found\n"},
    {"KnownMethodAsGlslangNamesIt", "ERROR: p.hlsl:4: 'Load' : no matching overloaded function found \n",
        "ERROR: p.hlsl:4: 'Load' : no matching overloaded function found \n"},
    {"OtherMessagesStay", "ERROR: p.hlsl:4: 'Shade' : unknown variable\nWARNING: p.hlsl:5: 'x' : no matching overloaded function found\n",
        "ERROR: p.hlsl:4: 'Shade' : unknown variable\nWARNING: p.hlsl:5: 'x' : no matching overloaded function found\n"},
};

class CallsOfUnknownNamesTest : public testing::TestWithParam<CallCase> {};

TEST_P(CallsOfUnknownNamesTest, NamesWhatIsUndeclared)
{
    auto declared = [](const std::string& name, const std::string& file, int line) {
        return name == "Tint" || (name == "Later" && file == "p.hlsl" && line >= 10);
    };
    EXPECT_EQ(d3d11gl::withCallsOfUnknownNames(GetParam().log, declared), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Logs, CallsOfUnknownNamesTest, testing::ValuesIn(callCases),
    [](const testing::TestParamInfo<CallCase>& info) { return info.param.name; });

// A declared function called with a number of arguments none of its
// declarations takes matches no function of that many parameters; an
// intrinsic, a method and a call whose count fits keep glslang's message.
TEST(DiagnosticsTest, CallWithACountNoDeclarationTakes)
{
    auto declared = [](const std::string&, const std::string&, int) { return true; };
    auto unmatched = [](const std::string& name, const std::string&, int line) -> std::optional<size_t> {
        return name == "Tint" && line == 4 ? std::optional<size_t>(2) : std::nullopt;
    };
    EXPECT_EQ(d3d11gl::withCallsOfUnknownNames("ERROR: p.hlsl:4: 'Tint' : no matching overloaded function found \n"
                                               "ERROR: p.hlsl:5: 'Tint' : no matching overloaded function found \n"
                                               "ERROR: p.hlsl:4: 'lerp' : no matching overloaded function found \n",
                  declared, unmatched),
        "ERROR: p.hlsl:4: X3013: 'Tint': no matching 2 parameter function\n"
        "ERROR: p.hlsl:5: 'Tint' : no matching overloaded function found \n"
        "ERROR: p.hlsl:4: 'lerp' : no matching overloaded function found \n");
    auto unmatchedMethod = [](const std::string& method, const std::string&, int line) -> std::optional<size_t> {
        return method == "GetDimensions" && line == 6 ? std::optional<size_t>(1) : std::nullopt;
    };
    EXPECT_EQ(d3d11gl::withCallsOfUnknownNames(
                  "ERROR: p.hlsl:6: '__BI_GetDimensions' : no matching overloaded function found \n"
                  "ERROR: p.hlsl:7: '__BI_GetDimensions' : no matching overloaded function found \n",
                  declared, unmatched, unmatchedMethod),
        "ERROR: p.hlsl:6: X3013: 'GetDimensions': no matching 1 parameter intrinsic method\n"
        "ERROR: p.hlsl:7: 'GetDimensions' : no matching overloaded function found\n");
}

TEST(DiagnosticsTest, StandInNamesAreSpeltAsWritten)
{
    EXPECT_EQ(d3d11gl::withProgramNames("ERROR: p.hlsl:2: 's_element1' : x; '__BI_Load' : y; t_element1, s_element, "
                                        "s_element1x, xs_element1, s_element12\n",
                  {"s"}),
        "ERROR: p.hlsl:2: 's[1]' : x; 'Load' : y; t_element1, s_element, s_element1x, xs_element1, s[12]\n");
}

// A call given casts to out parameters goes through a function of the
// layer's (CastStores.h); a message names the function the program called.
TEST(DiagnosticsTest, CallsThroughCastsAreSpeltAsTheFunctionCalled)
{
    EXPECT_EQ(d3d11gl::withProgramNames("ERROR: p.hlsl:4: 'd3d11gl_calls_give_2' : x; 'd3d11gl_calls_my_fn_12' : y\n", {}),
        "ERROR: p.hlsl:4: 'give' : x; 'my_fn' : y\n");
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

// Further messages join those of a compile on the lines that hold no error
// yet; each file's messages then stand in the order of their places, the
// files in the order they first came, a message without a place last.
TEST(DiagnosticsTest, FurtherMessagesJoinInTheOrderOfTheirPlaces)
{
    const std::string messages = "m.hlsl(9,5): error X3004: undeclared identifier 'a'\n"
                                 "inc.hlsli(3,1): error X3004: undeclared identifier 'b'\n"
                                 "m.hlsl(2,8): warning X3206: implicit truncation of vector type\n";
    const std::string more = "m.hlsl(9,1): error X3025: l-value specifies const object\n"
                             "inc.hlsli(1,4): error X3507: 'f': Not all control paths return a value\n"
                             "error: 'main' : entry point not found\n"
                             "m.hlsl(4,12): error X3018: invalid subscript 'q'\n"
                             "m.hlsl(4,2): error X3018: invalid subscript 'p'\n";
    EXPECT_EQ(d3d11gl::withMessagesOfOtherLines(messages, more),
        "m.hlsl(2,8): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(4,2): error X3018: invalid subscript 'p'\n"
        "m.hlsl(4,12): error X3018: invalid subscript 'q'\n"
        "m.hlsl(9,5): error X3004: undeclared identifier 'a'\n"
        "inc.hlsli(1,4): error X3507: 'f': Not all control paths return a value\n"
        "inc.hlsli(3,1): error X3004: undeclared identifier 'b'\n"
        "error: 'main' : entry point not found\n");
}
