// Clip and cull distances as Direct3D applies them: the part of a primitive
// where an interpolated clip distance is negative is not drawn, and a
// primitive all of whose vertices have a negative cull distance is dropped,
// whichever stage before the rasteriser (vertex, geometry, domain) writes
// them; a geometry stage may take them as inputs and hand them on.
//
// Every case draws two quads side by side over an 8x8 target (the left one
// over x in [-1, 0], the right one over [0, 1]) in orange over black; its
// distances are negative on the left half only, which stays black.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <epoxy/gl.h>

#include <ostream>
#include <string>

using namespace d3d11gl::test;

namespace {

// The vertex stage's corner of the two quads, from SV_VertexID (12 vertices,
// a triangle list).
const char* const quadsFunction = R"(
static const float2 kCorners[6] = { float2(0, 0), float2(0, 1), float2(1, 0), float2(1, 0), float2(0, 1), float2(1, 1) };
float4 quadCorner(uint id)
{
    float2 c = kCorners[id % 6];
    return float4(-1 + float(id / 6) + c.x, 2 * c.y - 1, 0.5, 1);
}
float4 psMain(float4 pos : SV_Position) : SV_Target { return float4(1, 0.5, 0, 1); }
)";

struct ClipCase {
    const char* name;
    const char* source; // vsMain, gsMain when `geometry`, hsMain and dsMain when `tessellation`; psMain is added
    uint32_t planes;    // the OpenGL clip planes the draw enables, a bit each
    bool geometry = false;
    bool tessellation = false;
};

// The OpenGL clip planes enabled now (the device's context is current on
// the thread that draws), a bit each. Mesa 22.3's llvmpipe clips by every
// distance a stage writes whether its plane is enabled or not, so there the
// picture alone does not show a plane left disabled; the state does.
uint32_t enabledPlanes()
{
    uint32_t planes = 0;
    for (uint32_t i = 0; i < 8; ++i)
        planes |= glIsEnabled(GL_CLIP_DISTANCE0 + i) ? 1u << i : 0u;
    return planes;
}

void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

const ClipCase kClipCases[] = {
    {"VertexStageReturnsAClipDistance", R"(
struct V { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); v.clip = v.pos.x; return v; }
)",
        0x1},
    // The second component of the vector is the plane that cuts.
    {"VertexStageWritesTwoPlanesOfOneVector", R"(
float4 vsMain(uint id : SV_VertexID, out float2 clip : SV_ClipDistance0) : SV_Position
{
    float4 pos = quadCorner(id);
    clip = float2(1, pos.x);
    return pos;
}
)",
        0x3},
    // Distances in both registers, the cutting one in the second.
    {"VertexStageWritesBothClipRegisters", R"(
struct V { float4 pos : SV_Position; float4 a : SV_ClipDistance0; float2 b : SV_ClipDistance1; };
V vsMain(uint id : SV_VertexID)
{
    V v;
    v.pos = quadCorner(id);
    v.a = float4(1, 2, 3, 4);
    v.b = float2(5, v.pos.x);
    return v;
}
)",
        0x3f},
    // The left quad's vertices all have negative cull distances (x - 0.01);
    // the right one's do not, so it is drawn whole.
    {"VertexStageCullsByDistance", R"(
struct V { float4 pos : SV_Position; float cull : SV_CullDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); v.cull = v.pos.x - 0.01; return v; }
)",
        0x0},
    {"GeometryStageWritesTheClipDistance", R"(
struct V { float4 pos : SV_Position; };
struct G { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); return v; }
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<G> s)
{
    for (int i = 0; i < 3; ++i) {
        G g;
        g.pos = input[i].pos;
        g.clip = g.pos.x;
        s.Append(g);
    }
}
)",
        0x1, true},
    // The vertex stage writes the distance; the geometry stage takes the
    // structure and hands it on as it is.
    {"GeometryStageHandsOnTheVertexStagesClipDistance", R"(
struct V { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); v.clip = v.pos.x; return v; }
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<V> s)
{
    for (int i = 0; i < 3; ++i)
        s.Append(input[i]);
}
)",
        0x1, true},
    // The geometry stage reads the distances it is given (a parameter array
    // beside the positions; the cutting one second) and writes new ones of
    // its own.
    {"GeometryStageReadsClipDistanceParameters", R"(
struct V { float4 pos : SV_Position; float2 clip : SV_ClipDistance0; };
struct G { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); v.clip = float2(3, v.pos.x); return v; }
[maxvertexcount(3)]
void gsMain(triangle float4 pos[3] : SV_Position, triangle float2 clip[3] : SV_ClipDistance0,
    inout TriangleStream<G> s)
{
    for (int i = 0; i < 3; ++i) {
        G g;
        g.pos = pos[i];
        g.clip = clip[i].y - clip[i].x + 3;
        s.Append(g);
    }
}
)",
        0x1, true},
    // Distances in both registers reach the geometry stage each in its place:
    // only the one of the second register cuts.
    {"GeometryStageHandsOnDistancesOfBothRegisters", R"(
struct V { float4 pos : SV_Position; float2 a : SV_ClipDistance0; float b : SV_ClipDistance1; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); v.a = float2(1, 2); v.b = v.pos.x; return v; }
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<V> s)
{
    for (int i = 0; i < 3; ++i)
        s.Append(input[i]);
}
)",
        0x7, true},
    {"GeometryStageHandsOnACullDistance", R"(
struct V { float4 pos : SV_Position; float cull : SV_CullDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); v.cull = v.pos.x - 0.01; return v; }
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<V> s)
{
    for (int i = 0; i < 3; ++i)
        s.Append(input[i]);
}
)",
        0x0, true},
    {"DomainStageWritesTheClipDistance", R"(
struct V { float4 pos : POSITION; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
struct D { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); return v; }
PC constants(InputPatch<V, 3> p)
{
    PC c;
    c.edges[0] = c.edges[1] = c.edges[2] = 1;
    c.inside = 1;
    return c;
}
[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("constants")]
V hsMain(InputPatch<V, 3> p, uint i : SV_OutputControlPointID) { return p[i]; }
[domain("tri")]
D dsMain(PC c, float3 uvw : SV_DomainLocation, const OutputPatch<V, 3> p)
{
    D d;
    d.pos = uvw.x * p[0].pos + uvw.y * p[1].pos + uvw.z * p[2].pos;
    d.clip = d.pos.x;
    return d;
}
)",
        0x1, false, true},
    // A hull stage hands on the clip distances of its control points, read
    // from its input patch or written by itself, to the domain stage, which
    // interpolates them into its own.
    {"HullStageHandsOnTheVertexStagesClipDistance", R"(
struct V { float4 pos : POSITION; float clip : SV_ClipDistance0; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
struct D { float4 pos : SV_Position; float clip : SV_ClipDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); v.clip = v.pos.x; return v; }
PC constants(InputPatch<V, 3> p)
{
    PC c;
    c.edges[0] = c.edges[1] = c.edges[2] = 1;
    c.inside = 1;
    return c;
}
[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("constants")]
V hsMain(InputPatch<V, 3> p, uint i : SV_OutputControlPointID) { return p[i]; }
[domain("tri")]
D dsMain(PC c, float3 uvw : SV_DomainLocation, const OutputPatch<V, 3> p)
{
    D d;
    d.pos = uvw.x * p[0].pos + uvw.y * p[1].pos + uvw.z * p[2].pos;
    d.clip = uvw.x * p[0].clip + uvw.y * p[1].clip + uvw.z * p[2].clip;
    return d;
}
)",
        0x1, false, true},
    {"HullStageWritesAClipDistance", R"(
struct V { float4 pos : POSITION; };
struct H { float4 pos : POSITION; float2 clip : SV_ClipDistance0; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
struct D { float4 pos : SV_Position; float2 clip : SV_ClipDistance0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); return v; }
PC constants(InputPatch<V, 3> p)
{
    PC c;
    c.edges[0] = c.edges[1] = c.edges[2] = 1;
    c.inside = 1;
    return c;
}
[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("constants")]
H hsMain(InputPatch<V, 3> p, uint i : SV_OutputControlPointID)
{
    H h;
    h.pos = p[i].pos;
    h.clip = float2(1, p[i].pos.x);
    return h;
}
[domain("tri")]
D dsMain(PC c, float3 uvw : SV_DomainLocation, const OutputPatch<H, 3> p)
{
    D d;
    d.pos = uvw.x * p[0].pos + uvw.y * p[1].pos + uvw.z * p[2].pos;
    d.clip = uvw.x * p[0].clip + uvw.y * p[1].clip + uvw.z * p[2].clip;
    return d;
}
)",
        0x3, false, true},
    // Distances in both registers, the cutting one in the second, from a
    // domain stage that returns from two places.
    {"DomainStageWritesBothClipRegisters", R"(
struct V { float4 pos : POSITION; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
struct D { float4 pos : SV_Position; float2 a : SV_ClipDistance0; float b : SV_ClipDistance1; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = quadCorner(id); return v; }
PC constants(InputPatch<V, 3> p)
{
    PC c;
    c.edges[0] = c.edges[1] = c.edges[2] = 1;
    c.inside = 1;
    return c;
}
[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("constants")]
V hsMain(InputPatch<V, 3> p, uint i : SV_OutputControlPointID) { return p[i]; }
[domain("tri")]
D dsMain(PC c, float3 uvw : SV_DomainLocation, const OutputPatch<V, 3> p)
{
    D d;
    d.pos = uvw.x * p[0].pos + uvw.y * p[1].pos + uvw.z * p[2].pos;
    d.a = float2(1, 2);
    d.b = d.pos.x;
    if (d.pos.y > 2)
        return d;
    d.a.y = 3;
    return d;
}
)",
        0x7, false, true},
};

class ClipDistanceTest : public DrawTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipDistanceTest, NegativeDistancesLeaveTheLeftHalfUndrawn)
{
    const ClipCase& c = GetParam();
    const std::string source = std::string(quadsFunction) + c.source;
    auto v = makeShader<ID3D11VertexShader>(source.c_str(), "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
    auto p = makeShader<ID3D11PixelShader>(source.c_str(), "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    ASSERT_NE(v.get(), nullptr);
    ASSERT_NE(p.get(), nullptr);
    Com<ID3D11GeometryShader> g;
    Com<ID3D11HullShader> h;
    Com<ID3D11DomainShader> d;
    if (c.geometry) {
        g = makeShader<ID3D11GeometryShader>(source.c_str(), "gsMain", "gs_5_0", &ID3D11Device::CreateGeometryShader);
        ASSERT_NE(g.get(), nullptr);
    }
    if (c.tessellation) {
        h = makeShader<ID3D11HullShader>(source.c_str(), "hsMain", "hs_5_0", &ID3D11Device::CreateHullShader);
        d = makeShader<ID3D11DomainShader>(source.c_str(), "dsMain", "ds_5_0", &ID3D11Device::CreateDomainShader);
        ASSERT_NE(h.get(), nullptr);
        ASSERT_NE(d.get(), nullptr);
    }
    Target t = makeTarget(8, 8);
    bindTarget(t);
    clear(t);
    context->VSSetShader(v.get(), nullptr, 0);
    context->GSSetShader(g.get(), nullptr, 0);
    context->HSSetShader(h.get(), nullptr, 0);
    context->DSSetShader(d.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->IASetPrimitiveTopology(c.tessellation ? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
                                                   : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->Draw(12, 0);
    EXPECT_EQ(enabledPlanes(), c.planes);
    const uint32_t black = rgba(0, 0, 0), orange = rgba(255, 128, 0);
    for (UINT y : {1u, 6u}) {
        for (UINT x : {0u, 3u})
            EXPECT_TRUE(near(pixel(t, x, y), black))
                << "left (" << x << ", " << y << "): " << std::hex << pixel(t, x, y);
        for (UINT x : {4u, 7u})
            EXPECT_TRUE(near(pixel(t, x, y), orange))
                << "right (" << x << ", " << y << "): " << std::hex << pixel(t, x, y);
    }

    // The planes of one pipeline do not outlast it: the same quads from a
    // vertex stage that writes no distance are drawn whole.
    clear(t);
    context->GSSetShader(nullptr, nullptr, 0);
    context->HSSetShader(nullptr, nullptr, 0);
    context->DSSetShader(nullptr, nullptr, 0);
    const std::string plain = std::string(quadsFunction) + "float4 vsMain(uint id : SV_VertexID) : SV_Position { return quadCorner(id); }\n";
    auto whole = makeShader<ID3D11VertexShader>(plain.c_str(), "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
    ASSERT_NE(whole.get(), nullptr);
    context->VSSetShader(whole.get(), nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->Draw(12, 0);
    EXPECT_EQ(enabledPlanes(), 0u);
    for (UINT x : {0u, 3u, 4u, 7u})
        EXPECT_TRUE(near(pixel(t, x, 4), orange)) << "(" << x << ", 4): " << std::hex << pixel(t, x, 4);
}

INSTANTIATE_TEST_SUITE_P(Stages, ClipDistanceTest, ::testing::ValuesIn(kClipCases),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

} // namespace
