#include "platform/d3d11/compiler/ClipDistanceInputs.h"
#include "platform/d3d11/compiler/EditSet.h"
#include "platform/d3d11/compiler/ProgramLines.h"
#include "platform/d3d11/compiler/SourceRewrite.h"
#include "platform/d3d11/compiler/StandInNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include <ostream>

using d3d11gl::SourceFacts;
using d3d11gl::SourceRewriter;

namespace {

struct RewriteCase {
    const char* name;
    std::string source;
    std::string rewritten;
};

void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

const RewriteCase kRewriteCases[] = {
    {"NegatedComparison", "r.x = -(r.y >= 0.5);", "r.x = (0-(r.y >= 0.5));"},
    {"NegatedVectorComparisonThroughAMacro", "#define cmp -\nr.xy = cmp(r.zw < float2(0, 1));",
     "#define cmp -\nr.xy = (0-(r.zw < float2(0, 1)));"},
    {"NegatedLogicalOperations", "return -(!a) + -(a && b);", "return (0-(!a)) + (0-(a && b));"},
    // A binary minus, a negated number and a negated conditional keep their form.
    {"OtherMinusesStay", "x = a -(b < c); y = -(b); z = -(a < b ? 1 : 2); w = f() -(a < b);",
     "x = a -(b < c); y = -(b); z = -(a < b ? 1 : 2); w = f() -(a < b);"},
    {"MatrixSwizzleOfTwo", "v = W._m00_m01;", "v = ((bool2(true,false)) ? W._m00.xx : W._m01.xx);"},
    {"OneBasedMatrixSwizzleOfAnIndexedMember", "v = g.m[i]._11_21_31;",
     "v = ((bool3(true,false,false)) ? g . m [ i ]._m00.xxx : (bool3(false,true,false)) ? g . m [ i ]._m10.xxx : "
     "g . m [ i ]._m20.xxx);"},
    {"SingleElementsAndVectorSwizzlesStay", "a = W._m00; b = W._11; c = v.xy; d = s._m00_x;",
     "a = W._m00; b = W._11; c = v.xy; d = s._m00_x;"},
    {"MatrixSwizzleAcrossLinesKeepsTheLines", "v = W\n._m00_m11;", "v = ((bool2(true,false)) ? W._m00.xx : W._m11.xx)\n;"},
    {"ScalarLocationOfATexture1DLoad", "a = t.Load(0) + t.Load(i + 1, 2) + arr[1].Load(x); b = u.Load(0);",
     "a = t.Load((int2)(0)) + t.Load((int2)(i + 1), 2) + arr[1].Load((int2)(x)); b = u.Load(0);"},
    {"StaticsLeaveTheirBuffer",
     "cbuffer C : register(b0)\n{\n    float4 d[2];\n    static float e[8] =\n        (float[8])d;\n    float4 f;\n};\n",
     "cbuffer C : register(b0)\n{\n    float4 d[2];\n" + std::string(23, ' ') + "\n" + std::string(20, ' ')
     + "\n    float4 f;\n}; static float e [ 8 ] = ( float [ 8 ] ) d ;\n"},
    {"StaticsLeaveWithTheirExpressionsRewritten", "cbuffer C { float4x4 W; static const float2 k = W._m00_m11; }",
     "cbuffer C { float4x4 W; " + std::string(36, ' ')
     + "} static const float2 k = ((bool2(true,false)) ? W._m00.xx : W._m11.xx) ;"},
    // A matrix that takes a call, an increment or a macro's parameter to get
    // goes to a function once.
    {"MatrixSwizzleOfACallOrAnIncrement", "v = f(x)._m00_m11 + m[i++]._11_22;\n#define D(a) a._m00_m11\n",
     "v = d3d11gl_matrix_swizzle_m00_m11(f ( x )) + d3d11gl_matrix_swizzle_m00_m11(m [ i ++ ]);\n"
     "#define D(a) d3d11gl_matrix_swizzle_m00_m11(a)\n"},
    {"FlatInitializerOfAnArrayOfVectors", "static const float2 o[2] = { 0.1, 0.2,\n 0.3, -0.4 };",
     "static const float2 o[2] = { float2(0.1, 0.2), float2(0.3, - 0.4) }\n;"},
    // A vector value split between two elements gives each its components.
    {"FlatInitializerSplittingAVector", "float2 a[] = { float3(1, 2, 3), k.x };",
     "float2 a[] = { float2((float3 ( 1 , 2 , 3 )).xy), float2((float3 ( 1 , 2 , 3 )).z, k . x) };"},
    {"MatrixFromAFlatList", "static float2x2 m = { 1, 2, 3, 4 };", "static float2x2 m = float2x2(1, 2, 3, 4);"},
    // Lists in the aggregate's shape, values of unknown size, and lists that
    // do not fill the aggregate are left to the compiler.
    {"InitializersInTheAggregatesShapeStay",
     "const float2 a[2] = { float2(1, 2), b }; const float c[2] = { x, y }; const float3 d[2] = { f(1), g };"
     " const float2 e[2] = { 1, 2, 3 };",
     "const float2 a[2] = { float2(1, 2), b }; const float c[2] = { x, y }; const float3 d[2] = { f(1), g };"
     " const float2 e[2] = { 1, 2, 3 };"},
    // The list of a member of $Globals is only its default value, which
    // reflection reads from the scan: it goes, a matrix swizzle in it too.
    {"UniformDefaultValuesGo", "float2x2 u = { 1, 2, 3, 4 }; float3 v = { m._m00_m01, 1 }; const float w = 1;",
     "float2x2 u                 ; float3 v                    ; const float w = 1;"},
    {"CommentsAndStringsAreNoCode", "// -(a < b)\n/* W._m00_m01 */ x = 1; #pragma message(\"-(a<b)\")",
     "// -(a < b)\n/* W._m00_m01 */ x = 1; #pragma message(\"-(a<b)\")"},
};

class SourceRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(SourceRewriteTest, RewritesWhatGlslangRefusesAndKeepsTheLines)
{
    SourceFacts facts;
    facts.variables["t"].typeName = "Texture1D<>";
    facts.variables["arr"].typeName = "Texture1D";
    facts.variables["u"].typeName = "RWTexture1D<>";
    const std::string source = GetParam().source;
    SourceRewriter rewriter(facts, d3d11gl::negatingMacros(source));
    std::string out = rewriter.rewrite(source, "a.hlsl");
    EXPECT_EQ(out, GetParam().rewritten);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(source.begin(), source.end(), '\n'));
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceRewriteTest, ::testing::ValuesIn(kRewriteCases),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

// Calls on a line that needs it get casts for the scalar parameters only;
// out parameters, overloaded functions and repeated requests get nothing.
// Edits of several steps to one text: made together; the same edit twice
// is made once; an edit to code another blanks goes with that code; two
// that change the same code are a conflict at their offset, never one of
// them dropped.
TEST(SourceRewriteTest, EditsOfTheSameCodeAreAConflict)
{
    using d3d11gl::rewriting::Edit;
    using d3d11gl::rewriting::EditSet;
    const std::string text = "float4 f(matrix<float, 2, 2> k);\nx = -(a < b);\n";
    auto result = [&](const std::vector<Edit>& edits, size_t& conflict) {
        EditSet set(text);
        set.add(edits);
        return set.result(conflict);
    };
    size_t conflict = 0;
    const Edit negate{37, 1, "(0-"}, close{45, 0, ")"}, respell{9, 19, "float2x2"};
    EXPECT_EQ(result({negate, close, respell, close}, conflict), "float4 f(float2x2 k);\nx = (0-(a < b));\n");
    EXPECT_EQ(conflict, std::string::npos);
    // The prototype blanked: the respelling inside it is moot.
    const Edit blankPrototype{0, 32, std::string(32, ' ')};
    EXPECT_EQ(result({respell, blankPrototype}, conflict), std::string(32, ' ') + "\nx = -(a < b);\n");
    EXPECT_EQ(conflict, std::string::npos);
    // Two rewrites of `-(a < b)`, or an insertion inside a replaced name.
    EXPECT_EQ((result({negate, Edit{37, 8, "f(a, b)"}}, conflict), conflict), 37u);
    EXPECT_EQ((result({respell, Edit{15, 0, "/*x*/"}}, conflict), conflict), 15u);
}

// The lines of the preprocessed program name the user's file and line,
// through the preprocessor's markers and the program's own #line.
TEST(SourceRewriteTest, LinesOfTheProgramNameTheirFiles)
{
    const d3d11gl::ProgramLines lines(
        "a\n#line 1 \"inc.h\"\nb\n#line 3 \"main.hlsl\"\nc\n#line 40\nd\n#line 1 \"inc.h\"\nb\n", "main.hlsl");
    EXPECT_EQ(lines.origin(1), std::make_pair(std::string("main.hlsl"), 1));
    EXPECT_EQ(lines.origin(3), std::make_pair(std::string("inc.h"), 1));
    EXPECT_EQ(lines.origin(5), std::make_pair(std::string("main.hlsl"), 3));
    EXPECT_EQ(lines.origin(7), std::make_pair(std::string("main.hlsl"), 40));
    EXPECT_EQ(lines.linesOf("inc.h", 1), (std::vector<int>{3, 9}));
    EXPECT_EQ(lines.linesOf("main.hlsl", 40), (std::vector<int>{7}));
    EXPECT_TRUE(lines.linesOf("main.hlsl", 2).empty());
    EXPECT_TRUE(lines.linesOf("main.hlsl", 0).empty()); // the directives hold no line
    // A parse error's column moves to where its token stands in the file.
    const d3d11gl::ProgramLines one("#line 1 \"a.hlsl\"\n    float y = x + * ;\n", "a.hlsl");
    const d3d11gl::SourceTexts sources{{"a.hlsl", "float y = x +* ;   // as written\n"}};
    EXPECT_EQ(one.withSourceColumns("a.hlsl(1): error at column 19, HLSL parsing failed.\nother\n",
                  "#line 1 \"a.hlsl\"\n    float y = x + * ;\n", sources),
        "a.hlsl(1): error at column 14, HLSL parsing failed.\nother\n");
}

// Each stand-in of the rewrites in a message is shown as what it stands for.
TEST(SourceRewriteTest, StandInNamesAreShownAsTheProgramWritesThem)
{
    EXPECT_EQ(d3d11gl::withProgramNames("a.hlsl(3,1): error: 's_element2' : unknown variable; x_element1 "
                                        "d3d11gl_read_B d3d11gl_as_S(v) m.d3d11gl_matrix_swizzle_m00_m11 d3d11gl_dim2\n",
                  {"s"}),
        "a.hlsl(3,1): error: 's[2]' : unknown variable; x_element1 Load (S)(v) m.._m00_m11 (temporary)\n");
}

TEST(SourceRewriteTest, CastsScalarArgumentsOfTheCallsOnALine)
{
    SourceFacts facts;
    facts.functions["f"] = {{{"float", false, false}, {"float3", false, false}, {"int", true, false}},
        {{"float", false, false}, {"float3", false, false}, {"int", true, false}}};
    facts.functions["g"] = {{{"float", false, false}}, {{"float2", false, false}}};
    facts.functions["h"] = {{{"float3", false, false}}};
    SourceRewriter rewriter(facts, {});
    EXPECT_TRUE(rewriter.castScalarArguments("a.hlsl", 2, "f"));
    EXPECT_FALSE(rewriter.castScalarArguments("a.hlsl", 2, "f"));
    EXPECT_FALSE(rewriter.castScalarArguments("a.hlsl", 2, "g"));
    EXPECT_FALSE(rewriter.castScalarArguments("a.hlsl", 2, "h"));
    EXPECT_FALSE(rewriter.castScalarArguments("a.hlsl", 2, "unknown"));
    const std::string source = "x = f(v, w, n);\ny = f(v.xyz * 2, w, n) + s.f(v, w, n);\n";
    EXPECT_EQ(rewriter.rewrite(source, "a.hlsl"), "x = f(v, w, n);\ny = f((float)(v.xyz * 2), w, n) + s.f(v, w, n);\n");
    EXPECT_EQ(rewriter.rewrite(source, "b.hlsl"), source);
}

// A structured buffer whose element Direct3D packs tighter than std430 can
// (a float2 at byte 4, a stride of 24 bytes) is read word by word at
// Direct3D's offsets; one that std430 lays out alike stays as it is.
TEST(SourceRewriteTest, TightlyPackedStructuredBufferIsReadByWords)
{
    const std::string source = "struct V { uint a; float2 b; int3 c; };\nstruct W { float3 p; float q; };\n"
                               "StructuredBuffer<V> buf : register(t0);\nStructuredBuffer<W> fine;\n"
                               "float4 f(uint i)\n{\n    uint n, s;\n    buf.GetDimensions(n, s);\n"
                               "    return float4(buf[i].b, buf.Load(n - 1).c.x, fine[i].q);\n}\n"
                               "float g(uint i) { float buf[2] = { 1, 2 }; return buf[i]; }\n";
    SourceFacts facts;
    SourceRewriter rewriter(facts, {});
    rewriter.learnProgram(source);
    const std::string out = rewriter.rewrite(source, "a.hlsl");
    for (const char* part : {"StructuredBuffer<uint> buf : register(t0);", "uint d3d11gl_at = i * 6;",
             "d3d11gl_e.a = d3d11gl_b[d3d11gl_at + 0];",
             "d3d11gl_e.b = asfloat(uint2(d3d11gl_b[d3d11gl_at + 1], d3d11gl_b[d3d11gl_at + 2]));",
             "d3d11gl_e.c = asint(uint3(d3d11gl_b[d3d11gl_at + 3], d3d11gl_b[d3d11gl_at + 4], d3d11gl_b[d3d11gl_at + 5]));",
             "n /= 6; stride = 24;", "d3d11gl_dimensions_V(buf, n, s);",
             "float4(d3d11gl_read_V(buf, i).b, d3d11gl_read_V(buf, n - 1).c.x, fine[i].q)", "StructuredBuffer<W> fine;\n",
             // A local of the buffer's name is the program's own array.
             "float buf[2] = { 1, 2 }; return buf[i]; }"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(source.begin(), source.end(), '\n'));
}

// Only a global declares a buffer of words: a parameter with a semantic, or
// a local, of a tightly packed element type is no global, and a name of
// that spelling where nothing declares it stays as written (its error is
// the program's own).
TEST(SourceRewriteTest, OnlyGlobalsAreTightlyPackedBuffers)
{
    const std::string source = "struct V { uint a; float2 b; };\nStructuredBuffer<V> buf : register(t0);\n"
                               "float f(StructuredBuffer<V> items : ITEMS, uint i) { return items[i].b.x; }\n"
                               "float g(uint i) { StructuredBuffer<V> local; return items[i].a + local[i].a; }\n";
    SourceFacts facts;
    SourceRewriter rewriter(facts, {});
    rewriter.learnProgram(source);
    const auto buffers = d3d11gl::tightlyPackedBuffers(source, rewriter.shapes());
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].name, "buf");
    const std::string out = rewriter.rewrite(source, "a.hlsl");
    // The parameter is read by words where it is declared.
    EXPECT_NE(out.find("return d3d11gl_read_V(items, i).b.x;"), std::string::npos) << out;
    EXPECT_NE(out.find("return items[i].a + d3d11gl_read_V(local, i).a;"), std::string::npos) << out;
}

// Every prefix of text that holds each construct the line fixes, casts,
// buffer reads, fetches and respellings rewrite goes through them without
// reading past its end, and keeps its lines.
TEST(SourceRewriteTest, EveryPrefixGoesThroughTheRewritesWithoutFault)
{
    const std::string whole = "struct V { uint a; float2 b; };\nStructuredBuffer<V> buf : register(t0);\n"
                              "[MaxVertexCount(3)] void GS(point V i[1] : SV_ClipDistance, inout PointStream<V> s)\n"
                              "{ switch (f.x) { default: break; } t.GetDimensions(0, w, h, n);\n"
                              "uint a[4] = (uint[4])uint4(1, 2, 3, 4); float4 c = ms.Load(p, 0, int2(1, 0));\n"
                              "Matrix m; Vector<float, 2> v = buf[k].b + buf.Load(k).a; buf.GetDimensions(n, w); }\n"
                              "uint2 size(Texture2D t) { return t.Length + buf.Length; }\n"
                              "[maxvertexcount(1)] void main(point V i[1], inout PointStream<V> a, "
                              "inout TriangleStream<V> b[1]) { b[0].Append(i[0]); }\n";
    SourceFacts facts;
    facts.variables["t"].typeName = "Texture2D";
    facts.variables["ms"].typeName = "Texture2DMS";
    std::vector<d3d11gl::LineFix> fixes;
    for (int line = 1; line <= 6; ++line)
        for (auto kind : {d3d11gl::LineFix::Kind::IntegerSwitchSelector, d3d11gl::LineFix::Kind::DimensionsThroughUnsigned})
            fixes.push_back({kind, "a.hlsl", line, std::string()});
    SourceRewriter rewriter(facts, {});
    rewriter.learnProgram(whole);
    rewriter.chooseEntryOverload("main", "main_other", "main_called");
    for (const auto& fix : fixes)
        EXPECT_TRUE(rewriter.fixLine(fix));
    EXPECT_FALSE(rewriter.fixLine(fixes.front()));
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string prefix(whole.begin(), whole.begin() + long(cut)); // its own allocation
        const std::string out = rewriter.rewrite(prefix, "a.hlsl");
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(prefix.begin(), prefix.end(), '\n')) << prefix;
        d3d11gl::geometryClipDistanceInputRefusal(prefix, "GS");
        d3d11gl::tightlyPackedBuffers(prefix, rewriter.shapes());
        d3d11gl::prepareForGlslang(prefix);
        d3d11gl::prepareProgram(prefix);
        d3d11gl::lineFixesFor("ERROR: a.hlsl:" + prefix);
    }
    const std::string out = rewriter.rewrite(whole, "a.hlsl");
    for (const char* part : {"switch (int(f.x))", "{ uint d3d11gl_dim1, d3d11gl_dim2, d3d11gl_dim3; t.GetDimensions(0, "
                                                  "d3d11gl_dim1, d3d11gl_dim2, d3d11gl_dim3); w = d3d11gl_dim1; h = "
                                                  "d3d11gl_dim2; n = d3d11gl_dim3; }",
             "(uint[4])uint4(1, 2, 3, 4)", "ms.Load((p) + (int2(1, 0)), 0)"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    // The stage's own clip distance is respelt, not refused.
    EXPECT_EQ(d3d11gl::geometryClipDistanceInputRefusal(whole, "GS"), "");
}

// GetDimensions's outputs are counted by the texture's type where it
// stands, as the table of names gives it: a parameter that hides a global
// of another kind, an element of an array. Both calls take a mip level.
TEST(SourceRewriteTest, DimensionsThroughUnsignedCountTheOutputsOfTheTextureWhereItStands)
{
    const std::string source = "Texture2D t;\nTexture1D a[2];\n"
                               "void f(Texture1D t) { t.GetDimensions(m, w, n); }\n"
                               "void g() { a[1].GetDimensions(m, w, n); }\n";
    SourceFacts facts;
    facts.variables["t"].typeName = "Texture2D"; // the global, as the declaration scan gives it
    SourceRewriter rewriter(facts, {});
    rewriter.learnProgram(source);
    for (int line : {3, 4})
        rewriter.fixLine({d3d11gl::LineFix::Kind::DimensionsThroughUnsigned, "a.hlsl", line, {}});
    const std::string out = rewriter.rewrite(source, "a.hlsl");
    for (const char* object : {"t", "a[1]"})
        EXPECT_NE(out.find(std::string("{ uint d3d11gl_dim1, d3d11gl_dim2; ") + object + ".GetDimensions(m, "
                      "d3d11gl_dim1, d3d11gl_dim2); w = d3d11gl_dim1; n = d3d11gl_dim2; }"),
            std::string::npos)
            << out;
}

// Accesses of matrices of one row or one column become those of the vectors
// that stand for them, wherever the table of names tells the matrix: a
// global, a member, an array element, a function's result, arithmetic in
// parentheses; and every prefix of the text goes through without fault.
TEST(SourceRewriteTest, AccessesOfSingleRowAndColumnMatricesAreTheVectors)
{
    const std::string whole = "struct S { float f; float1x2 m; };\n"
                              "cbuffer C { float1x4 R; float4x1 K; S s; float1x3 a[2]; };\n"
                              "float1x2 twice(float1x2 m) { return m * 2; }\n"
                              "float4 main() : SV_Target {\n"
                              "    float3 r = a[1][0] + (a[0] * 2)[0]; float4 v = 0; float x = v[0];\n"
                              "    float4x4 o = mul(K, R); float d = mul(R, K);\n"
                              "    return float4(R[0].x, K[2][0], twice(s.m)[0][1], R._m01_m03.y) + o[1] + K._41; }\n";
    const SourceFacts facts;
    SourceRewriter rewriter(facts, {});
    rewriter.learnProgram(whole);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string prefix(whole.begin(), whole.begin() + long(cut)); // its own allocation
        const std::string out = rewriter.rewrite(prefix, "a.hlsl");
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(prefix.begin(), prefix.end(), '\n')) << prefix;
    }
    const std::string out = rewriter.rewrite(whole, "a.hlsl");
    for (const char* part : {"float3 r = a[1].xyz + (a[0] * 2).xyz;", "float x = v[0];", "d3d11gl_outer(K, R)",
             "float d = mul(R, K);", "float4(R.xyzw.x, K[2], twice(s.m).xy[1], R.yw.y) + o[1] + K.w;"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
}

// A geometry stage's inputs of distances take semantics of their own: a
// parameter directly, a structure through a copy that the body turns back
// into the original, whether the text names them or macros do (the program
// as preprocessed tells); outputs and other functions stay as they are.
// Every prefix of the text goes through without reading past its end and
// keeps its lines.
// The geometry distance step as the runner calls it, on a text of its own.
std::string respelt(const std::string& text, const d3d11gl::GeometryDistanceInputs& inputs, const std::string& entry)
{
    const std::vector<d3d11gl::rewriting::Token> t = d3d11gl::rewriting::lex(text).code;
    return d3d11gl::rewriting::applied(
        text, d3d11gl::geometryDistanceInputEdits(text, t, d3d11gl::rewriting::NameTable(t), inputs, entry));
}

TEST(SourceRewriteTest, GeometryDistanceInputsAreRespeltKeepingLines)
{
    const std::string whole = "#define CULL SV_CullDistance\n"
                              "struct V { float4 p : SV_Position; float2 c : SV_ClipDistance1; };\n"
                              "V VS(V v) { return v; }\n[maxvertexcount(N)]\n"
                              "void GS(triangle V i[N], point float k[1] : CULL, inout TriangleStream<V> s)\n"
                              "{ s.Append(i[0]); }\n";
    std::string preprocessed = whole.substr(whole.find('\n') + 1);
    preprocessed.replace(preprocessed.find(": CULL"), 6, ": SV_CullDistance");
    const d3d11gl::GeometryDistanceInputs inputs =
        d3d11gl::learnGeometryDistanceInputs(d3d11gl::rewriting::lex(preprocessed).code);
    const std::string out = respelt(whole, inputs, "GS");
    for (const char* part : {"V VS(V v) { return v; }\n",
             "struct V_d3dGsIn { float4 p : SV_Position; float2 c : D3D11GL_CLIPDISTANCE1; }; [maxvertexcount(N)]",
             "void GS(triangle V_d3dGsIn i_d3dGsIn [ N ], point float k [ 1 ] : D3D11GL_CULLDISTANCE0, "
             "inout TriangleStream<V> s)",
             "{ V i[N]; for (uint d3dGsIn_i = 0; d3dGsIn_i < (N); ++d3dGsIn_i) { i[d3dGsIn_i].p = i_d3dGsIn[d3dGsIn_i].p; "
             "i[d3dGsIn_i].c = i_d3dGsIn[d3dGsIn_i].c; } s.Append(i[0]); }"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    EXPECT_EQ(respelt(whole, inputs, "VS"), whole);
    EXPECT_EQ(d3d11gl::geometryClipDistanceInputRefusal(preprocessed, "GS"), "");
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string prefix(whole.begin(), whole.begin() + long(cut)); // its own allocation
        const std::string once = respelt(prefix, inputs, "GS");
        EXPECT_EQ(std::count(once.begin(), once.end(), '\n'), std::count(prefix.begin(), prefix.end(), '\n'));
        d3d11gl::learnGeometryDistanceInputs(d3d11gl::rewriting::lex(prefix).code);
    }
}

// Text cut anywhere stays as it was, without reading past its end.
TEST(SourceRewriteTest, UnfinishedConstructsAreLeftAlone)
{
    SourceFacts facts;
    facts.variables["t"].typeName = "Texture1D<>";
    const std::string whole = "cbuffer C { static float k = -(a < b) + W._m00_m11.x + t.Load(1); ";
    SourceRewriter rewriter(facts, {});
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        std::string out = rewriter.rewrite(whole.substr(0, cut), "a.hlsl");
        EXPECT_FALSE(out.empty() && cut > 0);
    }
    // Declarations of every kind the table of names reads, and the
    // integer matrices it answers for.
    const std::string names = "typedef int2x2 T; struct S { T m; float f[2]; }; cbuffer B { float a = 1, b; } "
                              "void Bump(inout int x); [unroll] void f(S s, out int2 o) { for (int i = 0; i < 2; ++i) "
                              "{ T k; if (c) Bump(k[1].x); s.m[1].y /= 2; o = s.m[0]; } }";
    const SourceFacts namesFacts = d3d11gl::scanHlslSource(names);
    SourceRewriter namesRewriter(namesFacts, {});
    for (size_t cut = 0; cut <= names.size(); ++cut)
        (void)namesRewriter.rewrite(names.substr(0, cut), "a.hlsl");
    for (const char* unchanged : {"x = -(", ")._m00_m01", "._m00_m01", "]._m00_m01", "t.Load(", "cbuffer C { static"})
        EXPECT_EQ(rewriter.rewrite(unchanged, "a.hlsl"), unchanged);
}

// Reads of an integer or boolean matrix's elements, rows and element
// swizzles are converted to their integer type; stores, whole matrices,
// declarations and float matrices stay as they are. The facts come from the
// scan of the same text, as in a compile.
struct IntegerReadCase {
    const char* name;
    std::string source;
    std::string rewritten;
};

void PrintTo(const IntegerReadCase& c, std::ostream* out) { *out << c.name; }

const IntegerReadCase kIntegerReads[] = {
    {"ElementsRowsAndSingleSwizzles", "int2x2 m;\nx = m[0][0] / 2 + m[1].y + m._m01 % 3 + m._12;",
     "int2x2 m;\nx = int(m[0][0]) / 2 + int2(m[1]).y + int(m._m01) % 3 + int(m._12);"},
    {"StoresStay", "int2x2 m;\nm[0][0] = 1; m[1] += 2; ++m._m00; m[0][1]--; m[1][1] == 2; m[i++][0] /= 2;",
     "int2x2 m;\nm[0][0] = 1; m[1] = int2(m [ 1 ]) + ( 2 ); ++m._m00; m[0][1]--; int(m[1][1]) == 2; m[i++][0] /= 2;"},
    // Operations that need integers read the element as one.
    {"CompoundStoresOfIntegerOperations",
     "uint2x2 u;\nu[0][0] <<= 1; u._m01 &= k + 1; u[1] /= uint2(2, 3); for (;; u[1][1] %= 4) {}",
     "uint2x2 u;\nu[0][0] = uint(u [ 0 ] [ 0 ]) << ( 1 ); u._m01 = uint(u . _m01) & ( k + 1 ); "
     "u[1] = uint2(u [ 1 ]) / ( uint2(2, 3) ); for (;; u[1][1] = uint(u [ 1 ] [ 1 ]) % ( 4 )) {}"},
    // The value stored may end in a read of the matrix, which closes its
    // own conversion at the same place.
    {"CompoundStoreOfAnElementRead", "int3x2 v;\nv[2][1] &= v[0][0]; v[2] |= v[0];",
     "int3x2 v;\nv[2][1] = int(v [ 2 ] [ 1 ]) & ( int(v[0][0]) ); v[2] = int2(v [ 2 ]) | ( int2(v[0]) );"},
    {"WholeMatricesAndDeclarationsStay", "int2x2 m;\nint2x2 k[2];\nn = m; f(m, k[1]); int h(int2x2 p) { return 0; }",
     "int2x2 m;\nint2x2 k[2];\nn = m; f(m, k[1]); int h(int2x2 p) { return 0; }"},
    {"TemplateMatrices", "matrix<uint, 3, 2> u;\ny = u[2];\nmatrix <float, 2, 2> f;",
     "uint3x2 u;\ny = uint2(u[2]);\nfloat2x2 f;"},
    {"MembersArraysAndTypedefs",
     "typedef uint2x3 U;\nstruct S { U k; float2x2 f; };\nS s[2];\nint2x2 a[3];\n"
     "y = s[1].k[0][2] + s[0].f[0][0] + a[2][1] + a[0]._22;",
     "typedef uint2x3 U;\nstruct S { U k; float2x2 f; };\nS s[2];\nint2x2 a[3];\n"
     "y = uint(s[1].k[0][2]) + s[0].f[0][0] + int2(a[2][1]) + int(a[0]._22);"},
    {"NameAlsoDeclaredWithAnotherTypeStays", "int2x2 m;\nvoid f() { float2x2 m; y = m[0][0]; }",
     "int2x2 m;\nvoid f() { float2x2 m; y = m[0][0]; }"},
    // A row's elements are stored to as well.
    {"StoresIntoTheElementsOfARow", "int2x2 m;\nm[1].y = 4; m[1].xy += v; m[1].y++; m[1].y /= 2; z = m[1].y;",
     "int2x2 m;\nm[1].y = 4; m[1].xy = int2(m [ 1 ] . xy) + ( v ); m[1].y++; m[1].y = int(m [ 1 ] . y) / ( 2 ); z = int2(m[1]).y;"},
    // What a member is depends on its structure; a local hides a global.
    {"MemberOfItsOwnStructure",
     "struct A { int2x2 M; };\nstruct B { float2x2 M; };\nvoid f(A a, B b[2]) { y = a.M._11 + b[1].M._11; }",
     "struct A { int2x2 M; };\nstruct B { float2x2 M; };\nvoid f(A a, B b[2]) { y = int(a.M._11) + b[1].M._11; }"},
    {"LocalHidesAGlobal", "float2x2 m;\nvoid f() { { int2x2 m; y = m[0][0]; } y = m[0][0]; }",
     "float2x2 m;\nvoid f() { { int2x2 m; y = int(m[0][0]); } y = m[0][0]; }"},
    // An element handed to an inout parameter goes through a temporary.
    {"ElementToAnInoutParameter", "void Bump(inout int x);\nvoid f() { int2x2 m; if (c) Bump(m[1].x); Bump(m._m00); }",
     "void Bump(inout int x);\nvoid f() { int2x2 m; if (c) { int d3d11gl_argument0 = int(m [ 1 ] . x); "
     "Bump(d3d11gl_argument0); m [ 1 ] . x = d3d11gl_argument0; } int d3d11gl_argument1 = int(m . _m00); "
     "Bump(d3d11gl_argument1); m . _m00 = d3d11gl_argument1; }"},
    {"ElementToAnInoutParameterInACondition",
     "bool Below(inout int x);\nvoid f() { int2x2 m; while (Below(m[1].x)) { } }",
     "bool Below(inout int x);\nvoid f() { int2x2 m; int d3d11gl_argument0; bool d3d11gl_result0; while "
     "((d3d11gl_argument0 = int(m [ 1 ] . x), d3d11gl_result0 = Below(d3d11gl_argument0), m [ 1 ] . x = "
     "d3d11gl_argument0, d3d11gl_result0)) { } }"},
    {"BooleanMatrixAndComparisonsNearby", "bool2x2 b;\nint2x2 m;\nif (i < 3 && j > 1) y = all(b[1]) ? m[i][j] : 0;",
     "bool2x2 b;\nint2x2 m;\nif (i < 3 && j > 1) y = all(bool2(b[1])) ? int(m[i][j]) : 0;"},
};

class IntegerMatrixReadTest : public ::testing::TestWithParam<IntegerReadCase> {};

TEST_P(IntegerMatrixReadTest, ConvertsReadsBackToTheIntegerType)
{
    const std::string source = GetParam().source;
    SourceFacts facts = d3d11gl::scanHlslSource(source);
    SourceRewriter rewriter(facts, {});
    std::string out = rewriter.rewrite(source, "a.hlsl");
    EXPECT_EQ(out, GetParam().rewritten);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(source.begin(), source.end(), '\n'));
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerMatrixReadTest, ::testing::ValuesIn(kIntegerReads),
    [](const ::testing::TestParamInfo<IntegerReadCase>& info) { return std::string(info.param.name); });

} // namespace
