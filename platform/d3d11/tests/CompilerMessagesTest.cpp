#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace d3d11gl::test;

namespace {

// A source, and every message the compile gives, in Direct3D's form
// "file(line,column): error|warning [Xnnnn: ]text".
struct MessageCase {
    const char* name;
    const char* target;
    const char* entry;
    const char* source;
    bool compiles;
    const char* messages;
};


const MessageCase messageCases[] = {
    // Errors: one for each mistake, where it is.
    {"CallOfAFunctionDeclaredNowhere", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return Shade(c) * 0.5;
}
)",
        false, "m.hlsl(4,12): error X3004: undeclared identifier 'Shade'\n"},
    {"CallOfAFunctionDeclaredNowhereInAnAssignment", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r;
    r = c + Shade(c.x, 2);
    return r;
}
)",
        false, "m.hlsl(5,13): error X3004: undeclared identifier 'Shade'\n"},
    {"UndeclaredVariableInAReturn", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return undefinedOne * c;
}
)",
        false, "m.hlsl(4,12): error X3004: undeclared identifier 'undefinedOne'\n"},
    {"DeclaredFunctionWithoutAMatchingOverload", "ps_5_0", "main", R"(
float4 Tint(float4 c) { return c; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return Tint(c, c) * 0.5;
}
)",
        false, "m.hlsl(5,12): error X3013: 'Tint': no matching 2 parameter function\n"},
    {"FunctionWithADefaultValueCalledWithAndWithoutIt", "ps_5_0", "main", R"(
float4 Scale(float4 c, float k = 2) { return c * k; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return Scale(c) + Scale(c, 0.5);
}
)",
        true, ""},
    {"FunctionWithADefaultValueCalledWithTooMany", "ps_5_0", "main", R"(
float4 Scale(float4 c, float k = 2) { return c * k; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return Scale(c, 0.5, 1);
}
)",
        false, "m.hlsl(5,12): error X3013: 'Scale': no matching 3 parameter function\n"},
    {"IntrinsicWithTheWrongArguments", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return lerp(c) * 0.5;
}
)",
        false, "m.hlsl(4,12): error X3013: 'lerp': no matching 1 parameter intrinsic function\n"},
    // Arguments of types the intrinsic takes no overload of keep glslang's words.
    {"IntrinsicWithArgumentsOfTheWrongTypes", "ps_5_0", "main", R"(
struct S { float4 a; float b; };
float4 main(float4 c : COLOR0) : SV_Target
{
    S s = (S)0;
    return lerp(c, s, 0.5);
}
)",
        false, "m.hlsl(6,12): error X3013: 'lerp': no matching 3 parameter intrinsic function\n"},
    // No intrinsic function of numbers takes an object; sampling takes a
    // sampler of its kind.
    {"IntrinsicGivenATexture", "ps_5_0", "main", R"(
Texture2D t;
float4 main(float4 c : COLOR0) : SV_Target
{
    return lerp(c, t, 0.5);
}
)",
        false, "m.hlsl(5,12): error X3013: 'lerp': no matching 3 parameter intrinsic function\n"},
    {"SampleGivenAComparisonSampler", "ps_5_0", "main", R"(
Texture2D t;
SamplerComparisonState sc;
float4 main(float2 uv : TEXCOORD0) : SV_Target
{
    return t.Sample(sc, uv);
}
)",
        false, "m.hlsl(6,12): error X3013: 'Sample': no matching 2 parameter intrinsic method\n"},
    {"SampleCmpGivenAPlainSampler", "ps_5_0", "main", R"(
Texture2D t;
SamplerState s;
float4 main(float2 uv : TEXCOORD0) : SV_Target
{
    return t.SampleCmpLevelZero(s, uv, 0.5);
}
)",
        false, "m.hlsl(6,12): error X3013: 'SampleCmpLevelZero': no matching 3 parameter intrinsic method\n"},
    {"SamplersOfTheirKinds", "ps_5_0", "main", R"(
Texture2D t;
SamplerState s[2];
SamplerComparisonState sc;
float4 main(float2 uv : TEXCOORD0) : SV_Target
{
    return t.Sample(s[1], uv) + t.SampleCmp(sc, uv, 0.5) + t.GatherRed(s[0], uv) + dot(uv, uv);
}
)",
        true, ""},
    {"UnknownMethodOfATexture", "ps_5_0", "main", R"(
Texture2D t : register(t0);
SamplerState s : register(s0);
float4 main(float2 uv : TEXCOORD0) : SV_Target
{
    return t.Sampel(s, uv);
}
)",
        false, "m.hlsl(6,12): error X3018: invalid subscript 'Sampel'\n"},
    // A member or a swizzle the value does not have is an invalid subscript,
    // placed where the value begins.
    {"MemberAStructureLacks", "ps_5_0", "main", R"(
struct S { float4 a; };
float4 main(float4 v : COLOR0) : SV_Target
{
    S s;
    s.a = v;
    return s.b;
}
)",
        false, "m.hlsl(7,12): error X3018: invalid subscript 'b'\n"},
    {"SwizzleOfAComponentTheVectorLacks", "ps_5_0", "main", R"(
float4 main(float2 v : COLOR0) : SV_Target
{
    return v.z;
}
)",
        false, "m.hlsl(4,12): error X3018: invalid subscript 'z'\n"},
    {"SwizzleOfAScalar", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float r = v.x;
    return r.y;
}
)",
        false, "m.hlsl(5,12): error X3018: invalid subscript 'y'\n"},
    {"SwizzleOfLettersOfTwoSets", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    return v.xyq;
}
)",
        false, "m.hlsl(4,12): error X3018: invalid subscript 'xyq'\n"},
    {"SyntaxErrorIsOneError", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = c +;
    return r;
}
)",
        false, "m.hlsl(4,19): error X3000: syntax error: unexpected token ';'\n"},
    // A name declared nowhere, wherever it is read.
    {"UndeclaredNameInAnIndexAndAnArgument", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 d = c[idx];
    return lerp(d, c, weight);
}
)",
        false,
        "m.hlsl(4,18): error X3004: undeclared identifier 'idx'\n"
        "m.hlsl(5,23): error X3004: undeclared identifier 'weight'\n"},
    // A member or swizzle the value lacks: shown where the value begins.
    {"MemberTheStructureLacks", "ps_5_0", "main", R"(
struct S { float4 a; };
float4 main(float4 c : COLOR0) : SV_Target
{
    S s = (S)0;
    return s.q;
}
)",
        false, "m.hlsl(6,12): error X3018: invalid subscript 'q'\n"},
    {"MisspeltMemberOfAConstantBufferStructure", "ps_5_0", "main", R"(
struct Light { float4 colour; };
cbuffer B { Light lights[2]; };
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = lights[1].color * c;
    return r;
}
)",
        false, "m.hlsl(6,16): error X3018: invalid subscript 'color'\n"},
    {"SwizzlePastTheVectorsComponents", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float2 v = c.xy;
    return v.z;
}
)",
        false, "m.hlsl(5,12): error X3018: invalid subscript 'z'\n"},
    {"SwizzleOfTwoSets", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return c.xg;
}
)",
        false, "m.hlsl(4,12): error X3018: invalid subscript 'xg'\n"},
    {"SwizzleOfLettersNoVectorHas", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return c.foo;
}
)",
        false, "m.hlsl(4,12): error X3018: invalid subscript 'foo'\n"},
    {"SwizzleOfFiveComponents", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return c.xyzwx;
}
)",
        false, "m.hlsl(4,12): error X3018: invalid subscript 'xyzwx'\n"},
    {"MemberOfAMatrixThatNamesNoElement", "ps_5_0", "main", R"(
float4x4 m;
float4 main(float4 c : COLOR0) : SV_Target
{
    return c * m._m00 + m._11_22.x + m.foo;
}
)",
        false, "m.hlsl(5,38): error X3018: invalid subscript 'foo'\n"},
    {"MemberOfAnArray", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float a[2] = {1, 2};
    return a.x + c;
}
)",
        false, "m.hlsl(5,12): error X3018: invalid subscript 'x'\n"},
    // An index into a value without elements: where that value begins.
    {"IndexIntoAScalar", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float k = 1;
    return k[0] + c;
}
)",
        false, "m.hlsl(5,12): error X3121: array, matrix, vector, or indexable object type expected in index expression\n"},
    {"IndexIntoAVectorsComponent", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return c[0][1] + c;
}
)",
        false, "m.hlsl(4,12): error X3121: array, matrix, vector, or indexable object type expected in index expression\n"},
    {"MatrixElementOutOfRange", "ps_5_0", "main", R"(
float4x4 m;
float4 main(float4 c : COLOR0) : SV_Target
{
    float2 d = m._m00_m44;
    return c + d.x;
}
)",
        false, "m.hlsl(5,16): error X3018: invalid subscript '_m00_m44'\n"},
    // Swizzles take x, y, z, w or r, g, b, a; s, t, p and q are no letters of
    // HLSL's, of a vector, a scalar, a call's result or a buffer's element.
    {"SwizzleOfTextureCoordinateLetters", "ps_5_0", "main", R"(
StructuredBuffer<float4> b;
float4 f(float4 c) { return c; }
float4 main(float4 c : COLOR0) : SV_Target
{
    float k = 1;
    return f(c).q + c.st.x + k.s + b[0].p;
}
)",
        false,
        "m.hlsl(7,12): error X3018: invalid subscript 'q'\n"
        "m.hlsl(7,21): error X3018: invalid subscript 'st'\n"
        "m.hlsl(7,30): error X3018: invalid subscript 's'\n"
        "m.hlsl(7,36): error X3018: invalid subscript 'p'\n"},
    {"MembersNamedLikeTextureCoordinateLetters", "ps_5_0", "main", R"(
struct S { float4 s; float2 p; };
S make(float4 c) { S r; r.s = c; r.p = c.xy; return r; }
float4 main(float4 c : COLOR0) : SV_Target
{
    S v = make(c);
    return v.s + make(c).p.x + c.wzyx;
}
)",
        true, ""},
    // A function is known from its declaration on, as in C.
    {"FunctionCalledAboveItsDefinition", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return Shade(c) * 0.5;
}
float4 Shade(float4 c) { return c; }
)",
        false, "m.hlsl(4,12): error X3004: undeclared identifier 'Shade'\n"},
    {"FunctionCalledAboveItsDefinitionWithAPrototype", "ps_5_0", "main", R"(
float4 Shade(float4 c);
float4 main(float4 c : COLOR0) : SV_Target
{
    return Shade(c) * 0.5;
}
float4 Shade(float4 c) { return c; }
)",
        true, ""},
    // GetDimensions of a structured buffer gives its count and stride; of a
    // byte address buffer its size alone.
    {"GetDimensionsOfAStructuredBufferWithOneArgument", "ps_5_0", "main", R"(
StructuredBuffer<float4> b;
float4 main(float4 c : COLOR0) : SV_Target
{
    uint n;
    b.GetDimensions(n);
    return c * n;
}
)",
        false, "m.hlsl(6,5): error X3013: 'GetDimensions': no matching 1 parameter intrinsic method\n"},
    {"GetDimensionsOfATextureWithTheWrongCount", "ps_5_0", "main", R"(
Texture2D t;
float4 main(float4 c : COLOR0) : SV_Target
{
    uint w, h, l;
    t.GetDimensions(w, h, l);
    return c * w;
}
)",
        false, "m.hlsl(6,5): error X3013: 'GetDimensions': no matching 3 parameter intrinsic method\n"},
    {"GetDimensionsOfATypedBufferWithTheWrongCount", "ps_5_0", "main", R"(
RWBuffer<float4> rb : register(u1);
float4 main(float4 c : COLOR0) : SV_Target
{
    uint w, h;
    rb.GetDimensions(w, h);
    return c * w;
}
)",
        false, "m.hlsl(6,5): error X3013: 'GetDimensions': no matching 2 parameter intrinsic method\n"},
    {"GetDimensionsOfBuffersWithTheirArguments", "ps_5_0", "main", R"(
StructuredBuffer<float4> b;
ByteAddressBuffer r;
float4 main(float4 c : COLOR0) : SV_Target
{
    uint n, s, z;
    b.GetDimensions(n, s);
    r.GetDimensions(z);
    return c * (n + s + z);
}
)",
        true, ""},
    {"GetDimensionsOfTexturesWithTheirArguments", "ps_5_0", "main", R"(
Texture2D t;
Texture2DArray a;
RWTexture2D<float4> rw : register(u1);
float4 main(float4 c : COLOR0) : SV_Target
{
    uint w, h, e, l, x, y;
    t.GetDimensions(w, h);
    t.GetDimensions(0, w, h, l);
    a.GetDimensions(w, h, e);
    rw.GetDimensions(x, y);
    return c * (w + h + e + l + x + y);
}
)",
        true, ""},
    {"GetDimensionsOfAByteAddressBufferWithTwoArguments", "ps_5_0", "main", R"(
ByteAddressBuffer r;
float4 main(float4 c : COLOR0) : SV_Target
{
    uint n, s;
    r.GetDimensions(n, s);
    return c * n;
}
)",
        false, "m.hlsl(6,5): error X3013: 'GetDimensions': no matching 2 parameter intrinsic method\n"},

    // Mistakes made while editing: the one error Direct3D's compiler gives,
    // at the token it did not expect.
    {"MissingSemicolon", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = c * 2
    return r;
}
)",
        false, "m.hlsl(5,5): error X3000: syntax error: unexpected token 'return'\n"},
    {"MissingSemicolonBeforeTheClosingBrace", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = c * 2;
    return r
}
)",
        false, "m.hlsl(6,1): error X3000: syntax error: unexpected token '}'\n"},
    {"MissingClosingBrace", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = c * 2;
    if (r.x > 0) {
        r = 1;
    return r;
}
)",
        false, "m.hlsl(9,1): error X3000: syntax error: unexpected end of file\n"},
    {"ClosingBraceThatClosesNoBlock", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return c;
}
}
)",
        false, "m.hlsl(6,1): error X3000: syntax error: unexpected token '}'\n"},
    {"TwoValuesWithoutAnOperator", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = c * 2 3;
    return r;
}
)",
        false, "m.hlsl(4,22): error X3000: syntax error: unexpected integer constant\n"},
    // A type name misspelt: neither it nor the name it declares is known.
    {"MisspeltTypeNameOfALocal", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    flaot4 r = c * 2;
    return r;
}
)",
        false,
        "m.hlsl(4,5): error X3000: unrecognized identifier 'flaot4'\n"
        "m.hlsl(4,12): error X3000: unrecognized identifier 'r'\n"},
    {"MisspeltTypeNameOfAGlobal", "ps_5_0", "main", R"(
flaot4 Tint;
float4 main(float4 c : COLOR0) : SV_Target
{
    return c;
}
)",
        false, "m.hlsl(2,1): error X3000: unrecognized identifier 'flaot4'\n"},
    {"ConstructorWithTooFewValues", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = float4(c.xy, 1);
    return r;
}
)",
        false, "m.hlsl(4,16): error X3014: incorrect number of arguments to numeric-type constructor\n"},
    {"ConstructorWithTooManyValues", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float3 r = c.xyz + float3(c.xy, 1, 2);
    return float4(r, 1);
}
)",
        false, "m.hlsl(4,24): error X3014: incorrect number of arguments to numeric-type constructor\n"},
    // A statement written over several lines: what the rest of it makes
    // glslang say only follows from the error.
    {"UndeclaredFunctionInAStatementOverTwoLines", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = Shade(c,
                     c.x) * 0.5;
    return r;
}
)",
        false, "m.hlsl(4,16): error X3004: undeclared identifier 'Shade'\n"},
    {"UndeclaredNameOnTheSecondLineOfAnOperation", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = c *
        gain;
    return r;
}
)",
        false, "m.hlsl(5,9): error X3004: undeclared identifier 'gain'\n"},
    {"MemberTheStructureLacksInAStatementOverTwoLines", "ps_5_0", "main", R"(
struct S { float4 a; };
float4 main(float4 c : COLOR0) : SV_Target
{
    S s = (S)0;
    float4 r = s.b
        * 0.5;
    return r;
}
)",
        false, "m.hlsl(6,16): error X3018: invalid subscript 'b'\n"},
    {"ConstructorOverTwoLinesWithTooFewValues", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = float4(c.x,
        c.y, c.z);
    return r;
}
)",
        false, "m.hlsl(4,16): error X3014: incorrect number of arguments to numeric-type constructor\n"},
    {"MissingCommaBetweenParameters", "ps_5_0", "main", R"(
struct Light { float4 c; };
float4 f(float4 a, float b Light l) { return a * b * l.c; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return c;
}
)",
        false, "m.hlsl(3,28): error X3000: syntax error: unexpected token 'Light'\n"},
    {"MissingCommaBeforeAParameterOfABuiltInType", "ps_5_0", "main", R"(
float4 f(float4 a float b) { return a * b; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return f(c, 1);
}
)",
        false, "m.hlsl(2,19): error X3000: syntax error: unexpected token 'float'\n"},
    {"MisspeltObjectTypeName", "ps_5_0", "main", R"(
SamplerStat s;
Texture2D t;
float4 main(float2 uv : TEXCOORD0) : SV_Target
{
    return t.Sample(s, uv);
}
)",
        false, "m.hlsl(2,1): error X3000: unrecognized identifier 'SamplerStat'\n"},
    {"MissingParenthesisOfACondition", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    if (c.x > 0 {
        c = 1;
    }
    return c;
}
)",
        false, "m.hlsl(4,17): error X3000: syntax error: unexpected token '{'\n"},
    {"MissingParenthesisOfACall", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float3 n = normalize(c.xyz;
    return float4(n, 1);
}
)",
        false, "m.hlsl(4,31): error X3000: syntax error: unexpected token ';'\n"},
    {"ElseWithoutIf", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = c;
    else r = 0;
    return r;
}
)",
        false, "m.hlsl(5,5): error X3000: syntax error: unexpected token 'else'\n"},
    // glslang stops reading at a function left without its return; the
    // functions after it are not taken for a syntax error.
    {"FunctionWithoutItsReturnIsOneError", "ps_5_0", "main", R"(
float4 twice(float4 c) { c *= 2; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return twice(c);
}
)",
        false, "m.hlsl(2,1): error X3080: 'twice': function must return a value\n"},
    {"ValueThatCannotBeConvertedIsOneError", "ps_5_0", "main", R"(
struct E { float3 p; };
float4 main(float4 c : COLOR0) : SV_Target
{
    E e = (E)0;
    float4 r = e;
    float4 k = c + r;
    return k;
}
)",
        false, "m.hlsl(6,14): error X3017: cannot implicitly convert from 'E' to 'float4'\n"},
    // A name declared twice in one block, a function given a second body.
    {"LocalDeclaredTwice", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = c; float4 r = c * 2;
    return r;
}
)",
        false, "m.hlsl(4,26): error X3003: redefinition of 'r'\n"},
    {"FunctionDefinedTwice", "ps_5_0", "main", R"(
float4 tint(float4 c) { return c; }
float4 tint(float4 c) { return c * 2; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return tint(c);
}
)",
        false, "m.hlsl(3,8): error X3003: redefinition of 'tint'\n"},
    {"MisspeltIntrinsic", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = satruate(c);
    return r;
}
)",
        false, "m.hlsl(4,16): error X3004: undeclared identifier 'satruate'\n"},
    // Where a rewrite made the line glslang parsed longer, the message stays
    // on the user's line: at its first word when the token is the rewrite's.
    {"ParseErrorOnALineARewriteLengthened", "ps_5_0", "main", R"(
float4x4 m;
float4 main(float4 c : COLOR0) : SV_Target
{
    float3 d = m._m00_m11_m22(1);
    return c + d.x;
}
)",
        false, "m.hlsl(5,5): error: ';' : Expected\n"},
    {"GeometryStageWithoutItsEntryPoint", "gs_5_0", "GS", R"(
float4 main(float4 c : COLOR0) : SV_Target { return c; }
)",
        false, "error: 'GS' : entry point not found\n"},
    {"HullStageWithoutItsEntryPoint", "hs_5_0", "HS", R"(
float4 main(float4 c : COLOR0) : SV_Target { return c; }
)",
        false, "error: 'HS' : entry point not found\n"},
    {"DomainStageWithoutItsEntryPoint", "ds_5_0", "DS", R"(
float4 main(float4 c : COLOR0) : SV_Target { return c; }
)",
        false, "error: 'DS' : entry point not found\n"},
    // What an entry point of a stage lacks, said in HLSL's terms.
    {"GeometryEntryPointWithoutAVertexCount", "gs_5_0", "GS", R"(
struct V { float4 p : SV_Position; };
void GS(triangle V i[3], inout TriangleStream<V> s) { s.Append(i[0]); }
)",
        false, "m.hlsl(1,1): error: 'GS' : a geometry shader entry point needs the [maxvertexcount(n)] attribute\n"},
    {"GeometryEntryPointWithoutAPrimitiveType", "gs_5_0", "GS", R"(
struct V { float4 p : SV_Position; };
[maxvertexcount(3)] void GS(V i[3], inout TriangleStream<V> s) { s.Append(i[0]); }
)",
        false,
        "m.hlsl(1,1): error: 'GS' : the input of a geometry shader entry point needs a primitive type (point, line, "
        "triangle, lineadj or triangleadj)\n"},
    {"HullEntryPointWithoutAControlPointCount", "hs_5_0", "HS", R"(
struct V { float4 p : SV_Position; };
struct HC { float e[3] : SV_TessFactor; float f : SV_InsideTessFactor; };
HC PC(InputPatch<V, 3> p) { HC h = (HC)0; return h; }
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [patchconstantfunc("PC")]
V HS(InputPatch<V, 3> p, uint i : SV_OutputControlPointID) { return p[i]; }
)",
        false, "m.hlsl(6,3): error: 'HS': a hull shader's entry point needs the [outputcontrolpoints(...)] attribute\n"},

    // Mistakes of meaning in Direct3D's words.
    {"ValueOfAnotherTypeWhereAStructureIsExpected", "vs_5_0", "main", R"(
struct V { float4 p : SV_Position; float2 uv : TEXCOORD0; };
V main(float4 p : POSITION)
{
    V o = p;
    return o;
}
)",
        false, "m.hlsl(5,9): error X3017: cannot implicitly convert from 'float4' to 'V'\n"},
    {"TextureWhereAFloatIsExpected", "ps_5_0", "main", R"(
Texture2D t;
float4 main(float2 uv : TEXCOORD0) : SV_Target
{
    float k = t;
    return k;
}
)",
        false, "m.hlsl(5,13): error X3017: cannot implicitly convert from 'Texture2D' to 'float'\n"},
    {"ReturnedVariableOfANarrowerType", "ps_5_0", "main", R"(
float4 main(float3 c : COLOR0) : SV_Target
{
    return c;
}
)",
        false, "m.hlsl(4,5): error X3017: cannot implicitly convert from 'float3' to 'float4'\n"},
    {"ReturnedStructureWhereAVectorIsExpected", "ps_5_0", "main", R"(
struct S { float4 a; };
float4 main(float4 c : COLOR0) : SV_Target
{
    S s = (S)0;
    return s;
}
)",
        false, "m.hlsl(6,5): error X3017: cannot implicitly convert from 'S' to 'float4'\n"},
    {"ReturnedExpressionOfAnotherType", "ps_5_0", "main", R"(
struct S { float4 a; };
S make(float4 c) { S s; s.a = c; return s; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return make(c);
}
)",
        false,
        "m.hlsl(6,5): error: 'main': the value returned cannot be converted to the function's return type 'float4'\n"},
    {"ReturnWithoutAValue", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    return;
}
)",
        false, "m.hlsl(3,1): error X3080: 'main': function must return a value\n"},
    {"VoidFunctionReturningAValue", "ps_5_0", "main", R"(
void f(inout float4 c) { return c; }
float4 main(float4 c : COLOR0) : SV_Target
{
    f(c);
    return c;
}
)",
        false, "m.hlsl(2,26): error X3079: 'f': void functions cannot return a value\n"},
    {"AssignmentToAConstant", "ps_5_0", "main", R"(
static const float k = 2;
float4 main(float4 c : COLOR0) : SV_Target
{
    const float j = 1;
    j = 3;
    k = 3;
    return c * k * j;
}
)",
        false, "m.hlsl(6,5): error X3025: l-value specifies const object\n"},
    {"AssignmentToAConstantBuffersMember", "ps_5_0", "main", R"(
cbuffer B { float4 tint; };
float4 main(float4 c : COLOR0) : SV_Target
{
    tint = c;
    return c * tint;
}
)",
        false,
        "m.hlsl(5,5): error X3025: global variables are implicitly constant, enable compatibility mode to allow "
        "modification\n"},
    {"AssignmentToAnInputParameter", "ps_5_0", "main", R"(
float4 main(in float4 c : COLOR0) : SV_Target
{
    c = c * 2;
    return c;
}
)",
        true, ""},
    {"ConstantIndexPastTheArraysEnd", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float a[2] = {1, 2};
    return a[3] * c;
}
)",
        false, "m.hlsl(5,13): error X3504: array index out of bounds\n"},
    // A function that runs off its end on some path; `discard` is no return.
    {"FunctionReturningOnOnePathOnly", "ps_5_0", "main", R"(
float4 pick(float4 c)
{
    if (c.x > 0)
        return c;
    else if (c.y > 0)
        c = 1;
    else
        return -c;
}
float4 main(float4 c : COLOR0) : SV_Target
{
    return pick(c);
}
)",
        false, "m.hlsl(2,8): error X3507: 'pick': Not all control paths return a value\n"},
    {"FunctionEndingInDiscard", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    [branch] if (c.a > 0.5)
    {
        return c;
    }
    discard;
}
)",
        false, "m.hlsl(2,8): error X3507: 'main': Not all control paths return a value\n"},
    {"FunctionsReturningOnEveryPath", "ps_5_0", "main", R"(
float4 chain(float4 c)
{
    if (c.x > 0) { return c; } else if (c.y > 0) return c * 2; else { { return -c; } }
}
float4 looped(float4 c)
{
    [unroll] for (int i = 0; i < 4; ++i)
        if (c[i] > 0)
            return c;
    return 0;
}
float4 picked(float4 c)
{
    switch (int(c.x))
    {
    case 0: return c;
    default: return -c;
    }
}
float4 repeated(float4 c)
{
    do { c *= 0.5; } while (c.x > 1);
    return c;
}
float4 main(float4 c : COLOR0) : SV_Target
{
    const float4 k[2] = {c, c};
    return chain(c) + looped(c) + picked(c) + repeated(c) + k[1];
}
)",
        true, ""},
    {"ArgumentOfAnotherTypeThanItsParameter", "ps_5_0", "main", R"(
struct L { float4 c; };
float4 shade(L l, float k) { return l.c * k; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return shade(c, 1);
}
)",
        false, "m.hlsl(6,12): error X3017: 'shade': cannot implicitly convert from 'float4' to 'L'\n"},
    {"NumberWhereATextureParameterIs", "ps_5_0", "main", R"(
Texture2D t;
SamplerState s;
float4 sampleIt(Texture2D tx, float2 uv) { return tx.Sample(s, uv); }
float4 main(float2 uv : TEXCOORD0) : SV_Target
{
    return sampleIt(uv.x, uv);
}
)",
        false, "m.hlsl(7,12): error X3017: 'sampleIt': cannot implicitly convert from 'float' to 'Texture2D'\n"},
    {"ValueOfAVoidFunction", "ps_5_0", "main", R"(
void f() {}
float4 main(float4 c : COLOR0) : SV_Target
{
    float k = f();
    return c * k;
}
)",
        false, "m.hlsl(5,13): error X3017: cannot implicitly convert from 'void' to 'float'\n"},
    {"VectorConditionOfAnIf", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    if (c) return 1;
    return 0;
}
)",
        false, "m.hlsl(4,9): error X3019: if statement conditional expressions must evaluate to a scalar\n"},
    {"ArraySizeOfAVariable", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    int i = 2;
    float a[i];
    return c;
}
)",
        false, "m.hlsl(5,15): error X3058: array dimensions must be literal scalar expressions\n"},
    {"MulWithThreeArguments", "ps_5_0", "main", R"(
float4x4 W;
float4 main(float4 c : COLOR0) : SV_Target
{
    return mul(c, W, 1);
}
)",
        false, "m.hlsl(5,12): error X3013: 'mul': no matching 3 parameter intrinsic function\n"},
    {"LoadWithTooShortALocation", "ps_5_0", "main", R"(
Texture2D<float4> t;
float4 main(float4 c : COLOR0) : SV_Target
{
    int2 at = int2(c.xy);
    return t.Load(at) + t.Load(int3(at, 0));
}
)",
        false, "m.hlsl(6,12): error X3013: 'Load': no matching 1 parameter intrinsic method\n"},
    {"BitwiseOperatorsOfFloatingPointOperands", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    uint u = 3;
    int i = 2;
    uint ok = (u & 1) | (i << 2) ^ asuint(c.x) >> 1;
    float k = c.x & 1;
    float j = 2.0 | u;
    uint cast = (uint) c.r << 16 + (uint) c.g << 8 + (uint)c.b | (int)c.a & 0xFF | !c.x << 2;
    return c * k * j * ok * cast;
}
)",
        false,
        "m.hlsl(7,15): error X3082: int or unsigned int type required\n"
        "m.hlsl(8,15): error X3082: int or unsigned int type required\n"},
    {"BitwiseOperatorsOfFloatingPointMatrices", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float2x2 m = float2x2(c);
    half3x2 h = 1;
    int2x2 i = m | 2;
    int3x2 j = 1 << h;
    return c;
}
)",
        false,
        "m.hlsl(6,16): error X3082: int or unsigned int type required\n"
        "m.hlsl(7,21): error X3082: int or unsigned int type required\n"},
    {"CompoundShiftOfAFloat", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    c.y <<= 1;
    return c;
}
)",
        false, "m.hlsl(4,5): error: the operator of this assignment does not take operands of these types\n"},
    {"AssignmentToAnExpression", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    c.xy + 1 = 2;
    return c;
}
)",
        false, "m.hlsl(4,5): error: cannot assign to this expression: it is not a variable, a member or an element of one\n"},
    // Writes to what may not be written.
    {"AssignmentToASwizzleThatRepeatsAComponent", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    c.xy = 1;
    c.xx = 1;
    c.rgg += 2;
    return c;
}
)",
        false,
        "m.hlsl(5,5): error X3025: l-value specifies const object\n"
        "m.hlsl(6,5): error X3025: l-value specifies const object\n"},
    {"OutArgumentOfASwizzleThatRepeatsAComponent", "ps_5_0", "main", R"(
void f(out float2 k) { k = 1; }
float4 main(float4 c : COLOR0) : SV_Target
{
    f(c.xy);
    f(c.xx);
    return c;
}
)",
        false, "m.hlsl(6,7): error X3025: l-value specifies const object\n"},
    // An element of a read-write resource takes an out argument's value;
    // one given to an inout parameter is a limit of the layer.
    {"InoutArgumentsThatAreElementsOfReadWriteResources", "ps_5_0", "main", R"(
RWTexture2D<float4> u : register(u1);
RWStructuredBuffer<float4> b : register(u2);
void h(inout float4 k) { k *= 2; }
void f(out float4 k) { k = 1; }
float4 main(float4 c : COLOR0) : SV_Target
{
    f(u[uint2(0, 0)]);
    f(b[0]);
    h(u[uint2(1, 0)]);
    h(b[1]);
    return c;
}
)",
        false,
        "m.hlsl(10,7): error: 'h': argument 1, an element of the read-write resource 'u', is given to an inout "
        "parameter, which this compiler does not write back to a resource (read the element into a local, call "
        "with it, and store it back)\n"
        "m.hlsl(11,7): error: 'h': argument 1, an element of the read-write resource 'b', is given to an inout "
        "parameter, which this compiler does not write back to a resource (read the element into a local, call "
        "with it, and store it back)\n"},
    {"OutArgumentsThatAreNoVariables", "ps_5_0", "main", R"(
float g;
cbuffer B { float4 tint; };
static float s;
void f(out float k) { k = 1; }
void h(inout float4 k) { k *= 2; }
float4 main(float4 c : COLOR0) : SV_Target
{
    float local;
    f(local);
    f(s);
    f(g);
    h(tint);
    f(2.0);
    h(c + 1);
    return c * local;
}
)",
        false,
        "m.hlsl(12,7): error X3025: out parameters require l-value arguments (given argument is implicitly const, "
        "such as a global)\n"
        "m.hlsl(13,7): error X3025: out parameters require l-value arguments (given argument is implicitly const, "
        "such as a global)\n"
        "m.hlsl(14,7): error: 'f': argument 1 is written by the function (an out or inout parameter) and so must be "
        "a variable\n"
        "m.hlsl(15,7): error: 'h': argument 1 is written by the function (an out or inout parameter) and so must be "
        "a variable\n"},
    // A variable declared const is no l-value of an out or inout argument,
    // wherever it is declared and whatever part of it is given.
    {"OutArgumentsThatAreConstant", "ps_5_0", "main", R"(
struct S { float a; float2 b; };
static const float k = 2, l = 3;
static float w;
void f(out float o) { o = 1; }
void h(inout float2 o) { o += 1; }
void p(const float q, const vector<float, 2> r, float v)
{
    f(q);
    h(r);
    f(v);
}
float4 main(float4 c : COLOR0) : SV_Target
{
    const float x = 0;
    const float y[2] = {1, 2}, z = 3;
    const S s = (S)0;
    float free = 0;
    f(x);
    h(c.xy);
    f(y[1]);
    f(z);
    f(s.a);
    h(s.b);
    f(k);
    f(l);
    f(w);
    f(free);
    p(x, c.xy, free);
    return c * x;
}
)",
        false,
        "m.hlsl(9,7): error X3025: l-value specifies const object\n"
        "m.hlsl(10,7): error X3025: l-value specifies const object\n"
        "m.hlsl(19,7): error X3025: l-value specifies const object\n"
        "m.hlsl(21,7): error X3025: l-value specifies const object\n"
        "m.hlsl(22,7): error X3025: l-value specifies const object\n"
        "m.hlsl(23,7): error X3025: l-value specifies const object\n"
        "m.hlsl(24,7): error X3025: l-value specifies const object\n"
        "m.hlsl(25,7): error X3025: l-value specifies const object\n"
        "m.hlsl(26,7): error X3025: l-value specifies const object\n"},
    // System values a vertex or pixel stage does not take where they stand.
    // A render target holds components of at most 32 bits: doubles written
    // to one are refused wherever the output stands (result, parameter,
    // member), floats beside them taken.
    {"DoublesAsRenderTargetOutputs", "ps_5_0", "main", R"(
typedef double3 D3;
struct O { float4 c : SV_Target0; double d : SV_Target1; };
double2 main(out O o,
    out double4 e : SV_Target2,
    out D3 f : SV_TARGET3,
    out float g : SV_Target4) : SV_Target5
{
    o = (O)0; e = 0; f = 0; g = 0;
    return 0;
}
)",
        false,
        "m.hlsl(3,46): error: 'SV_Target1': a render target output cannot be of type 'double': its components have "
        "at most 32 bits\n"
        "m.hlsl(5,21): error: 'SV_Target2': a render target output cannot be of type 'double4': its components have "
        "at most 32 bits\n"
        "m.hlsl(6,16): error: 'SV_TARGET3': a render target output cannot be of type 'D3': its components have "
        "at most 32 bits\n"
        "m.hlsl(7,33): error: 'SV_Target5': a render target output cannot be of type 'double2': its components have "
        "at most 32 bits\n"},
    {"PositionAsAPixelOutput", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Position
{
    return c;
}
)",
        false, "m.hlsl(2,34): error X4502: invalid ps_5_0 output semantic 'SV_Position'\n"},
    {"TargetAsAVertexOutput", "vs_5_0", "main", R"(
float4 main(float4 p : POSITION) : SV_Target
{
    return p;
}
)",
        false, "m.hlsl(2,36): error X4502: invalid vs_5_0 output semantic 'SV_Target'\n"},
    {"SystemValuesOfVertexAndPixelStages", "ps_5_0", "main", R"(
struct PIn { float4 p : SV_Position; uint prim : SV_PrimitiveID; };
struct POut { float4 c : SV_Target0; float4 d : SV_Target1; float z : SV_Depth; };
POut main(PIn i, bool front : SV_IsFrontFace, uint cov : SV_Coverage)
{
    POut o;
    o.c = i.p;
    o.d = i.prim + cov;
    o.z = front ? 0 : 1;
    return o;
}
)",
        true, ""},
    // Names declared twice: a structure's member, a global, a buffer's
    // member (a global too).
    {"StructureMemberDeclaredTwice", "ps_5_0", "main", R"(
struct S { float4 a; float a; };
float4 main(float4 c : COLOR0) : SV_Target
{
    S s = (S)0;
    return c + s.a;
}
)",
        false, "m.hlsl(2,28): error X3003: redefinition of 'a'\n"},
    {"GlobalDeclaredTwice", "ps_5_0", "main", R"(
float4 tint;
float2 scale, tint;
float4 main(float4 c : COLOR0) : SV_Target
{
    return c * tint * scale.x;
}
)",
        false, "m.hlsl(3,15): error X3003: redefinition of 'tint'\n"},
    {"ConstantBufferMemberDeclaredTwice", "ps_5_0", "main", R"(
cbuffer B { float4 tint; float4 tint; };
float4 main(float4 c : COLOR0) : SV_Target
{
    return c * tint;
}
)",
        false, "m.hlsl(2,33): error X3003: redefinition of 'tint'\n"},
    {"ConstantBufferMemberNamedLikeAGlobal", "ps_5_0", "main", R"(
float4 tint;
cbuffer B { float4 gain; float4 tint; };
float4 main(float4 c : COLOR0) : SV_Target
{
    return c * tint * gain;
}
)",
        false, "m.hlsl(3,33): error X3003: redefinition of 'tint'\n"},
    {"StructureDefinedTwice", "ps_5_0", "main", R"(
struct S { float4 a; };
struct S { float4 b; };
float4 main(float4 c : COLOR0) : SV_Target { return c; }
)",
        false, "m.hlsl(3,8): error X3003: redefinition of 'S'\n"},
    {"GlobalsOfEveryKindDeclaredTwice", "ps_5_0", "main", R"(
static const float k = 1;
static const float k = 2;
Texture2D t : register(t0);
Texture2D t : register(t1);
cbuffer A { float4 m; };
cbuffer B { float4 m; };
float4 main(float4 c : COLOR0) : SV_Target { return c * k * m; }
)",
        false,
        "m.hlsl(3,20): error X3003: redefinition of 'k'\n"
        "m.hlsl(5,11): error X3003: redefinition of 't'\n"
        "m.hlsl(7,20): error X3003: redefinition of 'm'\n"},
    {"SameMemberNamesInTwoStructuresAndALocalLikeAGlobal", "ps_5_0", "main", R"(
struct A { float4 v; };
struct B { float4 v; float w; };
float4 v;
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 v = c;
    A a = (A)0;
    B b = (B)0;
    return v + a.v + b.v;
}
)",
        true, ""},
    // The semantics of an entry point's inputs and outputs.
    {"PixelEntryPointWithoutAnOutputSemantic", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0)
{
    return c;
}
)",
        false, "m.hlsl(2,8): error X3503: 'main': function return value missing semantics\n"},
    {"VertexEntryPointWithoutAnOutputSemantic", "vs_5_0", "main", R"(
float4 main(float4 p : POSITION)
{
    return p;
}
)",
        false, "m.hlsl(2,8): error X3503: 'main': function return value missing semantics\n"},
    {"PixelEntryPointWithoutAnInputSemantic", "ps_5_0", "main", R"(
float4 main(float4 c) : SV_Target
{
    return c;
}
)",
        false, "m.hlsl(2,8): error X3502: 'main': input parameter 'c' missing semantics\n"},
    {"MisspeltTargetSemantic", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Targt
{
    return c;
}
)",
        false, "m.hlsl(2,34): error X4502: invalid ps_5_0 output semantic 'SV_Targt'\n"},
    {"MisspeltPositionAsAPixelInput", "ps_5_0", "main", R"(
float4 main(float4 p : SV_Positon) : SV_Target
{
    return p;
}
)",
        false, "m.hlsl(2,24): error X4502: invalid ps_5_0 input semantic 'SV_Positon'\n"},
    {"MisspeltPositionAsAVertexOutputMember", "vs_5_0", "main", R"(
struct VOut { float4 p : SV_Positon; float2 uv : TEXCOORD0; };
VOut main(float4 p : POSITION)
{
    VOut o; o.p = p; o.uv = p.xy;
    return o;
}
)",
        false, "m.hlsl(2,26): error X4502: invalid vs_5_0 output semantic 'SV_Positon'\n"},
    {"MisspeltSystemValueOfAnOutParameter", "ps_5_0", "main", R"(
void main(float4 c : COLOR0, out float4 o : SV_Target0, out float d : SV_Deph)
{
    o = c;
    d = c.x;
}
)",
        false, "m.hlsl(2,71): error X4502: invalid ps_5_0 output semantic 'SV_Deph'\n"},
    {"MisspeltSystemValueOfAVertexInput", "vs_5_0", "main", R"(
float4 main(float4 p : POSITION, uint id : SV_VertexIdd) : SV_Position
{
    return p + id;
}
)",
        false, "m.hlsl(2,44): error X4502: invalid vs_5_0 input semantic 'SV_VertexIdd'\n"},
    {"OutputStructureMemberWithoutASemantic", "vs_5_0", "main", R"(
struct VOut { float4 p : SV_Position; float2 uv; };
VOut main(float4 p : POSITION)
{
    VOut o; o.p = p; o.uv = p.xy;
    return o;
}
)",
        false,
        "m.hlsl(2,46): error: 'main': the member 'uv' of structure 'VOut' has no semantic, which an output of the "
        "entry point needs\n"},
    // Semantics in every case of their letters, with indices; structures
    // through a typedef; uniform and object parameters need none.
    {"SemanticsThatDirect3DTakes", "ps_5_0", "main", R"(
struct PIn { float4 p : sv_position; float2 uv : TEXCOORD3; };
typedef PIn PS_IN;
Texture2D t;
SamplerState s;
float4 main(PS_IN i, bool front : SV_IsFrontFace, uniform float k) : SV_TARGET1
{
    return t.Sample(s, i.uv) * i.p.z * (front ? k : 1);
}
)",
        true, ""},
    // Independent errors are all given, in the order of their lines.
    {"UndeclaredNamesInTwoFunctions", "ps_5_0", "main", R"(
float4 tint(float4 c)
{
    return c * missingA;
}
float4 main(float4 c : COLOR0) : SV_Target
{
    return tint(c) + missingB;
}
)",
        false,
        "m.hlsl(4,16): error X3004: undeclared identifier 'missingA'\n"
        "m.hlsl(8,22): error X3004: undeclared identifier 'missingB'\n"},
    {"UndeclaredNamesInThreeStatements", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 a = c * missingA;
    float4 b = Shade(c);
    float4 d = c.q * missingA;
    return a + b + d + missingC;
}
)",
        false,
        "m.hlsl(4,20): error X3004: undeclared identifier 'missingA'\n"
        "m.hlsl(5,16): error X3004: undeclared identifier 'Shade'\n"
        "m.hlsl(6,16): error X3018: invalid subscript 'q'\n"
        "m.hlsl(7,24): error X3004: undeclared identifier 'missingC'\n"},
    {"UndeclaredNameThenAValueOfAnotherType", "ps_5_0", "main", R"(
struct S { float4 a; };
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 a = c * missingA;
    S s = (S)0;
    float4 r = s;
    return a + r;
}
)",
        false,
        "m.hlsl(5,20): error X3004: undeclared identifier 'missingA'\n"
        "m.hlsl(7,14): error X3017: cannot implicitly convert from 'S' to 'float4'\n"},
    {"ErrorsOfSeveralKindsInTheOrderOfTheirLines", "ps_5_0", "main", R"(
float4 pick(float4 c)
{
    if (c.x > 0)
        return c;
}
float4 main(float4 c) : SV_Target
{
    float3 k = c;
    return pick(c) * gain;
}
)",
        false,
        "m.hlsl(2,8): error X3507: 'pick': Not all control paths return a value\n"
        "m.hlsl(7,8): error X3502: 'main': input parameter 'c' missing semantics\n"
        "m.hlsl(9,16): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(10,22): error X3004: undeclared identifier 'gain'\n"},
    {"UndeclaredNamesAroundASwizzleHLSLLacks", "ps_5_0", "main", R"(
float4 a(float4 c) { return c * missA; }
float4 b(float4 c) { return c.q; }
float4 main(float4 c : COLOR0) : SV_Target
{
    return a(c) + b(c) + missC;
}
)",
        false,
        "m.hlsl(2,33): error X3004: undeclared identifier 'missA'\n"
        "m.hlsl(3,29): error X3018: invalid subscript 'q'\n"
        "m.hlsl(6,26): error X3004: undeclared identifier 'missC'\n"},
    {"RefusalsOfAProgramGlslangTakesInTheOrderOfTheirLines", "ps_5_0", "main", R"(
float4 pick(float4 c)
{
    if (c.x > 0)
        return c;
}
float4 main(float4 c : COLOR0) : SV_Targt
{
    return pick(c).st.x;
}
)",
        false,
        "m.hlsl(2,8): error X3507: 'pick': Not all control paths return a value\n"
        "m.hlsl(7,34): error X4502: invalid ps_5_0 output semantic 'SV_Targt'\n"
        "m.hlsl(9,12): error X3018: invalid subscript 'st'\n"},
    // A syntax error ends the reading: nothing after it is said.
    {"SyntaxErrorHidesTheErrorsAfterIt", "ps_5_0", "main", R"(
float4 main(float4 c) : SV_Target
{
    float4 r = c +;
    return r * missing;
}
)",
        false, "m.hlsl(4,19): error X3000: syntax error: unexpected token ';'\n"},
    // An error of meaning sets aside the function that holds it: the errors
    // of the functions after it are given too.
    {"ErrorsOfMeaningInThreeFunctions", "ps_5_0", "main", R"(
struct S { float4 a; };
float4 f(float4 c)
{
    S s = c;
    return s.a;
}
float4 g(float4 c)
{
    float3 k = 1;
    return k;
}
float4 main(float4 c : COLOR0) : SV_Target
{
    float4 r = f(c) + g(c);
    return r * missing;
}
)",
        false,
        "m.hlsl(5,9): error X3017: cannot implicitly convert from 'float4' to 'S'\n"
        "m.hlsl(11,5): error X3017: cannot implicitly convert from 'float3' to 'float4'\n"
        "m.hlsl(16,16): error X3004: undeclared identifier 'missing'\n"},
    {"FunctionWithoutItsReturnAndAnInvalidSubscriptAfterIt", "ps_5_0", "main", R"(
float4 twice(float4 c) { c *= 2; }
float4 main(float4 c : COLOR0) : SV_Target
{
    float2 v = c.xy;
    return twice(c) + v.z;
}
)",
        false,
        "m.hlsl(2,1): error X3080: 'twice': function must return a value\n"
        "m.hlsl(6,23): error X3018: invalid subscript 'z'\n"},
    {"AssignmentToAConstantThenAnUndeclaredName", "ps_5_0", "main", R"(
static const float k = 1;
float4 f(float4 c)
{
    k = 2;
    return c * k;
}
float4 main(float4 c : COLOR0) : SV_Target
{
    return f(c) * gain;
}
)",
        false,
        "m.hlsl(5,5): error X3025: l-value specifies const object\n"
        "m.hlsl(10,19): error X3004: undeclared identifier 'gain'\n"},
    {"ErrorOfMeaningThenASyntaxError", "ps_5_0", "main", R"(
float4 f(float4 c)
{
    float3 k = 1;
    return k;
}
float4 main(float4 c : COLOR0) : SV_Target
{
    return f(c) +;
}
)",
        false,
        "m.hlsl(5,5): error X3017: cannot implicitly convert from 'float3' to 'float4'\n"
        "m.hlsl(9,18): error X3000: syntax error: unexpected token ';'\n"},
    {"WarningsBetweenIndependentErrors", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float k = first;
    float3 c = v;
    float j = second;
    return float4(c * k * j, 1);
}
)",
        false,
        "m.hlsl(4,15): error X3004: undeclared identifier 'first'\n"
        "m.hlsl(5,16): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(6,15): error X3004: undeclared identifier 'second'\n"},

    // Warnings of an implicit truncation, wherever it stands.
    {"TruncationInAnInitialisation", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float3 c = v;
    return float4(c, 1);
}
)",
        true, "m.hlsl(4,16): warning X3206: implicit truncation of vector type\n"},
    {"TruncationToAScalar", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float k = v;
    return k;
}
)",
        true, "m.hlsl(4,15): warning X3206: implicit truncation of vector type\n"},
    {"TruncationInAssignmentsAndStores", "ps_5_0", "main", R"(
struct S { float2 a; float4 b; };
float4 main(float4 v : COLOR0) : SV_Target
{
    float2 d;
    d = v;
    S s = (S)0;
    s.a = v;
    float4 r = 0;
    r.xy = v;
    float2 e = s.b;
    return r + float4(d, s.a) + e.x;
}
)",
        true,
        "m.hlsl(6,9): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(8,11): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(10,12): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(11,18): warning X3206: implicit truncation of vector type\n"},
    {"TruncationInAReturnAndAnArgument", "ps_5_0", "main", R"(
float2 half2Of(float2 x) { return x * 0.5; }
float3 rgb(float4 v)
{
    return v;
}
float4 main(float4 v : COLOR0) : SV_Target
{
    return float4(rgb(v), half2Of(v).x);
}
)",
        true,
        "m.hlsl(5,12): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(9,35): warning X3206: implicit truncation of vector type\n"},
    {"TruncationOfAnOperand", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float3 c = 1;
    c += v;
    float3 d = c * v;
    return float4(d, 1);
}
)",
        true,
        "m.hlsl(5,10): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(6,20): warning X3206: implicit truncation of vector type\n"},
    {"TruncationOfAMatrix", "vs_5_0", "main", R"(
float4x4 World;
float4 main(float3 p : POSITION) : SV_Position
{
    float3x3 r = World;
    return float4(mul(p, r), 1);
}
)",
        true, "m.hlsl(5,18): warning X3206: implicit truncation of vector type\n"},
    // glslang reads four components of any texture and keeps those the
    // texture's type has: no truncation of the program's.
    // mul() of a three-component vector and a 4x4 matrix reads the 3x4
    // matrix within it; the result of four components is then truncated.
    {"TruncationInAndAfterMul", "vs_5_0", "main", R"(
float4x4 World;
float4 main(float3 n : NORMAL) : SV_Position
{
    float3 r = mul(n, World);
    return float4(r, 1);
}
)",
        true,
        "m.hlsl(5,16): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(5,23): warning X3206: implicit truncation of vector type\n"},
    {"NoWarningForAReadOfATypedTexture", "ps_5_0", "main", R"(
Texture2D<float> d;
Texture2D<float2> d2;
RWTexture2D<float> rw : register(u1);
Buffer<float2> b;
SamplerState s;
float4 main(float4 p : SV_Position) : SV_Target
{
    float a = d.Load(int3(p.xy, 0));
    float2 c = d2.Sample(s, p.xy);
    float e = rw[int2(p.xy)];
    float2 f = b.Load(0);
    float g = d.SampleLevel(s, p.xy, 0, int2(1, 1));
    return float4(a, c, e) + f.x + g;
}
)",
        true, ""},
    // A condition of two components selects two values; the warning stands
    // where glslang places the selection, at its `:`.
    {"TruncationOfAVectorCondition", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    uint failures = 0;
    failures += v.xy == float2(1, 1) ? 0 : 1;
    return failures;
}
)",
        true, "m.hlsl(5,42): warning X3206: implicit truncation of vector type\n"},
    {"NoWarningForAnExplicitCastOrASwizzle", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float3 c = (float3)v;
    float2 d = v.xy;
    float k = (float)v;
    return float4(c, k) + d.x;
}
)",
        true, ""},
    // The layer casts such an argument itself; the warning stands at the call.
    {"VectorArgumentOfAScalarParameterWarnsOnce", "ps_5_0", "main", R"(
float twice(float d) { return d * 2; }
float4 main(float4 v : COLOR0) : SV_Target
{
    return twice(v.yzw);
}
)",
        true, "m.hlsl(5,12): warning X3206: implicit truncation of vector type\n"},

    // Next to an error of meaning, the rest of the program is warned of in
    // the order of its lines; a line that names an unknown variable gets no
    // warning, as what it computes is not known.
    {"TruncationBeforeAndAfterAnUnknownVariable", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float3 c = v;
    float k = brightness;
    float2 d = v;
    return float4(c * k, d.x);
}
)",
        false,
        "m.hlsl(4,16): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(5,15): error X3004: undeclared identifier 'brightness'\n"
        "m.hlsl(6,16): warning X3206: implicit truncation of vector type\n"},
    {"NoTruncationWarnedWhereAnUnknownVariableIsNamed", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float k = brightness;
    float2 d = v * brightness;
    float3 c = v;
    return float4(c * k, d.x);
}
)",
        false,
        "m.hlsl(4,15): error X3004: undeclared identifier 'brightness'\n"
        "m.hlsl(6,16): warning X3206: implicit truncation of vector type\n"},
    {"TruncationInAnotherFunctionNextToAnError", "ps_5_0", "main", R"(
float3 rgb(float4 v) { return v; }
float4 main(float4 v : COLOR0) : SV_Target
{
    return float4(rgb(v) * missing, 1);
}
)",
        false,
        "m.hlsl(2,31): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(5,28): error X3004: undeclared identifier 'missing'\n"},
    {"TruncationsNextToACallOfAFunctionDeclaredNowhere", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float3 c = v;
    float4 r = Shade(c, v.xy) * 0.5;
    float2 d = v;
    return r + d.x;
}
)",
        false,
        "m.hlsl(4,16): warning X3206: implicit truncation of vector type\n"
        "m.hlsl(5,16): error X3004: undeclared identifier 'Shade'\n"
        "m.hlsl(6,16): warning X3206: implicit truncation of vector type\n"},
    {"UnknownVariableInAConstructorsArgumentIsOneError", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    return float4(v.xyz * missing, 1);
}
)",
        false, "m.hlsl(4,27): error X3004: undeclared identifier 'missing'\n"},
    // After a syntax error the program is not read on: no warning.
    {"NoWarningAfterASyntaxError", "ps_5_0", "main", R"(
float4 main(float4 v : COLOR0) : SV_Target
{
    float3 c = v;
    float4 r = v +;
    return r;
}
)",
        false, "m.hlsl(5,19): error X3000: syntax error: unexpected token ';'\n"},

    // Messages name what the program wrote, never a name of the layer's or of
    // the HLSL front end's.
    {"TypesAreNamedAsWritten", "ps_5_0", "main", R"(
struct E { float3 p; float q; };
float4 main(float4 c : COLOR0) : SV_Target
{
    E e = (E)0;
    float4 r = e;
    return r;
}
)",
        false, "m.hlsl(6,14): error X3017: cannot implicitly convert from 'E' to 'float4'\n"},
    {"ArrayTypesAreNamedAsWritten", "ps_5_0", "main", R"(
float4 main(float4 c : COLOR0) : SV_Target
{
    int2 k[2] = c;
    return k[0].x;
}
)",
        false, "m.hlsl(4,15): error X3017: cannot implicitly convert from 'float4' to 'int2[2]'\n"},
    {"MethodCalledWithTheWrongArguments", "ps_5_0", "main", R"(
Texture2D t;
SamplerState S[2];
float4 main(float2 uv : TEXCOORD0) : SV_Target { return t.Sample(S[1], uv, 1, 2, 3, 4); }
)",
        false, "m.hlsl(4,57): error X3013: 'Sample': no matching 6 parameter intrinsic method\n"},
};

class CompilerMessagesTest : public testing::TestWithParam<MessageCase> {};

TEST_P(CompilerMessagesTest, GivesDirect3DsMessages)
{
    const MessageCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, c.entry, c.target, "m.hlsl");
    EXPECT_EQ(SUCCEEDED(compiled.result), c.compiles) << compiled.messages;
    EXPECT_EQ(compiled.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Sources, CompilerMessagesTest, testing::ValuesIn(messageCases),
    [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

// An integer literal past its bits (32 without a suffix or with the long
// one; digits past 64 bits in hexadecimal or octal) or an octal one with a
// digit 8 or 9 is refused where it stands, the message naming it as written,
// suffix and all, in every place a literal may stand.
TEST(CompilerMessagesTest, LiteralsPastTheirBitsAreNamedWhereTheyStand)
{
    struct Literal {
        const char* text;
        const char* what;
    };
    const Literal literals[] = {
        {"4294967296", "numeric literal too big"},
        {"5000000000u", "numeric literal too big"},
        {"4294967296l", "numeric literal too big"},
        {"99999999999999999999", "numeric literal too big"},
        {"0x100000000", "hexadecimal literal too big"},
        {"0x1FFFFFFFFu", "hexadecimal literal too big"},
        {"0x100000000L", "hexadecimal literal too big"},
        {"0x10000000000000000", "hexadecimal literal too big"},
        {"040000000000", "octal literal too big"},
        {"040000000000lu", "octal literal too big"},
        {"02000000000000000000000", "octal literal too big"},
        {"0129", "octal literal digit too large"},
    };
    // Each place: the stage with the literal at %, and the line it stands on.
    const std::pair<const char*, int> places[] = {
        {"float4 main() : SV_Target\n{\n    uint a = 2 + %;\n    return a;\n}\n", 3},
        {"uint f(uint v) { return v; }\nfloat4 main() : SV_Target\n{\n    return f(1) * f(%);\n}\n", 4},
        {"static const uint k[2] = { 1, % };\nfloat4 main() : SV_Target { return k[1]; }\n", 1},
        {"float4 main() : SV_Target\n{\n    uint a = 1;\n    [unroll] for (uint i = 0; i < %; ++i) a += i;\n    return a;\n}\n",
            4},
    };
    for (const Literal& literal : literals) {
        for (const auto& [pattern, line] : places) {
            std::string source = pattern;
            const size_t at = source.find('%');
            source.replace(at, 1, literal.text);
            const size_t lineStart = source.rfind('\n', at) == std::string::npos ? 0 : source.rfind('\n', at) + 1;
            const std::string expected = "m.hlsl(" + std::to_string(line) + "," + std::to_string(at - lineStart + 1)
                + "): error: '" + literal.text + "' : " + literal.what + "\n";
            Compiled compiled = compileHlsl(source.c_str(), "main", "ps_5_0", "m.hlsl");
            EXPECT_TRUE(FAILED(compiled.result)) << source;
            EXPECT_EQ(compiled.messages, expected) << source;
        }
    }
}

// A truncation and an undeclared function in an included file are shown in
// that file, at their line and column; the call of the undeclared function
// is its only error.
TEST(CompilerMessagesTest, MessagesOfAnIncludedFileNameThatFile)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("d3d11-messages-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream common(dir / "common.hlsli");
        common << "// shading\nfloat3 rgb(float4 v) { return v; }\n";
        std::ofstream broken(dir / "broken.hlsli");
        broken << "float4 tint(float4 v)\n{\n    return Shade(v) * 0.5;\n}\n";
    }
    const std::string stage = (dir / "scene.hlsl").string();
    Compiled warned = compileHlsl(
        "#include \"common.hlsli\"\nfloat4 main(float4 c : COLOR0) : SV_Target { return float4(rgb(c), 1); }\n", "main",
        "ps_5_0", stage.c_str());
    EXPECT_EQ(warned.result, S_OK) << warned.messages;
    EXPECT_EQ(warned.messages, (dir / "common.hlsli").string() + "(2,31): warning X3206: implicit truncation of vector type\n");

    Compiled failed = compileHlsl(
        "#include \"broken.hlsli\"\nfloat4 main(float4 c : COLOR0) : SV_Target { return tint(c); }\n", "main", "ps_5_0",
        stage.c_str());
    EXPECT_TRUE(FAILED(failed.result));
    EXPECT_EQ(failed.messages, (dir / "broken.hlsli").string() + "(3,12): error X3004: undeclared identifier 'Shade'\n");

    // Independent errors of both files, each in its own.
    Compiled both = compileHlsl("#include \"broken.hlsli\"\nfloat4 main(float4 c : COLOR0) : SV_Target { return tint(c) "
                                "* missing; }\n",
        "main", "ps_5_0", stage.c_str());
    EXPECT_TRUE(FAILED(both.result));
    EXPECT_EQ(both.messages, (dir / "broken.hlsli").string() + "(3,12): error X3004: undeclared identifier 'Shade'\n"
            + stage + "(2,63): error X3004: undeclared identifier 'missing'\n");
    fs::remove_all(dir);
}

// The element of an array of samplers that the layer declares apart is named
// as the program indexes it, also in a message of the SPIR-V tools; glslang's
// note that its SPIR-V needs legalizing is no message of the program's.
TEST(CompilerMessagesTest, ElementOfASamplerArrayIsNamedAsWritten)
{
    Compiled c = compileHlsl(R"(
Texture2D t;
SamplerState S[2];
float4 main(float2 uv : TEXCOORD0) : SV_Target { S[1] = S[0]; return t.Sample(S[1], uv); }
)",
        "main", "ps_5_0", "m.hlsl");
    EXPECT_TRUE(FAILED(c.result));
    EXPECT_NE(c.messages.find("S[1]"), std::string::npos) << c.messages;
    EXPECT_EQ(c.messages.find("_element"), std::string::npos) << c.messages;
    EXPECT_EQ(c.messages.find("legalize"), std::string::npos) << c.messages;
}

} // namespace
