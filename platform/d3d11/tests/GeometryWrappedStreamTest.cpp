// A geometry stage's stream held in an array of one element or in
// structures of one member (nested) is the stream it holds: drawn through
// its whole path; what Direct3D's compiler refuses of such objects stays
// refused with a message.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <string>

namespace d3d11gl::test {
namespace {

// A full-screen triangle coloured (1, 0.5, 0); each geometry stage passes it
// on through its wrapped stream, setting blue to tell which drew.
const char* const wrappedPipeline = R"(
struct V { float4 pos : SV_Position; float4 colour : COLOR0; };
V vsMain(uint id : SV_VertexID)
{
    V o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
    o.colour = float4(1, 0.5, 0, 1);
    return o;
}
float4 psMain(V v) : SV_Target { return v.colour; }

struct Inner { TriangleStream<V> so; };
struct Outer { struct Inner s; };

[maxvertexcount(3)]
void gsNested(triangle V v[3], inout struct Outer vout[1])
{
    for (uint k = 0; k < 3; ++k) {
        V o = v[k];
        o.colour.b = 1;
        vout[0].s.so.Append(o);
    }
    vout[0].s.so.RestartStrip();
}

[maxvertexcount(3)]
void gsArrayOfOne(triangle V v[3], inout TriangleStream<V> vout[1])
{
    for (uint k = 0; k < 3; ++k) {
        V o = v[k];
        o.colour.b = 0.2;
        vout[0].Append(o);
    }
}

[maxvertexcount(3)]
void gsStructure(triangle V v[3], inout Inner vout)
{
    for (uint k = 0; k < 3; ++k) {
        V o = v[k];
        o.colour.b = 0.6;
        vout.so.Append(o);
    }
}
)";

// Draws each geometry entry of wrappedPipeline using the plain DrawTest set-up; it holds no state
// of its own.
class GeometryWrappedStreamTest : public DrawTest {};

TEST_F(GeometryWrappedStreamTest, StreamsHeldInObjectsOfOneElementAreDrawn)
{
    struct Row {
        const char* entry;
        uint32_t expected;
    };
    // Blue values 1, 0.2 and 0.6 become 255, 51 and 153 in the RGBA8 target. Green 0.5 (127.5) is
    // expected as 128, within EXPECT_PIXEL's tolerance of two steps. Each entry writes a different
    // blue, so the pixel shows which stage drew.
    const Row rows[] = {
        {"gsNested", rgba(255, 128, 255)},
        {"gsArrayOfOne", rgba(255, 128, 51)},
        {"gsStructure", rgba(255, 128, 153)},
    };
    // The vertex and pixel stages are shared by every row; only the geometry stage changes.
    auto v = makeShader<ID3D11VertexShader>(wrappedPipeline, "vsMain", "vs_5_0", &ID3D11Device::CreateVertexShader);
    auto p = makeShader<ID3D11PixelShader>(wrappedPipeline, "psMain", "ps_5_0", &ID3D11Device::CreatePixelShader);
    ASSERT_NE(v.get(), nullptr);
    ASSERT_NE(p.get(), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        auto g = makeShader<ID3D11GeometryShader>(
            wrappedPipeline, row.entry, "gs_5_0", &ID3D11Device::CreateGeometryShader);
        // Each row gets a fresh target cleared to opaque black. A row whose stage failed keeps
        // black and fails its pixel check instead of showing an earlier row's colour.
        Target t = makeTarget(8, 8);
        bindTarget(t);
        clear(t, 0, 0, 0, 1);
        // makeShader has already recorded any failed compile or creation. Skipping the draw keeps
        // the missing stage out of the pipeline.
        if (g.get()) {
            context->VSSetShader(v.get(), nullptr, 0);
            context->GSSetShader(g.get(), nullptr, 0);
            context->PSSetShader(p.get(), nullptr, 0);
            context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            context->Draw(3, 0);
            // Unbound so the next row, or a later test on the shared context, does not draw
            // through this stage.
            context->GSSetShader(nullptr, nullptr, 0);
        }
        // Pixel (4, 4) of the 8x8 target lies inside the full-screen triangle.
        EXPECT_PIXEL(pixel(t, 4, 4), row.expected);
    }
}

// Wrapped streams that must stay refused: a structure with a member beside its stream, a global
// holding a stream, a stream inside a structure under gs_4_0, and a wrapping structure passed
// whole to a function instead of through its path vout.so.
const RefusedStage kRefusedWrappedStreams[] = {
    {"StructureOfAStreamAndAnotherMember", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\nstruct S { TriangleStream<V> so; float4 val; };\n"
        "[maxvertexcount(4)]\nvoid main(inout S vout, point V vin[1]) {}",
        "(4,11): error: 'vout' : a geometry stage's output must be a PointStream, LineStream or TriangleStream"},
    {"GlobalOfAStructureHoldingAStream", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\nstruct S { TriangleStream<V> so; };\nS x;\n"
        "[maxvertexcount(4)]\nvoid main(inout TriangleStream<V> vout, point V vin[1]) {}",
        "(3,3): error: 'x': a 'S' holds a stream, which is only a geometry stage's parameter"},
    {"StructureHoldingAStreamBelowShaderModelFive", "gs_4_0",
        "struct V { float4 pos : SV_Position; };\nstruct S { TriangleStream<V> so; };\n"
        "[maxvertexcount(4)]\nvoid main(inout S vout[1], point V vin[1]) { vout[0].so.Append(vin[0]); }",
        "(4,19): error: 'vout': a stream inside a structure needs shader model 5 (gs_5_0)"},
    {"PartOfThePathPassedOn", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\nstruct S { TriangleStream<V> so; };\nvoid f(inout S s) {}\n"
        "[maxvertexcount(4)]\nvoid main(inout S vout, point V vin[1]) { f(vout); }",
        "(5,45): error: 'vout': the stream it holds is used only through its whole path, vout.so"},
};

class GeometryWrappedStreamRefusalTest : public ::testing::TestWithParam<RefusedStage> {};

TEST_P(GeometryWrappedStreamRefusalTest, IsRefusedWithItsMessage)
{
    const RefusedStage& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", c.target);
    // Any failing HRESULT passes here. The message substring, with its position where one is
    // given, identifies the rule that was broken.
    EXPECT_TRUE(FAILED(compiled.result));
    EXPECT_THAT(compiled.messages, ::testing::HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(Geometry, GeometryWrappedStreamRefusalTest,
    ::testing::ValuesIn(kRefusedWrappedStreams),
    [](const ::testing::TestParamInfo<RefusedStage>& info) { return std::string(info.param.name); });

} // namespace
} // namespace d3d11gl::test
