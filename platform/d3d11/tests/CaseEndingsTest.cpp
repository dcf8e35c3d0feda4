// Whether a group of case statements can fall through, as Direct3D's
// compiler decides it on the statements' control flow (after folding
// literal conditions): a group whose end control can reach falls into the
// next group or off the switch, which is refused ("X3533: non-empty case
// statements must have break or return") at the group's first label. The
// table crosses the shapes a group may end in with the group's place in the
// switch (before another group, or the last one); a shape's row says whether
// control reaches its end, and the expected message follows from that.

#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

struct CaseEnding {
    const char* name;
    const char* statements; // the group's statements; `c` a float4, `v` a uint4 of the buffer
    bool reachesItsEnd;
};

const CaseEnding caseEndings[] = {
    {"Break", "c += 1; break;", false},
    {"Return", "return c;", false},
    {"StatementsAfterAReturn", "return c; c += 1;", false},
    {"ContinueOfALoopThenBreak", "for (uint i = 0; i < v.y; ++i) { if (i == 2) continue; c += 1; } break;", false},
    {"LoopOfContinues", "for (uint i = 0; i < v.y; ++i) { continue; }", true},
    {"LoopThatCanEndThenNothing", "for (uint i = 0; i < v.y; ++i) { return c; }", true},
    {"WhileTrueReturning", "while (true) { return c; }", false},
    {"ForeverLoopLeftByBreak", "for (;;) { if (v.y > 2) break; c += 1; }", true},
    {"DoWhileReturning", "do { return c; } while (v.y > 0);", false},
    {"DoWhileEnding", "do { c += 1; } while (v.y > 0);", true},
    {"NestedSwitchReturningOnEveryPath", "switch (v.y) { case 0: return c; case 1: { return 2 * c; } default: return 0; }",
        false},
    {"NestedSwitchWithoutDefault", "switch (v.y) { case 0: return c; case 1: return 2 * c; }", true},
    {"NestedSwitchWithABreak", "switch (v.y) { case 0: return c; default: c += 1; break; }", true},
    {"NestedSwitchThenBreak", "switch (v.y) { case 0: c += 1; break; default: break; } break;", false},
    {"IfElseReturningBoth", "if (v.y > 1) return c; else return 2 * c;", false},
    {"IfElseChainReturningAll", "if (v.y > 1) return c; else if (v.y > 0) { break; } else return 0;", false},
    {"IfElseOneBranchEnding", "if (v.y > 1) return c; else c += 1;", true},
    {"IfWithoutElse", "if (v.y > 1) return c;", true},
    {"IfOfLiteralTrue", "if (true) break;", false},
    {"IfOfLiteralFalse", "if (0) break;", true},
    {"ElseOfLiteralFalse", "if (false) c += 1; else return c;", false},
    {"BlockEndingInReturn", "{ c += 1; { return c; } }", false},
    {"BlockEndingInNothing", "{ c += 1; }", true},
    {"Discard", "discard;", true},
    {"DiscardThenBreak", "discard; break;", false},
    {"Statement", "c += 1;", true},
};

struct CaseRow {
    std::string name;
    std::string source;
    bool compiles;
    std::string messages;
};

void PrintTo(const CaseRow& row, std::ostream* out) { *out << row.name; }

// Each shape as the first of two groups and as the last group; the group
// under test is labelled `case 1:` on line 7, column 5.
std::vector<CaseRow> caseRows()
{
    std::vector<CaseRow> rows;
    for (const CaseEnding& e : caseEndings) {
        for (bool last : {false, true}) {
            std::string source = "cbuffer B { uint4 v; };\n"
                                 "float4 main() : sv_target\n"
                                 "{\n"
                                 "    float4 c = 1;\n"
                                 "    switch (v.x)\n"
                                 "    {\n"
                                 "    case 1:\n"
                                 "        ";
            source += e.statements;
            source += last ? "\n    }\n" : "\n    default:\n        c = 5;\n        break;\n    }\n";
            source += "    return c;\n}\n";
            const std::string where = last ? "Last" : "BeforeAnother";
            rows.push_back({std::string(e.name) + where, source, !e.reachesItsEnd,
                e.reachesItsEnd ? "c.hlsl(7,5): error X3533: non-empty case statements must have break or return\n"
                                : ""});
        }
    }
    return rows;
}

class CaseEndingsTest : public testing::TestWithParam<CaseRow> {};

TEST_P(CaseEndingsTest, FallsThroughWhereControlReachesTheGroupsEnd)
{
    const CaseRow& row = GetParam();
    Compiled compiled = compileHlsl(row.source, "main", "ps_5_0", "c.hlsl");
    EXPECT_EQ(SUCCEEDED(compiled.result), row.compiles) << compiled.messages;
    EXPECT_EQ(compiled.messages, row.messages);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CaseEndingsTest, testing::ValuesIn(caseRows()),
    [](const testing::TestParamInfo<CaseRow>& info) { return info.param.name; });

} // namespace
