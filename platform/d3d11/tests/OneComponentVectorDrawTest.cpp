// Vectors of one component (float1, int1 ...) written through their one
// component (`v.x = 1`, `v.r += 1`), as Direct3D's compiler takes them, in a
// stage's locals and in its outputs of distances, drawn; and the value of a
// cast to such a vector or of its constructor indexed (its one element).

#include "platform/d3d11/tests/GlTestUtil.h"

#include <string>

using namespace d3d11gl::test;

namespace {

class OneComponentVectorDrawTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        target = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
        bindTarget(target);
        clear(target, -5, -5, -5, -5);
    }

    std::array<float, 4> centre()
    {
        std::vector<uint8_t> bytes = d3d11gl::readTexture(context, target.texture.get(), 0, 0);
        std::array<float, 4> v{};
        std::memcpy(v.data(), bytes.data() + (2 * target.width + 2) * 16, 16);
        return v;
    }

    Target target;
};

TEST_F(OneComponentVectorDrawTest, LocalsAndMembersAreWrittenThroughTheirComponent)
{
    Com<ID3D11PixelShader> p = ps(R"(
struct S { float1 f; int1 i; };
float4 main(float4 pos : SV_Position) : SV_Target
{
    float1 v;
    v.x = 0.25;
    v.r += 0.5;
    S s;
    s.f.x = v.x * 2;
    s.i.x = 3;
    s.i.r++;
    uint1 u = 7;
    u.x -= 2;
    return float4(v.x, s.f.r, s.i.x, u.x);
}
)");
    ASSERT_NE(p.get(), nullptr);
    fullScreen(p.get());
    EXPECT_EQ(centre(), (std::array<float, 4>{0.75f, 1.5f, 4, 5}));
}

// A cull distance of one component written through it: negative at every
// vertex culls the triangle, positive keeps it.
TEST_F(OneComponentVectorDrawTest, CullDistanceWrittenThroughItsComponent)
{
    const char* const vertex = R"(
float side;
struct Out { float4 pos : SV_Position; float1 cull : SV_CullDistance; float2 clip : SV_ClipDistance; };
Out main(uint id : SV_VertexID)
{
    Out o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.cull.x = side;
    o.clip.x = 1;
    o.clip.y = 1;
    return o;
}
)";
    Com<ID3D11VertexShader> v = vs(vertex);
    Com<ID3D11PixelShader> p = ps("float4 main(float4 pos : SV_Position) : SV_Target { return float4(1, 2, 3, 4); }");
    ASSERT_NE(v.get(), nullptr);
    ASSERT_NE(p.get(), nullptr);
    for (const float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side);
        clear(target, -5, -5, -5, -5);
        const float constants[4] = {side, 0, 0, 0};
        Com<ID3D11Buffer> cb = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants, sizeof constants);
        ID3D11Buffer* buffers[] = {cb.get()};
        context->VSSetConstantBuffers(0, 1, buffers);
        context->VSSetShader(v.get(), nullptr, 0);
        context->PSSetShader(p.get(), nullptr, 0);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->Draw(3, 0);
        EXPECT_EQ(centre(), side < 0 ? (std::array<float, 4>{-5, -5, -5, -5}) : (std::array<float, 4>{1, 2, 3, 4}));
    }
}

// A cast to a one-component vector, its constructor, and either in an
// operation, of every element type, indexed by a literal and by a value
// known at run time (i is 0): the one element, the value converted to the
// element type. x is 3.75 (an integer takes 3, a bool true; 2x, 7.5, gives
// an integer 7).
TEST_F(OneComponentVectorDrawTest, CastAndConstructorValuesTakeAnIndex)
{
    struct ElementType {
        const char* vector;
        float element; // 3.75 converted to the element type, read back as a float
    };
    const ElementType types[] = {{"float1", 3.75f}, {"half1", 3.75f}, {"min16float1", 3.75f}, {"double1", 3.75f},
        {"int1", 3}, {"uint1", 3}, {"min16int1", 3}, {"bool1", 1}};
    struct Form {
        const char* name;
        const char* expression; // T the vector type
        float scale;
    };
    const Form forms[] = {{"cast", "((T)x)", 1}, {"cast of a swizzle", "((T)w.yx)", 1}, {"constructor", "T(x)", 1},
        {"constructor of an operation", "T(x * 2)", 2}, {"cast of a call", "((T)twice(x))", 2}};
    const float constants[4] = {3.75f, 0, 0, 0};
    Com<ID3D11Buffer> cb = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants, sizeof constants);
    ID3D11Buffer* buffers[] = {cb.get()};
    for (const ElementType& type : types) {
        for (const Form& form : forms) {
            std::string expression = form.expression;
            for (size_t at = expression.find('T'); at != std::string::npos; at = expression.find('T', at + 1))
                expression.replace(at, 1, type.vector);
            const std::string source = "cbuffer C : register(b0) { float x; float zero; };\n"
                                       "float twice(float v) { return 2 * v; }\n"
                                       "float4 main(float4 pos : SV_Position) : SV_Target\n{\n"
                                       "    float2 w = float2(9, x);\n    int i = (int)zero;\n"
                                       "    return float4((float)"
                + expression + "[0], (float)" + expression + "[i], 0, 1);\n}\n";
            SCOPED_TRACE(source);
            const float expected = std::string(type.vector) == "bool1" ? 1
                : std::string(type.vector).find("int") != std::string::npos && form.scale == 2 ? 7
                                                                                         : type.element * form.scale;
            Com<ID3D11PixelShader> p = ps(source.c_str());
            ASSERT_NE(p.get(), nullptr);
            clear(target, -5, -5, -5, -5);
            context->PSSetConstantBuffers(0, 1, buffers);
            fullScreen(p.get());
            EXPECT_EQ(centre(), (std::array<float, 4>{expected, expected, 0, 1}));
        }
    }
}

} // namespace
