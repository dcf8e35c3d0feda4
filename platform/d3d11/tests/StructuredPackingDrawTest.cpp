// Elements of a structured buffer lie as Direct3D packs them: each scalar,
// vector or matrix follows the one before at the next multiple of 4 bytes,
// with no padding of vectors, of a matrix's rows or columns, of an array's
// elements or of a structure, and the stride is the sum of their sizes
// (`struct { float a; float3 b; }`: b at byte 4, stride 16). A matrix lies
// by rows (element (r, c) at word r * columns + c) when row_major, by its
// qualifier, its typedef's, or the pack_matrix pragma in force where the
// typedef or else the structure is defined, else by columns (word c * rows
// + r); half and the minimum precision types take 32 bits, a bool a word of
// 0 or 1. Each layout is an element whose members are scalars, vectors and
// matrices, declared as such or through typedefs, arrays of them and
// structures of them; each form a way to reach it: every member assigned
// one by one, every scalar, vector and matrix within a member's arrays and
// structures assigned by its path (its indices known at run time only), the
// whole element assigned from a local, and elements
// uploaded as bytes then copied by the shader (whole, through Load, and
// member by member), and elements appended to and consumed from buffers
// with counters. The bytes read back are compared with the packing computed
// here from that rule; the stride reflected (the resource's NumSamples, of
// a read-only buffer too) and the one GetDimensions gives are the same sum.
// The writes the layer cannot make through such an element are refused,
// naming the buffer.

#include "platform/d3d11/internal/Readback.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl;
using namespace d3d11gl::test;

namespace structured_packing_test {

enum class Kind { Float, Int, Uint, Bool };

// A scalar, vector or matrix of a member, reached from the member by
// `path` ("" for the member itself, ".m1", "[2]", "[1].m0"), with the kind
// of its scalars and its shape (rows 0 for a scalar or vector).
struct Leaf {
    std::string path;
    std::string type; // its value type, for a constructor: "float3", "bool2", "float2x3"
    Kind kind;
    int components; // of a matrix, rows * columns
    int rows = 0, columns = 0;
    bool rowMajor = false; // as Direct3D lays the matrix
};

// A member of the element: its type as declared (with a majority
// qualifier), its array dimensions, its leaves in the order Direct3D lays
// them, and the typedefs and structures it needs, in order.
struct Member {
    std::string type;
    std::string dims; // "[2]", or empty
    std::vector<Leaf> leaves;
    std::vector<std::string> definitions;
};

struct Layout {
    const char* name;
    std::vector<Member> members;
    const char* before = ""; // text before the structure (a pragma)
};

const Kind F = Kind::Float, I = Kind::Int, U = Kind::Uint, B = Kind::Bool;

Member scalar(Kind k, int components, const char* base = nullptr)
{
    const char* const names[] = {"float", "int", "uint", "bool"};
    std::string type = base ? base : names[int(k)];
    if (components > 1)
        type += std::to_string(components);
    return {type, "", {{"", type, k, components}}, {}};
}

// A float matrix; `qualifier` "row_major", "column_major" or "" (the
// majority in force), `rowMajor` the majority Direct3D gives it.
Member matrix(int rows, int columns, const char* qualifier, bool rowMajor)
{
    const std::string value = "float" + std::to_string(rows) + "x" + std::to_string(columns);
    const std::string type = std::string(qualifier) + (*qualifier ? " " : "") + value;
    return {type, "", {{"", value, Kind::Float, rows * columns, rows, columns, rowMajor}}, {}};
}

// `m` as an array of `n`: its elements one after another, each laid as m.
Member arrayOf(Member m, int n)
{
    std::vector<Leaf> leaves;
    for (int e = 0; e < n; ++e)
        for (Leaf l : m.leaves) {
            l.path = "[" + std::to_string(e) + "]" + l.path;
            leaves.push_back(l);
        }
    return {m.type, "[" + std::to_string(n) + "]" + m.dims, leaves, m.definitions};
}

// A member of the structure `name` made of `members` (named m0, m1, ...),
// defined before the element; its members follow one another with no
// padding, as the element's do.
Member structure(const std::string& name, const std::vector<Member>& members)
{
    Member out{name, "", {}, {}};
    std::string definition = "struct " + name + " {";
    for (size_t k = 0; k < members.size(); ++k) {
        const std::string field = ".m" + std::to_string(k);
        definition += " " + members[k].type + " " + field.substr(1) + members[k].dims + ";";
        for (const std::string& d : members[k].definitions)
            out.definitions.push_back(d);
        for (Leaf l : members[k].leaves) {
            l.path = field + l.path;
            out.leaves.push_back(l);
        }
    }
    out.definitions.push_back(definition + " };\n");
    return out;
}

// `m` declared through the typedef `definition` of `alias` (with the
// qualifier `qualifier` where it is used); its leaves lie as m's.
Member typedefOf(const std::string& alias, const std::string& definition, Member m, const char* qualifier = "")
{
    m.type = std::string(qualifier) + (*qualifier ? " " : "") + alias;
    m.dims.clear();
    m.definitions.push_back(definition);
    return m;
}

const Layout layouts[] = {
    {"FloatThenFloat3", {scalar(F, 1), scalar(F, 3)}},
    {"TwoFloat3s", {scalar(F, 3), scalar(F, 3)}},
    {"UintThenFloat2", {scalar(U, 1), scalar(F, 2)}},
    {"Int2IntInt3Float", {scalar(I, 2), scalar(I, 1), scalar(I, 3), scalar(F, 1)}},
    {"Float3ThenUint4", {scalar(F, 3), scalar(U, 4)}},
    {"ThreeScalarsThenInt4", {scalar(F, 1), scalar(U, 1), scalar(I, 1), scalar(I, 4)}},
    {"Uint3ThenFloat2ThenFloat", {scalar(U, 3), scalar(F, 2), scalar(F, 1)}},
    {"Float2ThenFloat", {scalar(F, 2), scalar(F, 1)}},
    {"Float4ThenInt", {scalar(F, 4), scalar(I, 1)}},
    {"HalfAndMinimumPrecision",
        {scalar(F, 1, "half"), scalar(F, 3, "min16float"), scalar(I, 2, "min16int"), scalar(U, 1, "min16uint"),
            scalar(F, 2, "min10float"), scalar(I, 1, "min12int")}},
    {"RowMajorFloat2x3", {scalar(F, 1), matrix(2, 3, "row_major", true)}},
    {"ColumnMajorFloat2x3", {scalar(F, 1), matrix(2, 3, "column_major", false)}},
    {"DefaultFloat3x3", {matrix(3, 3, "", false), scalar(U, 1)}},
    {"RowMajorFloat4x4AfterFloat3", {scalar(F, 3), matrix(4, 4, "row_major", true)}},
    {"ColumnMajorFloat4x4", {matrix(4, 4, "", false), scalar(F, 1)}},
    {"RowMajorFloat3x4AndFloat4x3", {matrix(3, 4, "row_major", true), matrix(4, 3, "row_major", true)}},
    {"Float1x3AndFloat3x1", {matrix(1, 3, "", false), matrix(3, 1, "row_major", true), matrix(1, 1, "", false)}},
    {"Float2x2EachMajority", {matrix(2, 2, "row_major", true), matrix(2, 2, "column_major", false), scalar(F, 1)}},
    {"PragmaRowMajor", {matrix(2, 3, "", true), matrix(3, 2, "column_major", false)}, "#pragma pack_matrix(row_major)\n"},
    // Members declared through a typedef lie as the type it names. A
    // typedef's majority is its qualifier's, else the pragma's in force
    // where it is declared, else the one where the member is declared.
    {"TypedefFloat3x3", {scalar(F, 1), typedefOf("M", "typedef float3x3 M;\n", matrix(3, 3, "", false))}},
    {"TypedefFloat3x3RowMajorWhereUsed",
        {scalar(F, 1), typedefOf("M", "typedef float3x3 M;\n", matrix(3, 3, "", true), "row_major")}},
    {"TypedefRowMajorFloat4x3",
        {scalar(F, 2), typedefOf("R", "typedef row_major float4x3 R;\n", matrix(4, 3, "", true))}},
    {"TypedefUnderPragmaRowMajor",
        {typedefOf("P", "#pragma pack_matrix(row_major)\ntypedef float2x3 P;\n#pragma pack_matrix(column_major)\n",
             matrix(2, 3, "", true)),
            scalar(F, 1)}},
    {"TypedefBeforePragmaRowMajor",
        {scalar(U, 1), typedefOf("Q", "typedef float3x2 Q;\n", matrix(3, 2, "", true))},
        "#pragma pack_matrix(row_major)\n"},
    {"TypedefFloat3", {scalar(F, 1), typedefOf("V", "typedef float3 V;\n", scalar(F, 3))}},
    {"TypedefOfTypedefUint2",
        {scalar(F, 1), typedefOf("W", "typedef uint2 U2;\ntypedef U2 W;\n", scalar(U, 2)), scalar(F, 1)}},
    {"TypedefArrayOfFloat3", {scalar(F, 1), typedefOf("A", "typedef float3 A[2];\n", arrayOf(scalar(F, 3), 2))}},
    {"TypedefStructure",
        {scalar(F, 1), typedefOf("T", "typedef Inner T;\n", structure("Inner", {scalar(F, 1), scalar(F, 3)}))}},
    {"StructureHoldingTypedefs",
        {scalar(F, 1),
            structure("Held", {typedefOf("V", "typedef float3 V;\n", scalar(F, 3)),
                                  typedefOf("M", "typedef float2x2 M;\n", matrix(2, 2, "", false))})}},
    // Arrays, structures and booleans within the element.
    {"ArrayOfFloat2", {scalar(F, 1), arrayOf(scalar(F, 2), 3), scalar(F, 1)}},
    {"ArrayOfFloat3ThenUint", {arrayOf(scalar(F, 3), 2), scalar(U, 1)}},
    {"TwoDimensionalArrayOfInt3", {scalar(I, 1), arrayOf(arrayOf(scalar(I, 3), 2), 2)}},
    {"NestedStructure", {scalar(F, 1), structure("Inner", {scalar(F, 1), scalar(F, 3)}), scalar(U, 2)}},
    {"ArrayOfStructures", {scalar(U, 1), arrayOf(structure("Pair", {scalar(F, 2), scalar(F, 1)}), 3)}},
    {"StructureOfStructure",
        {scalar(F, 2), structure("Outer", {scalar(F, 1), structure("Inner", {scalar(I, 3), scalar(F, 1)})})}},
    {"MatricesInAStructure",
        {scalar(F, 1), structure("Frame", {matrix(2, 3, "row_major", true), matrix(3, 2, "", false)})}},
    {"ArrayOfMatrices", {scalar(F, 1), arrayOf(matrix(2, 2, "", false), 2), arrayOf(matrix(3, 2, "row_major", true), 2)}},
    {"Booleans", {scalar(B, 1), scalar(B, 3), scalar(F, 1), scalar(B, 2)}},
    {"MinimumPrecisionInAStructure",
        {scalar(F, 1, "half"), structure("Low", {scalar(F, 3, "min16float"), scalar(I, 2, "min16int")})}},
};

enum class Form { MemberStores, ElementStore, Copies, PartStores };
const char* const formNames[] = {"MemberStores", "ElementStore", "Copies", "PartStores"};

struct Row {
    Layout layout;
    Form form;
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.layout.name << formNames[int(r.form)]; }

const uint32_t kSentinel = 0xA5A5A5A5u;
const uint32_t kElements = 4;

// The word of component k of leaf l (a matrix's element (r, c) for
// k = r * columns + c) from the leaf's first word.
uint32_t componentWord(const Leaf& l, int k)
{
    if (l.rows == 0)
        return uint32_t(k);
    const int r = k / l.columns, c = k % l.columns;
    return uint32_t(l.rowMajor ? r * l.columns + c : c * l.rows + r);
}

// Direct3D's packing: the first word of each leaf of each member (member
// by member), and the stride in words.
std::vector<std::vector<uint32_t>> leafWords(const Layout& l, uint32_t& stride)
{
    std::vector<std::vector<uint32_t>> out;
    stride = 0;
    for (const Member& m : l.members) {
        out.emplace_back();
        for (const Leaf& leaf : m.leaves) {
            out.back().push_back(stride);
            stride += uint32_t(leaf.components);
        }
    }
    return out;
}

// The value of word `w` of element `e` where a leaf of kind `k` lies, as
// the bits the buffer holds and as HLSL text (a bool is 0 or 1).
uint32_t valueBits(Kind k, uint32_t e, uint32_t w)
{
    const uint32_t n = 100 * e + w;
    switch (k) {
    case Kind::Float:
        return word(float(n) + 0.5f);
    case Kind::Int:
        return uint32_t(-int32_t(n) - 1);
    case Kind::Uint:
        return n + 7;
    case Kind::Bool:
        return (n + e) % 2;
    }
    return 0;
}

std::string valueText(Kind k, uint32_t e, uint32_t w)
{
    const uint32_t n = 100 * e + w;
    switch (k) {
    case Kind::Float:
        return std::to_string(n) + ".5";
    case Kind::Int:
        return "-" + std::to_string(n + 1);
    case Kind::Uint:
        return std::to_string(n + 7);
    case Kind::Bool:
        return valueBits(k, e, w) ? "true" : "false";
    }
    return {};
}

std::string leafValue(const Leaf& l, uint32_t e, uint32_t first)
{
    std::string out = l.type + "(";
    for (int k = 0; k < l.components; ++k)
        out += std::string(k ? ", " : "") + valueText(l.kind, e, first + componentWord(l, k));
    return out + ")";
}

// `path` with each index n given as `n + z` (z 0 at run time, no constant).
std::string runtimeIndices(const std::string& path)
{
    std::string out;
    for (char c : path)
        out += c == ']' ? std::string(" + z]") : std::string(1, c);
    return out;
}

// Whether a member of the layout holds structures or arrays.
bool hasParts(const Layout& l)
{
    return std::any_of(l.members.begin(), l.members.end(),
        [](const Member& m) { return std::any_of(m.leaves.begin(), m.leaves.end(), [](const Leaf& f) { return !f.path.empty(); }); });
}

// The typedefs and structures the layout's members need, each once, the
// text before the element, and the element S (members m0, m1, ...).
std::string declarations(const Layout& l)
{
    std::vector<std::string> defined;
    std::string s;
    for (const Member& m : l.members)
        for (const std::string& d : m.definitions)
            if (std::find(defined.begin(), defined.end(), d) == defined.end()) {
                defined.push_back(d);
                s += d;
            }
    s += std::string(l.before) + "struct S {";
    for (size_t k = 0; k < l.members.size(); ++k)
        s += " " + l.members[k].type + " m" + std::to_string(k) + l.members[k].dims + ";";
    return s + " };\n";
}

// Element 1 of `u` given its values: a member of one leaf assigned its
// value, another assigned a local that holds its values.
std::string memberStores(const Layout& l, const std::vector<std::vector<uint32_t>>& words)
{
    std::string s;
    for (size_t k = 0; k < l.members.size(); ++k) {
        const Member& m = l.members[k];
        const std::string name = "m" + std::to_string(k);
        if (m.leaves.size() == 1 && m.leaves[0].path.empty()) {
            s += "    u[i]." + name + " = " + leafValue(m.leaves[0], 1, words[k][0]) + ";\n";
            continue;
        }
        s += "    " + m.type + " v" + name + m.dims + ";\n";
        for (size_t f = 0; f < m.leaves.size(); ++f)
            s += "    v" + name + m.leaves[f].path + " = " + leafValue(m.leaves[f], 1, words[k][f]) + ";\n";
        s += "    u[i]." + name + " = v" + name + ";\n";
    }
    return s;
}

std::string source(const Row& row)
{
    uint32_t stride = 0;
    const std::vector<std::vector<uint32_t>> words = leafWords(row.layout, stride);
    std::string s = declarations(row.layout)
        + "RWStructuredBuffer<S> u : register(u1);\n"
          "float4 main(float4 pos : SV_Position) : SV_Target\n{\n    uint i = 1 + uint(pos.x) / 8;\n";
    const auto& members = row.layout.members;
    switch (row.form) {
    case Form::MemberStores:
        s += memberStores(row.layout, words);
        break;
    case Form::ElementStore:
        s += "    S e;\n";
        for (size_t k = 0; k < members.size(); ++k)
            for (size_t f = 0; f < members[k].leaves.size(); ++f)
                s += "    e.m" + std::to_string(k) + members[k].leaves[f].path + " = "
                    + leafValue(members[k].leaves[f], 1, words[k][f]) + ";\n";
        s += "    u[i] = e;\n";
        break;
    case Form::PartStores:
        s += "    uint z = uint(pos.x) / 64;\n";
        for (size_t k = 0; k < members.size(); ++k)
            for (size_t f = 0; f < members[k].leaves.size(); ++f)
                s += "    u[i].m" + std::to_string(k) + runtimeIndices(members[k].leaves[f].path) + " = "
                    + leafValue(members[k].leaves[f], 1, words[k][f]) + ";\n";
        break;
    case Form::Copies:
        s += "    u[i] = u[i - 1];\n    u[i + 1] = u.Load(i - 1);\n";
        for (size_t k = 0; k < members.size(); ++k)
            s += "    u[i + 2].m" + std::to_string(k) + " = u[i - 1].m" + std::to_string(k) + ";\n";
        break;
    }
    s += "    uint n, s;\n    u.GetDimensions(n, s);\n    return float4(n, s, 0, 1);\n}\n";
    return s;
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const Layout& l : layouts)
        for (Form f : {Form::MemberStores, Form::ElementStore, Form::Copies, Form::PartStores})
            if (f != Form::PartStores || hasParts(l))
                out.push_back({l, f});
    return out;
}

// The elements' words as Direct3D lays them: element `e` of `stride` words
// holding its values, the others `fill`.
std::vector<uint32_t> elementWords(const Layout& l, uint32_t elements, uint32_t e, uint32_t fill)
{
    uint32_t stride = 0;
    const std::vector<std::vector<uint32_t>> words = leafWords(l, stride);
    std::vector<uint32_t> out(elements * stride, fill);
    for (size_t k = 0; k < l.members.size(); ++k)
        for (size_t f = 0; f < l.members[k].leaves.size(); ++f)
            for (int c = 0; c < l.members[k].leaves[f].components; ++c) {
                const uint32_t w = words[k][f] + uint32_t(c);
                out[e * stride + w] = valueBits(l.members[k].leaves[f].kind, e, w);
            }
    return out;
}

// The stride that reflection gives the resource `name` of the compiled
// program; 0, with a test failure, where it lists none.
UINT reflectedStride(const Compiled& c, const char* name)
{
    ID3D11ShaderReflection* reflection = nullptr;
    EXPECT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&reflection)), S_OK);
    if (!reflection)
        return 0;
    D3D11_SHADER_DESC desc{};
    EXPECT_EQ(reflection->GetDesc(&desc), S_OK);
    UINT stride = 0;
    bool listed = false;
    for (UINT k = 0; k < desc.BoundResources; ++k) {
        D3D11_SHADER_INPUT_BIND_DESC bound{};
        EXPECT_EQ(reflection->GetResourceBindingDesc(k, &bound), S_OK);
        if (std::string(bound.Name) == name) {
            listed = true;
            stride = bound.NumSamples;
        }
    }
    EXPECT_TRUE(listed) << name;
    reflection->Release();
    return stride;
}

// The draw tests' reading of a buffer back as words.
class StructuredPackingFixture : public DrawTest {
protected:
    std::vector<uint32_t> bufferWords(ID3D11Buffer* b)
    {
        const std::vector<uint8_t> bytes = readBuffer(context, b);
        std::vector<uint32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
};

class StructuredPackingDrawTest : public StructuredPackingFixture, public testing::WithParamInterface<Row> {};

TEST_P(StructuredPackingDrawTest, ElementsLieAsDirect3DPacksThem)
{
    const Row& row = GetParam();
    uint32_t stride = 0;
    leafWords(row.layout, stride);
    // Element 0 holds its values, the others the sentinel.
    const std::vector<uint32_t> first = elementWords(row.layout, kElements, 0, kSentinel);
    std::vector<uint32_t> expected = first;
    if (row.form == Form::Copies)
        for (uint32_t e = 1; e < kElements; ++e)
            std::copy(first.begin(), first.begin() + stride, expected.begin() + e * stride);
    else {
        const std::vector<uint32_t> second = elementWords(row.layout, kElements, 1, kSentinel);
        std::copy(second.begin() + stride, second.begin() + 2 * stride, expected.begin() + stride);
    }

    const std::string text = source(row);
    Compiled c = compileHlsl(text, "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << text << c.messages;
    EXPECT_EQ(reflectedStride(c, "u"), stride * 4) << "the reflected stride\n" << text;
    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreatePixelShader(c.data(), c.size(), nullptr, p.out()), S_OK);

    D3D11_BUFFER_DESC bd{UINT(first.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
        D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, stride * 4};
    D3D11_SUBRESOURCE_DATA init{first.data(), 0, 0};
    Com<ID3D11Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bd, &init, buffer.out()), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    d.Format = DXGI_FORMAT_UNKNOWN;
    d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    d.Buffer = {0, kElements, 0};
    Com<ID3D11UnorderedAccessView> view;
    ASSERT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, view.out()), S_OK);
    Target t = floatTarget(-5);
    ID3D11RenderTargetView* rtvs[] = {t.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {view.get()};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 1, uavs, nullptr);
    fullScreen(p.get());

    EXPECT_EQ(bufferWords(buffer.get()), expected) << text;
    const std::array<float, 4> dimensions = centre(t);
    EXPECT_EQ(dimensions[0], float(kElements)) << "GetDimensions' count\n" << text;
    EXPECT_EQ(dimensions[1], float(stride * 4)) << "GetDimensions' stride\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Layouts, StructuredPackingDrawTest, testing::ValuesIn(rows()),
    [](const testing::TestParamInfo<Row>& info) {
        return std::string(info.param.layout.name) + "_" + formNames[int(info.param.form)];
    });

// A read-only structured buffer of each layout reflects the same stride.
class StructuredPackingReflectionTest : public testing::TestWithParam<Layout> {};

TEST_P(StructuredPackingReflectionTest, ReadOnlyBufferReflectsTheTightStride)
{
    const Layout& l = GetParam();
    uint32_t stride = 0;
    leafWords(l, stride);
    const Leaf& read = l.members.back().leaves[0];
    const std::string text = declarations(l)
        + "StructuredBuffer<S> b : register(t0);\nfloat4 main(float4 pos : SV_Position) : SV_Target\n{\n"
          "    return float4(b[uint(pos.x)].m"
        + std::to_string(l.members.size() - 1) + read.path + (read.rows ? "[0][0]" : ".x") + ", 0, 0, 1);\n}\n";
    Compiled c = compileHlsl(text, "main", "ps_5_0");
    ASSERT_EQ(c.result, S_OK) << text << c.messages;
    EXPECT_EQ(reflectedStride(c, "b"), stride * 4) << text;
}

INSTANTIATE_TEST_SUITE_P(Layouts, StructuredPackingReflectionTest, testing::ValuesIn(layouts),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// The value of leaf `l` whose first word is `first` in the element of
// index `e` (an HLSL uint expression): the values valueBits gives.
std::string leafValueAt(const Leaf& l, const std::string& e, uint32_t first)
{
    std::string out = l.type + "(";
    for (int k = 0; k < l.components; ++k) {
        const std::string n = "(100 * " + e + " + " + std::to_string(first + componentWord(l, k)) + ")";
        const char* const forms[] = {"float(N) + 0.5", "-int(N) - 1", "N + 7", "(N + E) % 2 != 0"};
        std::string value = forms[int(l.kind)];
        value.replace(value.find('N'), 1, n);
        if (value.find('E') != std::string::npos)
            value.replace(value.find('E'), 1, e);
        out += std::string(k ? ", " : "") + value;
    }
    return out + ")";
}

// Each of the 16 pixels of a draw over a 4x4 target appends the element of
// its index to an AppendStructuredBuffer, consumes one of the 16 elements
// the test wrote to a ConsumeStructuredBuffer, and stores it at its index
// of a RWStructuredBuffer. The appended buffer's first 16 elements and the
// stored ones are each element once (in the device's order), laid out as
// Direct3D packs them; each buffer reflects the tight stride.
class StructuredPackingAppendConsumeTest : public StructuredPackingFixture,
                                           public testing::WithParamInterface<Layout> {
protected:
    // A structured view with `flags` of `words` elements of `stride` words.
    Com<ID3D11UnorderedAccessView> view(const std::vector<uint32_t>& words, uint32_t stride, UINT flags,
        Com<ID3D11Buffer>& buffer)
    {
        D3D11_BUFFER_DESC bd{UINT(words.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
            D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, stride * 4};
        D3D11_SUBRESOURCE_DATA init{words.data(), 0, 0};
        EXPECT_EQ(device->CreateBuffer(&bd, &init, buffer.out()), S_OK);
        D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
        d.Format = DXGI_FORMAT_UNKNOWN;
        d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        d.Buffer = {0, UINT(words.size() / stride), flags};
        Com<ID3D11UnorderedAccessView> out;
        if (buffer.get()) {
            EXPECT_EQ(device->CreateUnorderedAccessView(buffer.get(), &d, out.out()), S_OK);
        }
        return out;
    }

    // The first `count` elements of `stride` words of `b`, sorted.
    std::vector<std::vector<uint32_t>> sortedElements(ID3D11Buffer* b, uint32_t stride, uint32_t count)
    {
        const std::vector<uint32_t> words = bufferWords(b);
        std::vector<std::vector<uint32_t>> out;
        for (uint32_t e = 0; e < count && (e + 1) * stride <= words.size(); ++e)
            out.emplace_back(words.begin() + e * stride, words.begin() + (e + 1) * stride);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(StructuredPackingAppendConsumeTest, ElementsLieAsDirect3DPacksThem)
{
    const Layout& l = GetParam();
    const uint32_t pixels = 16, spare = 4;
    uint32_t stride = 0;
    const std::vector<std::vector<uint32_t>> words = leafWords(l, stride);
    std::string text = declarations(l)
        + "AppendStructuredBuffer<S> a : register(u1);\nConsumeStructuredBuffer<S> c : register(u2);\n"
          "RWStructuredBuffer<S> o : register(u3);\n"
          "float4 main(float4 pos : SV_Position) : SV_Target\n{\n"
          "    uint p = uint(pos.y) * 4 + uint(pos.x);\n    S e;\n";
    for (size_t k = 0; k < l.members.size(); ++k)
        for (size_t f = 0; f < l.members[k].leaves.size(); ++f)
            text += "    e.m" + std::to_string(k) + l.members[k].leaves[f].path + " = "
                + leafValueAt(l.members[k].leaves[f], "p", words[k][f]) + ";\n";
    text += "    a.Append(e);\n    o[p] = c.Consume();\n    return 0;\n}\n";
    Compiled compiled = compileHlsl(text, "main", "ps_5_0");
    ASSERT_EQ(compiled.result, S_OK) << text << compiled.messages;
    for (const char* name : {"a", "c", "o"})
        EXPECT_EQ(reflectedStride(compiled, name), stride * 4) << "the reflected stride of " << name << "\n" << text;
    Com<ID3D11PixelShader> ps;
    ASSERT_EQ(device->CreatePixelShader(compiled.data(), compiled.size(), nullptr, ps.out()), S_OK);

    std::vector<std::vector<uint32_t>> expected;
    std::vector<uint32_t> consumed;
    for (uint32_t e = 0; e < pixels; ++e) {
        const std::vector<uint32_t> element = elementWords(l, e + 1, e, 0);
        expected.emplace_back(element.begin() + e * stride, element.end());
        consumed.insert(consumed.end(), expected.back().begin(), expected.back().end());
    }
    std::sort(expected.begin(), expected.end());
    Com<ID3D11Buffer> appended, taken, stored;
    Com<ID3D11UnorderedAccessView> views[] = {
        view(std::vector<uint32_t>((pixels + spare) * stride, kSentinel), stride, D3D11_BUFFER_UAV_FLAG_APPEND, appended),
        view(consumed, stride, D3D11_BUFFER_UAV_FLAG_APPEND, taken),
        view(std::vector<uint32_t>(pixels * stride, kSentinel), stride, 0, stored),
    };
    Target t = floatTarget(-5);
    ID3D11RenderTargetView* rtvs[] = {t.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {views[0].get(), views[1].get(), views[2].get()};
    const UINT initialCounts[] = {0, pixels, UINT(-1)};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 3, uavs, initialCounts);
    fullScreen(ps.get());

    EXPECT_EQ(sortedElements(appended.get(), stride, pixels), expected) << "appended\n" << text;
    const std::vector<uint32_t> appendedWords = bufferWords(appended.get());
    EXPECT_EQ(std::vector<uint32_t>(appendedWords.begin() + std::min<size_t>(appendedWords.size(), pixels * stride),
                  appendedWords.end()),
        std::vector<uint32_t>(spare * stride, kSentinel))
        << "past the appended elements\n" << text;
    EXPECT_EQ(sortedElements(stored.get(), stride, pixels), expected) << "consumed\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Layouts, StructuredPackingAppendConsumeTest, testing::ValuesIn(layouts),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// The writes to an element whose member std430 would place elsewhere that
// the layer cannot make, each refused naming the buffer and the form.
struct RefusedWrite {
    const char* name;
    const char* body; // in main, after `uint i = ...;`
    const char* form;
};

const RefusedWrite refusedWrites[] = {
    {"CompoundAssignment", "u[i].b += 1;", "a compound assignment"},
    {"IncrementAfter", "u[i].a++;", "an increment or decrement"},
    {"IncrementBefore", "--u[i].a;", "an increment or decrement"},
    {"ComponentOfAMember", "u[i].b.y = 2;", "a write to a part of a member"},
    {"AssignmentValueUsed", "uint v = u[i].a = 3; u[0].a = v;", "an assignment whose value is used"},
    {"InterlockedDestination", "InterlockedAdd(u[i].a, 1);", "the destination of InterlockedAdd"},
    {"OutArgument", "clear(u[i].b);", "an argument of 'clear', which has out parameters"},
};

class StructuredPackingRefusalTest : public testing::TestWithParam<RefusedWrite> {};

TEST_P(StructuredPackingRefusalTest, NamesTheBufferAndTheForm)
{
    const RefusedWrite& w = GetParam();
    const std::string text = std::string("struct S { uint a; uint3 b; };\nRWStructuredBuffer<S> u : register(u1);\n"
                                         "void clear(out uint3 v) { v = 0; }\n"
                                         "float4 main(float4 pos : SV_Position) : SV_Target\n{\n"
                                         "    uint i = uint(pos.x);\n    ")
        + w.body + "\n    return 0;\n}\n";
    Compiled c = compileHlsl(text, "main", "ps_5_0");
    EXPECT_LT(c.result, 0) << text;
    EXPECT_THAT(c.messages, testing::HasSubstr("'u'")) << text;
    EXPECT_THAT(c.messages, testing::HasSubstr(w.form)) << text;
}

// Only what the entry point reaches is compiled: the same write in a
// function of another entry (a compute stage's, in a file of several stages)
// leaves this one compiling, and is refused once the entry calls it.
TEST_P(StructuredPackingRefusalTest, AppliesOnlyToWhatTheEntryReaches)
{
    const RefusedWrite& w = GetParam();
    for (const bool called : {false, true}) {
        const std::string text = std::string("struct S { uint a; uint3 b; };\nRWStructuredBuffer<S> u : register(u1);\n"
                                             "void clear(out uint3 v) { v = 0; }\n"
                                             "void other(uint i)\n{\n    ")
            + w.body + "\n}\nfloat4 main(float4 pos : SV_Position) : SV_Target\n{\n"
            + "    u[uint(pos.x)].a = 7;\n" + (called ? "    other(uint(pos.y));\n" : "") + "    return 0;\n}\n";
        Compiled c = compileHlsl(text, "main", "ps_5_0");
        if (called) {
            EXPECT_LT(c.result, 0) << text;
            EXPECT_THAT(c.messages, testing::HasSubstr(w.form)) << text;
        } else {
            EXPECT_EQ(c.result, S_OK) << text << c.messages;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, StructuredPackingRefusalTest, testing::ValuesIn(refusedWrites),
    [](const testing::TestParamInfo<RefusedWrite>& info) { return info.param.name; });

} // namespace structured_packing_test
