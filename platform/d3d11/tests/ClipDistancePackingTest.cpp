// Clip and cull distances laid out as Direct3D lays them: the components
// each SV_ClipDistance<n> and SV_CullDistance<n> declares, one after the
// other, at most 8 of both kinds together, so that two registers' worth
// (`float2 : SV_ClipDistance0`, `float3 : SV_ClipDistance1` and three cull
// distances) fit whatever stage writes them, a geometry stage hands them on
// and a pixel stage reads each where it was written. Reflection lists every
// semantic with the components it declares; more than 8 are refused.
//
// The drawn cases draw two quads side by side over an 8x8 target (the left
// one over x in [-1, 0], the right one over [0, 1]) in orange over black;
// one distance among the eight is negative on the left half only, which
// stays black.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <ostream>
#include <string>

using namespace d3d11gl::test;
using ::testing::HasSubstr;

namespace {

// The vertex stage's corner of the two quads, from SV_VertexID (12 vertices,
// a triangle list), and a distance structure of 8 components.
const char* const quadsAndDistancesFunction = R"(
static const float2 kCorners[6] = { float2(0, 0), float2(0, 1), float2(1, 0), float2(1, 0), float2(0, 1), float2(1, 1) };
float4 quadCorner(uint id)
{
    float2 c = kCorners[id % 6];
    return float4(-1 + float(id / 6) + c.x, 2 * c.y - 1, 0.5, 1);
}
struct V
{
    float4 pos : SV_Position;
    float2 clip : SV_ClipDistance0;
    float3 clip2 : SV_ClipDistance1;
    float2 cull2 : SV_CullDistance1;
    float1 cull : SV_CullDistance;
};
// Every distance 1 but the component `which` (0-7, in declaration order) of
// them all, which is `d`.
V withDistance(float4 pos, uint which, float d)
{
    float v[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    v[which] = d;
    V o;
    o.pos = pos;
    o.clip = float2(v[0], v[1]);
    o.clip2 = float3(v[2], v[3], v[4]);
    o.cull2 = float2(v[5], v[6]);
    o.cull = v[7];
    return o;
}
float4 psMain(float4 pos : SV_Position) : SV_Target { return float4(1, 0.5, 0, 1); }
)";

struct PackingCase {
    const char* name;
    const char* source; // vsMain, and gsMain when `geometry`; psMain is there
    bool geometry = false;
};

void PrintTo(const PackingCase& c, std::ostream* out) { *out << c.name; }

const PackingCase kPackingCases[] = {
    // The last clip distance of the second semantic cuts.
    {"VertexStageClipsByTheFifthClipComponent", R"(
V vsMain(uint id : SV_VertexID) { float4 p = quadCorner(id); return withDistance(p, 4, p.x); }
)"},
    // The left quad's vertices all have a negative cull distance (x - 0.01)
    // in the second component of SV_CullDistance1; the right one's do not.
    {"VertexStageCullsBySecondCullSemantic", R"(
V vsMain(uint id : SV_VertexID) { float4 p = quadCorner(id); return withDistance(p, 6, p.x - 0.01); }
)"},
    {"VertexStageCullsByCullSemanticZero", R"(
V vsMain(uint id : SV_VertexID) { float4 p = quadCorner(id); return withDistance(p, 7, p.x - 0.01); }
)"},
    // The geometry stage takes the vertex stage's eight distances and hands
    // them on as they are.
    {"GeometryStageHandsOnEightDistances", R"(
V vsMain(uint id : SV_VertexID) { float4 p = quadCorner(id); return withDistance(p, 3, p.x); }
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<V> s)
{
    for (uint i = 0; i < 3; ++i)
        s.Append(input[i]);
}
)",
        true},
    // It writes them itself, through a function, at each vertex it emits.
    {"GeometryStageWritesEightDistances", R"(
struct P { float4 pos : SV_Position; };
P vsMain(uint id : SV_VertexID) { P p; p.pos = quadCorner(id); return p; }
void emit(float4 pos, inout TriangleStream<V> s) { s.Append(withDistance(pos, 1, pos.x)); }
[maxvertexcount(3)]
void gsMain(triangle P input[3], inout TriangleStream<V> s)
{
    for (uint i = 0; i < 3; ++i)
        emit(input[i].pos, s);
    s.RestartStrip();
}
)",
        true},
    // It reads the distances of the second clip semantic where the vertex
    // stage wrote them, and cuts by one of them.
    {"GeometryStageReadsTheSecondClipSemantic", R"(
V vsMain(uint id : SV_VertexID) { float4 p = quadCorner(id); V v = withDistance(p, 0, 5); v.clip2.y = p.x + 7; return v; }
struct G { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<G> s)
{
    for (uint i = 0; i < 3; ++i) {
        G g;
        g.pos = input[i].pos;
        g.clip = input[i].clip2.y - 7 + (input[i].clip.x - 5) + (input[i].cull - 1);
        s.Append(g);
    }
}
)",
        true},
};

class ClipDistancePackingTest : public DrawTest, public ::testing::WithParamInterface<PackingCase> {};

TEST_P(ClipDistancePackingTest, TheNegativeDistanceLeavesTheLeftHalfUndrawn)
{
    const PackingCase& c = GetParam();
    const std::string source = std::string(quadsAndDistancesFunction) + c.source;
    auto [v, p, g, complete] = makeStages(source, c.geometry);
    ASSERT_TRUE(complete);
    Target t = makeTarget(8, 8);
    bindTarget(t);
    clear(t);
    context->VSSetShader(v.get(), nullptr, 0);
    context->GSSetShader(g.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->Draw(12, 0);
    const uint32_t black = rgba(0, 0, 0), orange = rgba(255, 128, 0);
    for (UINT y : {1u, 6u}) {
        for (UINT x : {0u, 3u})
            EXPECT_PIXEL(pixel(t, x, y), black) << " left (" << x << ", " << y << ")";
        for (UINT x : {4u, 7u})
            EXPECT_PIXEL(pixel(t, x, y), orange) << " right (" << x << ", " << y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, ClipDistancePackingTest, ::testing::ValuesIn(kPackingCases),
    [](const ::testing::TestParamInfo<PackingCase>& info) { return std::string(info.param.name); });

class ClipDistanceReadTest : public DrawTest {};

// A pixel stage reads the eight distances the vertex stage writes, each
// where it was written (constant over the triangle).
TEST_F(ClipDistanceReadTest, PixelStageReadsEachDistanceOfEight)
{
    const char* const vertex = R"(
struct V
{
    float4 pos : SV_Position;
    float2 clip : SV_ClipDistance0;
    float3 clip2 : SV_ClipDistance1;
    float2 cull2 : SV_CullDistance1;
    float cull : SV_CullDistance0;
};
V main(uint id : SV_VertexID)
{
    V o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.clip = float2(1, 2);
    o.clip2 = float3(3, 4, 5);
    o.cull2 = float2(6, 7);
    o.cull = 8;
    return o;
}
)";
    const char* const pixel = R"(
float4 main(float4 pos : SV_Position, float3 clip2 : SV_ClipDistance1, float2 clip : SV_ClipDistance0,
    float2 cull2 : SV_CullDistance1, float cull : SV_CullDistance0) : SV_Target
{
    return float4(clip.y * 10 + clip2.z, clip2.x * 10 + clip2.y, cull2.x * 10 + cull2.y, cull * 10 + clip.x);
}
)";
    Com<ID3D11VertexShader> v = vs(vertex);
    Com<ID3D11PixelShader> p = ps(pixel);
    ASSERT_NE(v.get(), nullptr);
    ASSERT_NE(p.get(), nullptr);
    Target t = floatTarget(-1);
    drawBufferless(v.get(), p.get());
    const std::array<float, 4> got = centre(t);
    EXPECT_NEAR(got[0], 25, 1e-3);
    EXPECT_NEAR(got[1], 34, 1e-3);
    EXPECT_NEAR(got[2], 67, 1e-3);
    EXPECT_NEAR(got[3], 81, 1e-3);
}

// Reflection lists each semantic of distances with the components it
// declares; more than 8 components of both kinds are refused.
struct DistanceElement {
    const char* semantic;
    UINT index;
    D3D_NAME systemValue;
    BYTE mask;
};

struct ReflectionCase {
    const char* name;
    const char* source; // main of a vertex stage
    std::vector<DistanceElement> outputs; // in order, SV_Position first
};

void PrintTo(const ReflectionCase& c, std::ostream* out) { *out << c.name; }

const ReflectionCase kReflectionCases[] = {
    {"TwoComponentsOfOneSemantic", R"(
float4 main(uint id : SV_VertexID, out float2 clip : SV_ClipDistance) : SV_Position { clip = float2(id, 1); return 0; }
)",
        {{"SV_Position", 0, D3D_NAME_POSITION, 0xf}, {"SV_ClipDistance", 0, D3D_NAME_CLIP_DISTANCE, 0x3}}},
    {"EightComponentsOfFourSemantics", R"(
struct V { float4 pos : SV_Position; float2 clip : SV_ClipDistance0; float3 clip2 : SV_ClipDistance1;
    float2 cull2 : SV_CullDistance1; float cull : SV_CullDistance0; };
V main() { V v; v.pos = 1; v.clip = 1; v.clip2 = 1; v.cull2 = 1; v.cull = 1; return v; }
)",
        {{"SV_Position", 0, D3D_NAME_POSITION, 0xf}, {"SV_ClipDistance", 0, D3D_NAME_CLIP_DISTANCE, 0x3},
            {"SV_ClipDistance", 1, D3D_NAME_CLIP_DISTANCE, 0x7}, {"SV_CullDistance", 1, D3D_NAME_CULL_DISTANCE, 0x3},
            {"SV_CullDistance", 0, D3D_NAME_CULL_DISTANCE, 0x1}}},
};

class ClipDistanceReflectionTest : public ::testing::TestWithParam<ReflectionCase> {};

TEST_P(ClipDistanceReflectionTest, ListsEachSemanticWithItsComponents)
{
    const ReflectionCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", "vs_5_0");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages;
    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    D3D11_SHADER_DESC desc{};
    reflection->GetDesc(&desc);
    ASSERT_EQ(desc.OutputParameters, c.outputs.size());
    for (UINT i = 0; i < desc.OutputParameters; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC p{};
        reflection->GetOutputParameterDesc(i, &p);
        SCOPED_TRACE(i);
        EXPECT_STREQ(p.SemanticName, c.outputs[i].semantic);
        EXPECT_EQ(p.SemanticIndex, c.outputs[i].index);
        EXPECT_EQ(p.SystemValueType, c.outputs[i].systemValue);
        EXPECT_EQ(p.Mask, c.outputs[i].mask);
        EXPECT_EQ(p.ComponentType, D3D_REGISTER_COMPONENT_FLOAT32);
        if (i > 0) { // each after the position
            EXPECT_GT(p.Register, 0u);
        }
    }
    reflection->Release();
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClipDistanceReflectionTest, ::testing::ValuesIn(kReflectionCases),
    [](const ::testing::TestParamInfo<ReflectionCase>& info) { return std::string(info.param.name); });

// Nine components do not fit in two registers: the compile fails saying so,
// whichever stage writes them.
TEST(ClipDistanceLimitTest, NineComponentsAreRefused)
{
    const std::string nine = R"(
struct V { float4 pos : SV_Position; float4 clip : SV_ClipDistance0; float4 clip2 : SV_ClipDistance1;
    float cull : SV_CullDistance0; };
V vsMain() { V v; v.pos = 1; v.clip = 1; v.clip2 = 1; v.cull = 1; return v; }
[maxvertexcount(1)]
void gsMain(point V input[1], inout PointStream<V> s) { s.Append(input[0]); }
)";
    for (const auto& [entry, target] : {std::pair{"vsMain", "vs_5_0"}, std::pair{"gsMain", "gs_5_0"}}) {
        SCOPED_TRACE(target);
        Compiled compiled = compileHlsl(nine, entry, target);
        EXPECT_TRUE(FAILED(compiled.result));
        EXPECT_THAT(compiled.messages, HasSubstr("SV_ClipDistance and SV_CullDistance of the stage take 9 components"))
            << compiled.messages;
        EXPECT_THAT(compiled.messages, ::testing::Not(HasSubstr("OpenGL"))) << compiled.messages;
    }
}

} // namespace
