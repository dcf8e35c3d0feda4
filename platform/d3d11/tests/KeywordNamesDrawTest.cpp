// `precise` as the program's own name (a global, a local, a member, a
// typedef), which Direct3D's compiler takes wherever no declaration follows
// the word, next to `precise` the modifier: drawn, reflected under the
// program's name, and named so in messages.

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <array>
#include <cstring>
#include <string>

using namespace d3d11gl::test;

namespace {

class KeywordNamesDrawTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        target = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
        bindTarget(target);
    }

    // The centre texel of a full-screen draw of `source` with the first
    // constant buffer's first register holding `constants`.
    std::array<float, 4> drawn(const char* source, std::array<float, 4> constants)
    {
        clear(target, -5, -5, -5, -5);
        Com<ID3D11PixelShader> p = ps(source);
        if (p.get() == nullptr)
            return {};
        Com<ID3D11Buffer> cb = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants.data(), 16);
        ID3D11Buffer* buffers[] = {cb.get()};
        context->PSSetConstantBuffers(0, 1, buffers);
        fullScreen(p.get());
        std::vector<uint8_t> bytes = d3d11gl::readTexture(context, target.texture.get(), 0, 0);
        std::array<float, 4> v{};
        std::memcpy(v.data(), bytes.data() + (2 * target.width + 2) * 16, 16);
        return v;
    }

    Target target;
};

TEST_F(KeywordNamesDrawTest, PreciseIsANameWhereNoDeclarationFollowsIt)
{
    const struct {
        const char* name;
        const char* source;
        std::array<float, 4> expected;
    } rows[] = {
        {"Global", "float4 precise;\nfloat4 main() : sv_target { return precise; }", {0.5f, 1, 2, 3}},
        {"GlobalNextToTheModifier",
            "float4 precise;\nprecise float4 var;\n"
            "float4 main() : sv_target { precise float k = 2; return precise * k; }",
            {1, 2, 4, 6}},
        {"TypedefAsTheResultType",
            "precise float4 var;\ntypedef float4 precise;\nprecise main() : sv_target { return var + 1; }",
            {1.5f, 2, 3, 4}},
        {"LocalAndMember",
            "struct S { float precise; };\nfloat4 v;\n"
            "float4 main() : sv_target\n"
            "{ S s; s.precise = v.w; float precise = v.y; return float4(s.precise, precise, 0, 1); }",
            {3, 1, 0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(drawn(row.source, {0.5f, 1, 2, 3}), row.expected);
    }
}

TEST_F(KeywordNamesDrawTest, ReflectionAndMessagesNameWhatTheProgramWrote)
{
    Compiled c = compileHlsl("float4 precise;\nfloat4 main() : sv_target { return precise; }", "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    ID3D11ShaderReflection* refl = nullptr;
    ASSERT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    ID3D11ShaderReflectionConstantBuffer* globals = refl->GetConstantBufferByName("$Globals");
    D3D11_SHADER_VARIABLE_DESC vd{};
    ASSERT_EQ(globals->GetVariableByIndex(0)->GetDesc(&vd), S_OK);
    EXPECT_EQ(std::string(vd.Name), "precise");
    EXPECT_EQ(globals->GetVariableByName("precise")->GetDesc(&vd), S_OK);
    refl->Release();

    Compiled t = compileHlsl("Texture2D<float4> precise : register(t1);\n"
                             "float4 main() : sv_target { return precise.Load(int3(0, 0, 0)); }",
        "main", "ps_5_0");
    ASSERT_EQ(t.result, S_OK) << t.messages;
    ASSERT_EQ(D3DReflect(t.data(), t.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    D3D11_SHADER_INPUT_BIND_DESC bd{};
    ASSERT_EQ(refl->GetResourceBindingDesc(0, &bd), S_OK);
    EXPECT_EQ(std::string(bd.Name) + " t" + std::to_string(bd.BindPoint), "precise t1");
    refl->Release();

    Compiled bad = compileHlsl("float4 precise;\nfloat4 main() : sv_target { return precise(1); }", "main", "ps_5_0");
    EXPECT_NE(bad.result, S_OK);
    EXPECT_NE(bad.messages.find("precise"), std::string::npos) << bad.messages;
    EXPECT_EQ(bad.messages.find("d3d11gl"), std::string::npos) << bad.messages;
}

} // namespace
