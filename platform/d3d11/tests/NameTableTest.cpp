// The table of declared names that the rewrites ask: which declaration a
// name at a place of the text stands for, in which scope, of which type.

#include "platform/d3d11/compiler/NameTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::rewriting;

namespace {

struct NameCase {
    const char* name;
    std::string source;
    std::string before;     // the tokens just before the expression asked about
    std::string expression; // a name and members and elements of it
    std::string type;       // "" when the table must not know
    size_t dims = 0;
    std::string program = {}; // the whole program's text, when it is another
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

const NameCase kNames[] = {
    {"LocalHidesAGlobal", "float2x2 m; void f() { int2x2 m; x = m; }", "x =", "m", "int2x2"},
    {"GlobalAfterTheScopeOfALocal", "float2x2 m; void f() { { int2x2 m; } y = m; }", "y =", "m", "float2x2"},
    {"LaterDeclarationOfTheSameBlock", "void f() { float a; x = a; int a2; int a; y = a; }", "y =", "a", "int"},
    {"DeclarationNotYetMade", "float v; void f() { x = v; int v; }", "x =", "v", "float"},
    {"ParameterOfItsFunction", "void f(out float4 o, int2x2 p[2]) { x = p[1]; }", "x =", "p [ 1 ]", "int2x2"},
    {"ParameterOfAnotherFunctionIsUnknown", "void f(int q) { } void g() { x = q; }", "x =", "q", ""},
    {"LoopVariable", "void f() { for (int i = 0; i < 2; ++i) { x = i; } }", "x =", "i", "int"},
    {"MemberOfItsOwnStructure",
        "struct A { int2x2 M; }; struct B { float2x2 M; }; void f(A a, B b[2]) { x = a.M; y = b[1].M; }", "y =",
        "b [ 1 ] . M", "float2x2"},
    {"NestedMembersAndArrays", "struct In { float3 v[4]; }; struct Out { In i[2]; }; Out o; void f() { x = o.i[1].v; }",
        "x =", "o . i [ 1 ] . v", "float3", 1},
    {"TypedefFollowed", "typedef uint2x3 U; struct S { U k; }; S s; void f() { x = s.k; }", "x =", "s . k", "uint2x3"},
    {"EveryDeclaratorOfABufferLine", "cbuffer C { float a = 1, b; float4 c[2], d = 0; }; void f() { x = c; }", "x =",
        "c", "float4", 1},
    {"DeclaratorAfterAnInitializer", "cbuffer C { float4 c = float4(1, 2, 3, 4), d; }; void f() { x = d; }", "x =",
        "d", "float4"},
    {"MatrixTemplate", "matrix<int, 3, 2> t; void f() { x = t; }", "x =", "t", "int3x2"},
    {"VectorTemplate", "vector<float, 2> v; void f() { x = v; }", "x =", "v", "float2"},
    {"ParameterOfATemplateTypeWithCommas", "float4 f(Texture2DMS<float4, 4> m, int2 at) { x = m; y = at; }", "y =",
        "at", "int2"},
    {"ParameterOfATemplateTypeItself", "float4 f(Texture2DMS<float4, 4> m, int2 at) { x = m; }", "x =", "m",
        "Texture2DMS < float4 , 4 >"},
    {"DeclaredWithTwoTypesIsUnknown", "float g; int g; void f() { x = g; }", "x =", "g", ""},
    {"NotDeclared", "void f() { x = q; }", "x =", "q", ""},
    {"IndexIntoAVector", "float4 v; void f() { x = v[1]; }", "x =", "v [ 1 ]", "float"},
    {"IndexIntoAMatrixIsARow", "float2x3 m; void f() { x = m[1]; }", "x =", "m [ 1 ]", "float3"},
    {"IndexIntoAScalarIsUnknown", "float s; void f() { x = s[0]; }", "x =", "s [ 0 ]", ""},
    // A swizzle of a vector or a scalar gives its components' type; one
    // past the vector's width, or an element of a matrix, is not known.
    {"SwizzleOfAVector", "float4 v; void f() { x = v.xy; }", "x =", "v . xy", "float2"},
    {"SwizzleOfAMembersComponent", "struct S { min16float3 c; }; S s; void f() { x = s.c.b; }", "x =", "s . c . b",
        "min16float"},
    {"SwizzleOfAScalar", "void f(int k) { x = k.xxx; }", "x =", "k . xxx", "int3"},
    {"SwizzleBeyondTheVectorIsUnknown", "float2 v; void f() { x = v.xz; }", "x =", "v . xz", ""},
    {"MatrixElement", "float2x3 m; void f() { x = m._m12; }", "x =", "m . _m12", "float"},
    {"MatrixElements", "half3x3 m; void f() { x = m._11_33; }", "x =", "m . _11_33", "half2"},
    {"MatrixElementBeyondTheMatrixIsUnknown", "float2x3 m; void f() { x = m._m20; }", "x =", "m . _m20", ""},
    {"MemberFunctionsAndStatementsAreSkipped",
        "struct S { float f() { return 1; } int2x2 k; }; [numthreads(1, 1, 1)] void g(S s) { if (c) { x = s.k; } }",
        "x =", "s . k", "int2x2"},
    // What a file does not declare comes from the whole program.
    {"StructureOfTheProgram", "void f(S s) { x = s.k; }", "x =", "s . k", "int2x2", 0,
        "struct S { int2x2 k; }; float g;"},
};

class NameTableTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTableTest, KnowsWhatANameIsWhereItStands)
{
    const NameCase& c = GetParam();
    const std::vector<Token> t = lex(c.source).code;
    const std::vector<Token> programTokens = lex(c.program).code;
    NameTable program(programTokens);
    NameTable names(t);
    if (!c.program.empty())
        names.fallBackOn(&program);
    const std::vector<Token> before = lex(c.before).code;
    const std::vector<Token> expression = lex(c.expression).code;
    size_t start = std::string::npos;
    for (size_t i = before.size(); i + expression.size() <= t.size() && start == std::string::npos; ++i) {
        bool found = true;
        for (size_t k = 0; k < before.size() && found; ++k)
            found = t[i - before.size() + k].text == before[k].text;
        for (size_t k = 0; k < expression.size() && found; ++k)
            found = t[i + k].text == expression[k].text;
        if (found)
            start = i;
    }
    ASSERT_NE(start, std::string::npos);
    auto type = names.typeOf(t, start, start + expression.size() - 1);
    if (c.type.empty()) {
        EXPECT_FALSE(type.has_value()) << type->type;
        return;
    }
    ASSERT_TRUE(type.has_value());
    EXPECT_EQ(names.resolved(type->type), c.type);
    EXPECT_EQ(type->dims.size(), c.dims);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameTableTest, ::testing::ValuesIn(kNames),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Each declaration of a function with its parameters, out and inout marked;
// a call in a body declares nothing.
TEST(NameTableFunctionTest, KeepsEveryDeclarationOfAFunction)
{
    const std::vector<Token> t = lex("void Bump(inout int x); float4 F(float2 uv, out float d[2]) { Bump(k); return 0; }"
                                     " void Bump(inout int x) { x += 1; }")
                                     .code;
    NameTable names(t);
    const auto* bump = names.function("Bump");
    ASSERT_NE(bump, nullptr);
    ASSERT_EQ(bump->size(), 2u);
    for (const auto& parameters : *bump) {
        ASSERT_EQ(parameters.size(), 1u);
        EXPECT_TRUE(parameters[0].output);
        EXPECT_EQ(parameters[0].declared.type, "int");
    }
    const auto* f = names.function("F");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->size(), 1u);
    ASSERT_EQ(f->front().size(), 2u);
    EXPECT_FALSE(f->front()[0].output);
    EXPECT_EQ(f->front()[1].name, "d");
    EXPECT_TRUE(f->front()[1].output);
    EXPECT_EQ(f->front()[1].declared.dims, std::vector<int>{2});
    EXPECT_EQ(names.function("k"), nullptr);
}

// What the steps that once counted braces ask: the top-level functions
// (attributes included), the initializers of globals and buffer members,
// the buffers' member declarations and the end of the block around a token.
TEST(NameTableFunctionTest, GivesFunctionsInitializersBuffersAndBlocks)
{
    const std::string text = "cbuffer B { float a = 1, b; static const float k = F(2); };\n"
                             "static const float K = F(0.5), L = 2; float G = 3;\n"
                             "float F(float x);\n"
                             "[maxvertexcount(3)] void GS(point float p[1] : P) { if (p[0] > 0) { int i = 0; } x = 1; }\n"
                             "void f(StructuredBuffer<float> b : B) { }";
    const std::vector<Token> t = lex(text).code;
    const NameTable names(t);
    auto at = [&t](const std::string& text, size_t from = 0) {
        for (size_t k = from; k < t.size(); ++k)
            if (t[k].text == text)
                return k;
        return t.size();
    };
    const std::vector<FunctionSpan>& functions = names.functionSpans();
    ASSERT_EQ(functions.size(), 3u);
    EXPECT_EQ(functions[0].name, "F");
    EXPECT_EQ(functions[0].body, std::string::npos);
    EXPECT_EQ(t[functions[0].end].text, ";");
    EXPECT_EQ(functions[1].name, "GS");
    EXPECT_EQ(functions[1].start, at("["));
    EXPECT_EQ(functions[1].end, at("}", at("x", at("GS"))));
    EXPECT_EQ(functions[2].name, "f");

    const std::vector<GlobalInitializer>& initializers = names.initializers();
    ASSERT_EQ(initializers.size(), 5u);
    EXPECT_TRUE(initializers[0].inBuffer);
    EXPECT_EQ(t[initializers[0].name].text, "a");
    EXPECT_EQ(t[initializers[0].end].text, ",");
    EXPECT_TRUE(initializers[1].inBuffer && initializers[1].isStatic);
    EXPECT_EQ(t[initializers[2].name].text, "K");
    EXPECT_TRUE(initializers[2].isStatic && !initializers[2].inBuffer);
    EXPECT_EQ(initializers[2].statement, at("static", at("K") - 3));
    EXPECT_EQ(t[initializers[3].name].text, "L");
    EXPECT_EQ(initializers[3].statement, initializers[2].statement);
    EXPECT_FALSE(initializers[4].isStatic);

    const std::vector<BufferMember>& members = names.bufferMembers();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_FALSE(members[0].isStatic);
    EXPECT_TRUE(members[1].isStatic);
    EXPECT_EQ(members[1].first, at("static"));
    EXPECT_EQ(members[1].close, at("}"));

    EXPECT_EQ(names.blockEnd(at("i")), at("}", at("i")));
    EXPECT_EQ(names.blockEnd(at("x", at("GS"))), functions[1].end);
    EXPECT_EQ(names.blockEnd(at("G")), std::string::npos);
    // Only a global declaration names a global: not a parameter.
    EXPECT_TRUE(names.declaresGlobal(at("G")));
    EXPECT_FALSE(names.declaresGlobal(at("b", at("StructuredBuffer"))));
    EXPECT_FALSE(names.declaresGlobal(at("a")));
}

// Text cut anywhere is read without fault.
TEST(NameTableFunctionTest, EveryPrefixIsReadWithoutFault)
{
    const std::string whole = "typedef int2x2 T; struct S { T m; float f() { return 1; } }; cbuffer B { float a = 1, b; }"
                              " matrix<int, 2, 2> q; [unroll] void f(S s, out int2 o) { for (int i = 0; i < 2; ++i) "
                              "{ T k = { 1, 2, 3, 4 }; o = s.m[i]; } }";
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::vector<Token> t = lex(whole.substr(0, cut)).code;
        NameTable names(t);
        for (size_t i = 0; i < t.size(); ++i)
            (void)names.typeOf(t, i, t.size() - 1);
    }
}

} // namespace
