// Initializer lists that fill an aggregate from a flat run of values, as
// Direct3D fills them: structures defined inside others (unnamed ones
// too) and arrays of objects inside structures, drawn.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <array>

using namespace d3d11gl::test;

namespace {

class FlatInitializerDrawTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        // Two textures of one value each, read by the shaders as t0 and t1.
        first = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
        second = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
        clear(first, 0.25f, 0.5f, 0.75f, 1);
        clear(second, 100, 200, 300, 400);
        target = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
        bindTarget(target);
    }

    // The centre texel of a full-screen draw of `source` with the first
    // constant buffer's first registers holding `constants`.
    std::array<float, 4> drawn(const char* source, const std::array<float, 12>& constants)
    {
        clear(target, -5, -5, -5, -5);
        Com<ID3D11PixelShader> p = ps(source);
        if (p.get() == nullptr)
            return {};
        Com<ID3D11Buffer> cb = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants.data(), 48);
        ID3D11Buffer* buffers[] = {cb.get()};
        context->PSSetConstantBuffers(0, 1, buffers);
        ID3D11ShaderResourceView* views[] = {first.srv.get(), second.srv.get()};
        context->PSSetShaderResources(0, 2, views);
        fullScreen(p.get());
        return centre(target);
    }

    Target first;
    Target second;
    Target target;
};

TEST_F(FlatInitializerDrawTest, FlatListsFillNestedStructuresAndObjectsInsideThem)
{
    const struct {
        const char* name;
        const char* source;
        std::array<float, 4> expected;
    } rows[] = {
        {"UnnamedStructureArrayInsideAStructure",
            "struct S { int3 a; struct { float4 f; int2 g; } b[3]; };\n"
            "float4 main() : sv_target\n"
            "{\n"
            "    S s = { 1, 2, 3, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26, 31, 32, 33, 34, 35, 36 };\n"
            "    return s.b[1].f + float4(s.b[2].g, s.a.z, s.b[0].g.y);\n"
            "}",
            {21 + 35, 22 + 36, 23 + 3, 24 + 16}},
        {"NamedStructureInsideAStructureFromVectors",
            "struct S { float x; struct T { float2 p; float q; } t, u; };\n"
            "float4 main() : sv_target\n"
            "{\n"
            "    S s = { float2(1, 2), float4(3, 4, 5, 6), 7 };\n"
            "    return float4(s.x, s.t.q, s.u.p.y, s.u.q);\n"
            "}",
            {1, 4, 6, 7}},
        {"StaticGlobalWithAnUnnamedStructureInside",
            "struct S { struct { float2 p; } m[2]; float k; };\n"
            "static const S s = { 1, 2, 3, 4, 5 };\n"
            "float4 main() : sv_target { return float4(s.m[1].p, s.m[0].p.y, s.k); }",
            {3, 4, 2, 5}},
        {"ArrayOfObjectsInsideAStructure",
            "Texture2D a : register(t0);\nTexture2D b : register(t1);\n"
            "struct S { float2 x; Texture2D t[2]; float4 y; };\n"
            "float4 main() : sv_target\n"
            "{\n"
            "    S s = { 10, 20, b, a, 30, 40, 50, 60 };\n"
            "    return s.t[0].Load(int3(0, 0, 0)) + s.t[1].Load(int3(1, 1, 0)) * s.x.y + s.y;\n"
            "}",
            {100 + 5 + 30, 200 + 10 + 40, 300 + 15 + 50, 400 + 20 + 60}},
        {"ArrayOfStructuresWithObjectArrays",
            "Texture2D a : register(t0);\nTexture2D b : register(t1);\n"
            "struct S { Texture2D t[2]; float k; };\n"
            "float4 main() : sv_target\n"
            "{\n"
            "    S s[2] = { a, b, 1, b, a, 2 };\n"
            "    return s[1].t[0].Load(int3(0, 0, 0)) * s[1].k + s[0].t[0].Load(int3(0, 0, 0)) * s[0].k;\n"
            "}",
            {200.25f, 400.5f, 600.75f, 801}},
    };
    const std::array<float, 12> constants = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(drawn(row.source, constants), row.expected);
    }
}

} // namespace
