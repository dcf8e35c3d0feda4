// The registers of every stage's signatures, as one table drawn through the
// device and reflected. Direct3D's rule: every element of a signature,
// system values included, takes registers in the order the entry point
// declares it, from register 0: a vector or scalar one, an array one per
// element, a matrix one per column (one per row when row_major), each as
// wide as its components; a structure's members in their order. The
// tessellation factors of a triangle patch take one register per factor.
// The primitive id that a geometry, hull or domain stage reads takes none
// (each reads one here, declared first).
//
// Rows are generated over: the place of SV_Position among a structure's
// elements (first, between, last) x the type of the element at TEXCOORD1
// (scalars, vectors, integers, arrays, matrices of either majority, a
// structure), the structure handed through a tessellation pipeline (vertex
// outputs, hull inputs and outputs, domain inputs and outputs, pixel
// inputs) or a geometry pipeline (vertex outputs, geometry inputs and
// outputs, pixel inputs); and the place of the tessellation factors among
// the patch constants (first, between, last) x the type of the patch
// constant at PATCH1. Each row draws, so the stages still link, and reads
// back the value of the element under test.
//
// Direct3D's compiler packs two elements into one register where both fit
// (a float2 after a float2): every narrow element here is followed only by
// elements of four components, which no packing can move.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <bit>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace signature_register_table {

// One element of a signature that a declaration gives: its semantic, the
// registers it takes and their width (components).
struct Element {
    std::string name;
    uint32_t index = 0;
    uint32_t registers = 1;
    uint32_t width = 4;
    D3D_NAME systemValue = D3D_NAME_UNDEFINED;
};

// The type under test: its declaration (member `x`, at semantic %S), the
// statements writing it (`o.x`), an expression reading it (`i.x`) and the
// value read, and the elements it makes.
struct ValueType {
    const char* name;
    const char* preamble;    // a structure it needs
    const char* declaration; // %S: its semantic
    const char* write;
    const char* read;
    float value;
    std::vector<Element> elements; // of semantic TEXCOORD (PATCH for patch constants), index from 1
};

const std::vector<ValueType>& valueTypes()
{
    static const std::vector<ValueType> types = {
        {"Float", "", "float x : %S1;", "o.x = 7;", "i.x", 7, {{"", 1, 1, 1}}},
        {"Float2", "", "float2 x : %S1;", "o.x = float2(7, 8);", "i.x.y", 8, {{"", 1, 1, 2}}},
        {"Float3", "", "float3 x : %S1;", "o.x = float3(7, 8, 9);", "i.x.z", 9, {{"", 1, 1, 3}}},
        {"Float4", "", "float4 x : %S1;", "o.x = float4(7, 8, 9, 10);", "i.x.w", 10, {{"", 1, 1, 4}}},
        {"Int2", "", "int2 x : %S1;", "o.x = int2(-7, 8);", "float(i.x.x + 2 * i.x.y)", 9, {{"", 1, 1, 2}}},
        {"Uint", "", "uint x : %S1;", "o.x = 7u;", "float(i.x)", 7, {{"", 1, 1, 1}}},
        {"Float4Array2", "", "float4 x[2] : %S1;", "o.x[0] = float4(1, 2, 3, 4); o.x[1] = float4(5, 6, 7, 8);",
            "i.x[0].y + i.x[1].w", 10, {{"", 1, 2, 4}}},
        {"Float2Array3", "", "float2 x[3] : %S1;",
            "o.x[0] = float2(1, 2); o.x[1] = float2(3, 4); o.x[2] = float2(5, 6);", "i.x[0].x + i.x[1].y + i.x[2].y",
            11, {{"", 1, 3, 2}}},
        {"Float4x4", "", "float4x4 x : %S1;",
            "o.x = float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);", "i.x[1][2] + i.x[3][0]", 20,
            {{"", 1, 4, 4}}},
        {"Float3x2", "", "float3x2 x : %S1;", "o.x = float3x2(1, 2, 3, 4, 5, 6);", "i.x[2][1] + i.x[0][1]", 8,
            {{"", 1, 2, 3}}},
        {"RowMajorFloat2x3", "", "row_major float2x3 x : %S1;", "o.x = float2x3(1, 2, 3, 4, 5, 6);",
            "i.x[1][0] + i.x[0][2]", 7, {{"", 1, 2, 3}}},
        {"Structure", "struct S { float4 a : %S1; float b : %S6; };\n", "S x;", "o.x.a = float4(1, 2, 3, 4); o.x.b = 5;",
            "i.x.a.z + i.x.b", 8, {{"", 1, 1, 4}, {"", 6, 1, 1}}},
    };
    return types;
}

bool fourWide(const ValueType& t)
{
    for (const Element& e : t.elements)
        if (e.width != 4)
            return false;
    return true;
}

enum class Place { VertexOut, HullIn, HullOut, HullPatch, DomainIn, DomainOut, DomainPatch, GeometryIn, GeometryOut, PixelIn };

const char* placeName(Place p)
{
    constexpr const char* names[] = {"vertex outputs", "hull inputs", "hull outputs", "hull patch constants",
        "domain inputs", "domain outputs", "domain patch constants", "geometry inputs", "geometry outputs",
        "pixel inputs"};
    return names[int(p)];
}

enum class Pipeline { Tessellation, Geometry, PatchConstants };

struct Row {
    std::string name;
    Pipeline pipeline = Pipeline::Tessellation;
    std::string source;
    float value = 0; // the first component drawn
    std::vector<Element> signature; // of every place the row checks
    std::vector<Place> places;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A member of a structure: its declaration and the elements it makes.
struct Member {
    std::string declaration;
    std::vector<Element> elements;
};

std::string declarationOf(const std::vector<Member>& members)
{
    std::string out;
    for (const Member& m : members)
        out += "    " + m.declaration + "\n";
    return out;
}

// The elements of the members, in declaration order.
std::vector<Element> elementsOf(const std::vector<Member>& members)
{
    std::vector<Element> out;
    for (const Member& m : members)
        for (const Element& e : m.elements)
            out.push_back(e);
    return out;
}

Member valueMember(const ValueType& t, const std::string& semantic)
{
    Member m{replaced(t.declaration, "%S", semantic), t.elements};
    for (Element& e : m.elements)
        e.name = semantic;
    return m;
}

const char* const kCornerOf = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
)";

const char* const kHullAttributes = R"(
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("pcMain")]
)";

// Rows of a structure V holding SV_Position, the value under test and a
// float4 at TEXCOORD8, handed through every place of a pipeline.
void addStructureRows(std::vector<Row>& rows)
{
    const Member position{"float4 pos : SV_Position;", {{"SV_Position", 0, 1, 4, D3D_NAME_POSITION}}};
    const Member later{"float4 t : TEXCOORD8;", {{"TEXCOORD", 8, 1, 4}}};
    for (const ValueType& type : valueTypes()) {
        const Member value = valueMember(type, "TEXCOORD");
        const std::pair<const char*, std::vector<Member>> orders[] = {
            {"SystemValueFirst", {position, value, later}},
            {"SystemValueBetween", {value, position, later}},
            {"SystemValueLast", {value, later, position}},
        };
        for (const auto& [orderName, members] : orders) {
            const std::string common = replaced(type.preamble, "%S", "TEXCOORD") + "struct V {\n"
                + declarationOf(members) + "};\n" + kCornerOf + R"(
V vsMain(uint id : SV_VertexID)
{
    V o;
    o.pos = cornerOf(id % 3);
    o.t = float4(20, 21, 22, 23);
    )" + type.write + R"(
    return o;
}
float4 psMain(V i) : SV_Target { return float4()" + type.read + R"(, i.t.y, 0, 1); }
)";
            const std::string tessellation = R"(
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; };
PC pcMain(InputPatch<V, 3> ip)
{
    PC p;
    p.edges[0] = p.edges[1] = p.edges[2] = 1;
    p.inside = 1;
    return p;
}
)" + std::string(kHullAttributes) + R"(
V hsMain(uint prim : SV_PrimitiveID, InputPatch<V, 3> ip, uint i : SV_OutputControlPointID) { return ip[i]; }
[domain("tri")]
V dsMain(uint prim : SV_PrimitiveID, PC p, float3 bary : SV_DomainLocation, const OutputPatch<V, 3> cp)
{
    V o = cp[1];
    o.pos = cp[0].pos * bary.x + cp[1].pos * bary.y + cp[2].pos * bary.z;
    return o;
}
)";
            const std::string geometry = R"(
[maxvertexcount(3)]
void gsMain(uint prim : SV_PrimitiveID, triangle V v[3], inout TriangleStream<V> s)
{
    [unroll] for (int k = 0; k < 3; ++k)
        s.Append(v[k]);
}
)";
            Row row;
            row.value = type.value;
            row.signature = elementsOf(members);
            row.name = std::string("Tessellation_") + orderName + "_" + type.name;
            row.pipeline = Pipeline::Tessellation;
            row.source = common + tessellation;
            row.places = {Place::VertexOut, Place::HullIn, Place::HullOut, Place::DomainIn, Place::DomainOut,
                Place::PixelIn};
            rows.push_back(row);
            row.name = std::string("Geometry_") + orderName + "_" + type.name;
            row.pipeline = Pipeline::Geometry;
            row.source = common + geometry;
            row.places = {Place::VertexOut, Place::GeometryIn, Place::GeometryOut, Place::PixelIn};
            rows.push_back(std::move(row));
        }
    }
}

// Rows of patch constants holding the tessellation factors of a triangle,
// the value under test at PATCH1 and a float4 at PATCH8. Only values of
// four components, which take registers of their own whatever packing.
void addPatchConstantRows(std::vector<Row>& rows)
{
    const Member edges{"float edges[3] : SV_TessFactor;",
        {{"SV_TessFactor", 0, 3, 1, D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR}}};
    const Member inside{"float inside : SV_InsideTessFactor;",
        {{"SV_InsideTessFactor", 0, 1, 1, D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR}}};
    const Member later{"float4 t : PATCH8;", {{"PATCH", 8, 1, 4}}};
    for (const ValueType& type : valueTypes()) {
        if (!fourWide(type))
            continue;
        const Member value = valueMember(type, "PATCH");
        const std::pair<const char*, std::vector<Member>> orders[] = {
            {"FactorsFirst", {edges, inside, value, later}},
            {"FactorsBetween", {value, edges, inside, later}},
            {"FactorsLast", {value, later, edges, inside}},
        };
        for (const auto& [orderName, members] : orders) {
            Row row;
            row.name = std::string("PatchConstants_") + orderName + "_" + type.name;
            row.pipeline = Pipeline::PatchConstants;
            row.value = type.value;
            row.signature = elementsOf(members);
            row.places = {Place::HullPatch, Place::DomainPatch};
            row.source = replaced(type.preamble, "%S", "PATCH") + R"(
struct V { float4 pos : SV_Position; float4 t : TEXCOORD8; };
)" + kCornerOf + R"(
V vsMain(uint id : SV_VertexID)
{
    V o;
    o.pos = cornerOf(id % 3);
    o.t = 0;
    return o;
}
float4 psMain(V i) : SV_Target { return i.t; }
struct PC {
)" + declarationOf(members) + R"(};
PC pcMain(InputPatch<V, 3> ip)
{
    PC o;
    o.edges[0] = o.edges[1] = o.edges[2] = 1;
    o.inside = 1;
    o.t = float4(20, 21, 22, 23);
    )" + type.write + R"(
    return o;
}
)" + kHullAttributes + R"(
V hsMain(InputPatch<V, 3> ip, uint i : SV_OutputControlPointID) { return ip[i]; }
[domain("tri")]
V dsMain(PC i, float3 bary : SV_DomainLocation, const OutputPatch<V, 3> cp)
{
    V o;
    o.pos = cp[0].pos * bary.x + cp[1].pos * bary.y + cp[2].pos * bary.z;
    o.t = float4()" + type.read + R"(, i.t.y, 0, 1);
    return o;
}
)";
            rows.push_back(std::move(row));
        }
    }
}

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    addStructureRows(rows);
    addPatchConstantRows(rows);
    return rows;
}

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

class SignatureRegisterTableTest : public DrawTest, public ::testing::WithParamInterface<Row> {
protected:
    // Every register of every element at its place: an element of several
    // registers is listed once per register at consecutive semantic
    // indices, a system value once, at its first register.
    void expectRegisters(const Compiled& code, Place place, const std::vector<Element>& signature)
    {
        SCOPED_TRACE(placeName(place));
        Com<ID3D11ShaderReflection> reflection;
        ASSERT_EQ(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection,
                      reinterpret_cast<void**>(reflection.out())),
            S_OK);
        D3D11_SHADER_DESC desc{};
        ASSERT_EQ(reflection->GetDesc(&desc), S_OK);
        const bool patch = place == Place::HullPatch || place == Place::DomainPatch;
        const bool input = place == Place::HullIn || place == Place::DomainIn || place == Place::GeometryIn
            || place == Place::PixelIn;
        const UINT count = patch ? desc.PatchConstantParameters : input ? desc.InputParameters : desc.OutputParameters;
        std::vector<D3D11_SIGNATURE_PARAMETER_DESC> listed(count);
        for (UINT i = 0; i < count; ++i) {
            const HRESULT got = patch ? reflection->GetPatchConstantParameterDesc(i, &listed[i])
                : input               ? reflection->GetInputParameterDesc(i, &listed[i])
                                      : reflection->GetOutputParameterDesc(i, &listed[i]);
            ASSERT_EQ(got, S_OK);
        }
        uint32_t reg = 0;
        for (const Element& e : signature) {
            // Tessellation factors are listed one per factor, as the
            // elements of an array of values.
            const bool factors = e.systemValue == D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR
                || e.systemValue == D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR;
            const uint32_t entries = e.systemValue == D3D_NAME_UNDEFINED || factors ? e.registers : 1;
            for (uint32_t k = 0; k < entries; ++k) {
                SCOPED_TRACE(e.name + std::to_string(e.index + k));
                int found = 0;
                for (const D3D11_SIGNATURE_PARAMETER_DESC& p : listed) {
                    if (!sameName(p.SemanticName, e.name) || p.SemanticIndex != e.index + k)
                        continue;
                    ++found;
                    EXPECT_EQ(p.Register, reg + k);
                    EXPECT_EQ(uint32_t(p.Mask), (1u << e.width) - 1);
                    EXPECT_EQ(p.SystemValueType, e.systemValue);
                }
                EXPECT_EQ(found, 1);
            }
            reg += e.registers;
        }
    }
};

TEST_P(SignatureRegisterTableTest, ReflectsRegistersInDeclarationOrderAndDraws)
{
    const Row& row = GetParam();
    const bool tessellation = row.pipeline != Pipeline::Geometry;
    Compiled vertexCode = compileHlsl(row.source, "vsMain", "vs_5_0");
    Compiled pixelCode = compileHlsl(row.source, "psMain", "ps_5_0");
    Compiled hullCode, domainCode, geometryCode;
    if (tessellation) {
        hullCode = compileHlsl(row.source, "hsMain", "hs_5_0");
        domainCode = compileHlsl(row.source, "dsMain", "ds_5_0");
        ASSERT_EQ(hullCode.result, S_OK) << hullCode.messages;
        ASSERT_EQ(domainCode.result, S_OK) << domainCode.messages;
    } else {
        geometryCode = compileHlsl(row.source, "gsMain", "gs_5_0");
        ASSERT_EQ(geometryCode.result, S_OK) << geometryCode.messages;
    }
    ASSERT_EQ(vertexCode.result, S_OK) << vertexCode.messages;
    ASSERT_EQ(pixelCode.result, S_OK) << pixelCode.messages;

    for (Place place : row.places) {
        const Compiled& code = place == Place::VertexOut ? vertexCode
            : place == Place::PixelIn                    ? pixelCode
            : place == Place::GeometryIn || place == Place::GeometryOut ? geometryCode
            : place == Place::HullIn || place == Place::HullOut || place == Place::HullPatch ? hullCode
                                                                                             : domainCode;
        expectRegisters(code, place, row.signature);
    }

    Com<ID3D11VertexShader> v;
    Com<ID3D11PixelShader> p;
    Com<ID3D11HullShader> h;
    Com<ID3D11DomainShader> d;
    Com<ID3D11GeometryShader> g;
    ASSERT_EQ(device->CreateVertexShader(vertexCode.data(), vertexCode.size(), nullptr, v.out()), S_OK);
    ASSERT_EQ(device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, p.out()), S_OK);
    if (tessellation) {
        ASSERT_EQ(device->CreateHullShader(hullCode.data(), hullCode.size(), nullptr, h.out()), S_OK);
        ASSERT_EQ(device->CreateDomainShader(domainCode.data(), domainCode.size(), nullptr, d.out()), S_OK);
    } else {
        ASSERT_EQ(device->CreateGeometryShader(geometryCode.data(), geometryCode.size(), nullptr, g.out()), S_OK);
    }
    Target target = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
    const float background[4] = {0, 0, 0, 0};
    context->ClearRenderTargetView(target.view.get(), background);
    bindTarget(target);
    drawThroughStages(v.get(), h.get(), d.get(), g.get(), p.get());
    const std::vector<uint32_t> words = pixels(target.texture.get());
    ASSERT_EQ(words.size(), 4u * 4 * 4);
    const float expected[4] = {row.value, 21, 0, 1};
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(std::bit_cast<float>(words[(2 * 4 + 2) * 4 + c]), expected[c]) << "component " << c;
}

INSTANTIATE_TEST_SUITE_P(Rows, SignatureRegisterTableTest, ::testing::ValuesIn(allRows()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace signature_register_table
