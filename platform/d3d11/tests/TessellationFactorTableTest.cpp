// The tessellation factors and the system values of the tessellation
// stages as one table, drawn through the device and reflected.
// Rows are generated over these dimensions:
// - the patch's domain (tri, quad, isoline);
// - how the factors are declared in the patch constant structure: arrays
//   (`float e[3] : SV_TessFactor`; a triangle's one inside factor a
//   scalar), and the inside factors of a quad as a vector
//   (`float2 i : SV_InsideTessFactor`), every factor a scalar of its own
//   (`float e0 : SV_TessFactor0; float e1 : SV_TessFactor1; ...
//   float i0 : SV_InsideTessFactor0`), and the edges as an array beside
//   scalar inside factors of a quad;
// - where the domain stage reads SV_PrimitiveID: nowhere, as a parameter,
//   as a member of its patch constant structure, as a member of its
//   control-point structure; SV_DomainLocation is a parameter of every row.
// Each row's hull stage writes factor k of the edges as k + 1 and inside
// factor k as k + 5 (an isoline's factors 2 and 1, whose lines all lie on
// one row of pixels whichever factor counts the lines); the domain stage
// reads them back from its patch constants into the render targets. Two patches are drawn, the second over the first: a patch's
// SV_PrimitiveID counts the patches of the draw from 0, so the pixel reads 1.
// Expected reflection of both stages' patch constant signatures, from
// Direct3D's rules written here: one element per factor of the domain
// (edges: 3 for tri, 4 for quad, 2 for isoline; inside: 1 for tri, 2 for
// quad, none for isoline), named SV_TessFactor and SV_InsideTessFactor with
// the factor as index, each one component (mask x) of float, its system
// value the domain's (TRIEDGE and TRIINT, QUADEDGE and QUADINT, and for an
// isoline LINEDET at index 0 and LINEDEN at index 1), in declaration order,
// one register each.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace tessellation_factor_table {

enum class Domain { Tri, Quad, Isoline };
enum class Form { Array, InsideVector, Scalars, InsideScalars };
enum class Primitive { None, Parameter, PatchMember, ControlPointMember };

struct Row {
    Domain domain;
    Form form;
    Primitive primitive;
    std::string name;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

int edgeCount(Domain d) { return d == Domain::Tri ? 3 : d == Domain::Quad ? 4 : 2; }
int insideCount(Domain d) { return d == Domain::Tri ? 1 : d == Domain::Quad ? 2 : 0; }
int pointCount(Domain d) { return d == Domain::Tri ? 3 : 4; }

// The value the hull stage writes to factor k: edges from 1, inside from 5;
// an isoline's 2 and 1.
float edgeValue(Domain d, int k) { return d == Domain::Isoline ? (k == 0 ? 2.0f : 1.0f) : float(k + 1); }
float insideValue(int k) { return float(k + 5); }

D3D_NAME edgeName(Domain d, int k)
{
    return d == Domain::Tri ? D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR
        : d == Domain::Quad ? D3D_NAME_FINAL_QUAD_EDGE_TESSFACTOR
        : k == 0            ? D3D_NAME_FINAL_LINE_DETAIL_TESSFACTOR
                            : D3D_NAME_FINAL_LINE_DENSITY_TESSFACTOR;
}

D3D_NAME insideName(Domain d)
{
    return d == Domain::Tri ? D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR : D3D_NAME_FINAL_QUAD_INSIDE_TESSFACTOR;
}

// The members of the patch constant structure holding the factors, and
// the expressions naming factor k of the edges and of the inside.
std::string factorMembers(const Row& row)
{
    const int edges = edgeCount(row.domain), inside = insideCount(row.domain);
    std::string m;
    if (row.form == Form::Scalars)
        for (int k = 0; k < edges; ++k)
            m += "float e" + std::to_string(k) + " : SV_TessFactor" + std::to_string(k) + "; ";
    else
        m = "float e[" + std::to_string(edges) + "] : SV_TessFactor; ";
    if (row.form == Form::Scalars || row.form == Form::InsideScalars)
        for (int k = 0; k < inside; ++k)
            m += "float i" + std::to_string(k) + " : SV_InsideTessFactor" + std::to_string(k) + "; ";
    else if (row.form == Form::InsideVector)
        m += "float" + std::to_string(inside) + " i : SV_InsideTessFactor; ";
    else if (inside == 1)
        m += "float i : SV_InsideTessFactor; ";
    else if (inside > 1)
        m += "float i[" + std::to_string(inside) + "] : SV_InsideTessFactor; ";
    return m;
}

std::string edge(const Row& row, int k)
{
    return row.form == Form::Scalars ? "e" + std::to_string(k) : "e[" + std::to_string(k) + "]";
}

std::string insideFactor(const Row& row, int k)
{
    if (row.form == Form::Scalars || row.form == Form::InsideScalars)
        return "i" + std::to_string(k);
    if (insideCount(row.domain) == 1)
        return "i";
    if (row.form == Form::InsideVector)
        return std::string("i.") + "xy"[k];
    return "i[" + std::to_string(k) + "]";
}

std::string floatText(float v) { return std::to_string(int(v)) + ".0"; }

std::string sourceOf(const Row& row)
{
    const int points = pointCount(row.domain), edges = edgeCount(row.domain), inside = insideCount(row.domain);
    const std::string n = std::to_string(points);
    const std::string domain = row.domain == Domain::Tri ? "tri" : row.domain == Domain::Quad ? "quad" : "isoline";
    const std::string topology = row.domain == Domain::Isoline ? "line" : "triangle_cw";
    std::string s = R"(
struct V { float4 pos : SV_Position; };
V vsMain(uint id : SV_VertexID)
{
    // The corners of the patch: the triangle over the whole target, or
    // the target's four corners clockwise from the top left.
    uint k = id % )" + n + R"(;
    V o;
    if ()" + (points == 3 ? "true" : "false") + R"()
        o.pos = float4(float2((k << 1) & 2, k & 2) * float2(2, -2) + float2(-1, 1), 0.5, 1);
    else
        o.pos = float4(k == 0 || k == 3 ? -1 : 1, k < 2 ? 1 : -1, 0.5, 1);
    return o;
}
struct CP { float4 pos : SV_Position; };
struct PC { )" + factorMembers(row) + R"(};
PC pcMain(InputPatch<V, )" + n + R"(> ip)
{
    PC p;
)";
    for (int k = 0; k < edges; ++k)
        s += "    p." + edge(row, k) + " = " + floatText(edgeValue(row.domain, k)) + ";\n";
    for (int k = 0; k < inside; ++k)
        s += "    p." + insideFactor(row, k) + " = " + floatText(insideValue(k)) + ";\n";
    s += R"(    return p;
}
[domain(")" + domain + R"(")] [partitioning("integer")] [outputtopology(")" + topology + R"(")]
[outputcontrolpoints()" + n + R"()] [patchconstantfunc("pcMain")]
CP hsMain(InputPatch<V, )" + n + R"(> ip, uint i : SV_OutputControlPointID)
{
    CP o;
    o.pos = ip[i].pos;
    return o;
}
)";
    // The domain stage's structures, SV_PrimitiveID among their members.
    const std::string primMember = "uint prim : SV_PrimitiveID; ";
    s += "struct DCP { float4 pos : SV_Position; "
        + std::string(row.primitive == Primitive::ControlPointMember ? primMember : "") + "};\n";
    s += "struct DPC { " + factorMembers(row)
        + std::string(row.primitive == Primitive::PatchMember ? primMember : "") + "};\n";
    const std::string location = row.domain == Domain::Tri ? "float3" : "float2";
    s += "struct DOut { float4 pos : SV_Position; nointerpolation float4 edges : EDGES; nointerpolation float4 rest : "
         "REST; };\n";
    s += "[domain(\"" + domain + "\")]\nDOut dsMain(DPC p, " + location
        + " uv : SV_DomainLocation, const OutputPatch<DCP, " + n + "> cp"
        + std::string(row.primitive == Primitive::Parameter ? ", uint prim : SV_PrimitiveID" : "") + ")\n{\n";
    s += "    DOut o;\n";
    if (row.domain == Domain::Tri)
        s += "    o.pos = cp[0].pos * uv.x + cp[1].pos * uv.y + cp[2].pos * uv.z;\n";
    else if (row.domain == Domain::Quad)
        s += "    o.pos = lerp(lerp(cp[0].pos, cp[1].pos, uv.x), lerp(cp[3].pos, cp[2].pos, uv.x), uv.y);\n";
    else // one line through the centres of the target's third row of pixels
        s += "    o.pos = float4(lerp(-1, 1, uv.x), -0.25, 0.5, 1);\n";
    s += "    o.edges = 0;\n    o.rest = 0;\n";
    for (int k = 0; k < edges; ++k)
        s += "    o.edges[" + std::to_string(k) + "] = p." + edge(row, k) + ";\n";
    for (int k = 0; k < inside; ++k)
        s += "    o.rest[" + std::to_string(k) + "] = p." + insideFactor(row, k) + ";\n";
    const std::string prim = row.primitive == Primitive::Parameter ? "prim"
        : row.primitive == Primitive::PatchMember                   ? "p.prim"
        : row.primitive == Primitive::ControlPointMember            ? "cp[" + std::to_string(points - 1) + "].prim"
                                                                    : "";
    if (!prim.empty())
        s += "    o.rest.z = " + prim + " + 10;\n";
    s += "    o.rest.w = 20;\n    return o;\n}\n";
    s += R"(
struct PO { float4 edges : SV_Target0; float4 rest : SV_Target1; };
PO psMain(float4 pos : SV_Position, nointerpolation float4 edges : EDGES, nointerpolation float4 rest : REST)
{
    PO o;
    o.edges = edges;
    o.rest = rest;
    return o;
}
)";
    return s;
}

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    for (Domain d : {Domain::Tri, Domain::Quad, Domain::Isoline})
        for (Form f : {Form::Array, Form::InsideVector, Form::Scalars, Form::InsideScalars}) {
            if ((f == Form::InsideVector || f == Form::InsideScalars) && d != Domain::Quad)
                continue; // only a quad's inside factors are more than one
            for (Primitive p :
                {Primitive::None, Primitive::Parameter, Primitive::PatchMember, Primitive::ControlPointMember}) {
                const char* dn = d == Domain::Tri ? "Tri" : d == Domain::Quad ? "Quad" : "Isoline";
                const char* fn = f == Form::Array ? "Array"
                    : f == Form::InsideVector     ? "InsideVector"
                    : f == Form::Scalars          ? "Scalars"
                                                  : "InsideScalars";
                const char* pn = p == Primitive::None ? "NoPrimitiveId"
                    : p == Primitive::Parameter       ? "PrimitiveIdParameter"
                    : p == Primitive::PatchMember     ? "PrimitiveIdPatchMember"
                                                      : "PrimitiveIdControlPointMember";
                rows.push_back({d, f, p, std::string(dn) + "_" + fn + "_" + pn});
            }
        }
    return rows;
}

class TessellationFactorTableTest : public DrawTest, public ::testing::WithParamInterface<Row> {
protected:
    // The patch constant signature of `code` against the documented one.
    void expectPatchConstants(const Compiled& code, const Row& row, const char* stage)
    {
        SCOPED_TRACE(stage);
        Com<ID3D11ShaderReflection> reflection;
        ASSERT_EQ(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection,
                      reinterpret_cast<void**>(reflection.out())),
            S_OK);
        D3D11_SHADER_DESC desc{};
        ASSERT_EQ(reflection->GetDesc(&desc), S_OK);
        struct Expect {
            std::string name;
            UINT index;
            UINT reg;
            D3D_NAME systemValue;
        };
        std::vector<Expect> expected;
        UINT reg = 0;
        for (int k = 0; k < edgeCount(row.domain); ++k)
            expected.push_back({"SV_TessFactor", UINT(k), reg++, edgeName(row.domain, k)});
        for (int k = 0; k < insideCount(row.domain); ++k)
            expected.push_back({"SV_InsideTessFactor", UINT(k), reg++, insideName(row.domain)});
        std::vector<D3D11_SIGNATURE_PARAMETER_DESC> factors;
        for (UINT i = 0; i < desc.PatchConstantParameters; ++i) {
            D3D11_SIGNATURE_PARAMETER_DESC p{};
            ASSERT_EQ(reflection->GetPatchConstantParameterDesc(i, &p), S_OK);
            if (std::string(p.SemanticName).rfind("SV_", 0) == 0 && std::string(p.SemanticName) != "SV_PrimitiveID")
                factors.push_back(p);
        }
        ASSERT_EQ(factors.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(expected[k].name + std::to_string(expected[k].index));
            EXPECT_EQ(std::string(factors[k].SemanticName), expected[k].name);
            EXPECT_EQ(factors[k].SemanticIndex, expected[k].index);
            EXPECT_EQ(factors[k].Register, expected[k].reg);
            EXPECT_EQ(factors[k].SystemValueType, expected[k].systemValue);
            EXPECT_EQ(factors[k].ComponentType, D3D_REGISTER_COMPONENT_FLOAT32);
            EXPECT_EQ(factors[k].Mask, 0x1);
        }
    }
};

TEST_P(TessellationFactorTableTest, DrawsAndReflectsAsDirect3D)
{
    const Row& row = GetParam();
    const std::string source = sourceOf(row);
    Compiled vertexCode = compileHlsl(source, "vsMain", "vs_5_0");
    Compiled hullCode = compileHlsl(source, "hsMain", "hs_5_0");
    Compiled domainCode = compileHlsl(source, "dsMain", "ds_5_0");
    Compiled pixelCode = compileHlsl(source, "psMain", "ps_5_0");
    ASSERT_EQ(vertexCode.result, S_OK) << vertexCode.messages;
    ASSERT_EQ(hullCode.result, S_OK) << hullCode.messages << source;
    ASSERT_EQ(domainCode.result, S_OK) << domainCode.messages << source;
    ASSERT_EQ(pixelCode.result, S_OK) << pixelCode.messages;
    expectPatchConstants(hullCode, row, "hull stage");
    expectPatchConstants(domainCode, row, "domain stage");

    Com<ID3D11VertexShader> v;
    Com<ID3D11HullShader> h;
    Com<ID3D11DomainShader> d;
    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreateVertexShader(vertexCode.data(), vertexCode.size(), nullptr, v.out()), S_OK);
    ASSERT_EQ(device->CreateHullShader(hullCode.data(), hullCode.size(), nullptr, h.out()), S_OK);
    ASSERT_EQ(device->CreateDomainShader(domainCode.data(), domainCode.size(), nullptr, d.out()), S_OK);
    ASSERT_EQ(device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, p.out()), S_OK);

    Target targets[2] = {makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT), makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT)};
    for (Target& t : targets)
        clear(t, -1, -1, -1, -1);
    ID3D11RenderTargetView* views[] = {targets[0].view.get(), targets[1].view.get()};
    context->OMSetRenderTargets(2, views, nullptr);
    D3D11_VIEWPORT viewport{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->VSSetShader(v.get(), nullptr, 0);
    context->HSSetShader(h.get(), nullptr, 0);
    context->DSSetShader(d.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    const int points = pointCount(row.domain);
    context->IASetPrimitiveTopology(points == 3 ? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
                                                : D3D11_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST);
    context->Draw(UINT(2 * points), 0);

    float edges[4] = {0, 0, 0, 0};
    for (int k = 0; k < edgeCount(row.domain); ++k)
        edges[k] = edgeValue(row.domain, k);
    float rest[4] = {0, 0, 0, 20};
    for (int k = 0; k < insideCount(row.domain); ++k)
        rest[k] = insideValue(k);
    if (row.primitive != Primitive::None)
        rest[2] = 11; // the second patch, drawn last, is primitive 1
    const std::array<float, 4> drawn[2] = {centre(targets[0]), centre(targets[1])};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(drawn[0][size_t(c)], edges[c]) << "edges component " << c;
        EXPECT_EQ(drawn[1][size_t(c)], rest[c]) << "inside, primitive component " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TessellationFactorTableTest, ::testing::ValuesIn(allRows()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace tessellation_factor_table
