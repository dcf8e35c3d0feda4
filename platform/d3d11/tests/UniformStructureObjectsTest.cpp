// Global (uniform) structures that hold objects beside their values, as one
// table drawn through the Direct3D 11 interface in each stage that reads
// them, with the constant buffer's reflection.
//
// Rows: objects around values, a member structure of objects only, a
// member array of objects, the structure after other globals and textures,
// its register given, a structure of objects only before a value, values of
// a member structure around its object, an array of such structures, the
// objects of member structures (one never read, and from a given register),
// the objects of an array of structures, a structure in a cbuffer placed by
// packoffset.
//
// The reference, from Direct3D's packing rules for constant buffers and its
// register rules:
// - each object member (texture, sampler) is a resource of its own; the
//   structure's objects of a class, through its member structures and the
//   elements of its arrays, take consecutive registers in member order,
//   from the structure's register when one is given, else from the first
//   free range of their count, those never read keeping their places;
// - the values stay in the constant buffer (`$Globals` or the cbuffer),
//   packed as the structure is: it starts a register, each value packs into
//   the current register where it fits, and an object takes no place; an
//   array or a structure starts a register even when it holds objects only
//   (then taking none itself), so the value after it starts the next
//   register; a structure ends with its last member;
// - a structure that holds objects only takes no place in the buffer.
// At draw time word i of constant buffer 0 (or of the cbuffer's slot) holds
// i + 1, the texture at t<k> holds 100 (k + 1) in every component, and the
// sampler at s<k> samples outside the texture to its border colour,
// 1000 (k + 1) in every component.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <array>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace d3d11gl::test::uniform_structure_objects {

struct Variable {
    const char* name;
    UINT startOffset;
    UINT size;
};

struct Row {
    const char* name;
    const char* declarations;
    const char* read; // a float4 of the declarations, in either stage
    std::array<float, 4> expected;
    const char* buffer; // the constant buffer holding the values
    std::vector<Variable> variables; // its variables as reflected, in order
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.name; }

// Reads a texture's texel and its sampler's border colour.
#define OBJECTS(tex, sam) tex ".Load(int3(0, 0, 0)).x + " tex ".SampleLevel(" sam ", float2(2, 2), 0).x"

const Row rows[] = {
    // a at c0.xy, b at c0.z: the objects take no place. tex t0, sam s0.
    {"ObjectsAroundValues", "struct A { float2 a; Texture2D tex; SamplerState sam; float b; };\nA ap;\n",
        "float4(ap.a, ap.b, " OBJECTS("ap.tex", "ap.sam") ")", {1, 2, 3, 1100}, "$Globals", {{"ap", 0, 12}}},
    // The member structure o starts c1 and takes no place: b at c1.x.
    {"MemberStructureOfObjects",
        "struct O { Texture2D tex; SamplerState sam; };\nstruct B { float2 a; O o; float b; };\nB ba;\n",
        "float4(ba.a, ba.b, " OBJECTS("ba.o.tex", "ba.o.sam") ")", {1, 2, 5, 1100}, "$Globals", {{"ba", 0, 20}}},
    // The member array tex starts c1 and takes no place: b at c1.x. tex[1] at t1.
    {"MemberArrayOfObjects", "struct A { float2 a; Texture2D tex[2]; float b; };\nA ap;\n",
        "float4(ap.a, ap.b, ap.tex[1].Load(int3(0, 0, 0)).x)", {1, 2, 5, 200}, "$Globals", {{"ap", 0, 20}}},
    // g at c0.x; ap starts c1: a at c1.xy, b at c1.z. first t0, ap.tex t1, ap.sam s0.
    {"AfterOtherGlobals",
        "float g;\nTexture2D first;\nstruct A { float2 a; Texture2D tex; SamplerState sam; float b; };\nA ap;\n",
        "float4(g, ap.a.y, ap.b, 10 * first.Load(int3(0, 0, 0)).x + " OBJECTS("ap.tex", "ap.sam") ")",
        {1, 6, 7, 1000 + 200 + 1000}, "$Globals", {{"g", 0, 4}, {"ap", 16, 12}}},
    // ap.tex at the given t2; ap.sam is not read (a structure given a
    // register of one class is given one of each class it reads).
    {"GivenRegister",
        "struct A { float2 a; Texture2D tex; SamplerState sam; float b; };\nA ap : register(t2);\n",
        "float4(ap.a, ap.b, ap.tex.Load(int3(0, 0, 0)).x)", {1, 2, 3, 300}, "$Globals", {{"ap", 0, 12}}},
    // ob takes no place: f at c0.x.
    {"StructureOfObjectsOnly",
        "struct O { Texture2D tex; SamplerState sam; };\nO ob;\nfloat f;\n",
        "float4(f, 0, 0, " OBJECTS("ob.tex", "ob.sam") ")", {1, 0, 0, 1100}, "$Globals", {{"f", 0, 4}}},
    // a at c0.x; i starts c1: x at c1.x, y at c1.y, ending there; b at c1.z.
    {"MemberStructureWithValues",
        "struct In { float x; Texture2D t; float y; };\nstruct Out { float a; In i; float b; };\nOut v;\n",
        "float4(v.a, v.i.x, v.i.y, v.b + v.i.t.Load(int3(0, 0, 0)).x)", {1, 5, 6, 7 + 100}, "$Globals",
        {{"v", 0, 28}}},
    // ap[0] at c0 (b at c0.z), ap[1] at c1 (a at c1.xy, b at c1.z).
    {"ArrayOfStructures", "struct A { float2 a; Texture2D tex; SamplerState sam; float b; };\nA ap[2];\n",
        "float4(ap[1].a, ap[1].b, ap[0].b)", {5, 6, 7, 3}, "$Globals", {{"ap", 0, 28}}},
    // The objects of n's member structures count in member order: t1, never
    // read, keeps t0; t2 t1, tex t2, z after them t3. o starts c1: b at c1.x.
    {"NestedObjectsKeepTheirPlaces",
        "struct O { Texture2D t1; Texture2D t2; };\nstruct N { float2 a; O o; Texture2D tex; float b; };\nN n;\n"
        "Texture2D z;\n",
        "float4(n.b, n.o.t2.Load(int3(0, 0, 0)).x, n.tex.Load(int3(0, 0, 0)).x, z.Load(int3(0, 0, 0)).x)",
        {5, 200, 300, 400}, "$Globals", {{"n", 0, 20}}},
    // From n's given t1: t1 t1, t2 t2, tex t3; z takes the free t0.
    {"NestedGivenRegister",
        "struct O { Texture2D t1; Texture2D t2; };\nstruct N { float2 a; O o; Texture2D tex; float b; };\n"
        "N n : register(t1);\nTexture2D z;\n",
        "float4(n.b + n.o.t1.Load(int3(0, 0, 0)).x, n.o.t2.Load(int3(0, 0, 0)).x, n.tex.Load(int3(0, 0, 0)).x, "
        "z.Load(int3(0, 0, 0)).x)",
        {5 + 200, 300, 400, 100}, "$Globals", {{"n", 0, 20}}},
    // ap[0].tex t0, ap[1].tex t1, z t2; ap[1].b at c1.z.
    {"ArrayOfStructuresObjects", "struct A { float2 a; Texture2D tex; float b; };\nA ap[2];\nTexture2D z;\n",
        "float4(ap[1].b, ap[1].tex.Load(int3(0, 0, 0)).x, z.Load(int3(0, 0, 0)).x, ap[0].tex.Load(int3(0, 0, 0)).x)",
        {7, 200, 300, 100}, "$Globals", {{"ap", 0, 28}}},
    // f at c0; bar at c1 as packoffset places it: a at c1.xy, b at c1.z.
    // bar.tex at t0. The cbuffer is at b0.
    {"InCbuffer",
        "struct A { float2 a; Texture2D tex; float b; };\ncbuffer C { float4 f : packoffset(c0); A bar : "
        "packoffset(c1); };\n",
        "float4(bar.a, bar.b, f.y + bar.tex.Load(int3(0, 0, 0)).x)", {5, 6, 7, 2 + 100}, "C",
        {{"f", 0, 16}, {"bar", 16, 12}}},
};

class UniformStructureObjectsTest : public DrawTest, public ::testing::WithParamInterface<std::tuple<Row, bool>> {
protected:
    // Textures at t0-t3 and samplers at s0-s2 of both stages, and the words
    // i + 1 in constant buffer 0.
    void bindResources()
    {
        bindNumberedObjects(views, samplers, true);
        std::array<float, 64> words{};
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = float(i + 1);
        constants = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, words.data(), UINT(sizeof words));
        ID3D11Buffer* buffers[] = {constants.get()};
        context->VSSetConstantBuffers(0, 1, buffers);
        context->PSSetConstantBuffers(0, 1, buffers);
    }

    std::array<Com<ID3D11ShaderResourceView>, 4> views;
    std::array<Com<ID3D11SamplerState>, 3> samplers;
    Com<ID3D11Buffer> constants;
};

std::string pixelSource(const Row& row)
{
    return std::string(row.declarations) + "float4 main() : SV_Target { return " + row.read + "; }\n";
}

std::string vertexSource(const Row& row)
{
    return std::string(cornerFunction) + row.declarations
        + "struct V { float4 pos : SV_Position; float4 v : TEXCOORD0; };\n"
          "V main(uint id : SV_VertexID) { V o; o.pos = corner(id); o.v = "
        + row.read + "; return o; }\n";
}

const char* const passThroughPs = "float4 main(float4 pos : SV_Position, float4 v : TEXCOORD0) : SV_Target { return v; }\n";

TEST_P(UniformStructureObjectsTest, ReadsValuesAndObjectsAtDirect3DsPlaces)
{
    const auto& [row, vertex] = GetParam();
    const std::string source = vertex ? vertexSource(row) : pixelSource(row);
    Compiled compiled = compileHlsl(source, "main", vertex ? "vs_5_0" : "ps_5_0");
    ASSERT_EQ(compiled.result, S_OK) << compiled.messages << source;

    ID3D11ShaderReflection* reflection = nullptr;
    ASSERT_EQ(D3DReflect(compiled.data(), compiled.size(), IID_ID3D11ShaderReflection,
                  reinterpret_cast<void**>(&reflection)),
        S_OK);
    std::string got, want;
    ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByName(row.buffer);
    D3D11_SHADER_BUFFER_DESC bufferDesc{};
    if (buffer->GetDesc(&bufferDesc) == S_OK) {
        for (UINT i = 0; i < bufferDesc.Variables; ++i) {
            D3D11_SHADER_VARIABLE_DESC desc{};
            if (buffer->GetVariableByIndex(i)->GetDesc(&desc) == S_OK)
                got += std::string(desc.Name) + " at " + std::to_string(desc.StartOffset) + " size "
                    + std::to_string(desc.Size) + "\n";
        }
    }
    for (const Variable& v : row.variables)
        want += std::string(v.name) + " at " + std::to_string(v.startOffset) + " size " + std::to_string(v.size) + "\n";
    EXPECT_EQ(got, want) << source;
    reflection->Release();

    bindResources();
    Target t = floatTarget(-1);
    if (vertex) {
        Com<ID3D11VertexShader> v;
        ASSERT_EQ(device->CreateVertexShader(compiled.data(), compiled.size(), nullptr, v.out()), S_OK);
        Com<ID3D11PixelShader> p = ps(passThroughPs);
        drawBufferless(v.get(), p.get());
    } else {
        Com<ID3D11PixelShader> p;
        ASSERT_EQ(device->CreatePixelShader(compiled.data(), compiled.size(), nullptr, p.out()), S_OK);
        fullScreen(p.get());
    }
    EXPECT_EQ(centre(t), row.expected) << source;
}

INSTANTIATE_TEST_SUITE_P(Rows, UniformStructureObjectsTest,
    ::testing::Combine(::testing::ValuesIn(rows), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Row, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Vertex" : "Pixel");
    });

} // namespace d3d11gl::test::uniform_structure_objects
