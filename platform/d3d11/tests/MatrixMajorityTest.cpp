// Matrix majority as one table over the cross product of
//   form: what sets the majority of a float2x3 declaration: nothing;
//     #pragma pack_matrix(row_major|column_major) before it or after it; a
//     row_major or column_major qualifier, alone or over a pragma; a typedef
//     with a qualifier, one declared under a pragma and used under another,
//     one declared before any pragma; a structure defined before or after a
//     pragma; and the contradictions Direct3D refuses (a qualifier against
//     its typedef's majority, a qualifier given twice);
//   compile flags: none, D3DCOMPILE_PACK_MATRIX_ROW_MAJOR,
//     D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR, both (the column flag stands);
//   place: a global of $Globals, a cbuffer member, a structure member in a
//     cbuffer, an element of an array of matrices in a cbuffer, a structure
//     member in a read-write structured buffer, a static, a local, a
//     parameter, and a vertex output read by the pixel stage;
// each majorityDrawn (buffers hold the float k at word k) and, for the constant
// buffer places, reflected. The reference (direct3DMajority) follows
// Direct3D's rule: the flag is the majority at the start, a pragma sets it
// for the declarations after it (for a structure's members, where the
// structure is defined), a typedef keeps the majority a pragma put in force
// where it was declared (none before any pragma), and an explicit qualifier
// stands over pragma and flags but may not contradict its typedef's.
// A row_major float2x3 takes a register per row (element (r, c) at word
// 4r + c of its first register), a column_major one a register per column
// (word 4c + r); in a structured buffer the elements lie tightly in the
// same orders (words 3r + c and 2c + r). Statics, locals, parameters and
// stage outputs hold the value they are given whatever their majority.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

enum class Majority { None, Row, Column };

// One step of the text before a declaration.
struct MajorityEvent {
    enum Kind { Pragma, Typedef, Structure } kind;
    Majority majority = Majority::None; // the pragma's, or the typedef's qualifier
};

struct MajorityForm {
    const char* name;
    std::vector<MajorityEvent> events; // in order; the structure event is where a structure place defines its structure
    Majority qualifier = Majority::None;
    bool qualifierTwice = false;
    bool typedefUsed = false; // the declaration names the typedef mat_t
    std::vector<MajorityEvent> after = {}; // after the declaration
};

const MajorityEvent kStructureEvent{MajorityEvent::Structure};
constexpr MajorityEvent pragmaEvent(Majority m) { return {MajorityEvent::Pragma, m}; }
constexpr MajorityEvent typedefEvent(Majority m = Majority::None) { return {MajorityEvent::Typedef, m}; }
constexpr Majority kRow = Majority::Row, kColumn = Majority::Column, kUnset = Majority::None;

const MajorityForm kMajorityForms[] = {
    {"Default", {kStructureEvent}},
    {"PragmaRow", {pragmaEvent(kRow), kStructureEvent}},
    {"PragmaColumn", {pragmaEvent(kColumn), kStructureEvent}},
    {"PragmaRowAfter", {kStructureEvent}, kUnset, false, false, {pragmaEvent(kRow)}},
    {"QualifierRow", {kStructureEvent}, kRow},
    {"QualifierColumn", {kStructureEvent}, kColumn},
    {"QualifierOverPragma", {pragmaEvent(kRow), kStructureEvent}, kColumn},
    {"TypedefRow", {typedefEvent(kRow), kStructureEvent}, kUnset, false, true},
    {"TypedefColumnUnderRowPragma", {pragmaEvent(kRow), typedefEvent(kColumn), kStructureEvent}, kUnset, false, true},
    {"TypedefKeepsItsPragma", {pragmaEvent(kRow), typedefEvent(), pragmaEvent(kColumn), kStructureEvent}, kUnset, false, true},
    {"TypedefBeforeAnyPragma", {typedefEvent(), pragmaEvent(kRow), kStructureEvent}, kUnset, false, true},
    {"TypedefQualifierRepeated", {typedefEvent(kRow), kStructureEvent}, kRow, false, true},
    {"TypedefQualifierOverPragma", {typedefEvent(), pragmaEvent(kRow), kStructureEvent}, kColumn, false, true},
    {"StructureBeforePragma", {kStructureEvent, pragmaEvent(kRow)}},
    {"StructureAfterPragma", {pragmaEvent(kRow), kStructureEvent, pragmaEvent(kColumn)}},
    {"QualifierAgainstTypedef", {typedefEvent(kRow), kStructureEvent}, kColumn, false, true},
    {"QualifierAgainstTypedefsPragma", {pragmaEvent(kRow), typedefEvent(), kStructureEvent}, kColumn, false, true},
    {"QualifierTwice", {kStructureEvent}, kRow, true},
};

struct MajorityFlag {
    const char* name;
    UINT flags;
};

const MajorityFlag kMajorityFlags[] = {
    {"NoFlag", 0},
    {"RowFlag", D3DCOMPILE_PACK_MATRIX_ROW_MAJOR},
    {"ColumnFlag", D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR},
    {"BothFlags", D3DCOMPILE_PACK_MATRIX_ROW_MAJOR | D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR},
};

// The majority the flags set at the start: by rows under the row flag
// alone; the column flag stands when both are given.
Majority flagMajority(UINT flags)
{
    return (flags & D3DCOMPILE_PACK_MATRIX_ROW_MAJOR) && !(flags & D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR) ? Majority::Row
                                                                                                     : Majority::Column;
}

enum class MatrixPlace { Global, CbufferMember, StructMember, ArrayElement, StructuredElement, Static, Local, Parameter, StageOutput };
const char* const kMatrixPlaceNames[] = {"Global", "CbufferMember", "StructMember", "ArrayElement", "StructuredElement",
    "Static", "Local", "Parameter", "StageOutput"};

bool placeInStructure(MatrixPlace p) { return p == MatrixPlace::StructMember || p == MatrixPlace::StructuredElement || p == MatrixPlace::StageOutput; }
// The places whose matrix is a variable of a constant buffer's reflection
// (the reflection lists a structure, not its members).
bool reflectedAsVariable(MatrixPlace p)
{
    return p == MatrixPlace::Global || p == MatrixPlace::CbufferMember || p == MatrixPlace::ArrayElement;
}

struct MajorityRow {
    const MajorityForm* form;
    const MajorityFlag* flag;
    MatrixPlace place;
};

void PrintTo(const MajorityRow& r, std::ostream* out)
{
    *out << r.form->name << r.flag->name << kMatrixPlaceNames[int(r.place)];
}

struct MajorityOutcome {
    bool refused = false;
    bool rowMajor = false;
};

// Direct3D's majority of the row's matrix.
MajorityOutcome direct3DMajority(const MajorityRow& r)
{
    MajorityOutcome e;
    if (r.form->qualifierTwice) {
        e.refused = true;
        return e;
    }
    Majority state = flagMajority(r.flag->flags);
    bool pragmaGiven = false;
    Majority typedefMajority = kUnset, atDeclaration = kUnset;
    for (const MajorityEvent& event : r.form->events) {
        if (event.kind == MajorityEvent::Pragma) {
            state = event.majority;
            pragmaGiven = true;
        } else if (event.kind == MajorityEvent::Typedef)
            typedefMajority = event.majority != kUnset ? event.majority : pragmaGiven ? state : kUnset;
        else if (placeInStructure(r.place))
            atDeclaration = state;
    }
    if (!placeInStructure(r.place))
        atDeclaration = state;
    Majority m = atDeclaration;
    if (r.form->typedefUsed && typedefMajority != kUnset)
        m = typedefMajority;
    if (r.form->qualifier != kUnset) {
        if (r.form->typedefUsed && typedefMajority != kUnset && typedefMajority != r.form->qualifier)
            e.refused = true;
        m = r.form->qualifier;
    }
    e.rowMajor = m == kRow;
    return e;
}

const char* majorityKeyword(Majority m) { return m == kRow ? "row_major" : m == kColumn ? "column_major" : ""; }

std::string majorityEventText(const MajorityEvent& e, MatrixPlace place, const std::string& member)
{
    switch (e.kind) {
    case MajorityEvent::Pragma:
        return std::string("#pragma pack_matrix(") + majorityKeyword(e.majority) + ")\n";
    case MajorityEvent::Typedef:
        return std::string("typedef ") + majorityKeyword(e.majority) + (e.majority == kUnset ? "" : " ") + "float2x3 mat_t;\n";
    case MajorityEvent::Structure:
        if (place == MatrixPlace::StructMember)
            return "struct S { float4 pad; " + member + " m; };\n";
        if (place == MatrixPlace::StructuredElement)
            return "struct S { " + member + " m; };\n";
        if (place == MatrixPlace::StageOutput)
            return "struct V { float4 pos : SV_Position; " + member + " m : TEXCOORD0; };\n";
        return {};
    }
    return {};
}

const char* const kMajorityRead = "return float4(M[0][1], M[1][0], M[1][2], M[0][2]);";

std::string majorityReadOf(const char* matrix)
{
    std::string s = kMajorityRead;
    for (size_t at; (at = s.find('M')) != std::string::npos;)
        s.replace(at, 1, matrix);
    return s;
}

// The program of the row: the pixel stage "main", and for a stage output
// the vertex stage "vsMain" too.
std::string majoritySource(const MajorityRow& r)
{
    const MajorityForm& f = *r.form;
    std::string q = majorityKeyword(f.qualifier);
    if (f.qualifierTwice)
        q += std::string(" ") + q;
    const std::string member = (q.empty() ? "" : q + " ") + (f.typedefUsed ? "mat_t" : "float2x3");
    std::string text;
    for (const MajorityEvent& e : f.events)
        text += majorityEventText(e, r.place, member);
    const std::string value = "float2x3(1, 2, 3, 4, 5, 6)";
    switch (r.place) {
    case MatrixPlace::Global:
        text += member + " m;\n";
        break;
    case MatrixPlace::CbufferMember:
        text += "cbuffer C : register(b0) { float4 pad; " + member + " m; };\n";
        break;
    case MatrixPlace::StructMember:
        text += "cbuffer C : register(b0) { S s; };\n";
        break;
    case MatrixPlace::ArrayElement:
        text += "cbuffer C : register(b0) { " + member + " a[2]; };\n";
        break;
    case MatrixPlace::StructuredElement:
        text += "RWStructuredBuffer<S> sb : register(u1);\n";
        break;
    case MatrixPlace::Static:
        text += "static " + member + " m = " + value + ";\n";
        break;
    case MatrixPlace::Local:
    case MatrixPlace::StageOutput:
        break;
    case MatrixPlace::Parameter:
        text += "float4 read(" + member + " p) { " + majorityReadOf("p") + " }\n";
        break;
    }
    for (const MajorityEvent& e : f.after)
        text += majorityEventText(e, r.place, member);
    switch (r.place) {
    case MatrixPlace::Global:
    case MatrixPlace::CbufferMember:
    case MatrixPlace::Static:
        return text + "float4 main() : SV_Target { " + majorityReadOf("m") + " }\n";
    case MatrixPlace::StructMember:
        return text + "float4 main() : SV_Target { " + majorityReadOf("s.m") + " }\n";
    case MatrixPlace::ArrayElement:
        return text + "float4 main() : SV_Target { " + majorityReadOf("a[1]") + " }\n";
    case MatrixPlace::StructuredElement:
        return text + "float4 main() : SV_Target { " + majorityReadOf("sb[0].m") + " }\n";
    case MatrixPlace::Local:
        return text + "float4 main() : SV_Target { " + member + " m = " + value + "; " + majorityReadOf("m") + " }\n";
    case MatrixPlace::Parameter:
        return text + "float4 main() : SV_Target { return read(" + value + "); }\n";
    case MatrixPlace::StageOutput:
        return text + "V vsMain(uint id : SV_VertexID)\n{\n    V v;\n    float2 uv = float2((id << 1) & 2, id & 2);\n"
                      "    v.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);\n    v.m = " + value
            + ";\n    return v;\n}\nfloat4 main(V v) : SV_Target { " + majorityReadOf("v.m") + " }\n";
    }
    return text;
}

// What the stage draws: m[0][1], m[1][0], m[1][2] and m[0][2].
std::array<float, 4> majorityDrawn(const MajorityRow& r, bool rowMajor)
{
    const int picks[4][2] = {{0, 1}, {1, 0}, {1, 2}, {0, 2}};
    std::array<float, 4> out{};
    for (int k = 0; k < 4; ++k) {
        const int row = picks[k][0], column = picks[k][1];
        switch (r.place) {
        case MatrixPlace::Global:
        case MatrixPlace::CbufferMember:
        case MatrixPlace::StructMember:
        case MatrixPlace::ArrayElement: {
            // The first register: after the float4 of the member and structure
            // places, the element's registers (2 by rows, 3 by columns) of a[1].
            const int first = r.place == MatrixPlace::Global ? 0
                : r.place == MatrixPlace::ArrayElement       ? (rowMajor ? 2 : 3)
                                                       : 1;
            out[k] = float(4 * first + (rowMajor ? 4 * row + column : 4 * column + row));
            break;
        }
        case MatrixPlace::StructuredElement:
            out[k] = float(rowMajor ? 3 * row + column : 2 * column + row);
            break;
        default:
            out[k] = float(3 * row + column + 1); // float2x3(1, ..., 6) fills rows
            break;
        }
    }
    return out;
}

std::vector<MajorityRow> majorityRows()
{
    std::vector<MajorityRow> rows;
    for (const MajorityForm& f : kMajorityForms)
        for (const MajorityFlag& flag : kMajorityFlags)
            for (int p = 0; p <= int(MatrixPlace::StageOutput); ++p)
                rows.push_back({&f, &flag, MatrixPlace(p)});
    return rows;
}

class MatrixMajorityTest : public DrawTest, public ::testing::WithParamInterface<MajorityRow> {
protected:
    Compiled compile(const std::string& text, const char* entry, const char* target)
    {
        Compiled c;
        ID3DBlob* messages = nullptr;
        c.result = D3DCompile2(text.data(), text.size(), "majority.hlsl", nullptr, nullptr, entry, target,
            GetParam().flag->flags, 0, 0, nullptr, 0, &c.code, &messages);
        if (messages) {
            c.messages.assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize() - 1);
            messages->Release();
        }
        return c;
    }

    // The matrix's variable in the reflection of `c`.
    void expectReflected(const Compiled& c, bool rowMajor)
    {
        const MatrixPlace place = GetParam().place;
        ID3D11ShaderReflection* reflection = nullptr;
        ASSERT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&reflection)),
            S_OK);
        ID3D11ShaderReflectionConstantBuffer* cb =
            reflection->GetConstantBufferByName(place == MatrixPlace::Global ? "$Globals" : "C");
        const char* name = place == MatrixPlace::ArrayElement ? "a" : "m";
        D3D11_SHADER_VARIABLE_DESC vd{};
        D3D11_SHADER_TYPE_DESC td{};
        ASSERT_EQ(cb->GetVariableByName(name)->GetDesc(&vd), S_OK);
        ASSERT_EQ(cb->GetVariableByName(name)->GetType()->GetDesc(&td), S_OK);
        reflection->Release();
        EXPECT_EQ(td.Class, rowMajor ? D3D_SVC_MATRIX_ROWS : D3D_SVC_MATRIX_COLUMNS);
        EXPECT_EQ(td.Rows, 2u);
        EXPECT_EQ(td.Columns, 3u);
        // By rows two registers, the last of 3 floats; by columns three of 2.
        const UINT one = rowMajor ? 16 + 12 : 32 + 8;
        const UINT registers = rowMajor ? 2 : 3;
        EXPECT_EQ(vd.StartOffset, place == MatrixPlace::CbufferMember ? 16u : 0u);
        EXPECT_EQ(vd.Size, place == MatrixPlace::ArrayElement ? 16 * registers + one : one);
        EXPECT_EQ(td.Elements, place == MatrixPlace::ArrayElement ? 2u : 0u);
    }
};

TEST_P(MatrixMajorityTest, PacksReflectsAndDrawsAsDirect3D)
{
    const MajorityRow& row = GetParam();
    const MajorityOutcome expected = direct3DMajority(row);
    const std::string text = majoritySource(row);
    Compiled c = compile(text, "main", "ps_5_0");
    if (expected.refused) {
        EXPECT_LT(c.result, 0) << text;
        EXPECT_THAT(c.messages, ::testing::HasSubstr("error")) << text;
        return;
    }
    ASSERT_EQ(c.result, S_OK) << text << c.messages;
    if (reflectedAsVariable(row.place))
        expectReflected(c, expected.rowMajor);

    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreatePixelShader(c.data(), c.size(), nullptr, p.out()), S_OK);
    std::array<float, 64> words{};
    for (size_t k = 0; k < words.size(); ++k)
        words[k] = float(k);
    auto constants = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, words.data(), UINT(sizeof words));
    ID3D11Buffer* buffers[] = {constants.get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    Target t = floatTarget(0.5f);
    Com<ID3D11Buffer> structured;
    Com<ID3D11UnorderedAccessView> view;
    if (row.place == MatrixPlace::StructuredElement) {
        D3D11_BUFFER_DESC d{UINT(sizeof words) / 24 * 24, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
            D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 24};
        D3D11_SUBRESOURCE_DATA init{words.data(), 0, 0};
        ASSERT_EQ(device->CreateBuffer(&d, &init, structured.out()), S_OK);
        D3D11_UNORDERED_ACCESS_VIEW_DESC u{};
        u.Format = DXGI_FORMAT_UNKNOWN;
        u.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        u.Buffer = {0, d.ByteWidth / 24, 0};
        ASSERT_EQ(device->CreateUnorderedAccessView(structured.get(), &u, view.out()), S_OK);
        ID3D11RenderTargetView* rtvs[] = {t.view.get()};
        ID3D11UnorderedAccessView* uavs[] = {view.get()};
        context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 1, uavs, nullptr);
    }
    if (row.place == MatrixPlace::StageOutput) {
        Compiled vc = compile(text, "vsMain", "vs_5_0");
        ASSERT_EQ(vc.result, S_OK) << text << vc.messages;
        Com<ID3D11VertexShader> v;
        ASSERT_EQ(device->CreateVertexShader(vc.data(), vc.size(), nullptr, v.out()), S_OK);
        drawBufferless(v.get(), p.get());
    } else
        fullScreen(p.get());
    const std::array<float, 4> want = majorityDrawn(row, expected.rowMajor);
    const std::array<float, 4> got = centre(t);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-4f) << "component " << k << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Majority, MatrixMajorityTest, ::testing::ValuesIn(majorityRows()),
    [](const ::testing::TestParamInfo<MajorityRow>& info) {
        return std::string(info.param.form->name) + info.param.flag->name + kMatrixPlaceNames[int(info.param.place)];
    });

// A typedef of an array of matrices, as a table over the pragma in force
// where it is declared (none, row_major, column_major), the pragma in force
// where it is used, a second typedef of it declared there, and the flags.
// Direct3D's rule, which the reference computes: an array type's matrices,
// like a structure's members, take the majority in force where the type is
// declared (the flags' where no pragma comes before it), and keep it
// wherever the type is used, through a typedef of the typedef too; only a
// typedef of a matrix itself declared before any pragma waits for its use.
// The cbuffer holds the float k at word k; a row_major float2x3 element
// takes two registers, a column_major one three.
struct ArrayTypedefRow {
    Majority before; // the pragma before the typedef
    Majority after;  // the pragma between the typedef and its use
    bool retyped;    // the variable's type is a typedef of the typedef, declared after the second pragma
    const MajorityFlag* flag;
};

std::string arrayTypedefRowName(const ArrayTypedefRow& r)
{
    auto name = [](Majority m) { return m == kRow ? "Row" : m == kColumn ? "Column" : "None"; };
    return std::string(name(r.before)) + "Then" + name(r.after) + (r.retyped ? "Retyped" : "") + r.flag->name;
}

void PrintTo(const ArrayTypedefRow& r, std::ostream* out) { *out << arrayTypedefRowName(r); }

std::vector<ArrayTypedefRow> arrayTypedefRows()
{
    std::vector<ArrayTypedefRow> rows;
    for (Majority before : {kUnset, kRow, kColumn})
        for (Majority after : {kUnset, kRow, kColumn})
            for (bool retyped : {false, true})
                for (const MajorityFlag& flag : kMajorityFlags)
                    rows.push_back({before, after, retyped, &flag});
    return rows;
}

class ArrayTypedefMajorityTest : public DrawTest, public ::testing::WithParamInterface<ArrayTypedefRow> {};

TEST_P(ArrayTypedefMajorityTest, KeepsTheMajorityWhereTheTypeIsDeclared)
{
    const ArrayTypedefRow& row = GetParam();
    auto pragma = [](Majority m) {
        return m == kUnset ? std::string() : std::string("#pragma pack_matrix(") + majorityKeyword(m) + ")\n";
    };
    const std::string text = pragma(row.before) + "typedef float2x3 arr_t[2];\n" + pragma(row.after)
        + (row.retyped ? "typedef arr_t arr2_t;\n" : "") + "cbuffer C : register(b0) { " + (row.retyped ? "arr2_t" : "arr_t")
        + " a; };\nfloat4 main() : SV_Target { " + majorityReadOf("a[1]") + " }\n";
    const bool rowMajor = (row.before != kUnset ? row.before : flagMajority(row.flag->flags)) == kRow;

    Compiled c;
    ID3DBlob* messages = nullptr;
    c.result = D3DCompile2(text.data(), text.size(), "majority.hlsl", nullptr, nullptr, "main", "ps_5_0",
        row.flag->flags, 0, 0, nullptr, 0, &c.code, &messages);
    if (messages) {
        c.messages.assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize() - 1);
        messages->Release();
    }
    ASSERT_EQ(c.result, S_OK) << text << c.messages;
    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreatePixelShader(c.data(), c.size(), nullptr, p.out()), S_OK);
    std::array<float, 64> words{};
    for (size_t k = 0; k < words.size(); ++k)
        words[k] = float(k);
    auto constants = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, words.data(), UINT(sizeof words));
    ID3D11Buffer* buffers[] = {constants.get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    Target t = floatTarget(0.5f);
    fullScreen(p.get());
    const std::array<float, 4> got = centre(t);
    const int picks[4][2] = {{0, 1}, {1, 0}, {1, 2}, {0, 2}};
    const int firstRegister = rowMajor ? 2 : 3; // of a[1]
    for (size_t k = 0; k < 4; ++k) {
        const int r = picks[k][0], col = picks[k][1];
        EXPECT_NEAR(got[k], float(4 * firstRegister + (rowMajor ? 4 * r + col : 4 * col + r)), 1e-4f)
            << "component " << k << "\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Majority, ArrayTypedefMajorityTest, ::testing::ValuesIn(arrayTypedefRows()),
    [](const ::testing::TestParamInfo<ArrayTypedefRow>& info) { return arrayTypedefRowName(info.param); });

} // namespace
