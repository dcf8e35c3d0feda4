// The numbers an entry point takes as `uniform` parameters live in a
// constant buffer of their own, $Params, apart from $Globals (the global
// numbers that are neither static nor const), as one table over the rule's
// domain, reflected and drawn.
//
// Dimensions of the table (a cross product):
// - the parameters: scalars of each 32-bit type, vectors of each width,
//   a column_major and a row_major matrix, an array of vectors, a
//   structure, an array of structures (each component read one by one);
//   each row mixes them with a value input of the stage (its system value,
//   before them) and a `uniform Texture2D` parameter (between them), one a
//   `uniform SamplerState` too (first); a parameter named as the global
//   number that a function reads;
// - the buffers beside them: none; global numbers; global numbers and a
//   cbuffer at b0; a cbuffer at b1 alone; global numbers and a cbuffer
//   without a register (declared after them); global numbers and a cbuffer
//   at b2;
// - the stage: vertex, hull, domain, geometry, pixel.
//
// The reference below is written from Direct3D's documentation of the
// packing rules for constant variables and of constant buffer registers:
// - $Params holds the parameters in parameter order, each packed as a
//   cbuffer's member: a scalar or vector does not cross a 16-byte register
//   (it starts the next one where it would); a matrix, an array and a
//   structure start a register; a column_major matrix takes a register per
//   column of its rows, a row_major one a register per row of its columns;
//   an array's elements start a register each (the last one not padded); a
//   structure's members pack as the buffer's do from its start. The
//   buffer's size is its end rounded up to 16 bytes. Objects take no place
//   in it;
// - a cbuffer's register is its own; the buffers without one take the
//   lowest free register: $Globals and the program's cbuffers in
//   declaration order (the rows declare the global numbers first), $Params
//   after them all;
// - reflection lists $Params as a D3D_CT_CBUFFER with its variables at
//   their offsets, bound as D3D_SIT_CBUFFER at its register.
// At draw time the buffer at register b<k> of every stage holds in word w
// the number 0x1000 * (k + 1) + w, so that a read from another buffer or
// another place reads another number. The stage under test compares each
// component it reads with the reference's word and sets a bit per
// difference; the pixel drawn is the bits (0: every read right).

#include "platform/d3d11/tests/GlTestUtil.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace d3d11gl::test::entry_params_buffer {

// A numeric type or structure as the packing rules see it.
struct Type {
    std::string hlsl;        // "float3", "row_major float2x3", "S"
    uint32_t rows = 1;       // of a matrix; 1 otherwise
    uint32_t columns = 1;    // components of a vector or columns of a matrix
    bool matrix = false;
    bool rowMajor = false;
    uint32_t elements = 0;   // of an array; 0 for none
    std::vector<std::pair<std::string, Type>> members; // of a structure
};

Type scalar(const char* name) { return {name, 1, 1, false, false, 0, {}}; }
Type vector(const char* name, uint32_t n) { return {name, 1, n, false, false, 0, {}}; }
Type matrix(const char* name, uint32_t r, uint32_t c, bool rowMajor) { return {name, r, c, true, rowMajor, 0, {}}; }
Type arrayOf(Type t, uint32_t n)
{
    t.elements = n;
    return t;
}

uint32_t roundUp16(uint32_t v) { return (v + 15) / 16 * 16; }

// The size of one element of `t` (not its array) by the packing rules.
uint32_t elementSize(const Type& t);

// Where `t` starts when the buffer's (or structure's) next free byte is `cursor`.
uint32_t startOf(const Type& t, uint32_t cursor)
{
    if (t.elements > 0 || t.matrix || !t.members.empty())
        return roundUp16(cursor);
    const uint32_t size = t.columns * 4;
    return cursor % 16 + size > 16 ? roundUp16(cursor) : cursor;
}

// An array's elements each start a register: the last one ends the array.
uint32_t sizeOf(const Type& t)
{
    const uint32_t element = elementSize(t);
    return t.elements > 0 ? (t.elements - 1) * roundUp16(element) + element : element;
}

uint32_t elementSize(const Type& t)
{
    if (!t.members.empty()) {
        uint32_t cursor = 0;
        for (const auto& [name, m] : t.members)
            cursor = startOf(m, cursor) + sizeOf(m);
        return cursor;
    }
    if (t.matrix)
        return t.rowMajor ? (t.rows - 1) * 16 + t.columns * 4 : (t.columns - 1) * 16 + t.rows * 4;
    return t.columns * 4;
}

// Each component of `t` at byte `start`: the expression that reads it from
// `path` and its byte offset in the buffer.
void components(const Type& t, const std::string& path, uint32_t start,
    std::vector<std::pair<std::string, uint32_t>>& out)
{
    if (t.elements > 0) {
        Type element = t;
        element.elements = 0;
        for (uint32_t i = 0; i < t.elements; ++i)
            components(element, path + "[" + std::to_string(i) + "]", start + roundUp16(elementSize(t)) * i, out);
        return;
    }
    if (!t.members.empty()) {
        uint32_t cursor = 0;
        for (const auto& [name, m] : t.members) {
            const uint32_t at = startOf(m, cursor);
            components(m, path + "." + name, start + at, out);
            cursor = at + sizeOf(m);
        }
        return;
    }
    if (t.matrix) {
        for (uint32_t r = 0; r < t.rows; ++r)
            for (uint32_t c = 0; c < t.columns; ++c)
                out.push_back({path + "[" + std::to_string(r) + "][" + std::to_string(c) + "]",
                    start + (t.rowMajor ? r * 16 + c * 4 : c * 16 + r * 4)});
        return;
    }
    for (uint32_t c = 0; c < t.columns; ++c)
        out.push_back({t.columns == 1 && t.hlsl.find_first_of("1234") == std::string::npos
                ? path
                : path + "." + "xyzw"[c],
            start + 4 * c});
}

// One entry parameter: a number of $Params, or a text standing among them
// (an object parameter) when `type` is empty.
struct Parameter {
    std::string name;
    std::optional<Type> type;
    std::string text;  // as declared, for an object parameter
    std::string wrong; // of an object parameter, true where its read is not the object bound
};

struct ParameterRow {
    const char* name;
    const char* structures; // declared before the entry point
    std::vector<Parameter> parameters;
};

const Type kStructure{"S", 1, 1, false, false, 0,
    {{"a", vector("float2", 2)}, {"b", vector("float3", 3)}, {"c", scalar("uint")}}};

// A number of $Params.
Parameter number(const char* name, Type type) { return {name, std::move(type), "", ""}; }

// The objects bound at draw time: the texel 7 at t0, the sampler of border
// 5 at s0.
const Parameter kTexture{"tex", std::nullopt, "uniform Texture2D tex", "tex.Load(int3(0, 0, 0)).x != 7"};
const Parameter kSampler{
    "smp", std::nullopt, "uniform SamplerState smp", "tex.SampleLevel(smp, float2(-2, -2), 0).x != 5"};

const ParameterRow parameterRows[] = {
    {"Scalars", "",
        {number("a", scalar("float")), kTexture, number("b", scalar("int")), number("c", scalar("uint")),
            number("d", scalar("float")), number("e", scalar("float"))}},
    {"Vectors", "",
        {number("a", vector("float2", 2)), kTexture, number("b", vector("float3", 3)), number("c", vector("uint2", 2)),
            number("d", vector("int4", 4)), number("e", vector("float1", 1))}},
    {"ColumnMajorMatrix", "",
        {number("k", scalar("float")), kTexture, number("m", matrix("float3x2", 3, 2, false)),
            number("after", scalar("float"))}},
    {"RowMajorMatrix", "",
        {number("k", scalar("float")), kTexture, number("m", matrix("row_major float2x3", 2, 3, true)),
            number("after", vector("float2", 2))}},
    {"ArrayOfVectors", "",
        {number("k", scalar("float")), kTexture, number("a", arrayOf(vector("float2", 2), 3)),
            number("after", vector("float4", 4))}},
    {"Structure", "struct S { float2 a; float3 b; uint c; };\n",
        {number("k", scalar("float")), kTexture, number("s", kStructure), number("after", vector("uint3", 3))}},
    {"ArrayOfStructures", "struct S { float2 a; float3 b; uint c; };\n",
        {number("k", vector("float2", 2)), kTexture, number("s", arrayOf(kStructure, 2))}},
    // A parameter named as the global `g`: the entry point reads the
    // parameter, a function the global.
    {"NamedAsTheGlobal", "", {number("k", scalar("float")), kTexture, number("g", vector("uint4", 4))}},
    {"AmongSamplersAndTextures", "",
        {kSampler, number("k", scalar("float")), kTexture, number("t", vector("float3", 3)),
            number("w", vector("float2", 2))}},
};

void PrintTo(const ParameterRow& row, std::ostream* out) { *out << row.name; }

// The buffers beside $Params: whether the program reads a global number,
// and its cbuffer U: none (-2), without a register (-1), or at b<n>.
struct BufferRow {
    const char* name;
    bool globals;
    int cbuffer;
};

const BufferRow bufferRows[] = {
    {"Alone", false, -2},
    {"Globals", true, -2},
    {"GlobalsAndCbufferAtB0", true, 0},
    {"CbufferAtB1", false, 1},
    {"GlobalsThenCbufferWithoutRegister", true, -1},
    {"GlobalsAndCbufferAtB2", true, 2},
};

void PrintTo(const BufferRow& row, std::ostream* out) { *out << row.name; }

// The registers of $Globals, U and $Params by the rule above (-1: none).
struct Registers {
    int globals = -1;
    int cbuffer = -1;
    int params = -1;
};

Registers registersOf(const BufferRow& row)
{
    std::set<int> taken;
    Registers r;
    if (row.cbuffer >= 0)
        taken.insert(r.cbuffer = row.cbuffer);
    const auto lowestFree = [&] {
        int k = 0;
        while (taken.count(k))
            ++k;
        taken.insert(k);
        return k;
    };
    if (row.globals)
        r.globals = lowestFree();
    if (row.cbuffer == -1)
        r.cbuffer = lowestFree();
    r.params = lowestFree();
    return r;
}

enum class Stage { Vertex, Hull, Domain, Geometry, Pixel };

uint32_t wordAt(int reg, uint32_t offset) { return 0x1000u * uint32_t(reg + 1) + offset / 4; }

// The declarations of the row's buffers, then the stages around the one
// under test, which pass the bits `bad` on to the pixel.
std::string declarations(const ParameterRow& p, const BufferRow& b)
{
    std::string s = p.structures;
    if (b.globals)
        s += "uint4 g;\nuint globalY() { return g.y; }\n";
    if (b.cbuffer == -1)
        s += "cbuffer U { uint4 u; };\n";
    else if (b.cbuffer >= 0)
        s += "cbuffer U : register(b" + std::to_string(b.cbuffer) + ") { uint4 u; };\n";
    s += std::string(cornerOfFunction) + R"(
struct VOut { float4 pos : SV_Position; nointerpolation uint bad : BAD; };
struct CP { float4 pos : POSITION; nointerpolation uint bad : BAD; };
struct PC { float e[3] : SV_TessFactor; float i : SV_InsideTessFactor; };
VOut vsPass(uint id : SV_VertexID) { VOut o; o.pos = cornerOf(id); o.bad = 0; return o; }
CP vsControl(uint id : SV_VertexID) { CP o; o.pos = cornerOf(id); o.bad = 0; return o; }
PC constants() { PC p; p.e[0] = 1; p.e[1] = 1; p.e[2] = 1; p.i = 1; return p; }
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("constants")]
CP hsPass(InputPatch<CP, 3> ip, uint id : SV_OutputControlPointID) { return ip[id]; }
[domain("tri")]
VOut dsPass(PC pc, float3 at : SV_DomainLocation, const OutputPatch<CP, 3> op)
{
    VOut o;
    o.pos = at.x * op[0].pos + at.y * op[1].pos + at.z * op[2].pos;
    o.bad = op[0].bad;
    return o;
}
uint psBad(VOut i) : SV_Target { return i.bad; }
)";
    return s;
}

// The statements that set a bit of `bad` for each read that differs from
// the reference, and their names by bit.
std::string checks(const ParameterRow& p, const BufferRow& b, std::vector<std::string>& names)
{
    const Registers r = registersOf(b);
    std::string s = "    uint bad = 0;\n";
    const auto check = [&](const std::string& condition, const std::string& name) {
        s += "    if (" + condition + ") bad |= 1u << " + std::to_string(names.size()) + ";\n";
        names.push_back(name);
    };
    uint32_t cursor = 0;
    for (const Parameter& parameter : p.parameters) {
        if (!parameter.type) {
            check(parameter.wrong, parameter.name);
            continue;
        }
        const uint32_t start = startOf(*parameter.type, cursor);
        std::vector<std::pair<std::string, uint32_t>> reads;
        components(*parameter.type, parameter.name, start, reads);
        for (const auto& [expression, offset] : reads)
            check("asuint(" + expression + ") != " + std::to_string(wordAt(r.params, offset)) + "u", expression);
        cursor = start + sizeOf(*parameter.type);
    }
    if (b.globals)
        check("globalY() != " + std::to_string(wordAt(r.globals, 4)) + "u", "the global g.y");
    if (b.cbuffer != -2)
        check("u.z != " + std::to_string(wordAt(r.cbuffer, 8)) + "u", "u.z");
    return s;
}

std::string parameterList(const ParameterRow& p)
{
    std::string s;
    for (const Parameter& parameter : p.parameters) {
        s += ", ";
        if (!parameter.type) {
            s += parameter.text;
            continue;
        }
        const Type& t = *parameter.type;
        s += "uniform " + t.hlsl + " " + parameter.name;
        if (t.elements > 0)
            s += "[" + std::to_string(t.elements) + "]";
    }
    return s;
}

// The program whose entry point `main` is of `stage`, with the row's
// parameters after the stage's system value, which it checks too.
std::string program(const ParameterRow& p, const BufferRow& b, Stage stage, std::vector<std::string>& names)
{
    const std::string list = parameterList(p);
    const std::string body = checks(p, b, names);
    const std::string sv = std::to_string(names.size());
    names.push_back("the stage's system value");
    std::string s = declarations(p, b);
    switch (stage) {
    case Stage::Vertex:
        return s + "VOut main(uint id : SV_VertexID" + list + ")\n{\n" + body + "    if (id > 2) bad |= 1u << " + sv
            + ";\n    VOut o; o.pos = cornerOf(id); o.bad = bad; return o;\n}\n";
    case Stage::Hull:
        return s
            + "[domain(\"tri\")] [partitioning(\"integer\")] [outputtopology(\"triangle_cw\")] "
              "[outputcontrolpoints(3)] [patchconstantfunc(\"constants\")]\n"
              "CP main(InputPatch<CP, 3> ip, uint id : SV_OutputControlPointID"
            + list + ")\n{\n" + body + "    if (id > 2) bad |= 1u << " + sv
            + ";\n    CP o = ip[id]; o.bad = bad; return o;\n}\n";
    case Stage::Domain:
        return s + "[domain(\"tri\")]\nVOut main(PC pc, float3 at : SV_DomainLocation, const OutputPatch<CP, 3> op"
            + list + ")\n{\n" + body + "    if (at.x < 0) bad |= 1u << " + sv
            + ";\n    VOut o; o.pos = at.x * op[0].pos + at.y * op[1].pos + at.z * op[2].pos; o.bad = bad; "
              "return o;\n}\n";
    case Stage::Geometry:
        return s + "[maxvertexcount(3)]\nvoid main(triangle VOut v[3], inout TriangleStream<VOut> stream, "
                   "uint id : SV_PrimitiveID" + list + ")\n{\n" + body + "    if (id > 0) bad |= 1u << " + sv
            + ";\n    for (int k = 0; k < 3; ++k) { VOut o = v[k]; o.bad = bad; stream.Append(o); }\n}\n";
    case Stage::Pixel:
        return s + "uint main(float4 pos : SV_Position" + list + ") : SV_Target\n{\n" + body
            + "    if (pos.x < 0) bad |= 1u << " + sv + ";\n    return bad;\n}\n";
    }
    return s;
}

const char* targetOf(Stage stage)
{
    switch (stage) {
    case Stage::Vertex:
        return "vs_5_0";
    case Stage::Hull:
        return "hs_5_0";
    case Stage::Domain:
        return "ds_5_0";
    case Stage::Geometry:
        return "gs_5_0";
    case Stage::Pixel:
        return "ps_5_0";
    }
    return "";
}

// $Params as the reference packs it and binds it, and the registers of the
// other buffers, in the words of the listing below.
std::string expectedListing(const ParameterRow& p, const BufferRow& b)
{
    const Registers r = registersOf(b);
    std::string variables;
    uint32_t cursor = 0;
    for (const Parameter& parameter : p.parameters) {
        if (!parameter.type)
            continue;
        const Type& t = *parameter.type;
        const uint32_t start = startOf(t, cursor);
        const D3D_SHADER_VARIABLE_CLASS kind = !t.members.empty() ? D3D_SVC_STRUCT
            : t.matrix                                          ? (t.rowMajor ? D3D_SVC_MATRIX_ROWS : D3D_SVC_MATRIX_COLUMNS)
            : t.hlsl.find_first_of("1234") != std::string::npos ? D3D_SVC_VECTOR
                                                                : D3D_SVC_SCALAR;
        variables += "  " + parameter.name + " at " + std::to_string(start) + " size " + std::to_string(sizeOf(t))
            + " class " + std::to_string(kind) + " elements " + std::to_string(t.elements);
        if (t.members.empty())
            variables += " rows " + std::to_string(t.rows) + " columns " + std::to_string(t.columns);
        variables += "\n";
        cursor = start + sizeOf(t);
    }
    std::string s = "$Params b" + std::to_string(r.params) + " size " + std::to_string(roundUp16(cursor)) + "\n"
        + variables;
    if (r.globals >= 0)
        s += "$Globals b" + std::to_string(r.globals) + "\n";
    if (r.cbuffer >= 0)
        s += "U b" + std::to_string(r.cbuffer) + "\n";
    return s;
}

// What reflection of `c` tells of the same.
std::string reflectedListing(const Compiled& c)
{
    ID3D11ShaderReflection* reflection = nullptr;
    if (D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&reflection)) != S_OK)
        return "not reflected";
    std::string s;
    ID3D11ShaderReflectionConstantBuffer* params = reflection->GetConstantBufferByName("$Params");
    D3D11_SHADER_BUFFER_DESC desc{};
    std::string variables;
    if (params->GetDesc(&desc) == S_OK) {
        for (UINT v = 0; v < desc.Variables; ++v) {
            ID3D11ShaderReflectionVariable* variable = params->GetVariableByIndex(v);
            D3D11_SHADER_VARIABLE_DESC vd{};
            D3D11_SHADER_TYPE_DESC td{};
            variable->GetDesc(&vd);
            variable->GetType()->GetDesc(&td);
            variables += std::string("  ") + vd.Name + " at " + std::to_string(vd.StartOffset) + " size "
                + std::to_string(vd.Size) + " class " + std::to_string(td.Class) + " elements "
                + std::to_string(td.Elements);
            if (td.Class != D3D_SVC_STRUCT)
                variables += " rows " + std::to_string(td.Rows) + " columns " + std::to_string(td.Columns);
            variables += "\n";
        }
    }
    std::map<std::string, UINT> bound;
    D3D11_SHADER_DESC shader{};
    reflection->GetDesc(&shader);
    for (UINT i = 0; i < shader.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC bind{};
        if (reflection->GetResourceBindingDesc(i, &bind) == S_OK && bind.Type == D3D_SIT_CBUFFER)
            bound[bind.Name] = bind.BindPoint;
    }
    reflection->Release();
    const auto at = [&](const char* name) {
        return bound.count(name) ? "b" + std::to_string(bound[name]) : std::string("unbound");
    };
    s += "$Params " + at("$Params") + " size " + std::to_string(desc.Size) + "\n" + variables;
    for (const char* name : {"$Globals", "U"})
        if (bound.count(name))
            s += std::string(name) + " " + at(name) + "\n";
    return s;
}

class EntryParamsBufferTest : public DrawTest,
                              public ::testing::WithParamInterface<std::tuple<ParameterRow, BufferRow, Stage>> {
protected:
    // The numbered buffers at b0-b3 and the objects of the object
    // parameters (kTexture, kSampler) of every stage.
    void bindInputs()
    {
        for (UINT k = 0; k < UINT(buffers.size()); ++k) {
            std::array<uint32_t, 64> words{};
            for (uint32_t w = 0; w < words.size(); ++w)
                words[w] = wordAt(int(k), 4 * w);
            buffers[k] = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, words.data(), UINT(sizeof words));
            ID3D11Buffer* b[] = {buffers[k].get()};
            context->VSSetConstantBuffers(k, 1, b);
            context->HSSetConstantBuffers(k, 1, b);
            context->DSSetConstantBuffers(k, 1, b);
            context->GSSetConstantBuffers(k, 1, b);
            context->PSSetConstantBuffers(k, 1, b);
        }
        texel = texelView(7);
        sampler = borderSampler(5);
        ID3D11ShaderResourceView* v[] = {texel.get()};
        ID3D11SamplerState* smp[] = {sampler.get()};
        context->VSSetShaderResources(0, 1, v);
        context->HSSetShaderResources(0, 1, v);
        context->DSSetShaderResources(0, 1, v);
        context->GSSetShaderResources(0, 1, v);
        context->PSSetShaderResources(0, 1, v);
        context->VSSetSamplers(0, 1, smp);
        context->HSSetSamplers(0, 1, smp);
        context->DSSetSamplers(0, 1, smp);
        context->GSSetSamplers(0, 1, smp);
        context->PSSetSamplers(0, 1, smp);
    }

    // The bits the pipeline around `code` (the entry point main of `stage`
    // in `source`) draws at the centre of a 4x4 R32_UINT target.
    uint32_t drawn(const std::string& source, const Compiled& code, Stage stage)
    {
        const char* s = source.c_str();
        Com<ID3D11VertexShader> v;
        Com<ID3D11HullShader> h;
        Com<ID3D11DomainShader> d;
        Com<ID3D11GeometryShader> g;
        Com<ID3D11PixelShader> p;
        const bool patches = stage == Stage::Hull || stage == Stage::Domain;
        HRESULT made = E_FAIL;
        switch (stage) {
        case Stage::Vertex:
            made = device->CreateVertexShader(code.data(), code.size(), nullptr, v.out());
            break;
        case Stage::Hull:
            made = device->CreateHullShader(code.data(), code.size(), nullptr, h.out());
            break;
        case Stage::Domain:
            made = device->CreateDomainShader(code.data(), code.size(), nullptr, d.out());
            break;
        case Stage::Geometry:
            made = device->CreateGeometryShader(code.data(), code.size(), nullptr, g.out());
            break;
        case Stage::Pixel:
            made = device->CreatePixelShader(code.data(), code.size(), nullptr, p.out());
            break;
        }
        EXPECT_EQ(made, S_OK);
        if (!v.get())
            v = makeShader<ID3D11VertexShader>(s, patches ? "vsControl" : "vsPass", "vs_5_0",
                &ID3D11Device::CreateVertexShader);
        if (patches && !h.get())
            h = makeShader<ID3D11HullShader>(s, "hsPass", "hs_5_0", &ID3D11Device::CreateHullShader);
        if (patches && !d.get())
            d = makeShader<ID3D11DomainShader>(s, "dsPass", "ds_5_0", &ID3D11Device::CreateDomainShader);
        if (!p.get())
            p = makeShader<ID3D11PixelShader>(s, "psBad", "ps_5_0", &ID3D11Device::CreatePixelShader);
        Target t = makeTarget(4, 4, DXGI_FORMAT_R32_UINT);
        bindTarget(t);
        const float background[4] = {12345, 0, 0, 0};
        context->ClearRenderTargetView(t.view.get(), background);
        drawThroughStages(v.get(), h.get(), d.get(), g.get(), p.get());
        context->HSSetShader(nullptr, nullptr, 0);
        context->DSSetShader(nullptr, nullptr, 0);
        context->GSSetShader(nullptr, nullptr, 0);
        const std::vector<uint32_t> words = pixels(t.texture.get());
        return words.size() == 16 ? words[2 * 4 + 2] : 12345;
    }

    std::array<Com<ID3D11Buffer>, 4> buffers;
    Com<ID3D11ShaderResourceView> texel;
    Com<ID3D11SamplerState> sampler;
};

TEST_P(EntryParamsBufferTest, ReflectsAndReadsParamsApartFromGlobals)
{
    const auto& [parameters, buffers, stage] = GetParam();
    std::vector<std::string> names;
    const std::string source = program(parameters, buffers, stage, names);
    const Compiled code = compileHlsl(source, "main", targetOf(stage));
    ASSERT_EQ(code.result, S_OK) << code.messages << source;
    EXPECT_EQ(reflectedListing(code), expectedListing(parameters, buffers)) << source;

    bindInputs();
    const uint32_t bad = drawn(source, code, stage);
    ASSERT_NE(bad, 12345u) << "nothing drawn\n" << source;
    std::string wrong;
    for (size_t k = 0; k < names.size(); ++k)
        if (bad & (1u << k))
            wrong += " " + names[k];
    EXPECT_EQ(wrong, "") << source;
}

using Case = std::tuple<ParameterRow, BufferRow, Stage>;

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    static const char* const stages[] = {"Vertex", "Hull", "Domain", "Geometry", "Pixel"};
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_"
        + stages[int(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Rows, EntryParamsBufferTest,
    ::testing::Combine(::testing::ValuesIn(parameterRows), ::testing::ValuesIn(bufferRows),
        ::testing::Values(Stage::Vertex, Stage::Hull, Stage::Domain, Stage::Geometry, Stage::Pixel)),
    caseName);

} // namespace d3d11gl::test::entry_params_buffer
