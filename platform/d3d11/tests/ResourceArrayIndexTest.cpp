// The index of an array of resources, as one table over the forms an index
// takes and the arrays it selects from, compiled for shader model 5.0 and
// drawn through the Direct3D 11 interface.
//
// The reference, from Direct3D's rules for shader model 5.0 and below: an
// element of an array of textures, samplers, buffers or writable views is
// selected by a literal only, once the compiler has folded the constants and
// unrolled the loops (error X3512). Its compiler unrolls a loop whose
// counter selects an element when the loop's bound is known while compiling
// (for, while, with a break, nested, the counter passed to a function or
// copied into another local), not a loop marked [loop]. A uniform value, or
// the counter of a loop bounded by one, is known only when the program runs
// and is refused.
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
    const char* declaration; // of the array a, on line 1
    const char* read;        // a float of element I of a
    float element;           // the value of element 0; element k holds (k + 1) times it
    bool drawn;              // else only compiled
    bool refusing = true;    // the layer refuses the indices Direct3D refuses
};

const Array arrays[] = {
    {"Texture2D", "Texture2D a[3] : register(t0);", "a[I].Load(int3(0, 0, 0)).x", 100, true},
    // An index of samplers chooses among calls made with each element
    // before the compile could tell whether Direct3D takes it: a refused
    // index still compiles and chooses the right sampler.
    {"SamplerState", "SamplerState a[3] : register(s0); Texture2D tx : register(t3);",
        "tx.SampleLevel(a[I], float2(2, 2), 0).x", 1000, true, false},
    {"StructureMember", "struct S { Texture2D t[3]; }; S a;", "a.t[I].Load(int3(0, 0, 0)).x", 100, true},
    {"Buffer", "Buffer<float4> a[3] : register(t4);", "a[I].Load(0).x", 0, false},
    {"RWTexture2D", "RWTexture2D<float4> a[3] : register(u1);", "a[I][int2(0, 0)].x", 0, false},
};

struct Index {
    const char* name;
    const char* function; // on line 2; J is the read of element j
    const char* body;     // on line 3, adds to r; R(x) is the read of element x
    std::array<int, 3> uses; // how many times each element is read; all zero when refused
};

const Index indices[] = {
    {"Literal", "", "r += R(1);", {0, 1, 0}},
    {"StaticConst", "", "r += R(K);", {0, 1, 0}},
    {"FoldedExpression", "", "r += R((int)(F * 2) - 2);", {0, 1, 0}},
    {"ForCounter", "", "for (int i = 0; i < 3; ++i) r += R(i);", {1, 1, 1}},
    {"CountingDown", "", "for (int i = 2; i >= 1; --i) r += R(i);", {0, 1, 1}},
    {"WhileCounter", "", "int i = 0; while (i < 3) { r += R(i); ++i; }", {1, 1, 1}},
    {"ForCounterWithBreak", "", "for (int i = 0; i < 3; ++i) { if (i == 2) break; r += R(i); }", {1, 1, 0}},
    {"ForCounterWithContinue", "", "for (int i = 0; i < 3; ++i) { if (i == 1) continue; r += R(i); }", {1, 0, 1}},
    {"BoundStaticConst", "", "for (int i = 0; i < K + 2; ++i) r += R(i);", {1, 1, 1}},
    {"UnrollAttribute", "", "[unroll] for (int i = 0; i < 3; ++i) r += R(i);", {1, 1, 1}},
    {"NestedLoops", "", "for (int i = 0; i < 2; ++i) for (int j = 0; j < 3; ++j) r += R(j);", {2, 2, 2}},
    {"InnerLoopWithoutIndex", "",
        "for (int i = 0; i < 3; ++i) { float w = 0; for (int j = 0; j < 4; ++j) w += 0.25; r += R(i) * w; }",
        {1, 1, 1}},
    {"CounterCopiedToLocal", "", "int k = 0; for (int i = 0; i < 3; ++i) { r += R(k); k += 1; }", {1, 1, 1}},
    {"CounterThroughFunction", "float f(int j) { return J; }", "for (int i = 0; i < 3; ++i) r += f(i);", {1, 1, 1}},
    {"LoopAttribute", "", "[loop] for (int i = 0; i < 3; ++i) r += R(i);", {}},
    {"Uniform", "", "r += R(n);", {}},
    {"UniformExpression", "", "r += R(n - 1);", {}},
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

// `R(x)` of `body` replaced by the array's read of element x.
std::string withReads(std::string body, const std::string& read)
{
    for (size_t at = body.find("R("); at != std::string::npos; at = body.find("R(", at)) {
        size_t close = at + 2;
        for (int depth = 1; depth > 0; ++close)
            depth += body[close] == '(' ? 1 : body[close] == ')' ? -1 : 0;
        const std::string index = body.substr(at + 2, close - 1 - (at + 2));
        const std::string element = replaced(read, "I", index);
        body.replace(at, close - at, element);
        at += element.size();
    }
    return body;
}

TEST_F(ResourceArrayIndexTest, SelectsTheElementOrIsRefusedAsDirect3D)
{
    for (const Array& array : arrays) {
        for (const Index& index : indices) {
            const bool refused = index.uses == std::array<int, 3>{};
            const std::string source = std::string(array.declaration)
                + " cbuffer C : register(b0) { int n; }; static const int K = 1; static const float F = 1.5;\n"
                + replaced(index.function, "J", replaced(array.read, "I", "j")) + "\n"
                + "float4 main() : SV_Target { float r = 0; " + withReads(index.body, array.read)
                + " return float4(r, 0, 0, 1); }\n";
            const std::string what = std::string(array.name) + " by " + index.name + ":\n" + source;
            Compiled compiled = compileHlsl(source, "main", "ps_5_0", "index.hlsl");
            if (refused && !array.refusing)
                continue;
            if (refused) {
                EXPECT_NE(compiled.result, S_OK) << what;
                EXPECT_THAT(compiled.messages,
                    ::testing::HasSubstr("index.hlsl(3,"))
                    << what;
                EXPECT_THAT(compiled.messages,
                    ::testing::HasSubstr("error X3512: sampler array index must be a literal expression"))
                    << what;
                continue;
            }
            ASSERT_EQ(compiled.result, S_OK) << compiled.messages << what;
            if (!array.drawn)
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
    for (const Array& array : arrays) {
        if (!array.refusing)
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
