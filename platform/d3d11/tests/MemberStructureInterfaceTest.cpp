// A stage's input or output structure whose member structure mixes a system
// value with other semantics (`struct { float4 t : TEXCOORD0; float4 p :
// SV_Position; } m;`), as Direct3D takes it: the system value is the
// stage's, the others link to the next stage by their semantics, whichever
// stage declares it.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <ostream>
#include <string>

using namespace d3d11gl::test;

namespace {

// Checks, for four HLSL programs, that when a stage's input or output struct nests a member
// structure mixing SV_Position with TEXCOORD0, the TEXCOORD0 value still reaches the pixel shader.
// Each case is prefixed with cornerOfFunction and built by makeStages, with a geometry stage when
// `geometry` is set. It is then drawn without buffers into a float target from floatTarget(-1),
// and the centre pixel must read (1, 2, 3, 4).
struct MemberCase {
    const char* name;
    const char* source; // vsMain, psMain, and gsMain when `geometry`
    bool geometry = false;
};

void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.name; }

// The nested member sits on the vertex output, pixel input, geometry stream element and geometry
// input in turn; in three cases its member order differs from the neighbouring stage's, so only
// semantic matching lines them up.
const MemberCase kMemberCases[] = {
    {"VertexStageOutput", R"(
struct Out { struct { float4 texcoord : TEXCOORD0; float4 pos : SV_Position; } m; };
void vsMain(uint id : SV_VertexID, out Out o) { o.m.pos = cornerOf(id); o.m.texcoord = float4(1, 2, 3, 4); }
float4 psMain(float4 pos : SV_Position, float4 t : TEXCOORD0) : SV_Target { return t; }
)"},
    {"PixelStageInput", R"(
struct V { float4 pos : SV_Position; float4 t : TEXCOORD0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = cornerOf(id); v.t = float4(1, 2, 3, 4); return v; }
struct In { struct { float4 pos : SV_Position; float4 t : TEXCOORD0; } m; };
float4 psMain(In i) : SV_Target { return i.m.t + float4(0, 0, 0, i.m.pos.z - 0.5); }
)"},
    {"GeometryStageStream", R"(
struct P { float4 pos : SV_Position; };
P vsMain(uint id : SV_VertexID) { P p; p.pos = cornerOf(id); return p; }
struct G { struct { float4 t : TEXCOORD0; float4 pos : SV_Position; } m; };
[maxvertexcount(3)]
void gsMain(triangle P input[3], inout TriangleStream<G> s)
{
    for (uint k = 0; k < 3; ++k) {
        G g;
        g.m.pos = input[k].pos;
        g.m.t = float4(1, 2, 3, 4);
        s.Append(g);
    }
}
float4 psMain(float4 pos : SV_Position, float4 t : TEXCOORD0) : SV_Target { return t; }
)",
        true},
    {"GeometryStageInput", R"(
struct V { float4 pos : SV_Position; float4 t : TEXCOORD0; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = cornerOf(id); v.t = float4(1, 2, 3, 4); return v; }
struct In { struct { float4 t : TEXCOORD0; float4 pos : SV_Position; } m; };
[maxvertexcount(3)]
void gsMain(triangle In input[3], inout TriangleStream<V> s)
{
    for (uint k = 0; k < 3; ++k) {
        V v;
        v.pos = input[k].m.pos;
        v.t = input[k].m.t;
        s.Append(v);
    }
}
float4 psMain(float4 pos : SV_Position, float4 t : TEXCOORD0) : SV_Target { return t; }
)",
        true},
};

class MemberStructureInterfaceTest : public DrawTest, public ::testing::WithParamInterface<MemberCase> {};

// In PixelStageInput the expected w of 4 also requires i.m.pos.z to be 0.5, since psMain adds z
// minus 0.5 to it.
TEST_P(MemberStructureInterfaceTest, LinksTheMembersBesideTheSystemValue)
{
    const MemberCase& c = GetParam();
    const std::string source = std::string(cornerOfFunction) + c.source;
    auto [v, p, g, complete] = makeStages(source, c.geometry);
    // An incomplete set of stages stops the case before anything is drawn.
    ASSERT_TRUE(complete);
    Target t = floatTarget(-1);
    // The geometry shader is bound here because drawBufferless takes only the vertex and pixel
    // shaders.
    context->GSSetShader(g.get(), nullptr, 0);
    drawBufferless(v.get(), p.get());
    EXPECT_EQ(centre(t), (std::array<float, 4>{1, 2, 3, 4}));
}

// The lambda names each instance after its case, as PrintTo does for printed parameters.
INSTANTIATE_TEST_SUITE_P(Stages, MemberStructureInterfaceTest, ::testing::ValuesIn(kMemberCases),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return std::string(info.param.name); });

} // namespace
