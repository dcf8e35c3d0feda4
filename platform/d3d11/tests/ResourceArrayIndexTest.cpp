// The index of an array of resources, as one table over the forms an index
// takes, the arrays it selects from and the places they stand (a global, a
// structure's member, a function's parameter, a local copy, a global array
// of structures), compiled for shader models 4.0, 4.1 and 5.0 and drawn
// through the Direct3D 11 interface.
//
// The reference, from Direct3D's rules for shader model 5.0 and below: an
// element of an array of textures, samplers, buffers or writable views is
// selected by a literal only, once the compiler has folded the constants and
// unrolled the loops (error X3512). Its compiler unrolls a loop whose
// counter selects an element when the loop's bound is known while compiling
// (for, while, with a break, also one taken by a uniform's value, nested,
// the counter passed to a function or copied into another local), not a
// loop marked [loop]. A uniform value, or the counter of a loop bounded by
// one, is known only when the program runs and is refused.
//
// At draw time the texture at t<k> holds 100 (k + 1) in every component and
// the sampler at s<k> samples outside the texture to its border colour,
// 1000 (k + 1); the uniform n holds 2.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace d3d11gl::test::resource_array_index {

struct Array {
    const char* name;
    const char* declaration; // of the array's globals, on line 1
    const char* read;        // a float of element I of a
    float element;           // the value of element 0; element k holds (k + 1) times it
    bool drawn;              // else only compiled
    const char* parameter = ""; // where a is a parameter: its declaration
    const char* argument = "";  // and the global given for it
    const char* local = "";     // where a is a local copy: its declaration
    bool model5 = false;        // an object of shader model 5.0 alone
    // The layer's limit: an array it keeps whole until its loops are
    // unrolled (samplers that are not a global array or a parameter, and
    // textures in an array of structures) is refused, at the index's line,
    // where a loop it leaves a loop (one that holds an inner loop) picks an
    // element by its counter.
    bool keptWhole = false;
};

constexpr const char* kSamplers = "SamplerState g[3] : register(s0); Texture2D tx : register(t3);";
constexpr const char* kSample = "tx.SampleLevel(a[I], float2(2, 2), 0).x";

const Array arrays[] = {
    {"Texture2D", "Texture2D a[3] : register(t0);", "a[I].Load(int3(0, 0, 0)).x", 100, true},
    {"SamplerState", "SamplerState a[3] : register(s0); Texture2D tx : register(t3);", kSample, 1000, true},
    {"StructureMember", "struct S { Texture2D t[3]; }; S a;", "a.t[I].Load(int3(0, 0, 0)).x", 100, true},
    {"SamplerStructureMember", "struct S { SamplerState s[3]; }; S a; Texture2D tx : register(t3);",
        "tx.SampleLevel(a.s[I], float2(2, 2), 0).x", 1000, true, "", "", "", false, true},
    {"TextureParameter", "Texture2D g[3] : register(t0);", "a[I].Load(int3(0, 0, 0)).x", 100, true,
        "Texture2D a[3]", "g"},
    {"SamplerParameter", kSamplers, kSample, 1000, true, "SamplerState a[3]", "g"},
    {"TextureLocalCopy", "Texture2D g[3] : register(t0);", "a[I].Load(int3(0, 0, 0)).x", 100, true, "", "",
        "Texture2D a[3] = g;"},
    {"SamplerLocalCopy", kSamplers, kSample, 1000, true, "", "", "SamplerState a[3] = g;", false, true},
    {"TextureArrayOfStructures", "struct S { Texture2D t; }; S a[3];",
        "a[I].t.Load(int3(0, 0, 0)).x", 100, true, "", "", "", false, true},
    {"SamplerArrayOfStructures", "struct S { SamplerState s; }; S a[3]; Texture2D tx : register(t3);",
        "tx.SampleLevel(a[I].s, float2(2, 2), 0).x", 1000, true, "", "", "", false, true},
    {"Buffer", "Buffer<float4> a[3] : register(t4);", "a[I].Load(0).x", 0, false},
    {"RWTexture2D", "RWTexture2D<float4> a[3] : register(u1);", "a[I][int2(0, 0)].x", 0, false, "", "", "", true},
};

struct Index {
    const char* name;
    const char* function; // on line 2; J is the read of element j
    const char* body;     // on line 3, adds to r; R(x) is the read of element x
    std::array<int, 3> uses; // how many times each element is read; all zero when refused
    bool leftALoop = false;  // a loop the layer does not unroll (see Array::keptWhole)
};

const Index indices[] = {
    {"Literal", "", "r += R(1);", {0, 1, 0}},
    {"StaticConst", "", "r += R(K);", {0, 1, 0}},
    {"FoldedExpression", "", "r += R((int)(F * 2) - 2);", {0, 1, 0}},
    {"FloatConstant", "", "r += R(F);", {0, 1, 0}}, // truncated, as any float index
    {"ForCounter", "", "for (int i = 0; i < 3; ++i) r += R(i);", {1, 1, 1}},
    {"CountingDown", "", "for (int i = 2; i >= 1; --i) r += R(i);", {0, 1, 1}},
    {"WhileCounter", "", "int i = 0; while (i < 3) { r += R(i); ++i; }", {1, 1, 1}},
    {"ForCounterWithBreak", "", "for (int i = 0; i < 3; ++i) { if (i == 2) break; r += R(i); }", {1, 1, 0}},
    {"ForCounterWithContinue", "", "for (int i = 0; i < 3; ++i) { if (i == 1) continue; r += R(i); }", {1, 0, 1}},
    {"BoundStaticConst", "", "for (int i = 0; i < K + 2; ++i) r += R(i);", {1, 1, 1}},
    {"UnrollAttribute", "", "[unroll] for (int i = 0; i < 3; ++i) r += R(i);", {1, 1, 1}},
    {"NestedLoops", "", "for (int i = 0; i < 2; ++i) for (int j = 0; j < 3; ++j) r += R(j);", {2, 2, 2}},
    {"NestedUnrolledLoops", "", "[unroll] for (int i = 0; i < 2; ++i) [unroll] for (int j = 0; j < 2; ++j) r += R(i + j);",
        {1, 2, 1}},
    {"UnrolledWithUniformBreak", "", "[unroll] for (int i = 0; i < 3; ++i) { if (i == n) break; r += R(i); }",
        {1, 1, 0}},
    {"ForCounterWithUniformBreak", "", "for (int i = 0; i < 3; ++i) { if (i >= n) break; r += R(2 - i); }",
        {0, 1, 1}},
    {"InnerLoopWithoutIndex", "",
        "for (int i = 0; i < 3; ++i) { float w = 0; for (int j = 0; j < 4; ++j) w += 0.25; r += R(i) * w; }",
        {1, 1, 1}, true},
    {"CounterCopiedToLocal", "", "int k = 0; for (int i = 0; i < 3; ++i) { r += R(k); k += 1; }", {1, 1, 1}},
    {"CounterThroughFunction", "float f(int j) { return J; }", "for (int i = 0; i < 3; ++i) r += f(i);", {1, 1, 1}},
    {"LoopAttribute", "", "[loop] for (int i = 0; i < 3; ++i) r += R(i);", {}},
    {"Uniform", "", "r += R(n);", {}},
    {"UniformExpression", "", "r += R(n - 1);", {}},
    {"UniformInUnrolledLoop", "", "[unroll] for (int i = 0; i < 2; ++i) r += R(i + n - 2);", {}},
    {"Input", "", "r += R((int)p.x % 3);", {}},
    {"LoopBoundByUniform", "", "for (int i = 0; i < n; ++i) r += R(i);", {}},
};

class ResourceArrayIndexTest : public DrawTest {
protected:
    // Textures at t0-t3, samplers at s0-s2, n = 2 in constant buffer 0.
    void bindResources()
    {
        bindNumberedObjects(views, samplers, false);
        const int words[4] = {2, 0, 0, 0};
        constants = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, words, UINT(sizeof words));
        ID3D11Buffer* buffers[] = {constants.get()};
        context->PSSetConstantBuffers(0, 1, buffers);
    }

    std::array<Com<ID3D11ShaderResourceView>, 4> views;
    std::array<Com<ID3D11SamplerState>, 3> samplers;
    Com<ID3D11Buffer> constants;
};

// `R(x)` of `body` replaced by the array's read of element x; `index`, where
// given, takes where the first index stands in the result.
std::string withReads(std::string body, const std::string& read, size_t* index = nullptr)
{
    for (size_t at = body.find("R("); at != std::string::npos; at = body.find("R(", at)) {
        size_t close = at + 2;
        for (int depth = 1; depth > 0; ++close)
            depth += body[close] == '(' ? 1 : body[close] == ')' ? -1 : 0;
        const std::string element = replaced(read, "I", body.substr(at + 2, close - 1 - (at + 2)));
        if (index && *index == std::string::npos)
            *index = at + read.find('I');
        body.replace(at, close - at, element);
        at += element.size();
    }
    return body;
}

// The program of an index form and an array: the globals on line 1, the
// form's function on line 2, the reads on line 3 (in a function that takes
// the array where it is a parameter); `column` takes the column of the
// first index on line 3.
std::string program(const Array& array, const Index& index, size_t& column)
{
    const std::string parameter = *array.parameter ? std::string(", ") + array.parameter : std::string();
    const std::string argument = *array.argument ? std::string(", ") + array.argument : std::string();
    std::string function = replaced(index.function, "J", replaced(array.read, "I", "j"));
    std::string body = index.body;
    if (*array.local)
        function = replaced(function, "{ return", std::string("{ ") + array.local + " return");
    if (*array.parameter) {
        function = replaced(function, "f(int j)", "f(int j" + parameter + ")");
        body = replaced(body, "f(i)", "f(i, a)");
    }
    const std::string before = "float reads(float4 p" + parameter + ") { " + array.local + " float r = 0; ";
    size_t first = std::string::npos;
    const std::string reads = withReads(body, array.read, &first);
    column = before.size() + first + 1;
    return std::string(array.declaration)
        + " cbuffer C : register(b0) { int n; }; static const int K = 1; static const float F = 1.5;\n" + function
        + "\n" + before + reads + " return r; }\n"
        + "float4 main(float4 p : SV_Position) : SV_Target { return float4(reads(p" + (*array.parameter ? ", " : "")
        + array.argument + "), 0, 0, 1); }\n";
}

TEST_F(ResourceArrayIndexTest, SelectsTheElementOrIsRefusedAsDirect3D)
{
    for (const char* model : {"ps_4_0", "ps_4_1", "ps_5_0"}) {
        for (const Array& array : arrays) {
            if (array.model5 && std::string(model) != "ps_5_0")
                continue;
            for (const Index& index : indices) {
                const bool refused = index.uses == std::array<int, 3>{};
                size_t column = 0;
                const std::string source = program(array, index, column);
                const std::string what = std::string(array.name) + " by " + index.name + " (" + model + "):\n" + source;
                Compiled compiled = compileHlsl(source, "main", model, "index.hlsl");
                if (!refused && array.keptWhole && index.leftALoop) {
                    EXPECT_NE(compiled.result, S_OK) << what;
                    EXPECT_THAT(compiled.messages, ::testing::HasSubstr("index.hlsl(3,")) << what;
                    continue;
                }
                if (refused) {
                    EXPECT_NE(compiled.result, S_OK) << what;
                    EXPECT_THAT(compiled.messages, ::testing::HasSubstr("index.hlsl(3," + std::to_string(column) + "): error"))
                        << what;
                    EXPECT_THAT(compiled.messages,
                        ::testing::HasSubstr("X3512: sampler array index must be a literal expression"))
                        << what;
                    continue;
                }
                EXPECT_EQ(compiled.result, S_OK) << compiled.messages << what;
                if (compiled.result != S_OK || !array.drawn)
                    continue;
                bindResources();
                Target t = floatTarget(-1);
                Com<ID3D11PixelShader> p;
                ASSERT_EQ(device->CreatePixelShader(compiled.data(), compiled.size(), nullptr, p.out()), S_OK);
                fullScreen(p.get());
                float expected = 0;
                for (int k = 0; k < 3; ++k)
                    expected += float(index.uses[size_t(k)]) * array.element * float(k + 1);
                EXPECT_EQ(centre(t)[0], expected) << what;
            }
        }
    }
}

// The refusal points at the index known only at run time, also where an
// index of the same array that Direct3D's compiler makes a literal (a loop's
// counter, a function's parameter given one, a static constant) stands
// before it, on an earlier line or on the same one. `@` marks the index
// refused; a message names its line and column.
TEST_F(ResourceArrayIndexTest, RefusalNamesTheIndexKnownOnlyAtRunTime)
{
    const char* const valids[] = {"for (int i = 0; i < 3; ++i) r += R(i);", "r += R(K);",
        "int k = 0; while (k < 2) { r += R(k); ++k; }", "r += f(2);"};
    const char* const invalids[] = {"r += R(@n);", "[loop] for (int i = 0; i < 3; ++i) r += R(@i);",
        "for (int i = 0; i < n; ++i) r += R(@i + 1);"};
    // (Not yet where an array of structures is indexed: its refusal is said
    // at its first index that is no literal.)
    for (const Array& array : arrays) {
        if (*array.parameter || *array.local || std::string(array.name).find("ArrayOfStructures") != std::string::npos)
            continue;
        for (const char* valid : valids) {
            for (const char* invalid : invalids) {
                for (const char* between : {"\n", " "}) {
                    const std::string body = withReads(std::string(valid) + between + invalid, array.read);
                    std::string source = std::string(array.declaration)
                        + " cbuffer C : register(b0) { int n; }; static const int K = 1;\n"
                        + (std::string(valid).find("f(") != std::string::npos
                                ? "float f(int j) { return " + replaced(array.read, "I", "j") + "; }\n"
                                : "\n")
                        + "float4 main() : SV_Target\n{\n    float r = 0;\n    " + body
                        + "\n    return float4(r, 0, 0, 1);\n}\n";
                    const size_t at = source.find('@');
                    const size_t lineStart = source.rfind('\n', at) + 1;
                    const std::string expected = "index.hlsl("
                        + std::to_string(1 + std::count(source.begin(), source.begin() + long(at), '\n')) + ","
                        + std::to_string(at - lineStart + 1) + "): error X3512";
                    source.erase(at, 1);
                    Compiled compiled = compileHlsl(source, "main", "ps_5_0", "index.hlsl");
                    EXPECT_NE(compiled.result, S_OK) << source;
                    EXPECT_THAT(compiled.messages, ::testing::HasSubstr(expected)) << source;
                }
            }
        }
    }
}

// A second counter of a loop, counted on after it indexes an array, indexes
// with its value before the count: each array a loop reads by it, and each
// place the count stands (a ++, a += 1, the counter copied from the first).
TEST_F(ResourceArrayIndexTest, ASecondCounterIndexesBeforeItCountsOn)
{
    const char* const reads[] = {"c[k].x", "local[k]", "a[k].Load(int3(0, 0, 0)).x / 100"};
    const char* const counts[] = {"k += 1;", "k++;", "k = i + 1;", "++k;"};
    for (const char* read : reads) {
        for (const char* count : counts) {
            // c[k].x is k + 1 (the uniforms hold 1, 2, 3 as their x), as
            // local[k] and element k of a.
            const std::string source = std::string("Texture2D a[3] : register(t0); cbuffer C : register(b0) { float4 c[3]; };\n")
                + "float4 main() : SV_Target { float local[3] = {1, 2, 3}; float r = 0; int k = 0;\n"
                + "for (int i = 0; i < 3; ++i) { r = r * 10 + " + read + "; " + count + " }\n"
                + "return float4(r, 0, 0, 1); }\n";
            Compiled compiled = compileHlsl(source, "main", "ps_5_0");
            ASSERT_EQ(compiled.result, S_OK) << compiled.messages << source;
            bindResources();
            const float words[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
            auto values = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, words, UINT(sizeof words));
            ID3D11Buffer* buffers[] = {values.get()};
            context->PSSetConstantBuffers(0, 1, buffers);
            Target t = floatTarget(-1);
            Com<ID3D11PixelShader> p;
            ASSERT_EQ(device->CreatePixelShader(compiled.data(), compiled.size(), nullptr, p.out()), S_OK);
            fullScreen(p.get());
            EXPECT_NEAR(centre(t)[0], 123.0f, 0.01f) << source;
        }
    }
}

} // namespace d3d11gl::test::resource_array_index
