/*
 * Checks that D3DReflect, run over HLSL built by compileHlsl, reports constant-buffer packing,
 * default values, used flags, bound registers and signature elements as Direct3D gives them. The
 * helper reflect() copies everything a test needs out of an ID3D11ShaderReflection into the plain
 * containers of Reflected and releases the interface, so tests compare maps and vectors instead of
 * calling the interface. ReflectionTest compiles one shared pixel shader once per suite and frees
 * its snapshot at suite teardown. The parameterized suites feed tables of case structures through
 * compile, reflect and compare, and their PrintTo overloads name each case in gtest output. Tests
 * that query the interface directly release it themselves.
 */
#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>

using namespace d3d11gl::test;

namespace {

// One reflected constant-buffer variable: start offset and size in bytes within its buffer, its
// type description, and a copy of its default bytes. defaultValue stays empty and hasDefault false
// when the variable has no initializer.
struct Variable {
    UINT offset = 0, size = 0;
    D3D11_SHADER_TYPE_DESC type{};
    std::vector<uint8_t> defaultValue;
    bool hasDefault = false;
};

// One reflected constant buffer: its total size in bytes and its variables by name. Because
// std::map sorts by name, order keeps the sequence in which reflection listed the variables, which
// tests compare against declaration order.
struct Buffer {
    UINT size = 0;
    std::vector<std::string> order;
    std::map<std::string, Variable> variables;
};

// Snapshot of one compiled shader. resources and resourceNames share indices, and tests read names
// from resourceNames rather than from the Name pointer kept in each stored bind desc. inputs,
// outputs and patch hold (semantic name, semantic index) pairs, and inputSystemValues is indexed
// like inputs.
struct Reflected {
    D3D11_SHADER_DESC desc{};
    std::map<std::string, Buffer> buffers;
    std::vector<D3D11_SHADER_INPUT_BIND_DESC> resources;
    std::vector<std::string> resourceNames;
    std::vector<std::pair<std::string, UINT>> inputs, outputs, patch;
    std::vector<D3D_NAME> inputSystemValues;
};

// Walks the reflection in a fixed order: shader desc, then each constant buffer and its variables,
// then bound resources, then input, output and patch-constant signatures. On any failed check it
// records a gtest failure and keeps going, so the snapshot may be partial.
Reflected reflect(const Compiled& c)
{
    Reflected r;
    ID3D11ShaderReflection* refl = nullptr;
    // EXPECT rather than ASSERT because gtest's ASSERT macros return void and this function
    // returns a value; a failed reflect leaves refl null and yields an empty snapshot.
    EXPECT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    if (!refl)
        return r;
    refl->GetDesc(&r.desc);
    for (UINT i = 0; i < r.desc.ConstantBuffers; ++i) {
        ID3D11ShaderReflectionConstantBuffer* cb = refl->GetConstantBufferByIndex(i);
        D3D11_SHADER_BUFFER_DESC bd{};
        EXPECT_EQ(cb->GetDesc(&bd), S_OK);
        // Buffers are keyed by their reflected name, so loose globals appear under "$Globals" as
        // the tests expect.
        Buffer& b = r.buffers[bd.Name];
        b.size = bd.Size;
        for (UINT v = 0; v < bd.Variables; ++v) {
            D3D11_SHADER_VARIABLE_DESC vd{};
            EXPECT_EQ(cb->GetVariableByIndex(v)->GetDesc(&vd), S_OK);
            // Taking the map entry first and filling it after means a repeated name would
            // overwrite one entry while order still gets both names.
            Variable& var = b.variables[vd.Name];
            b.order.push_back(vd.Name);
            var.offset = vd.StartOffset;
            var.size = vd.Size;
            cb->GetVariableByIndex(v)->GetType()->GetDesc(&var.type);
            // hasDefault follows the pointer alone. When it is set, exactly Size bytes are copied,
            // so a float2 default yields 8 bytes and a bool3 default yields 12.
            var.hasDefault = vd.DefaultValue != nullptr;
            if (vd.DefaultValue)
                var.defaultValue.assign(static_cast<uint8_t*>(vd.DefaultValue), static_cast<uint8_t*>(vd.DefaultValue) + vd.Size);
        }
    }
    for (UINT i = 0; i < r.desc.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC bd{};
        EXPECT_EQ(refl->GetResourceBindingDesc(i, &bd), S_OK);
        r.resourceNames.push_back(bd.Name);
        r.resources.push_back(bd);
    }
    // p is reused by all three signature loops. Each loop ends at the reported count or at the
    // first call that does not return S_OK, whichever comes first.
    D3D11_SIGNATURE_PARAMETER_DESC p{};
    for (UINT i = 0; i < r.desc.InputParameters && refl->GetInputParameterDesc(i, &p) == S_OK; ++i) {
        r.inputs.emplace_back(p.SemanticName, p.SemanticIndex);
        r.inputSystemValues.push_back(p.SystemValueType);
    }
    for (UINT i = 0; i < r.desc.OutputParameters && refl->GetOutputParameterDesc(i, &p) == S_OK; ++i)
        r.outputs.emplace_back(p.SemanticName, p.SemanticIndex);
    for (UINT i = 0; i < r.desc.PatchConstantParameters && refl->GetPatchConstantParameterDesc(i, &p) == S_OK; ++i)
        r.patch.emplace_back(p.SemanticName, p.SemanticIndex);
    // An out-of-range index must still return an object that can be called, and its GetDesc must
    // fail with E_FAIL. The index 99 lies past the buffers of the shaders reflected here.
    EXPECT_EQ(refl->GetConstantBufferByIndex(99)->GetDesc(nullptr), E_FAIL);
    refl->Release();
    return r;
}

// Reads the 4-byte float at offset through memcpy, so the offset need not be aligned. The caller
// must make sure offset + 4 is within the vector, since nothing here checks it.
float floatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float f = 0;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

// Shared shader for the ReflectionTest fixture: a named cbuffer at b1, loose globals (some
// initialized), several texture dimensions at fixed t registers and a sampler at s1. main reads
// every one of them, and the expected offsets in the tests below follow from these declarations.
const char* const packedShader = R"(
cbuffer Material : register(b1)
{
    float3 colors[3];
    float afterArray;
    float3x2 m32;
    float afterMatrix;
    float2x4 m24;
    row_major float3x4 rm;
    uint last;
};
float gScale = 2.0;
float2 gOffset = float2(1, -2);
float gArray[2];
float gAfter;
float4x4 gWorld;
bool3 gFlags = bool3(true, false, true);
min16float gHalf;
Texture2D<float4> diffuse : register(t0);
TextureCube env : register(t2);
Texture2DMS<float4> msTex : register(t3);
TextureCubeArray cubes : register(t4);
Buffer<float4> typed : register(t5);
SamplerState linearSampler : register(s1);
float4 main(float4 pos : SV_Position, float2 uv : TexCoord0, float4 tint : Color1) : SV_Target
{
    float4 sum = diffuse.Sample(linearSampler, uv) + env.Sample(linearSampler, pos.xyz) + msTex.Load(int2(0, 0), 0)
        + cubes.Sample(linearSampler, float4(pos.xyz, 0)) + typed.Load(0);
    sum += colors[2].xyzz * afterArray + m32[2].xyxy + afterMatrix + m24[1] + rm[2] + last;
    sum += gScale * gOffset.xyxy + gArray[1] + gAfter + gWorld[0] + (gFlags.x ? 1 : 0) + gHalf;
    return sum * tint;
}
)";

class ReflectionTest : public ::testing::Test {
protected:
    // Compiles and reflects once for every TEST_F of the fixture. reflect() copies what it needs,
    // so the Compiled object can go out of scope when this returns.
    static void SetUpTestSuite()
    {
        Compiled c = compileHlsl(packedShader, "main", "ps_5_0");
        ASSERT_EQ(c.result, S_OK) << c.messages;
        shader = new Reflected(reflect(c));
    }
    // Pairs with the new in SetUpTestSuite; shader is owned by the fixture for the suite's
    // lifetime.
    static void TearDownTestSuite() { delete shader; }
    static Reflected* shader;
};

Reflected* ReflectionTest::shader = nullptr;

TEST_F(ReflectionTest, NamedBufferFollowsDirect3DPacking)
{
    // Each array element and each matrix column or row starts a 16-byte register, and a scalar
    // fills the rest of the last register when it fits. The expectations below trace this through
    // the Material cbuffer.
    const Buffer& b = shader->buffers.at("Material");
    EXPECT_EQ(b.variables.at("colors").offset, 0u);
    // float3 colors[3] takes two full registers plus 12 bytes of the third: 16 + 16 + 12 = 44,
    // which leaves 4 bytes for afterArray at 44.
    EXPECT_EQ(b.variables.at("colors").size, 44u);
    EXPECT_EQ(b.variables.at("colors").type.Elements, 3u);
    EXPECT_EQ(b.variables.at("afterArray").offset, 44u);
    // float3x2 is column-major by default, so two columns of three floats give 16 + 12 = 28 bytes
    // at 48, and afterMatrix fits at 76.
    EXPECT_EQ(b.variables.at("m32").offset, 48u);
    EXPECT_EQ(b.variables.at("m32").size, 28u);
    EXPECT_EQ(b.variables.at("m32").type.Rows, 3u);
    EXPECT_EQ(b.variables.at("m32").type.Columns, 2u);
    EXPECT_EQ(b.variables.at("afterMatrix").offset, 76u);
    // float2x4 column-major has four columns of two floats: 3 * 16 + 8 = 56 bytes at 80, ending at
    // 136.
    EXPECT_EQ(b.variables.at("m24").offset, 80u);
    EXPECT_EQ(b.variables.at("m24").size, 56u);
    // The row_major float3x4 starts a fresh register after 136 and takes three full rows: 144 + 48
    // = 192, where last begins.
    EXPECT_EQ(b.variables.at("rm").offset, 144u);
    EXPECT_EQ(b.variables.at("rm").size, 48u);
    EXPECT_EQ(b.variables.at("last").offset, 192u);
    // last ends at 196, and the buffer size rounds up to the next multiple of 16.
    EXPECT_EQ(b.size, 208u);
    // Reflection must list variables in declaration order, which the sorted map alone would not
    // show.
    EXPECT_EQ((std::vector<std::string>{"colors", "afterArray", "m32", "afterMatrix", "m24", "rm", "last"}), b.order);
}

TEST_F(ReflectionTest, GlobalsFormTheGlobalsBufferWithTypes)
{
    // gScale sits at 0 and gOffset packs at 4, because a float2 fits in the 12 bytes left in
    // register 0.
    const Buffer& g = shader->buffers.at("$Globals");
    EXPECT_EQ(g.variables.at("gScale").offset, 0u);
    EXPECT_EQ(g.variables.at("gOffset").offset, 4u);
    // An array element always starts a register, so gArray begins at 16 and takes 16 + 4 = 20
    // bytes. gAfter then fits at 36, and gWorld starts a fresh register at 48.
    EXPECT_EQ(g.variables.at("gArray").offset, 16u);
    EXPECT_EQ(g.variables.at("gArray").size, 20u);
    EXPECT_EQ(g.variables.at("gAfter").offset, 36u);
    EXPECT_EQ(g.variables.at("gWorld").offset, 48u);
    EXPECT_EQ(g.variables.at("gWorld").type.Type, D3D_SVT_FLOAT);
    EXPECT_EQ(g.variables.at("gWorld").type.Rows, 4u);
    EXPECT_EQ(g.variables.at("gFlags").type.Type, D3D_SVT_BOOL);
    EXPECT_EQ(g.variables.at("gFlags").type.Columns, 3u);
    EXPECT_EQ(g.variables.at("gHalf").type.Type, D3D_SVT_MIN16FLOAT);
    // The globals block is rounded up to whole 16-byte registers like any cbuffer.
    EXPECT_EQ(g.size % 16, 0u);
}

TEST_F(ReflectionTest, DefaultValuesComeFromInitializers)
{
    const Buffer& g = shader->buffers.at("$Globals");
    ASSERT_TRUE(g.variables.at("gScale").hasDefault);
    EXPECT_FLOAT_EQ(floatAt(g.variables.at("gScale").defaultValue, 0), 2.0f);
    ASSERT_TRUE(g.variables.at("gOffset").hasDefault);
    EXPECT_FLOAT_EQ(floatAt(g.variables.at("gOffset").defaultValue, 0), 1.0f);
    EXPECT_FLOAT_EQ(floatAt(g.variables.at("gOffset").defaultValue, 4), -2.0f);
    ASSERT_TRUE(g.variables.at("gFlags").hasDefault);
    // Each bool component takes 4 bytes, so bool3(true, false, true) gives 12 bytes with 1, 0 and
    // 1 at byte offsets 0, 4 and 8.
    std::vector<uint8_t> flags = g.variables.at("gFlags").defaultValue;
    ASSERT_EQ(flags.size(), 12u);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[4], 0);
    EXPECT_EQ(flags[8], 1);
    // Without an initializer there are no default bytes at all, not a zeroed buffer.
    EXPECT_FALSE(g.variables.at("gAfter").hasDefault);
}

// Every declarator of a member line is a member with its own offset and
// its own default value, or none.
TEST(ReflectionDefaultTest, EachDeclaratorOfAMemberLineHasItsDefault)
{
    // Six declarators on three member lines. Each gets its own offset and its own default, or none
    // when only another declarator of the same line is initialized.
    Compiled c = compileHlsl("cbuffer C { float y = 7, z = 8; float a = 1, b; float2 d, e = float2(3, 4); };\n"
                             "float4 main() : SV_Target { return float4(y + z, a + b, d + e); }",
        "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    Reflected r = reflect(c);
    const Buffer& b = r.buffers.at("C");
    const std::vector<std::string> order = {"y", "z", "a", "b", "d", "e"};
    EXPECT_EQ(b.order, order);
    // Scalars pack 4 bytes apart from 0 to 12. d fills register 1 from 16, and e, a float2, still
    // fits at 24 in the same register.
    const UINT offsets[] = {0, 4, 8, 12, 16, 24};
    for (size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(b.variables.at(order[k]).offset, offsets[k]) << order[k];
    ASSERT_TRUE(b.variables.at("z").hasDefault);
    EXPECT_FLOAT_EQ(floatAt(b.variables.at("z").defaultValue, 0), 8.0f);
    ASSERT_TRUE(b.variables.at("a").hasDefault);
    EXPECT_FLOAT_EQ(floatAt(b.variables.at("a").defaultValue, 0), 1.0f);
    EXPECT_FALSE(b.variables.at("b").hasDefault);
    EXPECT_FALSE(b.variables.at("d").hasDefault);
    ASSERT_TRUE(b.variables.at("e").hasDefault);
    // The byte offset 4 selects e's second component, from float2(3, 4).
    EXPECT_FLOAT_EQ(floatAt(b.variables.at("e").defaultValue, 4), 4.0f);
}

// A variable the stage reads is flagged D3D_SVF_USED; one it never reads is not.
TEST(ReflectionFlagsTest, VariablesTheStageReadsAreUsed)
{
    // b is read only by Unused, which main never calls, so b must not count as used. d is never
    // read, while a, c and e are read by main.
    Compiled c = compileHlsl("cbuffer C { float a; float b; float4 c; };\nfloat d; float e;\n"
                             "float Unused() { return b; }\n"
                             "float4 main() : SV_Target { return a + c + e; }",
        "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    ID3D11ShaderReflection* refl = nullptr;
    ASSERT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    const struct {
        const char* buffer;
        const char* name;
        bool used;
    } rows[] = {{"C", "a", true}, {"C", "b", false}, {"C", "c", true}, {"$Globals", "d", false}, {"$Globals", "e", true}};
    for (const auto& row : rows) {
        D3D11_SHADER_VARIABLE_DESC vd{};
        // Buffer and variable are looked up by name, and both lookups must succeed for every row
        // for GetDesc to return S_OK.
        ASSERT_EQ(refl->GetConstantBufferByName(row.buffer)->GetVariableByName(row.name)->GetDesc(&vd), S_OK) << row.name;
        EXPECT_EQ((vd.uFlags & D3D_SVF_USED) != 0, row.used) << row.name;
    }
    refl->Release();
}

TEST_F(ReflectionTest, BoundResourcesCarryRegistersAndDimensions)
{
    // Rebuilds a name-to-desc map from the two parallel vectors of the shared snapshot.
    std::map<std::string, D3D11_SHADER_INPUT_BIND_DESC> byName;
    for (size_t i = 0; i < shader->resources.size(); ++i)
        byName[shader->resourceNames[i]] = shader->resources[i];
    EXPECT_EQ(byName.at("diffuse").Type, D3D_SIT_TEXTURE);
    EXPECT_EQ(byName.at("diffuse").Dimension, D3D_SRV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(byName.at("env").BindPoint, 2u);
    EXPECT_EQ(byName.at("env").Dimension, D3D_SRV_DIMENSION_TEXTURECUBE);
    EXPECT_EQ(byName.at("msTex").Dimension, D3D_SRV_DIMENSION_TEXTURE2DMS);
    EXPECT_EQ(byName.at("cubes").Dimension, D3D_SRV_DIMENSION_TEXTURECUBEARRAY);
    EXPECT_EQ(byName.at("typed").Dimension, D3D_SRV_DIMENSION_BUFFER);
    EXPECT_EQ(byName.at("linearSampler").Type, D3D_SIT_SAMPLER);
    EXPECT_EQ(byName.at("linearSampler").BindPoint, 1u);
    EXPECT_EQ(byName.at("Material").Type, D3D_SIT_CBUFFER);
    // Material is explicitly at b1, which leaves b0 free for the globals block checked next.
    EXPECT_EQ(byName.at("Material").BindPoint, 1u);
    // The global block takes the first b register that no cbuffer claims.
    EXPECT_EQ(byName.at("$Globals").BindPoint, 0u);
}

TEST_F(ReflectionTest, SignatureKeepsSemanticSpellingAndIndex)
{
    // main declares three inputs: SV_Position, TexCoord0 and Color1.
    ASSERT_EQ(shader->inputs.size(), 3u);
    std::vector<std::pair<std::string, UINT>> user;
    // Keeps only inputs that carry no system value, so the position element is left out without
    // depending on its spelling.
    for (size_t i = 0; i < shader->inputs.size(); ++i)
        if (shader->inputSystemValues[i] == D3D_NAME_UNDEFINED)
            user.push_back(shader->inputs[i]);
    // The semantic keeps its spelling as written, and a trailing number moves into the index:
    // TexCoord0 becomes ("TexCoord", 0) and Color1 becomes ("Color", 1).
    EXPECT_EQ(user, (std::vector<std::pair<std::string, UINT>>{{"TexCoord", 0}, {"Color", 1}}));
    ASSERT_EQ(shader->outputs.size(), 1u);
    EXPECT_EQ(shader->outputs[0].first, "SV_Target");
}

// The input patch's size comes from whatever the control points carry: a
// user semantic, or only the position as a system value.
class ReflectionHullTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReflectionHullTest, HullAndDomainShadersReportControlPointsAndPatchConstants)
{
    // CP_POS expands to the test parameter, so the same hull and domain sources run once with a
    // user semantic and once with SV_Position on the control points.
    const std::string semantic = std::string("#define CP_POS ") + GetParam() + "\n";
    const std::string hull = semantic + R"(
struct VSOut { float4 pos : CP_POS; };
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; float3 centre : CENTRE; };
Patch patchMain(InputPatch<VSOut, 3> ip) { Patch p; p.edges[0] = p.edges[1] = p.edges[2] = 2; p.inside = 2; p.centre = ip[0].pos.xyz; return p; }
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)] [patchconstantfunc("patchMain")]
VSOut main(InputPatch<VSOut, 3> ip, uint id : SV_OutputControlPointID) { return ip[id]; }
)";
    Compiled c = compileHlsl(hull, "main", "hs_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    Reflected r = reflect(c);
    // The three control points come from the InputPatch<VSOut, 3> parameter and
    // outputcontrolpoints(3).
    EXPECT_EQ(r.desc.cControlPoints, 3u);
    bool hasCentre = false;
    // The patch-constant signature must include the user semantic CENTRE next to the tessellation
    // factors.
    for (auto& [name, index] : r.patch)
        hasCentre = hasCentre || name == "CENTRE";
    EXPECT_TRUE(hasCentre);

    const std::string domain = semantic + R"(
struct CP { float4 pos : CP_POS; };
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
[domain("tri")]
float4 main(Patch p, float3 bary : SV_DomainLocation, const OutputPatch<CP, 3> tri) : SV_Position
{ return tri[0].pos * bary.x + tri[1].pos * bary.y + tri[2].pos * bary.z; }
)";
    Compiled d = compileHlsl(domain, "main", "ds_5_0");
    ASSERT_EQ(d.result, S_OK) << d.messages;
    // For a domain stage the control-point count comes from OutputPatch<CP, 3>.
    EXPECT_EQ(reflect(d).desc.cControlPoints, 3u);
}

INSTANTIATE_TEST_SUITE_P(Semantics, ReflectionHullTest, ::testing::Values("POSITION", "SV_Position"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Drops every element whose semantic begins with "SV_". The test is case sensitive, so a
// lower-case "sv_" spelling would be kept.
std::vector<std::pair<std::string, UINT>> userSemantics(const std::vector<std::pair<std::string, UINT>>& all)
{
    std::vector<std::pair<std::string, UINT>> user;
    for (const auto& e : all)
        if (e.first.rfind("SV_", 0) != 0)
            user.push_back(e);
    return user;
}

// Direct3D lists every parameter an entry point declares, read or not.
TEST(ReflectionSignatureTest, KeepsDeclaredButUnreadParameters)
{
    // colour is declared but never read, yet it must still appear after TEXCOORD0 in the input
    // list.
    Compiled pixel = compileHlsl(R"(
struct PSIn { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
float4 main(PSIn i) : SV_Target { return float4(i.uv, 0, 1); })",
        "main", "ps_5_0");
    ASSERT_EQ(pixel.result, S_OK) << pixel.messages;
    EXPECT_EQ(userSemantics(reflect(pixel).inputs), (std::vector<std::pair<std::string, UINT>>{{"TEXCOORD", 0}, {"COLOR", 0}}));

    // A pixel stage with no parameters has no user inputs.
    Compiled constant = compileHlsl("float4 main() : SV_Target { return float4(1, 0, 0, 1); }", "main", "ps_5_0");
    ASSERT_EQ(constant.result, S_OK) << constant.messages;
    EXPECT_TRUE(userSemantics(reflect(constant).inputs).empty());

    // The domain stage reads only tessellation factors, yet CENTRE, declared in its Patch
    // structure, must be listed among the patch constants.
    Compiled domain = compileHlsl(R"(
struct VSOut { float4 pos : POSITION; };
struct Patch { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; float3 centre : CENTRE; };
[domain("tri")]
float4 main(Patch p, float3 bary : SV_DomainLocation, const OutputPatch<VSOut, 3> tri) : SV_Position
{ return tri[0].pos * bary.x + tri[1].pos * bary.y + tri[2].pos * bary.z; })",
        "main", "ds_5_0");
    ASSERT_EQ(domain.result, S_OK) << domain.messages;
    EXPECT_EQ(userSemantics(reflect(domain).patch), (std::vector<std::pair<std::string, UINT>>{{"CENTRE", 0}}));
}

// SPIR-V has no integer, boolean or single-row/column matrices; they compile
// and reflect as declared, in Direct3D's layout.
TEST(ReflectionMatrixTest, IntegerBoolAndSingleColumnMatricesCompileAndReflectAsDeclared)
{
    // Loose integer, bool and single-column matrices together with a scalar after them, all packed
    // in $Globals.
    Compiled c = compileHlsl(R"(
int2x2 gInt; uint3x3 gUint; bool2x2 gBool; float4x1 gColumn = float4x1(5, 6, 7, 8); float gAfter;
float4 main() : SV_Target
{
    int2x2 local = int2x2(1, 2, 3, 4);
    return float4(gInt[0][1] + local[1][0], gUint[2][2], gBool[1][1] ? 1 : 0, gColumn[3]) + gAfter;
})",
        "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    Reflected r = reflect(c);
    const Buffer& g = r.buffers.at("$Globals");
    // Worked layout: int2x2 gives 16 + 8 = 24 bytes at 0. uint3x3 starts at 32 with 2 * 16 + 12 =
    // 44 bytes, ending at 76. bool2x2 starts at 80 with 24 bytes, ending at 104. The one column of
    // float4x1 takes 16 bytes at 112, and gAfter starts at 128.
    struct Expected {
        const char* name;
        D3D_SHADER_VARIABLE_TYPE type;
        UINT rows, columns, offset, size;
    } const rows[] = {
        {"gInt", D3D_SVT_INT, 2, 2, 0, 24},
        {"gUint", D3D_SVT_UINT, 3, 3, 32, 44},
        {"gBool", D3D_SVT_BOOL, 2, 2, 80, 24},
        {"gColumn", D3D_SVT_FLOAT, 4, 1, 112, 16},
        {"gAfter", D3D_SVT_FLOAT, 1, 1, 128, 4},
    };
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.name);
        const Variable& v = g.variables.at(e.name);
        EXPECT_EQ(v.type.Type, e.type);
        EXPECT_EQ(v.type.Rows, e.rows);
        EXPECT_EQ(v.type.Columns, e.columns);
        EXPECT_EQ(v.offset, e.offset);
        EXPECT_EQ(v.size, e.size);
    }
    ASSERT_TRUE(g.variables.at("gColumn").hasDefault);
    // float4x1(5, 6, 7, 8) lies in one column, so its fourth element, 8, sits at byte offset 12.
    EXPECT_FLOAT_EQ(floatAt(g.variables.at("gColumn").defaultValue, 12), 8.0f);
}

// A matrix of one row or one column reflects as declared. Its elements lie
// as a matrix's: a register per column (column_major) or per row
// (row_major), so a column_major single row and a row_major single column
// take a register per element; a scalar after it takes the rest of its
// last register, and it starts a register itself where it takes more than one.
TEST(ReflectionMatrixTest, SingleRowAndColumnMatricesReflectDirect3DsLayout)
{
    // Single-row and single-column matrices in three buffers, with scalars between them to show
    // when the next value shares the last register of a matrix.
    Compiled c = compileHlsl(R"(
struct S { float f; float1x2 m; };
typedef float1x2 Row2;
cbuffer C
{
    float a;
    float1x4 R;
    float b;
    row_major float1x4 Rr;
    float4x1 K;
    row_major float3x1 L;
    float c;
    int1x3 I[2];
    bool1x2 B;
};
cbuffer D { S s; row_major float2x1 q; matrix<float, 1, 2> t; Row2 u; };
float1x3 gRow = float1x3(1, 2, 3);
float4 main() : SV_Target
{
    return a + b + c + s.f + q[1] + dot(gRow[0], 1);
})",
        "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    Reflected r = reflect(c);
    struct Expected {
        const char* buffer;
        const char* name;
        D3D_SHADER_VARIABLE_CLASS svClass;
        UINT rows, columns, offset, size;
    } const rows[] = {
        {"C", "a", D3D_SVC_SCALAR, 1, 1, 0, 4},
        {"C", "R", D3D_SVC_MATRIX_COLUMNS, 1, 4, 16, 52},
        {"C", "b", D3D_SVC_SCALAR, 1, 1, 68, 4},
        {"C", "Rr", D3D_SVC_MATRIX_ROWS, 1, 4, 80, 16},
        {"C", "K", D3D_SVC_MATRIX_COLUMNS, 4, 1, 96, 16},
        {"C", "L", D3D_SVC_MATRIX_ROWS, 3, 1, 112, 36},
        {"C", "c", D3D_SVC_SCALAR, 1, 1, 148, 4},
        {"C", "I", D3D_SVC_MATRIX_COLUMNS, 1, 3, 160, 84},
        {"C", "B", D3D_SVC_MATRIX_COLUMNS, 1, 2, 256, 20},
        {"D", "s", D3D_SVC_STRUCT, 1, 0, 0, 36},
        {"D", "q", D3D_SVC_MATRIX_ROWS, 2, 1, 48, 20},
        {"D", "t", D3D_SVC_MATRIX_COLUMNS, 1, 2, 80, 20},
        {"D", "u", D3D_SVC_MATRIX_COLUMNS, 1, 2, 112, 20},
        {"$Globals", "gRow", D3D_SVC_MATRIX_COLUMNS, 1, 3, 0, 36},
    };
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.name);
        const Variable& v = r.buffers.at(e.buffer).variables.at(e.name);
        EXPECT_EQ(v.type.Class, e.svClass);
        EXPECT_EQ(v.type.Rows, e.rows);
        EXPECT_EQ(v.type.Columns, e.columns);
        EXPECT_EQ(v.offset, e.offset);
        EXPECT_EQ(v.size, e.size);
    }
    // C ends at 276 and D at 132, and both sizes round up to a multiple of 16.
    EXPECT_EQ(r.buffers.at("C").size, 288u);
    EXPECT_EQ(r.buffers.at("D").size, 144u);
    EXPECT_EQ(r.buffers.at("C").variables.at("I").type.Elements, 2u);
    // Each element of the column-major float1x3 gRow has its own register, so its defaults 1, 2
    // and 3 sit at byte offsets 0, 16 and 32 of 36 bytes.
    const std::vector<uint8_t>& d = r.buffers.at("$Globals").variables.at("gRow").defaultValue;
    ASSERT_EQ(d.size(), 36u);
    EXPECT_FLOAT_EQ(floatAt(d, 16), 2.0f);
    EXPECT_FLOAT_EQ(floatAt(d, 32), 3.0f);
}

// A vector of one component reflects as a vector of one column, its scalar
// as a scalar, and a matrix of one element as a matrix of one row and
// column; each takes the bytes of its scalar, packed as a scalar is.
TEST(ReflectionMatrixTest, OneElementShapesReflectAsDeclared)
{
    // One-component vectors, scalars and a 1x1 matrix, each packed into consecutive 4-byte slots,
    // except the double, which takes 8.
    Compiled c = compileHlsl(R"(
cbuffer C
{
    float a;
    float1 b;
    int1 c;
    uint d;
    uint1 e;
    bool1 f;
    double1 h;
    vector<float, 1> i;
    half1 j;
    float1x1 g;
};
float4 main() : SV_Target
{
    return a + b + c + d + e + f + g + (float)h + i + j;
})",
        "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    Reflected r = reflect(c);
    struct Expected {
        const char* name;
        D3D_SHADER_VARIABLE_CLASS svClass;
        UINT rows, columns, offset, size;
    } const rows[] = {
        {"a", D3D_SVC_SCALAR, 1, 1, 0, 4},
        {"b", D3D_SVC_VECTOR, 1, 1, 4, 4},
        {"c", D3D_SVC_VECTOR, 1, 1, 8, 4},
        {"d", D3D_SVC_SCALAR, 1, 1, 12, 4},
        {"e", D3D_SVC_VECTOR, 1, 1, 16, 4},
        {"f", D3D_SVC_VECTOR, 1, 1, 20, 4},
        {"h", D3D_SVC_VECTOR, 1, 1, 24, 8},
        {"i", D3D_SVC_VECTOR, 1, 1, 32, 4},
        {"j", D3D_SVC_VECTOR, 1, 1, 36, 4},
    };
    // Worked offsets: a through f take slots 0 to 20, h takes 8 bytes at 24, then i and j land at
    // 32 and 36.
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.name);
        const Variable& v = r.buffers.at("C").variables.at(e.name);
        EXPECT_EQ(v.type.Class, e.svClass);
        EXPECT_EQ(v.type.Rows, e.rows);
        EXPECT_EQ(v.type.Columns, e.columns);
        EXPECT_EQ(v.offset, e.offset);
        EXPECT_EQ(v.size, e.size);
    }
    // The 1x1 matrix is checked apart from the table because only its class, rows, columns and
    // size are asserted here.
    const Variable& g = r.buffers.at("C").variables.at("g");
    EXPECT_EQ(g.type.Class, D3D_SVC_MATRIX_COLUMNS);
    EXPECT_EQ(g.type.Rows, 1u);
    EXPECT_EQ(g.type.Columns, 1u);
    EXPECT_EQ(g.size, 4u);
}

// An array's size may be any constant expression: of a constant matrix's
// elements picked by a swizzle (zero-based _mRC or one-based _RC, several at
// once, swizzled again), of a choice between constant vectors by a constant
// vector condition (each component from the operand its condition picks).
// The array reflects with that many elements.
struct ArraySizeRow {
    // declarations go before the array, size is the text between its brackets, and elements is the
    // element count expected after folding.
    const char* declarations;
    const char* size;
    UINT elements;
};

class ConstantArraySizeTest : public ::testing::TestWithParam<ArraySizeRow> {};

// Builds a global float array of the given size expression, so the array lands in $Globals.
TEST_P(ConstantArraySizeTest, ReflectsTheFoldedSize)
{
    const ArraySizeRow& row = GetParam();
    const std::string text = std::string(row.declarations) + "\nfloat arr[" + row.size
        + "];\nfloat4 main() : SV_Target { return arr[0]; }\n";
    Compiled c = compileHlsl(text, "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << text << c.messages;
    Reflected r = reflect(c);
    EXPECT_EQ(r.buffers.at("$Globals").variables.at("arr").type.Elements, row.elements) << text;
}

// Rows read (1, 2, 3) and (4, 5, 6), so zero-based _m12 and one-based _23 both select 6.
const char* const kSizeMatrix = "static const float2x3 m = {1, 2, 3, 4, 5, 6};";
// After f = 0, the first six values fill m[0] and the next six fill m[1], whose one-based _22 is 5
// and whose other elements are 1.
const char* const kSizeStructure = "static const struct { float f; float2x3 m[2]; } s = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 1};";

// Worked rows: _m01_m10.y selects _m10 = 4. _13_22_21 gives (3, 5, 4), .zxy gives (4, 3, 5), and
// .z is 5. _11_11.x + 1 is 2. For the structure, m[1]._13_22_21 gives (1, 5, 1), which reorders to
// (1, 1, 5), so .z is 5. The conditionals pick per component: (3, 6).y is 6, (7, 2, 9).y is 2, and
// (3, 6).x is 3.
INSTANTIATE_TEST_SUITE_P(Sizes, ConstantArraySizeTest,
    ::testing::Values(ArraySizeRow{kSizeMatrix, "m._m12", 6}, ArraySizeRow{kSizeMatrix, "m._m01_m10.y", 4},
        ArraySizeRow{kSizeMatrix, "m._13_22_21.zxy.z", 5}, ArraySizeRow{kSizeMatrix, "m._11_11.x + 1", 2},
        ArraySizeRow{kSizeMatrix, "m._23_12.x", 6}, ArraySizeRow{kSizeStructure, "s.m[1]._13_22_21.zxy.z", 5},
        ArraySizeRow{"", "(bool2(true, false) ? int2(3, 4) : int2(5, 6)).y", 6},
        ArraySizeRow{"", "(bool3(false, true, false) ? float3(1, 2, 3) : float3(7, 8, 9)).y", 2},
        ArraySizeRow{"", "(bool2(true, false) ? uint2(3, 4) : uint2(5, 6)).x", 3}),
    [](const ::testing::TestParamInfo<ArraySizeRow>& info) { return "Row" + std::to_string(info.index); });

// Under #pragma pack_matrix(row_major) a single row is one register and a
// single column a register per element.
TEST(ReflectionMatrixTest, PackMatrixPragmaLaysOutSingleRowsAndColumns)
{
    Compiled c = compileHlsl(R"(
#pragma pack_matrix(row_major)
cbuffer C { float1x3 R; float a; float3x1 K; float b; column_major float1x2 M; };
float4 main() : SV_Target { return a + b; })",
        "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    const Reflected r = reflect(c);
    const Buffer& b = r.buffers.at("C");
    EXPECT_EQ(b.variables.at("R").type.Class, D3D_SVC_MATRIX_ROWS);
    EXPECT_EQ(b.variables.at("R").size, 12u);
    EXPECT_EQ(b.variables.at("a").offset, 12u);
    EXPECT_EQ(b.variables.at("K").offset, 16u);
    EXPECT_EQ(b.variables.at("K").size, 36u);
    EXPECT_EQ(b.variables.at("b").offset, 52u);
    EXPECT_EQ(b.variables.at("M").type.Class, D3D_SVC_MATRIX_COLUMNS);
    EXPECT_EQ(b.variables.at("M").offset, 64u);
    EXPECT_EQ(b.variables.at("M").size, 20u);
}

// A double matrix column takes a register pair even when it holds two
// doubles, so its columns lie 32 bytes apart.
TEST(ReflectionMatrixTest, DoubleMatrixColumnsTakeRegisterPairs)
{
    // gD has two columns of two doubles. The first takes a 32-byte register pair and the last
    // needs 16 bytes: 32 + 16 = 48, where gAfter begins.
    Compiled c = compileHlsl(R"(
double2x2 gD = double2x2(1, 2, 3, 4); float gAfter; double3x3 gWide;
float4 main() : SV_Target { return float4(float(gD[1][1]), gAfter, float(gWide[2][2]), 1); })",
        "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    Reflected r = reflect(c);
    const Buffer& g = r.buffers.at("$Globals");
    EXPECT_EQ(g.variables.at("gD").size, 48u);
    EXPECT_EQ(g.variables.at("gAfter").offset, 48u);
    EXPECT_EQ(g.variables.at("gWide").offset, 64u);
    // gAfter ends at 52, so gWide starts at 64. Its three columns of three doubles (24 bytes each)
    // take 2 * 32 + 24 = 88.
    EXPECT_EQ(g.variables.at("gWide").size, 88u);
    const std::vector<uint8_t>& d = g.variables.at("gD").defaultValue;
    ASSERT_EQ(d.size(), 48u);
    double column1[2];
    // Column 1 of double2x2(1, 2, 3, 4) holds the second element of each row, 2 and 4, and begins
    // one register pair (32 bytes) into the default.
    std::memcpy(column1, d.data() + 32, sizeof column1);
    EXPECT_EQ(column1[0], 2.0); // double2x2(1, 2, 3, 4): rows (1, 2) and (3, 4)
    EXPECT_EQ(column1[1], 4.0);
}

// A register given with a profile ("ps", "ps_5_0") applies only when
// compiling for it; the target's own profile wins over its stage's.
const char* const stageRegisterShader = R"(
#define PS_REGISTER(r) : register(ps, r)
#define PS_ONLY(r) register(ps, r)
float4 d PS_REGISTER(c4);
Texture2D tz : PS_ONLY(t2);
float4 b : register(ps, c0);
float c : register(ps, c1);
float4 a : register(c2);
float4 v : register(vs, c0) : register(ps, c3);
Texture2D tx : register(ps, t1) : register(vs, t4);
Texture2D ty : register(vs, t1);
SamplerState sm : register(ps_5_0, s0) : register(vs, s8);
cbuffer CB : register(vs, b3) : register(ps, b2) { float4 k; };
RWTexture2D<float4> out1 : register(ps, u1);
float4 main(float4 p : SV_Position) : SV_Target
{
    out1[uint2(0, 0)] = k;
    return b * c + a + v + d + tx.Sample(sm, p.xy) + ty.Sample(sm, p.xy) + tz.Sample(sm, p.xy) + k;
}
)";

// One compile target with the $Globals offsets and size expected under it and the expected bind
// points of named resources and buffers. A name left out of a map goes unchecked.
struct StageRegisterCase {
    const char* target;
    std::map<std::string, UINT> offsets; // in $Globals
    UINT globalsSize;
    std::map<std::string, UINT> bindPoints;
};

class ReflectionStageRegisterTest : public ::testing::TestWithParam<StageRegisterCase> {};

TEST_P(ReflectionStageRegisterTest, RegistersForAProfileApplyOnlyToIt)
{
    const StageRegisterCase& e = GetParam();
    std::string source = stageRegisterShader;
    // For a vertex target the source is cut before the RWTexture2D declaration, which also drops
    // the pixel main. A vertex main reading the same names is appended, using SampleLevel because
    // Sample is a pixel-stage operation.
    if (std::string(e.target).rfind("vs", 0) == 0) // the same declarations in a vertex stage
        source = source.substr(0, source.find("RWTexture2D"))
            + "float4 main() : SV_Position { return b * c + a + v + d + tx.SampleLevel(sm, 0, 0)"
              " + ty.SampleLevel(sm, 0, 0) + tz.SampleLevel(sm, 0, 0) + k; }";
    Compiled c = compileHlsl(source, "main", e.target);
    ASSERT_EQ(c.result, S_OK) << c.messages;
    // The compile must not mention shader_profile in any message, so registers keyed to a profile
    // must be accepted quietly.
    EXPECT_EQ(c.messages.find("shader_profile"), std::string::npos) << c.messages;
    Reflected r = reflect(c);
    const Buffer& g = r.buffers.at("$Globals");
    for (const auto& [name, offset] : e.offsets)
        EXPECT_EQ(g.variables.at(name).offset, offset) << name;
    // The globals size is checked separately because it depends on where the last variable lands.
    EXPECT_EQ(g.size, e.globalsSize);
    std::map<std::string, UINT> bound;
    for (size_t i = 0; i < r.resources.size(); ++i)
        bound[r.resourceNames[i]] = r.resources[i].BindPoint;
    for (const auto& [name, bindPoint] : e.bindPoints)
        EXPECT_EQ(bound.at(name), bindPoint) << name;
}

// Worked rows: under ps_5_0 the ps registers put b, c, a, v and d at c0 to c4 (0 to 64), and the
// size is 80. ty has only a vs register, so it takes the free t0. Under vs_5_0 v and a keep c0 and
// c2, the unplaced d, b and c follow at 48, 64 and 80, and c's 4 bytes at 80 round the size to 96.
// ps_4_0 still finds sm at s0, while vs_5_0 takes the vs registers t4, t1, s8 and b3.
INSTANTIATE_TEST_SUITE_P(Targets, ReflectionStageRegisterTest,
    ::testing::Values(StageRegisterCase{"ps_5_0", {{"b", 0}, {"c", 16}, {"a", 32}, {"v", 48}, {"d", 64}}, 80,
                          {{"tx", 1}, {"ty", 0}, {"tz", 2}, {"sm", 0}, {"CB", 2}, {"out1", 1}}},
        StageRegisterCase{"ps_4_0", {{"b", 0}, {"c", 16}, {"a", 32}, {"v", 48}, {"d", 64}}, 80,
            {{"tx", 1}, {"ty", 0}, {"tz", 2}, {"sm", 0}, {"CB", 2}}},
        StageRegisterCase{"vs_5_0", {{"v", 0}, {"a", 32}, {"d", 48}, {"b", 64}, {"c", 80}}, 96,
            {{"tx", 4}, {"ty", 1}, {"tz", 0}, {"sm", 8}, {"CB", 3}}}),
    [](const ::testing::TestParamInfo<StageRegisterCase>& info) { return std::string(info.param.target); });

// One signature element as compared: semantic name, index, system value and register. The
// defaulted == compares all four fields.
struct Element {
    std::string name;
    UINT index = 0;
    D3D_NAME systemValue = D3D_NAME_UNDEFINED;
    UINT reg = 0;
    bool operator==(const Element&) const = default;
};

void PrintTo(const Element& e, std::ostream* out)
{
    *out << e.name << e.index << " sv " << e.systemValue << " r" << e.reg;
}

// When refusal is set, inputs and outputs are ignored and the compile must fail with a message
// containing that text.
struct SignatureCase {
    const char* name;
    const char* target;
    const char* source; // entry point main
    std::vector<Element> inputs, outputs;
    const char* refusal = nullptr; // the compile fails with this message
};

void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

// Worked case NestedStructureAndArrayUnderOneSemantic: I's members A, n.x, n.y, arr[0] and arr[1]
// take TEXCOORD2 to TEXCOORD6 in registers 1 to 5 after POSITION. The output o likewise takes
// COLOR0 to COLOR4 in registers 0 to 4, so SV_Position lands in register 5. In
// VertexInputsInDeclarationOrder the float4x4 WORLD takes indices 0 to 3 in registers 2 to 5.
const SignatureCase kSignatureCases[] = {
    {"StructureResultUnderTheTarget", "ps_5_0", R"(
struct O { float4 vSrc0; float4 vAlpha0; };
O main(float4 p : SV_Position) : SV_Target { O o; o.vSrc0 = p; o.vAlpha0 = 1; return o; })",
        {{"SV_Position", 0, D3D_NAME_POSITION, 0}},
        {{"SV_Target", 0, D3D_NAME_TARGET, 0}, {"SV_Target", 1, D3D_NAME_TARGET, 1}}},

    {"StructureResultFromTheThirdTarget", "ps_5_0", R"(
struct O { float4 a; float4 b; };
O main() : SV_TARGET2 { O o; o.a = 0; o.b = 1; return o; })",
        {}, {{"SV_TARGET", 2, D3D_NAME_TARGET, 2}, {"SV_TARGET", 3, D3D_NAME_TARGET, 3}}},

    {"StructureParameterOfAPixelStage", "ps_5_0", R"(
struct S { float2 A; float4 B; };
float4 main(float4 p : SV_Position, S I : TEXCOORD) : SV_Target { return I.A.xyxy + I.B; })",
        {{"SV_Position", 0, D3D_NAME_POSITION, 0}, {"TEXCOORD", 0, D3D_NAME_UNDEFINED, 1},
            {"TEXCOORD", 1, D3D_NAME_UNDEFINED, 2}},
        {{"SV_Target", 0, D3D_NAME_TARGET, 0}}},

    // A nested structure and an array count on; the index starts at the semantic's.
    {"NestedStructureAndArrayUnderOneSemantic", "vs_5_0", R"(
struct In2 { float x; float2 y; };
struct S { float2 A; In2 n; float4 arr[2]; };
void main(float4 p : POSITION, S I : TEXCOORD2, out S o : COLOR, out float4 q : SV_Position)
{ o = I; o.A += p.xy; q = p; })",
        {{"POSITION", 0, D3D_NAME_UNDEFINED, 0}, {"TEXCOORD", 2, D3D_NAME_UNDEFINED, 1},
            {"TEXCOORD", 3, D3D_NAME_UNDEFINED, 2}, {"TEXCOORD", 4, D3D_NAME_UNDEFINED, 3},
            {"TEXCOORD", 5, D3D_NAME_UNDEFINED, 4}, {"TEXCOORD", 6, D3D_NAME_UNDEFINED, 5}},
        {{"COLOR", 0, D3D_NAME_UNDEFINED, 0}, {"COLOR", 1, D3D_NAME_UNDEFINED, 1},
            {"COLOR", 2, D3D_NAME_UNDEFINED, 2}, {"COLOR", 3, D3D_NAME_UNDEFINED, 3},
            {"COLOR", 4, D3D_NAME_UNDEFINED, 4}, {"SV_Position", 0, D3D_NAME_POSITION, 5}}},

    {"StructureResultOfAVertexStage", "vs_5_0", R"(
struct V { float4 a; float2 b; };
V main(float4 p : POSITION) : VALUE1 { V v; v.a = p; v.b = p.xy; return v; })",
        {{"POSITION", 0, D3D_NAME_UNDEFINED, 0}},
        {{"VALUE", 1, D3D_NAME_UNDEFINED, 0}, {"VALUE", 2, D3D_NAME_UNDEFINED, 1}}},

    // Inputs stand in the order declared, each at the next register.
    {"PixelInputsInDeclarationOrder", "ps_5_0", R"(
float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0, float4 c : COLOR0) : SV_Target { return uv.xyxy + c; })",
        {{"SV_Position", 0, D3D_NAME_POSITION, 0}, {"TEXCOORD", 0, D3D_NAME_UNDEFINED, 1},
            {"COLOR", 0, D3D_NAME_UNDEFINED, 2}},
        {{"SV_Target", 0, D3D_NAME_TARGET, 0}}},

    {"VertexInputsInDeclarationOrder", "vs_5_0", R"(
float4 main(float3 pos : POSITION, uint id : SV_VertexID, float4x4 m : WORLD, float2 uv : TEXCOORD0) : SV_Position
{ return float4(pos, 1) + m[0] + uv.xyxy + id; })",
        {{"POSITION", 0, D3D_NAME_UNDEFINED, 0}, {"SV_VertexID", 0, D3D_NAME_VERTEX_ID, 1},
            {"WORLD", 0, D3D_NAME_UNDEFINED, 2}, {"WORLD", 1, D3D_NAME_UNDEFINED, 3}, {"WORLD", 2, D3D_NAME_UNDEFINED, 4},
            {"WORLD", 3, D3D_NAME_UNDEFINED, 5}, {"TEXCOORD", 0, D3D_NAME_UNDEFINED, 6}},
        {{"SV_Position", 0, D3D_NAME_POSITION, 0}}},

    // The semantic on the whole overrides those of the members.
    {"SemanticOverridesThoseOfTheMembers", "ps_5_0", R"(
struct S { float4 a : COLOR0; float4 b : COLOR1; };
float4 main(S s : TEXCOORD) : SV_Target { return s.a + s.b; })",
        {{"TEXCOORD", 0, D3D_NAME_UNDEFINED, 0}, {"TEXCOORD", 1, D3D_NAME_UNDEFINED, 1}},
        {{"SV_Target", 0, D3D_NAME_TARGET, 0}}},

    {"TargetOverATargetMember", "ps_5_0", R"(
struct O { float4 colour : SV_Target0; };
O main() : SV_Target { O o; o.colour = 1; return o; })",
        {}, {{"SV_Target", 0, D3D_NAME_TARGET, 0}}},

    // In any depth: a member structure's own semantics are overridden too.
    {"SemanticOverridesThoseOfANestedStructure", "ps_5_0", R"(
struct In { float a; float b : COLOR0; };
struct S { float a; In b : NORMAL0; };
float4 main(S s : TEXCOORD0) : SV_Target { return s.a + s.b.b; })",
        {{"TEXCOORD", 0, D3D_NAME_UNDEFINED, 0}, {"TEXCOORD", 1, D3D_NAME_UNDEFINED, 1},
            {"TEXCOORD", 2, D3D_NAME_UNDEFINED, 2}},
        {{"SV_Target", 0, D3D_NAME_TARGET, 0}}},

    // Where what Direct3D's compiler then gives is not clear, the compile is refused.

    {"VertexInputOfMatricesInTwoDimensionsIsRefused", "vs_5_0", R"(
float4 main(float4x4 m[2][2] : WORLD) : SV_Position { return m[1][0][1]; })",
        {}, {},
        "the vertex input 'm' is an array of more than one dimension of column_major matrices of 4 rows and 4 "
        "columns, which is not supported"},

    {"SemanticOverASystemValueMemberIsRefused", "ps_5_0", R"(
struct S { float4 p : SV_Position; float4 c; };
float4 main(S s : TEXCOORD) : SV_Target { return s.p + s.c; })",
        {}, {},
        "the semantic 'TEXCOORD' on parameter 's' of structure type 'S' is not supported: a member carries the "
        "system value 'SV_POSITION'"},
};

// Reads count input or output elements in reflection order. A failed call is reported but still
// appends the zeroed desc, which makes the comparison fail visibly.
std::vector<Element> elements(ID3D11ShaderReflection* refl, UINT count, bool input)
{
    std::vector<Element> out;
    for (UINT i = 0; i < count; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC p{};
        EXPECT_EQ(input ? refl->GetInputParameterDesc(i, &p) : refl->GetOutputParameterDesc(i, &p), S_OK);
        out.push_back({p.SemanticName, p.SemanticIndex, p.SystemValueType, p.Register});
    }
    return out;
}

class ReflectionSignatureCaseTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(ReflectionSignatureCaseTest, ListsTheElementsDirect3DGives)
{
    const SignatureCase& e = GetParam();
    Compiled c = compileHlsl(e.source, "main", e.target);
    // A refused case must fail to compile and must name the reason; nothing is reflected.
    if (e.refusal) {
        EXPECT_NE(c.result, S_OK);
        EXPECT_NE(c.messages.find(e.refusal), std::string::npos) << c.messages;
        return;
    }
    ASSERT_EQ(c.result, S_OK) << c.messages;
    ID3D11ShaderReflection* refl = nullptr;
    ASSERT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    D3D11_SHADER_DESC desc{};
    refl->GetDesc(&desc);
    // The comparison checks the whole vector, so order, count and every field must match.
    EXPECT_EQ(elements(refl, desc.InputParameters, true), e.inputs);
    EXPECT_EQ(elements(refl, desc.OutputParameters, false), e.outputs);
    refl->Release();
}

INSTANTIATE_TEST_SUITE_P(Signatures, ReflectionSignatureCaseTest, ::testing::ValuesIn(kSignatureCases),
    [](const ::testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

// A matrix input or output takes one element per register at consecutive
// semantic indices: a column each (as tall as the matrix) by default, a
// row each (as wide as the matrix) when row_major.
struct RegisterElement {
    // Like Element but with the component mask, and without the system value.
    std::string name;
    UINT index = 0;
    UINT reg = 0;
    BYTE mask = 0;
    bool operator==(const RegisterElement&) const = default;
};

void PrintTo(const RegisterElement& e, std::ostream* out)
{
    *out << e.name << e.index << " r" << e.reg << " mask " << int(e.mask);
}

struct MatrixSignatureCase {
    const char* name;
    const char* target;
    const char* source; // entry point main
    std::vector<RegisterElement> inputs, outputs;
};

void PrintTo(const MatrixSignatureCase& c, std::ostream* out) { *out << c.name; }

// `count` elements of semantic `name` from index `index` at register `reg`.
std::vector<RegisterElement> registers(const char* name, UINT index, UINT reg, UINT count, BYTE mask)
{
    // Emits count elements with semantic index and register both counting up from their starts,
    // all sharing one mask.
    std::vector<RegisterElement> out;
    for (UINT k = 0; k < count; ++k)
        out.push_back({name, index + k, reg + k, mask});
    return out;
}

// Concatenates the parts in the order given.
std::vector<RegisterElement> joined(std::initializer_list<std::vector<RegisterElement>> parts)
{
    std::vector<RegisterElement> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

const MatrixSignatureCase kMatrixSignatureCases[] = {
    {"VertexInputsColumnMajorByDefault", "vs_5_0", R"(
float4 main(float3 pos : POSITION, float4x4 m : WORLD, float3x4 c : COLS, float4x3 d : DATA) : SV_Position
{ return float4(pos, 1) + m[1] + c[1] + d[1].xyzx; })",
        joined({registers("POSITION", 0, 0, 1, 0x7), registers("WORLD", 0, 1, 4, 0xF), registers("COLS", 0, 5, 4, 0x7),
            registers("DATA", 0, 9, 3, 0xF)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"VertexInputsRowMajor", "vs_5_0", R"(
float4 main(row_major float3x4 c : COLS, row_major float4x3 d : DATA) : SV_Position { return c[1] + d[1].xyzx; })",
        joined({registers("COLS", 0, 0, 3, 0xF), registers("DATA", 0, 3, 4, 0x7)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"PackMatrixPragma", "vs_5_0", R"(
#pragma pack_matrix(row_major)
float4 main(float3x4 c : COLS, column_major float4x3 d : DATA) : SV_Position { return c[1] + d[1].xyzx; })",
        joined({registers("COLS", 0, 0, 3, 0xF), registers("DATA", 0, 3, 3, 0xF)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"RowMajorTypedef", "vs_5_0", R"(
typedef row_major float3x4 RowMatrix;
typedef RowMatrix SameRowMatrix;
float4 main(SameRowMatrix c : COLS, float3x4 d : DATA) : SV_Position { return c[1] + d[1]; })",
        joined({registers("COLS", 0, 0, 3, 0xF), registers("DATA", 0, 3, 4, 0x7)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"MembersOfAnInputStructure", "vs_5_0", R"(
struct VIn { float3 pos : POSITION; float4x4 world : WORLD; row_major float2x3 r : ROWS; float2x3 c : COLS; };
#pragma pack_matrix(row_major)
float4 main(VIn v) : SV_Position { return float4(v.pos, 1) + v.world[1] + v.r[1].xyzx + v.c[1].xyzx; })",
        joined({registers("POSITION", 0, 0, 1, 0x7), registers("WORLD", 0, 1, 4, 0xF), registers("ROWS", 0, 5, 2, 0x7),
            registers("COLS", 0, 7, 3, 0x3)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"MatrixMemberOfAStructureUnderOneSemantic", "vs_5_0", R"(
struct S { float3x4 a; float4 b; };
float4 main(S s : TEXCOORD0, float3 pos : POSITION) : SV_Position { return s.a[1] + s.b + pos.xyzz; })",
        joined({registers("TEXCOORD", 0, 0, 4, 0x7), registers("TEXCOORD", 4, 4, 1, 0xF),
            registers("POSITION", 0, 5, 1, 0x7)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"OneRowAndOneColumn", "vs_5_0", R"(
float4 main(float1x4 r : ROW, float4x1 c : COL, row_major float1x4 s : ROWMAJOR) : SV_Position
{ return (float4)r + (float4)c + (float4)s; })",
        joined({registers("ROW", 0, 0, 4, 0x1), registers("COL", 0, 4, 1, 0xF), registers("ROWMAJOR", 0, 5, 1, 0xF)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"ArraysOfMatrices", "vs_5_0", R"(
float4 main(float4x3 m[2] : WORLD, row_major float4x3 r[2] : ROWS) : SV_Position { return m[1][0].xyzx + r[1][2].xyzx; })",
        joined({registers("WORLD", 0, 0, 6, 0xF), registers("ROWS", 0, 6, 8, 0x7)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"ArrayInput", "vs_5_0", R"(
float4 main(float4 a[2] : TEXCOORD0, float3 pos : POSITION) : SV_Position { return a[1] + pos.xyzz; })",
        joined({registers("TEXCOORD", 0, 0, 2, 0xF), registers("POSITION", 0, 2, 1, 0x7)}),
        registers("SV_Position", 0, 0, 1, 0xF)},

    {"VertexOutputs", "vs_5_0", R"(
void main(float4 p : POSITION, out float3x4 m : TEXCOORD1, out float2 uv : TEXCOORD5) { m = float3x4(p, p, p); uv = p.xy; })",
        registers("POSITION", 0, 0, 1, 0xF),
        joined({registers("TEXCOORD", 1, 0, 4, 0x7), registers("TEXCOORD", 5, 4, 1, 0x3)})},

    {"PixelInputs", "ps_5_0", R"(
float4 main(float4 p : SV_Position, float3x4 m : TEXCOORD1, float2 uv : TEXCOORD5) : SV_Target { return m[1] + uv.xyxy; })",
        joined({registers("SV_Position", 0, 0, 1, 0xF), registers("TEXCOORD", 1, 1, 4, 0x7),
            registers("TEXCOORD", 5, 5, 1, 0x3)}),
        registers("SV_Target", 0, 0, 1, 0xF)},

    {"GeometryInputsAndOutputs", "gs_5_0", R"(
struct G { float3x4 m : TEXCOORD1; float2 uv : TEXCOORD5; };
[maxvertexcount(1)] void main(triangle G v[3], inout PointStream<G> s) { s.Append(v[0]); })",
        joined({registers("TEXCOORD", 1, 0, 4, 0x7), registers("TEXCOORD", 5, 4, 1, 0x3)}),
        joined({registers("TEXCOORD", 1, 0, 4, 0x7), registers("TEXCOORD", 5, 4, 1, 0x3)})},
};

// Same walk as elements(), keeping register and mask instead of the system value.
std::vector<RegisterElement> registerElements(ID3D11ShaderReflection* refl, UINT count, bool input)
{
    std::vector<RegisterElement> out;
    for (UINT i = 0; i < count; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC p{};
        EXPECT_EQ(input ? refl->GetInputParameterDesc(i, &p) : refl->GetOutputParameterDesc(i, &p), S_OK);
        out.push_back({p.SemanticName, p.SemanticIndex, p.Register, p.Mask});
    }
    return out;
}

class ReflectionMatrixSignatureTest : public ::testing::TestWithParam<MatrixSignatureCase> {};

// The output list is checked too, so the vertex cases also pin SV_Position to register 0.
TEST_P(ReflectionMatrixSignatureTest, ListsAnElementPerRegister)
{
    const MatrixSignatureCase& e = GetParam();
    Compiled c = compileHlsl(e.source, "main", e.target);
    ASSERT_EQ(c.result, S_OK) << c.messages;
    ID3D11ShaderReflection* refl = nullptr;
    ASSERT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    D3D11_SHADER_DESC desc{};
    refl->GetDesc(&desc);
    EXPECT_EQ(registerElements(refl, desc.InputParameters, true), e.inputs);
    EXPECT_EQ(registerElements(refl, desc.OutputParameters, false), e.outputs);
    refl->Release();
}

INSTANTIATE_TEST_SUITE_P(Signatures, ReflectionMatrixSignatureTest, ::testing::ValuesIn(kMatrixSignatureCases),
    [](const ::testing::TestParamInfo<MatrixSignatureCase>& info) { return std::string(info.param.name); });

// A matrix among the patch constants takes one element per register too.
TEST(ReflectionMatrixPatchConstantTest, ListsAnElementPerRegister)
{
    // The column-major float4x3 w gives three columns four tall, so WORLD indices 0 to 2 each
    // carry mask 0xF.
    const char* source = R"(
struct CP { float4 pos : POSITION; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; float4x3 w : WORLD; };
[domain("tri")] float4 main(PC pc, float3 b : SV_DomainLocation, const OutputPatch<CP, 3> p) : SV_Position
{ return p[0].pos * b.x + pc.w[1].xyzx; })";
    Compiled c = compileHlsl(source, "main", "ds_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    ID3D11ShaderReflection* refl = nullptr;
    ASSERT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&refl)), S_OK);
    D3D11_SHADER_DESC desc{};
    refl->GetDesc(&desc);
    // Only WORLD entries are kept, so tessellation-factor elements do not affect the comparison.
    std::vector<std::pair<UINT, BYTE>> world; // index, mask
    for (UINT i = 0; i < desc.PatchConstantParameters; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC p{};
        ASSERT_EQ(refl->GetPatchConstantParameterDesc(i, &p), S_OK);
        if (std::string(p.SemanticName) == "WORLD")
            world.emplace_back(p.SemanticIndex, p.Mask);
    }
    EXPECT_EQ(world, (std::vector<std::pair<UINT, BYTE>>{{0, 0xF}, {1, 0xF}, {2, 0xF}}));
    refl->Release();
}

// Every proper prefix of a valid blob, the empty one included, must be refused with E_INVALIDARG
// and leave the output pointer null. A full blob asked for IID_IUnknown is refused too.
TEST(ReflectionRejectTest, RejectsForeignAndTruncatedBlobs)
{
    Compiled c = compileHlsl("float4 main() : SV_Target { return 1; }", "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    void* refl = nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(c.data());
    // n stops one short of the full size, so only truncated blobs are tried here.
    for (size_t n = 0; n < c.size(); ++n) {
        std::vector<uint8_t> prefix(bytes, bytes + n);
        EXPECT_EQ(D3DReflect(prefix.data(), prefix.size(), IID_ID3D11ShaderReflection, &refl), E_INVALIDARG) << n;
        EXPECT_EQ(refl, nullptr);
    }
    EXPECT_EQ(D3DReflect(c.data(), c.size(), IID_IUnknown, &refl), E_INVALIDARG);
}

} // namespace
