// Vectors of one component (float1, int1 ...) written through their one
// component (`v.x = 1`, `v.r += 1`), as Direct3D's compiler takes them, in a
// stage's locals and in its outputs of distances, drawn.

#include "platform/d3d11/tests/GlTestUtil.h"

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

} // namespace
