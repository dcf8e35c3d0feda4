// The shared ways through a token list that every rewrite step takes in
// place of a bracket count of its own: where a statement, a postfix
// expression and angle brackets end, the first stop outside groups and the
// group around a token.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::rewriting;

namespace {

struct WayCase {
    const char* name;
    std::function<size_t(const std::vector<Token>&)> find; // from the first token
    std::string source;
    std::string found; // the tokens from the first to the one found, "" for npos
};

void PrintTo(const WayCase& c, std::ostream* out) { *out << c.name; }

const auto statement = [](const std::vector<Token>& t) { return statementEnd(t, 0); };
const auto postfix = [](const std::vector<Token>& t) { return postfixEnd(t, 0); };
const auto angles = [](const std::vector<Token>& t) { return angleClosing(t, 0); };
const auto stop = [](const std::vector<Token>& t) { return nextOutsideGroups(t, 0, {";", ","}); };

const WayCase kWayCases[] = {
    {"BlockWithBlocks", statement, "{ a; { b; } } c;", "{ a ; { b ; } }"},
    {"SimpleStatementPastGroups", statement, "x = g({1, 2}, a[f(3)]); y;", "x = g ( { 1 , 2 } , a [ f ( 3 ) ] ) ;"},
    {"LoopHoldingALoop", statement, "for (i = 0; i < 2; ++i) for (;;) x += 1; y;",
        "for ( i = 0 ; i < 2 ; ++ i ) for ( ; ; ) x += 1 ;"},
    {"IfElseChain", statement, "if (a) x; else if (b) y; else { z; } w;", "if ( a ) x ; else if ( b ) y ; else { z ; }"},
    // An else belongs to the nearest if.
    {"DanglingElse", statement, "if (a) if (b) x; else y; z;", "if ( a ) if ( b ) x ; else y ;"},
    {"DoWhile", statement, "do { x; } while (a < b); y;", "do { x ; } while ( a < b ) ;"},
    {"LoopAfterAttributes", statement, "[unroll] [loop] while (a) { } y;", "[ unroll ] [ loop ] while ( a ) { }"},
    {"SwitchStatement", statement, "switch (k) { case 1: break; } y;", "switch ( k ) { case 1 : break ; }"},
    {"UnfinishedBlock", statement, "if (a) { x;", ""},
    {"UnfinishedDo", statement, "do x; y;", ""},

    {"MethodCallAndMembers", postfix, "t.Load(p).x % 2", "t . Load ( p ) . x"},
    {"ParenthesisedWithIndex", postfix, "(a + b)[1].y * 2", "( a + b ) [ 1 ] . y"},
    {"NoCallAfterAGroup", postfix, "(f)(y)", "( f )"},
    {"NoOperandAtAnOperator", postfix, "- a", ""},
    {"UnclosedIndex", postfix, "a[1", ""},

    {"TemplateArguments", angles, "<float4, 4> m;", "< float4 , 4 >"},
    {"AnnotationWithAComparisonInParentheses", angles, "<int n = (2 > 1);> {", "< int n = ( 2 > 1 ) ; >"},
    {"NestedTemplatesClosedTogether", angles, "<vector<float, 2>> x", "< vector < float , 2 >>"},
    {"UnclosedAngles", angles, "< a (", ""},

    {"StopOutsideGroups", stop, "a = f(b, c) + d[e, g]; h", "a = f ( b , c ) + d [ e , g ] ;"},
    {"NoStopBeforeAnOuterClose", stop, "a + b) ; c", ""},
};

class RewriteTokensTest : public ::testing::TestWithParam<WayCase> {};

TEST_P(RewriteTokensTest, FindsWhereTheConstructEnds)
{
    const WayCase& c = GetParam();
    const std::vector<Token> t = lex(c.source).code;
    const size_t found = c.find(t);
    EXPECT_EQ(found == std::string::npos ? std::string() : joined(t, 0, found + 1), c.found);
}

INSTANTIATE_TEST_SUITE_P(Ways, RewriteTokensTest, ::testing::ValuesIn(kWayCases),
    [](const ::testing::TestParamInfo<WayCase>& info) { return std::string(info.param.name); });

// The group around a token: the innermost bracket opened before it and not
// closed before it, whatever its kind.
TEST(RewriteTokensTest, FindsTheGroupAroundAToken)
{
    const std::vector<Token> t = lex("{ f(a, g(b), c[d]) }").code;
    auto at = [&t](const std::string& text) {
        for (size_t k = 0; k < t.size(); ++k)
            if (t[k].text == text)
                return k;
        return std::string::npos;
    };
    EXPECT_EQ(enclosingOpening(t, at("c")), at("f") + 1);
    EXPECT_EQ(enclosingOpening(t, at("b")), at("g") + 1);
    EXPECT_EQ(enclosingOpening(t, at("d")), at("c") + 1);
    EXPECT_EQ(enclosingOpening(t, at("f")), 0u);
    EXPECT_EQ(enclosingOpening(t, 0), std::string::npos);
}

} // namespace

namespace {

// Whether each "[" of a text opens an attribute or an index: an expression
// never begins with "[", so a "[" after an operand's end indexes it, and
// one after a statement's or declaration's start, a condition, `else`,
// `do` or another attribute opens an attribute.
struct BracketCase {
    const char* name;
    const char* source;
    std::vector<bool> attributes; // of each "[" of the source, in order
};

void PrintTo(const BracketCase& c, std::ostream* out) { *out << c.name; }

const BracketCase kBracketCases[] = {
    {"AtTheStart", "[numthreads(1, 1, 1)] void f() {}", {true}},
    {"RunOfAttributes", "[domain(\"tri\")] [partitioning(\"integer\")] V f() {}", {true, true}},
    {"AfterAStatement", "x = 1; [unroll] for (;;) {}", {true}},
    {"AfterABlock", "{ } [branch] if (a) {}", {true}},
    {"AfterACondition", "if (a) [branch] if (b) {}", {true}},
    {"AfterALoopsCondition", "while (a) [unroll] for (;;) {}", {true}},
    {"AfterElse", "if (a) x; else [flatten] if (b) y;", {true}},
    {"AfterACaseLabel", "case 1: [branch] if (a) {}", {true}},
    {"IndexOfAName", "a[i]", {false}},
    {"IndexThatIsACallOfNoArguments", "a[pick()]", {false}},
    {"IndexThatIsACall", "a[pick(1)]", {false}},
    {"IndexOfACallsResult", "f()[pick()]", {false}},
    {"IndexOfAGroup", "(a)[pick()]", {false}},
    {"SecondIndex", "m[pick()][pick()]", {false, false}},
    {"AfterANumber", "2[a]", {false}},
    {"IndexInsideAnAttribute", "[maxvertexcount(a[pick()])] void f() {}", {true, false}},
    {"IndexAfterAnAttributedStatement", "[unroll] for (;;) a[pick()] = 1;", {true, false}},
};

class OpensAttributeTest : public testing::TestWithParam<BracketCase> {};

TEST_P(OpensAttributeTest, TellsAnAttributeFromAnIndex)
{
    const BracketCase& c = GetParam();
    const std::vector<Token> t = lex(c.source).code;
    std::vector<bool> found;
    for (size_t i = 0; i < t.size(); ++i)
        if (isPunct(t, i, "["))
            found.push_back(opensAttribute(t, i));
    EXPECT_EQ(found, c.attributes);
}

INSTANTIATE_TEST_SUITE_P(Brackets, OpensAttributeTest, testing::ValuesIn(kBracketCases),
    [](const testing::TestParamInfo<BracketCase>& info) { return info.param.name; });

} // namespace
