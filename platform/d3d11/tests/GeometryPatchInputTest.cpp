// A geometry stage that reads a patch, `InputPatch<V, N>`: compiled with its
// reflection, drawn from a list of patches of N control points where OpenGL
// has a primitive that groups N vertices in the same order, and otherwise
// refused at the draw with a message in the info queue, never drawn wrong.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace d3d11gl::test {
namespace {

// One compile-and-reflect case: a geometry stage's source, the D3D_PRIMITIVE value its reflection
// must report as its input primitive, and the semantic names its input signature must list, in any
// order.
struct ReflectedCase {
    const char* name;
    const char* source; // entry point main, gs_5_0
    // For a patch of N control points D3D_PRIMITIVE is 7 + N, so a patch of 8 gives 15, of 3 gives
    // 10 and of 2 gives 9. Plain arrays give the point, triangle or line-with-adjacency value (1,
    // 3, 6).
    UINT inputPrimitive; // D3D_PRIMITIVE
    // Names without their index: the member at COLOR0 is listed as "COLOR", since a signature
    // parameter keeps its semantic index apart from its name.
    std::vector<std::string> inputs;
};

// Lets gtest print a failing parameter by its name instead of its bytes.
void PrintTo(const ReflectedCase& c, std::ostream* out) { *out << c.name; }

// Three cases here are less obvious. ThreePatchesOfOneSize expects every patch's members in the
// one input signature. PatchWithTheLinePrimitiveOfItsSize expects `line` on a patch of 2 to
// reflect as a patch (9). PatchPassedToAFunction expects main's own patch (10), whatever keyword
// the helper's parameter carries. The last three cases run the same path with plain primitive
// arrays.
const ReflectedCase kReflected[] = {
    {"PatchOfEight",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(4)]\nvoid main(InputPatch<V, 8> vin) {}", 15,
        {"SV_Position"}},
    {"PatchOfThreeAppended",
        "struct V { float4 pos : SV_Position; float4 c : COLOR0; };\n[maxvertexcount(3)]\n"
        "void main(InputPatch<V, 3> p, inout TriangleStream<V> s)\n"
        "{ for (uint k = 0; k < 3; ++k) s.Append(p[k]); }",
        10, {"SV_Position", "COLOR"}},
    {"PatchOfEightReadPastSix",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(1)]\n"
        "void main(InputPatch<V, 8> p, inout PointStream<V> s) { s.Append(p[7]); }",
        15, {"SV_Position"}},
    {"PatchWithTheLinePrimitiveOfItsSize",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(4)]\nvoid main(line InputPatch<V, 2> vin) {}", 9,
        {"SV_Position"}},
    {"ThreePatchesOfOneSize",
        "struct A { float4 pos : SV_Position; };\nstruct B { float4 x : X; };\nstruct C { float4 y : Y; };\n"
        "[maxvertexcount(4)]\nvoid main(InputPatch<A, 3> a, InputPatch<B, 3> b, InputPatch<C, 3> c) {}",
        10, {"SV_Position", "X", "Y"}},
    {"PatchPassedToAFunction",
        "struct V { float4 pos : SV_Position; };\nfloat4 f(line InputPatch<V, 3> patch) { return patch[0].pos; }\n"
        "[maxvertexcount(1)]\nvoid main(InputPatch<V, 3> vin, inout PointStream<V> s)\n"
        "{ V o; o.pos = f(vin); s.Append(o); }",
        10, {"SV_Position"}},
    {"PointPrimitive",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(1)]\n"
        "void main(point V v[1], inout PointStream<V> s) { s.Append(v[0]); }",
        1, {"SV_Position"}},
    {"TrianglePrimitive",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(1)]\n"
        "void main(triangle V v[3], inout PointStream<V> s) { s.Append(v[2]); }",
        3, {"SV_Position"}},
    {"LineWithAdjacency",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(1)]\n"
        "void main(lineadj V v[4], inout PointStream<V> s) { s.Append(v[3]); }",
        6, {"SV_Position"}},
};

class GeometryPatchReflectionTest : public ::testing::TestWithParam<ReflectedCase> {};

TEST_P(GeometryPatchReflectionTest, CompilesAndReflectsItsInput)
{
    const ReflectedCase& c = GetParam();
    // Every case compiles for gs_5_0 with entry main; a failed compile stops the case and prints
    // the compiler's messages.
    Compiled compiled = compileHlsl(c.source, "main", "gs_5_0");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages;
    Com<ID3D11ShaderReflection> reflection;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(reflection.out())),
        S_OK);
    D3D11_SHADER_DESC desc{};
    ASSERT_EQ(reflection->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.InputPrimitive, c.inputPrimitive);
    std::vector<std::string> inputs;
    // Collects each input parameter's semantic name; a parameter that InputParameters counts but
    // GetInputParameterDesc cannot describe ends the case.
    for (UINT i = 0; i < desc.InputParameters; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC p{};
        ASSERT_EQ(reflection->GetInputParameterDesc(i, &p), S_OK);
        inputs.emplace_back(p.SemanticName);
    }
    EXPECT_THAT(inputs, ::testing::UnorderedElementsAreArray(c.inputs));
}

// The lambda names each instance after its case, so names must stay unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Geometry, GeometryPatchReflectionTest, ::testing::ValuesIn(kReflected),
    [](const ::testing::TestParamInfo<ReflectedCase>& info) { return std::string(info.param.name); });

// Each entry is a name, a target profile, a source with entry main, and a text the compiler's
// messages must contain. Where a "(line,column)" prefix is given it is matched too, so moving code
// within a source moves its expected position. PatchOfMoreThanThirtyTwo checks the upper end of
// the 1 to 32 range. PatchBelowShaderModelFive is the one case compiled for gs_4_0.
const RefusedStage kRefusedPatches[] = {
    {"PatchBelowShaderModelFive", "gs_4_0",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(4)]\nvoid main(InputPatch<V, 3> v) {}",
        "(3,11): error: 'main': an InputPatch input of a geometry stage needs shader model 5"},
    {"LinePrimitiveOnAPatchOfThree", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(4)]\nvoid main(line InputPatch<V, 3> v) {}",
        "(3,33): error: 'v': the primitive type 'line' takes 2 vertices, not the 3 control points of its InputPatch"},
    {"PatchesOfTwoSizes", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\nstruct W { float4 x : X; };\n[maxvertexcount(4)]\n"
        "void main(InputPatch<V, 8> v, InputPatch<W, 7> w) {}",
        "'w': every InputPatch input of a geometry stage holds as many control points as the first (8)"},
    {"PatchBesideAPrimitiveArray", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\nstruct W { float4 x : X; };\n[maxvertexcount(4)]\n"
        "void main(InputPatch<V, 3> v, triangle W w[3]) {}",
        "'w': a geometry stage that reads an InputPatch takes no primitive array beside it"},
    {"PatchWithoutAName", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(4)]\nvoid main(InputPatch<V, 3>) {}",
        "(3,11): error: 'InputPatch' : a geometry stage's InputPatch parameter needs a name"},
    {"ArrayOfPatches", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(4)]\nvoid main(InputPatch<V, 3> v[2]) {}",
        "(3,11): error: 'v' : a geometry stage's InputPatch parameter cannot be an array"},
    {"PatchOfMoreThanThirtyTwo", "gs_5_0",
        "struct V { float4 pos : SV_Position; };\n[maxvertexcount(4)]\nvoid main(InputPatch<V, 33> v) {}",
        "'v': a patch holds 1 to 32 control points, not 33"},
};

class GeometryPatchRefusalTest : public ::testing::TestWithParam<RefusedStage> {};

TEST_P(GeometryPatchRefusalTest, IsRefusedWithItsMessage)
{
    const RefusedStage& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", c.target);
    // FAILED accepts any failing HRESULT, so only the message text tells the cases apart.
    EXPECT_TRUE(FAILED(compiled.result));
    EXPECT_THAT(compiled.messages, ::testing::HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(Geometry, GeometryPatchRefusalTest, ::testing::ValuesIn(kRefusedPatches),
    [](const ::testing::TestParamInfo<RefusedStage>& info) { return std::string(info.param.name); });

// Each vertex carries its number. The geometry stage reads patches of N
// control points and, for the second patch only, covers the target with the
// numbers of that patch's first and last points and its primitive id.
const char* const patchPipeline = R"(
struct V { float4 pos : SV_Position; float n : TEXCOORD0; };
V vsMain(uint id : SV_VertexID)
{
    V o;
    o.pos = float4(0, 0, 0.5, 1);
    o.n = id;
    return o;
}
struct G { float4 pos : SV_Position; float4 c : COLOR0; };
[maxvertexcount(3)]
void gsMain(InputPatch<V, N> p, uint id : SV_PrimitiveID, inout TriangleStream<G> s)
{
    if (id != 1)
        return;
    const float2 corners[3] = { float2(-1, 1), float2(3, 1), float2(-1, -3) };
    for (uint k = 0; k < 3; ++k) {
        G g;
        g.pos = float4(corners[k], 0.5, 1);
        g.c = float4(p[0].n, p[N - 1].n, id, 1);
        s.Append(g);
    }
}
float4 psMain(G g) : SV_Target { return g.c; }
)";

// Draw tests that also hold the device's info queue, reached through its debug interface. A
// refused draw is then checked both by the message it leaves and by the target it leaves
// untouched.
class GeometryPatchDrawTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        Com<ID3D11Debug> debug;
        ASSERT_EQ(device->QueryInterface(__uuidof(ID3D11Debug), reinterpret_cast<void**>(debug.out())), S_OK);
        ASSERT_EQ(debug->QueryInterface(__uuidof(ID3D11InfoQueue), reinterpret_cast<void**>(queue.out())), S_OK);
        // Otherwise messages stored by earlier tests on the shared device would be read as this
        // test's.
        queue->ClearStoredMessages();
    }
    void TearDown() override
    {
        // queue stays empty where SetUp failed before obtaining it, hence the check.
        if (queue.get())
            queue->ClearStoredMessages();
    }

    // The float4 drawn at the centre with the geometry stage reading
    // patches of `points`, two of them drawn as `topology`.
    std::array<float, 4> drawn(UINT points, D3D11_PRIMITIVE_TOPOLOGY topology)
    {
        // The patch size goes into patchPipeline as the macro N, so the vertex, geometry and pixel
        // stages all compile from one source with one size.
        const std::string n = std::to_string(points);
        const D3D_SHADER_MACRO defines[] = {{"N", n.c_str()}, {nullptr, nullptr}};
        Compiled g = compileHlsl(patchPipeline, "gsMain", "gs_5_0", "test.hlsl", defines);
        EXPECT_EQ(g.result, S_OK) << g.messages;
        Com<ID3D11GeometryShader> geometry;
        if (g.result == S_OK) {
            EXPECT_EQ(device->CreateGeometryShader(g.data(), g.size(), nullptr, geometry.out()), S_OK);
        }
        Compiled v = compileHlsl(patchPipeline, "vsMain", "vs_5_0", "test.hlsl", defines);
        Compiled p = compileHlsl(patchPipeline, "psMain", "ps_5_0", "test.hlsl", defines);
        Com<ID3D11VertexShader> vertex;
        Com<ID3D11PixelShader> pixel;
        EXPECT_EQ(device->CreateVertexShader(v.data(), v.size(), nullptr, vertex.out()), S_OK);
        EXPECT_EQ(device->CreatePixelShader(p.data(), p.size(), nullptr, pixel.out()), S_OK);
        Target t = floatTarget(-5);
        // If any stage is missing, its failure is already recorded and the cleared centre (-5, -5,
        // -5, -5) is returned, the same as for a refused draw.
        if (!geometry.get() || !vertex.get() || !pixel.get())
            return centre(t);
        context->VSSetShader(vertex.get(), nullptr, 0);
        context->GSSetShader(geometry.get(), nullptr, 0);
        context->PSSetShader(pixel.get(), nullptr, 0);
        context->IASetPrimitiveTopology(topology);
        // Two patches are drawn. Vertices 0 to N - 1 form primitive 0, which the geometry stage
        // drops; vertices N to 2N - 1 form primitive 1. For points 3 the centre becomes (3, 5, 1,
        // 1).
        context->Draw(2 * points, 0);
        // Unbinding keeps this geometry stage out of later draws on the shared context.
        context->GSSetShader(nullptr, nullptr, 0);
        return centre(t);
    }

    std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (UINT64 i = 0; i < queue->GetNumStoredMessages(); ++i) {
            SIZE_T length = 0;
            EXPECT_EQ(queue->GetMessage(i, nullptr, &length), S_OK);
            // The first call only asks for the size. Storage is rounded up to whole 8-byte words
            // so the D3D11_MESSAGE placed in it is aligned; for example a length of 61 bytes gives
            // 8 words.
            std::vector<uint64_t> storage((length + 7) / 8);
            auto* message = reinterpret_cast<D3D11_MESSAGE*>(storage.data());
            EXPECT_EQ(queue->GetMessage(i, message, &length), S_OK);
            // pDescription points into storage, so it is copied into a string before storage is
            // freed.
            out.emplace_back(message->pDescription);
        }
        return out;
    }

    // Obtained in SetUp; messages() relies on it.
    Com<ID3D11InfoQueue> queue;
};

// The patch-list topologies run one after another from 1 to 32 control points. So patchList(4) is
// 1_CONTROL_POINT_PATCHLIST + 3, the four-point list, and points outside 1 to 32 give no patch
// list.
D3D11_PRIMITIVE_TOPOLOGY patchList(UINT points)
{
    return D3D11_PRIMITIVE_TOPOLOGY(D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST + points - 1);
}

// Where an OpenGL primitive groups as many vertices in the same order, the
// second patch holds vertices N to 2N - 1 and is primitive 1.
TEST_F(GeometryPatchDrawTest, PatchesOfAPrimitiveSizeAreDrawnInOrder)
{
    // 1, 2, 3, 4 and 6 are the vertex counts of OpenGL's points, lines, triangles, lines with
    // adjacency and triangles with adjacency. Patches of 6 expect (6, 11, 1, 1).
    for (UINT points : {1u, 2u, 3u, 4u, 6u}) {
        SCOPED_TRACE("patches of " + std::to_string(points));
        EXPECT_EQ(drawn(points, patchList(points)), (std::array<float, 4>{float(points), float(2 * points - 1), 1, 1}));
        EXPECT_THAT(messages(), ::testing::IsEmpty());
        // messages() reads every stored message, so each size must start with an empty queue.
        queue->ClearStoredMessages();
    }
}

// OpenGL draws no other patch without tessellation stages, and a patch
// stage takes no list of another topology: nothing is drawn, and the info
// queue says why.
TEST_F(GeometryPatchDrawTest, DrawsOpenGLCannotMakeAreRefusedWithAMessage)
{
    struct Refused {
        UINT points;
        D3D11_PRIMITIVE_TOPOLOGY topology;
        const char* message;
    };
    // Patches of 5 and 8 have no OpenGL primitive of that many vertices. The last two entries pair
    // a stage reading patches of 3 with a topology that is not a three-point patch list: one is a
    // triangle list, the other a list of four-point patches.
    const Refused refused[] = {
        {5, patchList(5), "OpenGL cannot give a geometry stage patches of 5 control points"},
        {8, patchList(8), "OpenGL cannot give a geometry stage patches of 8 control points"},
        {3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, "the geometry stage reads patches of 3 control points; the "
                                                   "primitive topology is not a list of them"},
        {3, patchList(4), "the primitive topology is not a list of them"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message);
        // A refused draw must leave the whole cleared value at the centre, with no partial draw.
        EXPECT_EQ(drawn(r.points, r.topology), (std::array<float, 4>{-5, -5, -5, -5}));
        // Exactly one message per refused draw, matched by substring.
        EXPECT_THAT(messages(), ::testing::ElementsAre(::testing::HasSubstr(r.message)));
        queue->ClearStoredMessages();
    }
}

// Without a stage that takes them, a list of patches and a topology the
// layer has no OpenGL mode for are refused the same way.
TEST_F(GeometryPatchDrawTest, TopologiesNoStageTakesAreRefusedWithAMessage)
{
    struct Refused {
        D3D11_PRIMITIVE_TOPOLOGY topology;
        const char* message;
    };
    // No geometry stage is bound in this test, because SetUp clears the context state. The patch
    // list therefore has no stage to read it.
    const Refused refused[] = {
        {patchList(3), "a list of patches needs tessellation stages or a geometry stage that reads patches"},
        {D3D11_PRIMITIVE_TOPOLOGY(10) /* line list with adjacency */, "the primitive topology 10 is not one this layer draws"},
        {D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED, "the primitive topology 0 is not one this layer draws"},
    };
    Com<ID3D11PixelShader> p = ps("float4 main(float4 p : SV_Position) : SV_Target { return 1; }");
    ASSERT_NE(p.get(), nullptr);
    Com<ID3D11VertexShader> v = vs(fullScreenVs);
    ASSERT_NE(v.get(), nullptr);
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message);
        Target t = floatTarget(-5);
        context->VSSetShader(v.get(), nullptr, 0);
        context->PSSetShader(p.get(), nullptr, 0);
        context->IASetPrimitiveTopology(r.topology);
        // Three vertices form the full-screen triangle, which would cover the centre if the draw
        // went through.
        context->Draw(3, 0);
        EXPECT_EQ(centre(t), (std::array<float, 4>{-5, -5, -5, -5}));
        EXPECT_THAT(messages(), ::testing::ElementsAre(::testing::HasSubstr(r.message)));
        queue->ClearStoredMessages();
    }
}

} // namespace
} // namespace d3d11gl::test
