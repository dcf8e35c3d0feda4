// The stage interface as one table, drawn through the device and reflected.
// Rows are generated over these dimensions:
// - system values read by the pixel stage (SV_Position as float, float1-4;
//   SV_IsFrontFace as bool, uint and int, of a front and of a back face;
//   SV_PrimitiveID as uint and int; SV_SampleIndex; SV_Coverage) x place
//   (parameter, parameter after a TEXCOORD, structure member, member after a
//   TEXCOORD, member of a nested structure);
// - system values of the vertex stage (SV_VertexID, SV_InstanceID as uint
//   and int) x place (parameter, structure member, nested member);
// - system values of the geometry stage (SV_PrimitiveID read as uint and
//   int, first or after the vertices; SV_PrimitiveID written for the pixel
//   stage; SV_GSInstanceID);
// - render targets SV_Target0-7 x element type (float, int, uint, bool) x
//   components (1-4) x place (out parameters, structure, nested structure,
//   array);
// - SV_Depth (and the conservative SV_DepthGreaterEqual, SV_DepthLessEqual)
//   and SV_Coverage written; SV_ClipDistance and SV_CullDistance written and
//   read;
// - interpolation modifiers (none, linear, centroid, noperspective, sample,
//   nointerpolation and their pairs) x type (float 1-4 components, int,
//   int2, uint, uint3, bool, bool2; integers and bools only without a
//   modifier or nointerpolation) x place (parameter, member, nested member,
//   element of an array);
// - linking: every subset of six values the vertex stage writes, read by
//   the pixel stage in the vertex stage's order and in reverse, as
//   parameters or as a structure, directly or through a geometry stage;
// - matrices read from registers of vectors: shape (2x2 to 4x4) x majority
//   (default, column_major, row_major) x place (parameter, array, member,
//   member array);
// - the tessellation stages: SV_PrimitiveID (uint, int) read by the hull
//   stage (control point phase, patch constant function) and by the domain
//   stage (parameter, member of the patch constant structure); values of
//   every register of a structure holding an array or matrices, handed
//   through each place (a hull stage's input patch and output control
//   points, its patch constants, a geometry stage's vertices, read whole
//   and by member) and read by semantic in the next stage;
// - a pixel stage's input array of structures, whose elements read the
//   registers of their members' semantics.
// Expected values come from Direct3D's rules written here: a pixel's
// position is its centre, z/w and the vertex's w; true read as an integer
// is 0xFFFFFFFF, and a bool stored to a render target too; an integer input
// and a nointerpolation one are the leading vertex's; linear and centroid
// interpolate with perspective, noperspective in screen space; a pixel
// input reads the register of its semantic whatever its place; a patch's
// SV_PrimitiveID counts the patches of the draw from 0 in every stage that
// reads it; an array member of a structure takes a semantic index per
// element, a matrix one per column (per row when row_major), while the
// elements of an input array of structures share their members' semantics
// (Direct3D's compiler gives each member the same index in every element).
// The
// signatures' reflection: semantic name and index, system value, component
// type, mask, the register where no packing can change it, and the
// components read.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

enum class Kind { Float, Sint, Uint };

// One render target a row reads back: its format and the words of the
// first `components` texels' components expected (floats compared within a
// relative 1e-4).
struct TargetExpect {
    Kind kind = Kind::Uint;
    std::array<uint32_t, 4> words{};
    int components = 4;
};

enum class Stage { Vertex, Geometry, Hull, Domain, Pixel };

struct SignatureExpect {
    Stage stage;
    bool input;
    std::string name;
    UINT index;
    std::optional<UINT> reg;
    D3D_NAME systemValue;
    std::optional<D3D_REGISTER_COMPONENT_TYPE> type;
    std::optional<BYTE> mask;
    std::optional<BYTE> readWrite;
};

struct Row {
    std::string name;
    std::string source; // vsMain, psMain, gsMain when `geometry`, hsMain and dsMain when `tessellation`
    bool geometry = false;
    bool tessellation = false; // drawn as a list of three-point patches
    UINT vertices = 6, startVertex = 0, instances = 1, startInstance = 0;
    bool backFacing = false; // drawn without culling
    std::vector<TargetExpect> targets;
    std::optional<float> depth;     // the depth the draw leaves
    std::vector<SignatureExpect> signatures;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }


uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }

const uint32_t kTrue = 0xFFFFFFFFu; // true as the bits of a register
const uint32_t kPad = 7;            // components a row does not read
const uint32_t kFloatPad = bitsOf(-1.0f);

BYTE maskOf(int components) { return BYTE((1u << components) - 1); }

// The vertex stage of the rows that test the pixel stage: the full-screen
// triangle twice (primitive 0, then 1 over it) with w 2, mirrored (a back
// face) under BACK, and a TEXCOORD0 for the places after one.
const char* const kPixelRowsVertex = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct V { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
V vsMain(uint id : SV_VertexID)
{
    V v;
    v.pos = cornerOf(id % 3) * 2;
    v.pos.x *= BACK ? -1 : 1;
    v.uv = float2(0, 0);
    return v;
}
)";

// The words a pixel stage returns for a value `v` of a type of
// `components` components of `element` (float, int, uint or bool).
std::string wordsOf(const std::string& element, int components)
{
    if (element == "float" || element == "half") {
        static const char* const padded[] = {"", "float4(v, -1, -1, -1)", "float4(v, -1, -1)", "float4(v, -1)", "v"};
        return std::string("asuint(") + padded[components] + ")";
    }
    const std::string scalar = element != "bool" ? "asuint" : components == 1 ? "uint" : "uint" + std::to_string(components);
    if (components == 1)
        return "uint4(" + scalar + "(v), 7, 7, 7)";
    static const char* const pads[] = {"", "", ", 7, 7", ", 7", ""};
    return "uint4(" + scalar + "(v)" + pads[components] + ")";
}

std::string typeName(const std::string& element, int components, bool vectorOfOne = false)
{
    return components == 1 && !vectorOfOne ? element : element + std::to_string(components);
}

D3D_REGISTER_COMPONENT_TYPE componentTypeOf(const std::string& element)
{
    return element == "float" || element == "half" ? D3D_REGISTER_COMPONENT_FLOAT32
        : element == "int"                         ? D3D_REGISTER_COMPONENT_SINT32
                                                   : D3D_REGISTER_COMPONENT_UINT32;
}

// --- System values read by the pixel stage ---

struct PixelValue {
    std::string semantic;
    std::string element;
    int components;
    bool vectorOfOne;
    bool back;
    D3D_NAME systemValue;
    std::array<uint32_t, 4> value; // the words of the value read
    bool reflected;                // listed in the input signature
    bool typeDocumented;           // the component type is the documented one
};

std::vector<PixelValue> pixelValues()
{
    std::vector<PixelValue> values;
    const float position[4] = {2.5f, 2.5f, 0.5f, 2.0f};
    for (int n = 1; n <= 4; ++n) {
        for (bool one : {false, true}) {
            if (one && n > 1)
                continue;
            std::array<uint32_t, 4> w{kFloatPad, kFloatPad, kFloatPad, kFloatPad};
            for (int k = 0; k < n; ++k)
                w[size_t(k)] = bitsOf(position[k]);
            values.push_back({"SV_Position", "float", n, one, false, D3D_NAME_POSITION, w, true, true});
        }
    }
    for (bool back : {false, true}) {
        values.push_back({"SV_IsFrontFace", "bool", 1, false, back, D3D_NAME_IS_FRONT_FACE,
            {back ? 0u : 1u, kPad, kPad, kPad}, true, true});
        for (const char* e : {"uint", "int"})
            values.push_back({"SV_IsFrontFace", e, 1, false, back, D3D_NAME_IS_FRONT_FACE,
                {back ? 0u : kTrue, kPad, kPad, kPad}, true, std::string(e) == "uint"});
    }
    for (const char* e : {"uint", "int"})
        values.push_back({"SV_PrimitiveID", e, 1, false, false, D3D_NAME_PRIMITIVE_ID, {1, kPad, kPad, kPad}, true,
            std::string(e) == "uint"});
    values.push_back({"SV_SampleIndex", "uint", 1, false, false, D3D_NAME_SAMPLE_INDEX, {0, kPad, kPad, kPad}, true,
        true});
    // One sample per pixel, covered.
    values.push_back({"SV_Coverage", "uint", 1, false, false, D3D_NAME_COVERAGE, {1, kPad, kPad, kPad}, false, false});
    return values;
}

struct Place {
    const char* name;
    const char* source; // %T the type, %S the semantic, %W the words of `v`
    bool afterTexcoord;
};

const Place kPixelPlaces[] = {
    {"Parameter", "uint4 psMain(%T v : %S) : SV_Target { return %W; }", false},
    {"ParameterAfterTexcoord",
        "uint4 psMain(float2 uv : TEXCOORD0, %T v : %S) : SV_Target { return %W + uint4(uv.x, 0, 0, 0); }", true},
    {"Member", "struct I { %T v : %S; };\nuint4 psMain(I i) : SV_Target { %T v = i.v; return %W; }", false},
    {"MemberAfterTexcoord",
        "struct I { float2 uv : TEXCOORD0; %T v : %S; };\n"
        "uint4 psMain(I i) : SV_Target { %T v = i.v; return %W + uint4(i.uv.x, 0, 0, 0); }",
        true},
    {"NestedMember",
        "struct Inner { %T v : %S; };\nstruct I { Inner m; };\n"
        "uint4 psMain(I i) : SV_Target { %T v = i.m.v; return %W; }",
        false},
    // A system value written on a structure passes to its one member, over
    // the member's own semantic.
    {"Cascaded", "struct C { %T v : OTHER; };\nuint4 psMain(C c : %S) : SV_Target { %T v = c.v; return %W; }",
        false},
    {"CascadedOverItsOwn", "struct C { %T v : %S; };\nuint4 psMain(C c : %S) : SV_Target { %T v = c.v; return %W; }",
        false},
    {"CascadedNested",
        "struct C { %T v : OTHER; };\nstruct N { C m; };\n"
        "uint4 psMain(N n : %S) : SV_Target { %T v = n.m.v; return %W; }",
        false},
};

void addPixelValueRows(std::vector<Row>& rows)
{
    for (const PixelValue& value : pixelValues()) {
        for (const Place& place : kPixelPlaces) {
            const std::string type = typeName(value.element, value.components, value.vectorOfOne);
            std::string pixel = replaced(place.source, "%T", type);
            pixel = replaced(pixel, "%S", value.semantic);
            pixel = replaced(pixel, "%W", wordsOf(value.element, value.components));
            Row row;
            row.name = "Pixel_" + value.semantic + "_" + type + (value.back ? "_Back" : "") + "_" + place.name;
            row.source = std::string("static const bool BACK = ") + (value.back ? "true" : "false") + ";\n"
                + kPixelRowsVertex + pixel;
            row.backFacing = value.back;
            row.targets.push_back({Kind::Uint, value.value, 4});
            if (value.reflected) {
                std::optional<UINT> reg;
                if (!place.afterTexcoord)
                    reg = 0;
                std::optional<D3D_REGISTER_COMPONENT_TYPE> componentType;
                if (value.typeDocumented)
                    componentType = value.systemValue == D3D_NAME_POSITION ? D3D_REGISTER_COMPONENT_FLOAT32
                                                                           : D3D_REGISTER_COMPONENT_UINT32;
                // The layer lists a position narrower than float4 as a float4.
                std::optional<BYTE> mask;
                if (value.components == 4)
                    mask = maskOf(4);
                row.signatures.push_back(
                    {Stage::Pixel, true, value.semantic, 0, reg, value.systemValue, componentType, mask, mask});
            }
            rows.push_back(std::move(row));
        }
    }
}

// --- System values of the vertex stage ---

void addVertexValueRows(std::vector<Row>& rows)
{
    const char* const pixel = R"(
uint4 psMain(float4 p : SV_Position, nointerpolation uint v : VALUE) : SV_Target { return uint4(v, 7, 7, 7); }
)";
    struct VertexPlace {
        const char* name;
        const char* declaration; // the entry point's parameters
        const char* read;        // `x` from them
    };
    const VertexPlace places[] = {
        {"Parameter", "%T x : %S%V", "%T y = x;"},
        {"Member", "I i%V", "%T y = i.x;"},
        {"NestedMember", "J j%V", "%T y = j.m.x;"},
        {"Cascaded", "C c : %S%V", "%T y = c.x;"},
        {"CascadedNested", "N n : %S%V", "%T y = n.m.x;"},
    };
    for (const char* semantic : {"SV_VertexID", "SV_InstanceID"}) {
        const bool instance = std::string(semantic) == "SV_InstanceID";
        for (const char* element : {"uint", "int"}) {
            for (const VertexPlace& place : places) {
                std::string vertex = std::string(R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct I { %T x : %S; };
struct J { I m; };
struct C { %T x : OTHER; };
struct N { C m; };
struct O { float4 pos : SV_Position; uint v : VALUE; };
O vsMain()") + place.declaration + R"()
{
    O o;
    )" + place.read + R"(
    o.pos = cornerOf(%C);
    o.v = asuint(y);
    return o;
}
)";
                vertex = replaced(vertex, "%V", instance ? ", uint vid : SV_VertexID" : "");
                vertex = replaced(vertex, "%C", instance ? "vid" : "uint(y) - 3");
                vertex = replaced(vertex, "%T", element);
                vertex = replaced(vertex, "%S", semantic);
                Row row;
                row.name = std::string("Vertex_") + semantic + "_" + element + "_" + place.name;
                row.source = vertex + pixel;
                // Draw(3, 3): the leading vertex is 3. DrawInstanced(3, 2, 0, 5):
                // instance 1 draws last, numbered from 0 whatever the start.
                row.vertices = 3;
                if (instance) {
                    row.instances = 2;
                    row.startInstance = 5;
                } else {
                    row.startVertex = 3;
                }
                row.targets.push_back({Kind::Uint, {instance ? 1u : 3u, kPad, kPad, kPad}, 4});
                std::optional<D3D_REGISTER_COMPONENT_TYPE> type;
                if (std::string(element) == "uint")
                    type = D3D_REGISTER_COMPONENT_UINT32;
                row.signatures.push_back({Stage::Vertex, true, semantic, 0, 0,
                    instance ? D3D_NAME_INSTANCE_ID : D3D_NAME_VERTEX_ID, type, 1, 1});
                rows.push_back(std::move(row));
            }
        }
    }
}

// --- The position a vertex stage writes through a structure ---

// SV_Position written on a structure of one member (nested or not, an out
// parameter or the result) passes to that member: the pixel stage reads
// the position the member holds (w 2, as the pixel rows' vertex stage).
void addCascadedPositionRows(std::vector<Row>& rows)
{
    struct PositionPlace {
        const char* name;
        const char* source;
    };
    const PositionPlace places[] = {
        {"OutParameter", "struct P { float4 p : OTHER; };\n"
                         "void vsMain(uint id : SV_VertexID, out P o : SV_Position) { o.p = cornerOf(id % 3) * 2; }\n"},
        {"Result", "struct P { float4 p : OTHER; };\n"
                   "P vsMain(uint id : SV_VertexID) : SV_POSITION { P o; o.p = cornerOf(id % 3) * 2; return o; }\n"},
        {"NestedOutParameter", "struct P { float4 p; };\nstruct Q { P m; };\n"
                               "void vsMain(uint id : SV_VertexID, out Q o : SV_Position) { o.m.p = cornerOf(id % 3) * 2; }\n"},
        {"AfterAnOutput", "struct P { float4 p : OTHER; };\n"
                          "void vsMain(uint id : SV_VertexID, out float2 uv : TEXCOORD0, out P o : SV_Position)\n"
                          "{ uv = 1; o.p = cornerOf(id % 3) * 2; }\n"},
    };
    for (const PositionPlace& place : places) {
        Row row;
        row.name = std::string("CascadedPosition_") + place.name;
        row.source = std::string(R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
)") + place.source + "uint4 psMain(float4 p : SV_Position) : SV_Target { return asuint(p); }\n";
        row.vertices = 3;
        row.targets.push_back({Kind::Uint, {bitsOf(2.5f), bitsOf(2.5f), bitsOf(0.5f), bitsOf(2.0f)}, 4});
        row.signatures.push_back({Stage::Vertex, false, std::string(place.name) == "Result" ? "SV_POSITION" : "SV_Position",
            0, std::nullopt, D3D_NAME_POSITION, D3D_REGISTER_COMPONENT_FLOAT32, maskOf(4), std::nullopt});
        rows.push_back(std::move(row));
    }
}

// --- System values of the geometry stage ---

const char* const kGeometryVertex = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct V { float4 pos : SV_Position; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = cornerOf(id % 3); return v; }
struct G { float4 pos : SV_Position; nointerpolation uint v : VALUE; };
uint4 psMain(G g) : SV_Target { return uint4(g.v, 7, 7, 7); }
)";

void addGeometryValueRows(std::vector<Row>& rows)
{
    for (const char* element : {"uint", "int"}) {
        for (bool first : {true, false}) {
            std::string parameters = first ? "%T prim : SV_PrimitiveID, triangle V input[3]"
                                           : "triangle V input[3], %T prim : SV_PrimitiveID";
            std::string geometry = R"(
[maxvertexcount(3)]
void gsMain()" + parameters + R"(, inout TriangleStream<G> s)
{
    for (uint k = 0; k < 3; ++k) {
        G g;
        g.pos = input[k].pos;
        g.v = asuint(prim);
        s.Append(g);
    }
}
)";
            Row row;
            row.name = std::string("Geometry_SV_PrimitiveID_") + element + (first ? "_First" : "_AfterVertices");
            row.source = kGeometryVertex + replaced(geometry, "%T", element);
            row.geometry = true;
            row.targets.push_back({Kind::Uint, {1, kPad, kPad, kPad}, 4});
            rows.push_back(std::move(row));
        }
    }
    {
        Row row;
        row.name = "Geometry_SV_PrimitiveID_WrittenForThePixelStage";
        row.source = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct V { float4 pos : SV_Position; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = cornerOf(id % 3); return v; }
struct G { float4 pos : SV_Position; uint prim : SV_PrimitiveID; };
[maxvertexcount(3)]
void gsMain(triangle V input[3], uint prim : SV_PrimitiveID, inout TriangleStream<G> s)
{
    for (uint k = 0; k < 3; ++k) {
        G g;
        g.pos = input[k].pos;
        g.prim = 7 + prim;
        s.Append(g);
    }
}
uint4 psMain(float4 pos : SV_Position, uint prim : SV_PrimitiveID) : SV_Target { return uint4(prim, 7, 7, 7); }
)";
        row.geometry = true;
        row.targets.push_back({Kind::Uint, {8, kPad, kPad, kPad}, 4});
        row.signatures.push_back(
            {Stage::Geometry, false, "SV_PrimitiveID", 0, std::nullopt, D3D_NAME_PRIMITIVE_ID, D3D_REGISTER_COMPONENT_UINT32, 1, std::nullopt});
        row.signatures.push_back(
            {Stage::Pixel, true, "SV_PrimitiveID", 0, std::nullopt, D3D_NAME_PRIMITIVE_ID, D3D_REGISTER_COMPONENT_UINT32, 1, 1});
        rows.push_back(std::move(row));
    }
    {
        // Instances of a geometry stage run in order: instance 1 draws last.
        Row row;
        row.name = "Geometry_SV_GSInstanceID";
        row.source = kGeometryVertex + std::string(R"(
[instance(2)]
[maxvertexcount(3)]
void gsMain(triangle V input[3], uint instance : SV_GSInstanceID, inout TriangleStream<G> s)
{
    for (uint k = 0; k < 3; ++k) {
        G g;
        g.pos = input[k].pos;
        g.v = instance;
        s.Append(g);
    }
}
)");
        row.geometry = true;
        row.vertices = 3;
        row.targets.push_back({Kind::Uint, {1, kPad, kPad, kPad}, 4});
        rows.push_back(std::move(row));
    }
}

// --- Render targets ---

// The value a row writes to component c of target k, as HLSL and as the
// words Direct3D stores.
struct TargetValue {
    std::string hlsl;
    uint32_t word;
};

TargetValue targetValue(const std::string& element, int k, int c)
{
    const int n = k * 10 + c;
    if (element == "float")
        return {std::to_string(n) + ".5", bitsOf(float(n) + 0.5f)};
    if (element == "int")
        return {std::to_string(-n - 1), uint32_t(-n - 1)};
    if (element == "uint")
        return {std::to_string(0x80000000u + uint32_t(n)) + "u", 0x80000000u + uint32_t(n)};
    const bool value = (k + c) % 2 == 0;
    return {value ? "true" : "false", value ? kTrue : 0u};
}

void addTargetRows(std::vector<Row>& rows)
{
    const char* const places[] = {"OutParameters", "Structure", "NestedStructure", "Array"};
    for (const char* element : {"float", "int", "uint", "bool"}) {
        for (int n = 1; n <= 4; ++n) {
            const std::string type = typeName(element, n);
            for (const std::string place : places) {
                std::string values[8];
                Row row;
                for (int k = 0; k < 8; ++k) {
                    std::string list;
                    TargetExpect target;
                    target.kind = std::string(element) == "float" ? Kind::Float
                        : std::string(element) == "int"          ? Kind::Sint
                                                                  : Kind::Uint;
                    target.components = n;
                    for (int c = 0; c < n; ++c) {
                        TargetValue v = targetValue(element, k, c);
                        list += (c ? ", " : "") + v.hlsl;
                        target.words[size_t(c)] = v.word;
                    }
                    values[k] = type + "(" + list + ")";
                    row.targets.push_back(target);
                    row.signatures.push_back({Stage::Pixel, false, "SV_Target", UINT(k), UINT(k), D3D_NAME_TARGET,
                        componentTypeOf(element), maskOf(n), std::nullopt});
                }
                std::string pixel;
                if (place == "OutParameters") {
                    pixel = "void psMain(float4 p : SV_Position";
                    for (int k = 0; k < 8; ++k)
                        pixel += ", out " + type + " o" + std::to_string(k) + " : SV_Target" + std::to_string(k);
                    pixel += ")\n{\n";
                    for (int k = 0; k < 8; ++k)
                        pixel += "    o" + std::to_string(k) + " = " + values[k] + ";\n";
                    pixel += "}\n";
                } else if (place == "Array") {
                    pixel = "void psMain(float4 p : SV_Position, out " + type + " o[8] : SV_Target0)\n{\n";
                    for (int k = 0; k < 8; ++k)
                        pixel += "    o[" + std::to_string(k) + "] = " + values[k] + ";\n";
                    pixel += "}\n";
                } else {
                    const bool nested = place == "NestedStructure";
                    pixel = "struct O {\n";
                    for (int k = 0; k < 8; ++k) {
                        if (nested && k == 4)
                            pixel += "};\nstruct P { O a;\n";
                        pixel += "    " + type + " o" + std::to_string(k) + " : SV_Target" + std::to_string(k) + ";\n";
                    }
                    pixel += "};\n";
                    const std::string result = nested ? "P" : "O";
                    pixel += result + " psMain(float4 p : SV_Position)\n{\n    " + result + " r;\n";
                    for (int k = 0; k < 8; ++k)
                        pixel += std::string("    r.") + (nested && k < 4 ? "a." : "") + "o" + std::to_string(k) + " = "
                            + values[k] + ";\n";
                    pixel += "    return r;\n}\n";
                }
                row.name = std::string("Target_") + type + "_" + place;
                row.source = std::string("static const bool BACK = false;\n") + kPixelRowsVertex + pixel;
                rows.push_back(std::move(row));
            }
        }
    }
}

// --- Depth, coverage and distances ---

void addDepthCoverageDistanceRows(std::vector<Row>& rows)
{
    struct DepthCase {
        const char* name;
        const char* semantic;
        float depth; // written; the triangle lies at 0.5
    };
    const DepthCase depths[] = {
        {"SV_Depth", "SV_Depth", 0.25f},
        {"SV_DEPTH_UpperCase", "SV_DEPTH", 0.75f},
        {"SV_DepthGreaterEqual", "SV_DepthGreaterEqual", 0.625f},
        {"SV_DepthLessEqual", "SV_DepthLessEqual", 0.375f},
    };
    struct DepthPlace {
        const char* name;
        const char* source; // %S the semantic, %D the depth
    };
    const DepthPlace places[] = {
        {"OutParameter", "uint4 psMain(float4 p : SV_Position, out float d : %S) : SV_Target { d = %D; return 3; }\n"},
        {"Member", "struct O { uint4 c : SV_Target; float d : %S; };\n"
                   "O psMain(float4 p : SV_Position) { O o; o.c = 3; o.d = %D; return o; }\n"},
        // Written on a structure of one member, which takes it.
        {"Cascaded", "struct D { float v : OTHER; };\n"
                     "uint4 psMain(float4 p : SV_Position, out D d : %S) : SV_Target { d.v = %D; return 3; }\n"},
        {"CascadedNested", "struct D { float v; };\nstruct E { D m; };\n"
                           "uint4 psMain(float4 p : SV_Position, out E d : %S) : SV_Target { d.m.v = %D; return 3; }\n"},
    };
    for (const DepthCase& d : depths) {
        for (const DepthPlace& place : places) {
            Row row;
            row.name = std::string("Depth_") + d.name + "_" + place.name;
            std::string pixel = place.source;
            pixel = replaced(pixel, "%S", d.semantic);
            pixel = replaced(pixel, "%D", std::to_string(d.depth));
            row.source = std::string("static const bool BACK = false;\n") + kPixelRowsVertex + pixel;
            row.targets.push_back({Kind::Uint, {3, 3, 3, 3}, 4});
            row.depth = d.depth;
            row.signatures.push_back({Stage::Pixel, false, d.semantic, 0, std::nullopt, D3D_NAME_DEPTH,
                D3D_REGISTER_COMPONENT_FLOAT32, 1, std::nullopt});
            rows.push_back(std::move(row));
        }
    }
    // One sample per pixel: bit 0 of the coverage written keeps the pixel.
    // Direct3D applies a coverage mask whether or not the target is
    // multisampled (as OMSetBlendState says of the blend state's mask, which
    // the written coverage is ANDed with).
    for (uint32_t coverage : {0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        Row row;
        row.name = "Coverage_" + std::to_string(coverage);
        row.source = std::string("static const bool BACK = false;\n") + kPixelRowsVertex
            + "uint4 psMain(float4 p : SV_Position, out uint m : SV_Coverage) : SV_Target { m = "
            + std::to_string(coverage) + "u; return 3; }\n";
        const uint32_t kept = coverage & 1 ? 3 : 0;
        row.targets.push_back({Kind::Uint, {kept, kept, kept, kept}, 4});
        rows.push_back(std::move(row));
    }
    // Distances: a vertex stage writes the same distances at every vertex;
    // a negative clip distance clips the whole triangle, a cull distance
    // negative at all three vertices culls it. The pixel stage reads one.
    struct DistanceCase {
        const char* name;
        const char* type;
        const char* value;
        const char* semantic;
        bool drawn;
    };
    const DistanceCase distances[] = {
        {"ClipFloatPositive", "float", "0.75", "SV_ClipDistance0", true},
        {"ClipFloatNegative", "float", "-0.75", "SV_ClipDistance0", false},
        {"ClipFloat2OneNegative", "float2", "float2(0.75, -1)", "SV_ClipDistance0", false},
        {"ClipFloat4Positive", "float4", "float4(0.75, 1, 2, 3)", "SV_ClipDistance1", true},
        {"CullFloatPositive", "float", "0.75", "SV_CullDistance0", true},
        {"CullFloat3OneNegative", "float3", "float3(0.75, 1, -2)", "SV_CullDistance0", false},
    };
    for (const DistanceCase& d : distances) {
        Row row;
        row.name = std::string("Distance_") + d.name;
        std::string source = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct V { float4 pos : SV_Position; %T d : %S; };
V vsMain(uint id : SV_VertexID) { V v; v.pos = cornerOf(id % 3); v.d = %D; return v; }
uint4 psMain(V v) : SV_Target { float4 d = 0; d.x = v.d.x; return uint4(3, 3, 3, asuint(d.x)); }
)";
        source = replaced(source, "%T", d.type);
        source = replaced(source, "%S", d.semantic);
        source = replaced(source, "%D", d.value);
        row.source = source;
        row.targets.push_back({Kind::Uint, d.drawn ? std::array<uint32_t, 4>{3, 3, 3, bitsOf(0.75f)}
                                                   : std::array<uint32_t, 4>{0, 0, 0, 0},
            4});
        rows.push_back(std::move(row));
    }
}

// --- Interpolation ---

// The vertices' values; vertex i lies at w = kW[i] (the same place on the
// screen). The target's centre pixel has the screen-space barycentric
// weights kB of the full-screen triangle.
const float kVertexValues[3][4] = {{1, 2, 3, 4}, {9, -6, 30, 0.5f}, {-3, 14, 6, 100}};
const float kW[3] = {1, 2, 4};
const double kB[3] = {0.375, 0.3125, 0.3125};

float interpolated(int c, bool perspective)
{
    double num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
        const double weight = perspective ? kB[i] / kW[i] : kB[i];
        num += weight * kVertexValues[i][c];
        den += weight;
    }
    return float(num / den);
}

void addInterpolationRows(std::vector<Row>& rows)
{
    const char* const floatModifiers[] = {"", "linear", "centroid", "noperspective", "sample", "nointerpolation",
        "linear centroid", "noperspective centroid", "linear sample", "noperspective sample"};
    const char* const integerModifiers[] = {"", "nointerpolation"};
    struct TypeCase {
        const char* element;
        int components;
    };
    const TypeCase types[] = {{"float", 1}, {"float", 2}, {"float", 3}, {"float", 4}, {"int", 1}, {"int", 2},
        {"uint", 1}, {"uint", 3}, {"bool", 1}, {"bool", 2}};
    struct InterpolationPlace {
        const char* name;
        const char* declaration; // %M modifier, %T type
        const char* read;
    };
    const InterpolationPlace places[] = {
        {"Parameter", "uint4 psMain(float4 pos : SV_Position, %M %T a : TEXCOORD1) : SV_Target", "%T v = a;"},
        {"Member", "struct I { float4 pos : SV_Position; %M %T a : TEXCOORD1; };\nuint4 psMain(I i) : SV_Target",
            "%T v = i.a;"},
        {"NestedMember",
            "struct Inner { %M %T a : TEXCOORD1; };\nstruct I { float4 pos : SV_Position; Inner m; };\n"
            "uint4 psMain(I i) : SV_Target",
            "%T v = i.m.a;"},
        {"ArrayElement", "uint4 psMain(float4 pos : SV_Position, %M %T a[2] : TEXCOORD0) : SV_Target", "%T v = a[1];"},
    };
    for (const TypeCase& t : types) {
        const std::string element = t.element;
        const bool isFloat = element == "float";
        const std::string type = typeName(element, t.components);
        // Vertex values: floats as given; integers their truncation; bools
        // whether the value is above 1.5.
        std::string vertexValues;
        for (int i = 0; i < 3; ++i) {
            std::string list;
            for (int c = 0; c < t.components; ++c) {
                const float f = kVertexValues[i][c];
                std::string v = isFloat ? std::to_string(f)
                    : element == "bool" ? (f > 1.5f ? "true" : "false")
                                        : std::to_string(int(f));
                list += (c ? ", " : "") + v;
            }
            vertexValues += "    values[" + std::to_string(i) + "] = " + type + "(" + list + ");\n";
        }
        const std::string vertex = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct V { float4 pos : SV_Position; %T unused : TEXCOORD0; %T a : TEXCOORD1; };
V vsMain(uint id : SV_VertexID)
{
    const float w[3] = { 1, 2, 4 };
    %T values[3];
)" + vertexValues + R"(
    V v;
    v.pos = cornerOf(id % 3) * w[id % 3];
    v.a = values[id % 3];
    v.unused = values[0];
    return v;
}
)";
        for (const char* modifier : isFloat ? std::span<const char* const>(floatModifiers)
                                            : std::span<const char* const>(integerModifiers)) {
            const std::string m = modifier;
            for (const InterpolationPlace& place : places) {
                std::string source = vertex + place.declaration + "\n{\n    " + place.read + "\n    return "
                    + wordsOf(element, t.components) + ";\n}\n";
                source = replaced(source, "%M", m);
                source = replaced(source, "%T", type);
                TargetExpect target;
                target.kind = isFloat ? Kind::Float : Kind::Uint;
                target.words = {kPad, kPad, kPad, kPad};
                if (isFloat)
                    target.words = {kFloatPad, kFloatPad, kFloatPad, kFloatPad};
                for (int c = 0; c < t.components; ++c) {
                    const float lead = kVertexValues[0][c];
                    if (!isFloat)
                        target.words[size_t(c)] = element == "bool" ? (lead > 1.5f ? 1u : 0u) : uint32_t(int(lead));
                    else if (m == "nointerpolation")
                        target.words[size_t(c)] = bitsOf(lead);
                    else
                        target.words[size_t(c)] = bitsOf(interpolated(c, m.find("noperspective") == std::string::npos));
                }
                Row row;
                std::string modifierName = m.empty() ? "none" : replaced(m, " ", "_");
                row.name = "Interpolation_" + type + "_" + modifierName + "_" + place.name;
                row.source = source;
                row.vertices = 3;
                row.targets.push_back(target);
                const bool array = std::string(place.name) == "ArrayElement";
                row.signatures.push_back({Stage::Pixel, true, "TEXCOORD", 1, std::nullopt, D3D_NAME_UNDEFINED,
                    componentTypeOf(element), maskOf(t.components),
                    array ? std::nullopt : std::optional<BYTE>(maskOf(t.components))});
                rows.push_back(std::move(row));
            }
        }
    }
}

// --- Linking ---

struct Linked {
    const char* declaration; // type and name
    const char* semantic;
    const char* value;       // written by the vertex stage, the same at every vertex
    const char* words;       // the pixel stage's words of it
    std::array<uint32_t, 4> expected;
    D3D_REGISTER_COMPONENT_TYPE type;
    int components;
};

const Linked kLinked[] = {
    {"float4 a", "TEXCOORD0", "float4(1, 2, 3, 4)", "asuint(a)", {bitsOf(1), bitsOf(2), bitsOf(3), bitsOf(4)},
        D3D_REGISTER_COMPONENT_FLOAT32, 4},
    {"float2 b", "COLOR1", "float2(5, 6)", "asuint(float4(b, -1, -1))", {bitsOf(5), bitsOf(6), kFloatPad, kFloatPad},
        D3D_REGISTER_COMPONENT_FLOAT32, 2},
    {"uint2 c", "INDEX", "uint2(7, 8)", "uint4(c, 7, 7)", {7, 8, kPad, kPad}, D3D_REGISTER_COMPONENT_UINT32, 2},
    {"int d", "VALUE3", "-9", "uint4(asuint(d), 7, 7, 7)", {uint32_t(-9), kPad, kPad, kPad},
        D3D_REGISTER_COMPONENT_SINT32, 1},
    {"float3 e", "NORMAL", "float3(10, 11, 12)", "asuint(float4(e, -1))", {bitsOf(10), bitsOf(11), bitsOf(12), kFloatPad},
        D3D_REGISTER_COMPONENT_FLOAT32, 3},
    {"bool f", "FLAG", "true", "uint4(f, 7, 7, 7)", {1, kPad, kPad, kPad}, D3D_REGISTER_COMPONENT_UINT32, 1},
};
constexpr int kLinkedCount = int(std::size(kLinked));

std::string semanticName(const std::string& semantic, UINT* index)
{
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
        --digits;
    *index = digits < semantic.size() ? UINT(std::stoul(semantic.substr(digits))) : 0;
    return semantic.substr(0, digits);
}

void addLinkRows(std::vector<Row>& rows)
{
    std::string vertex = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct V {
    float4 pos : SV_Position;
)";
    for (const Linked& l : kLinked)
        vertex += std::string("    ") + l.declaration + " : " + l.semantic + ";\n";
    vertex += "};\nV vsMain(uint id : SV_VertexID)\n{\n    V v;\n    v.pos = cornerOf(id % 3);\n";
    for (const Linked& l : kLinked)
        vertex += std::string("    v.") + (l.declaration + std::string(l.declaration).find(' ') + 1) + " = " + l.value + ";\n";
    vertex += "    return v;\n}\n";
    // A geometry stage that hands the vertices on in a structure of the
    // same semantics declared in reverse.
    std::string geometry = "struct G {\n";
    for (int k = kLinkedCount - 1; k >= 0; --k)
        geometry += std::string("    ") + kLinked[k].declaration + " : " + kLinked[k].semantic + ";\n";
    geometry += "    float4 pos : SV_Position;\n};\n[maxvertexcount(3)]\n"
                "void gsMain(triangle V input[3], inout TriangleStream<G> s)\n{\n"
                "    for (uint k = 0; k < 3; ++k) {\n        G g;\n        g.pos = input[k].pos;\n";
    for (const Linked& l : kLinked) {
        const std::string name = l.declaration + std::string(l.declaration).find(' ') + 1;
        geometry += "        g." + name + " = input[k]." + name + ";\n";
    }
    geometry += "        s.Append(g);\n    }\n}\n";

    for (unsigned subset = 1; subset < (1u << kLinkedCount); ++subset) {
        std::vector<int> members;
        for (int k = 0; k < kLinkedCount; ++k)
            if (subset & (1u << k))
                members.push_back(k);
        for (int variant = 0; variant < 3; ++variant) {
            const bool reversed = variant != 0;
            const bool structure = variant == 1;
            const bool throughGeometry = variant == 2;
            if (throughGeometry && members.size() != 1 && members.size() != 3 && members.size() != size_t(kLinkedCount))
                continue;
            if (!reversed && members.size() == 1)
                continue; // one value has one order
            std::vector<int> order = members;
            if (reversed)
                std::reverse(order.begin(), order.end());
            std::string pixel;
            std::string outputs;
            if (structure) {
                pixel = "struct I {\n";
                for (int k : order)
                    pixel += std::string("    ") + kLinked[k].declaration + " : " + kLinked[k].semantic + ";\n";
                pixel += "};\nvoid psMain(I i";
            } else {
                pixel = "void psMain(";
                bool first = true;
                for (int k : order) {
                    pixel += std::string(first ? "" : ", ") + kLinked[k].declaration + " : " + kLinked[k].semantic;
                    first = false;
                }
            }
            std::string body;
            Row row;
            bool everyWide = true;
            for (size_t j = 0; j < order.size(); ++j) {
                const Linked& l = kLinked[order[j]];
                const std::string name = l.declaration + std::string(l.declaration).find(' ') + 1;
                pixel += ", out uint4 o" + std::to_string(j) + " : SV_Target" + std::to_string(j);
                std::string words = l.words;
                if (structure)
                    words = replaced(replaced(words, "(" + name + ")", "(i." + name + ")"),
                        "(" + name + ",", "(i." + name + ",");
                body += "    o" + std::to_string(j) + " = " + words + ";\n";
                row.targets.push_back({Kind::Uint, l.expected, 4});
                everyWide = everyWide && l.components >= 3;
            }
            for (size_t j = 0; j < order.size(); ++j) {
                const Linked& l = kLinked[order[j]];
                UINT index = 0;
                const std::string name = semanticName(l.semantic, &index);
                std::optional<UINT> reg;
                if (everyWide)
                    reg = UINT(j);
                row.signatures.push_back({Stage::Pixel, true, name, index, reg, D3D_NAME_UNDEFINED, l.type,
                    maskOf(l.components), maskOf(l.components)});
            }
            pixel += ")\n{\n" + body + "}\n";
            std::string names;
            for (int k : order)
                names += char('a' + k);
            row.name = "Link_" + names + (structure ? "_Structure" : "_Parameters")
                + (throughGeometry ? "_ThroughGeometry" : "");
            row.source = vertex + (throughGeometry ? geometry : "") + pixel;
            row.geometry = throughGeometry;
            row.vertices = 3;
            rows.push_back(std::move(row));
        }
    }
    // A bool written by one stage is the register's bits true for another
    // that reads it as an integer.
    Row row;
    row.name = "Link_BoolReadAsUint";
    row.source = vertex + "uint4 psMain(float4 pos : SV_Position, uint f : FLAG) : SV_Target { return uint4(f, 7, 7, 7); }\n";
    row.vertices = 3;
    row.targets.push_back({Kind::Uint, {kTrue, kPad, kPad, kPad}, 4});
    rows.push_back(std::move(row));
}

// --- Matrices read from registers of vectors ---

// A pixel stage's matrix input of every shape from 2x2 to 4x4, of the
// default, column_major and row_major majority, as a parameter, an array
// of two, a structure member and a member array of two, at TEXCOORD0,
// which the vertex stage writes as eight float4 registers. Direct3D's rule:
// a column_major matrix takes one register per column (element [i][j] is
// component i of register j), a row_major one one per row (component j of
// register i); an array's elements follow one another. Register n holds
// (10n + 1, 10n + 2, 10n + 3, 10n + 4); element 1 of an array is read.
void addMatrixRegisterRows(std::vector<Row>& rows)
{
    const char* const vertex = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
void vsMain(uint id : SV_VertexID, out float4 pos : SV_Position, out float4 r[8] : TEXCOORD0)
{
    pos = cornerOf(id % 3) * 2;
    [unroll] for (int n = 0; n < 8; ++n)
        r[n] = float4(10 * n + 1, 10 * n + 2, 10 * n + 3, 10 * n + 4);
}
)";
    struct Place {
        const char* name;
        const char* declaration; // of psMain; %M majority, %T type
        const char* value;       // the matrix read
        bool array;
    };
    const Place places[] = {
        {"Parameter", "float4 psMain(float4 pos : SV_Position, %M %T m : TEXCOORD0) : SV_Target", "m", false},
        {"ParameterArray", "float4 psMain(float4 pos : SV_Position, %M %T m[2] : TEXCOORD0) : SV_Target", "m[1]", true},
        {"Member", "struct P { %M %T m : TEXCOORD0; };\nfloat4 psMain(P p) : SV_Target", "p.m", false},
        {"MemberArray", "struct P { %M %T m[2] : TEXCOORD0; };\nfloat4 psMain(P p) : SV_Target", "p.m[1]", true},
    };
    for (int r = 2; r <= 4; ++r)
        for (int c = 2; c <= 4; ++c)
            for (const char* majority : {"", "column_major", "row_major"})
                for (const Place& place : places) {
                    const std::string type = "float" + std::to_string(r) + "x" + std::to_string(c);
                    const bool rowMajor = std::string(majority) == "row_major";
                    const int perElement = rowMajor ? r : c;
                    const int element = place.array ? 1 : 0;
                    // The elements read: [0][0], [r-1][0], [0][c-1], [r-1][c-1].
                    const int picks[4][2] = {{0, 0}, {r - 1, 0}, {0, c - 1}, {r - 1, c - 1}};
                    std::string read = "    float4 result;\n";
                    TargetExpect target;
                    target.kind = Kind::Float;
                    for (int k = 0; k < 4; ++k) {
                        const int i = picks[k][0], j = picks[k][1];
                        read += "    result[" + std::to_string(k) + "] = " + place.value + "[" + std::to_string(i)
                            + "][" + std::to_string(j) + "];\n";
                        const int reg = element * perElement + (rowMajor ? i : j);
                        const int component = rowMajor ? j : i;
                        target.words[size_t(k)] = bitsOf(float(10 * reg + component + 1));
                    }
                    std::string source = std::string(vertex) + place.declaration + "\n{\n" + read
                        + "    return result;\n}\n";
                    source = replaced(source, "%M", majority);
                    source = replaced(source, "%T", type);
                    Row row;
                    row.name = "MatrixRegisters_" + type + "_" + (*majority ? majority : "default") + "_" + place.name;
                    row.source = source;
                    row.vertices = 3;
                    row.targets.push_back(target);
                    rows.push_back(std::move(row));
                }
}

// --- The tessellation stages, and structures of arrays across each stage ---

// Two patches over the whole target, the second (primitive 1) drawn over
// the first; the vertices' values count by their place in the patch.
const char* const kPatchVertex = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct V { float4 pos : SV_Position; float4 v[2] : TEXCOORD1; float4 w : TEXCOORD0; };
V vsMain(uint id : SV_VertexID)
{
    V o;
    o.pos = cornerOf(id % 3);
    o.v[0] = float4(10, 11, 12, 13) + 100 * (id % 3);
    o.v[1] = float4(20, 21, 22, 23) + 100 * (id % 3);
    o.w = float4(30, 31, 32, 33) + 100 * (id % 3);
    return o;
}
float4 psMain(float4 pos : SV_Position, float4 a : A) : SV_Target { return a; }
)";

const char* const kHullAttributes = R"(
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("pcMain")]
)";

// A hull stage that hands its control points' positions on, and writes `a`
// of each control point by `controlPoint` and `pa` of the patch by
// `patchConstants`.
std::string passingHull(const std::string& controlPoint, const std::string& patchConstants,
    const std::string& hullParameters = "", const std::string& patchParameters = "")
{
    return R"(
struct CP { float4 pos : SV_Position; float4 a : A; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; float4 pa : PATCHA; };
PC pcMain(InputPatch<V, 3> ip)" + patchParameters + R"()
{
    PC p;
    p.edges[0] = p.edges[1] = p.edges[2] = 1;
    p.inside = 1;
    p.pa = 0;
)" + patchConstants + R"(
    return p;
}
)" + kHullAttributes + R"(
CP hsMain(InputPatch<V, 3> ip, uint i : SV_OutputControlPointID)" + hullParameters + R"()
{
    CP o;
    o.pos = ip[i].pos;
    o.a = 0;
)" + controlPoint + R"(
    return o;
}
)";
}

// A domain stage that interpolates the positions and writes `a` of
// `aOf` (in scope: `p`, the patch constants; `cp`, the control points).
std::string passingDomain(const std::string& aOf, const std::string& patchStructure = "PC",
    const std::string& controlPoint = "CP", const std::string& parameters = "")
{
    return R"(
struct DOut { float4 pos : SV_Position; float4 a : A; };
[domain("tri")]
DOut dsMain()" + patchStructure + R"( p, float3 bary : SV_DomainLocation, const OutputPatch<)" + controlPoint
        + R"(, 3> cp)" + parameters + R"()
{
    DOut o;
    o.pos = cp[0].pos * bary.x + cp[1].pos * bary.y + cp[2].pos * bary.z;
    o.a = )" + aOf + R"(;
    return o;
}
)";
}

TargetExpect floats(float x, float y, float z, float w)
{
    return {Kind::Float, {bitsOf(x), bitsOf(y), bitsOf(z), bitsOf(w)}, 4};
}

void addTessellationRows(std::vector<Row>& rows)
{
    auto add = [&](const std::string& name, const std::string& stages, TargetExpect target,
                   std::vector<SignatureExpect> signatures = {}) {
        Row row;
        row.name = name;
        row.source = kPatchVertex + stages;
        row.tessellation = true;
        row.targets.push_back(target);
        row.signatures = std::move(signatures);
        rows.push_back(std::move(row));
    };
    // SV_PrimitiveID: the second patch, drawn last, is primitive 1.
    for (const char* element : {"uint", "int"}) {
        const std::string t = element;
        add("Hull_SV_PrimitiveID_" + t + "_ControlPoint",
            passingHull("o.a = float4(prim + 10, 2, 3, 4);", "", ", " + t + " prim : SV_PrimitiveID")
                + passingDomain("cp[0].a"),
            floats(11, 2, 3, 4));
        add("Hull_SV_PrimitiveID_" + t + "_PatchConstantFunction",
            passingHull("", "p.pa = float4(prim + 10, 2, 3, 4);", "", ", " + t + " prim : SV_PrimitiveID")
                + passingDomain("p.pa"),
            floats(11, 2, 3, 4));
        add("Domain_SV_PrimitiveID_" + t + "_Parameter",
            passingHull("", "") + passingDomain("float4(prim + 10, 2, 3, 4)", "PC", "CP", ", " + t + " prim : SV_PrimitiveID"),
            floats(11, 2, 3, 4));
        for (bool first : {true, false}) {
            const std::string members = first ? t + " prim : SV_PrimitiveID; float edges[3] : SV_TessFactor;"
                                              : "float edges[3] : SV_TessFactor; " + t + " prim : SV_PrimitiveID;";
            add("Domain_SV_PrimitiveID_" + t + (first ? "_FirstMemberOfThePatch" : "_MemberOfThePatch"),
                passingHull("", "") + "struct DP { " + members + " float inside : SV_InsideTessFactor; };\n"
                    + passingDomain("float4(p.prim + 10, 2, 3, 4)", "DP"),
                floats(11, 2, 3, 4));
        }
    }

    // A structure holding an array: each element a register of its own
    // (TEXCOORD1, TEXCOORD2 after the member's TEXCOORD1), in each place.
    const std::string arrayPoint = "struct AP { float4 pos : SV_Position; float4 v[2] : TEXCOORD1; float4 w : TEXCOORD0; };\n";
    const std::string arrayHull = arrayPoint + R"(
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; float4 e[2] : EXTRA1; float4 f : EXTRA0; };
PC pcMain(InputPatch<V, 3> ip)
{
    PC p;
    p.edges[0] = p.edges[1] = p.edges[2] = 1;
    p.inside = 1;
    p.e[0] = float4(50, 51, 52, 53);
    p.e[1] = float4(60, 61, 62, 63);
    p.f = float4(70, 71, 72, 73);
    return p;
}
)" + kHullAttributes + R"(
AP hsMain(InputPatch<V, 3> ip, uint i : SV_OutputControlPointID)
{
    AP o;
    o.pos = ip[i].pos;
    o.v[0] = float4(10, 11, 12, 13) + 100 * i;
    o.v[1] = float4(20, 21, 22, 23) + 100 * i;
    o.w = float4(30, 31, 32, 33) + 100 * i;
    return o;
}
)";
    const std::string registerPoint
        = "struct RP { float4 pos : SV_Position; float4 w : TEXCOORD0; float4 v1 : TEXCOORD2; float4 v0 : TEXCOORD1; };\n"
          "struct RC { float4 f : EXTRA0; float4 e1 : EXTRA2; float edges[3] : SV_TessFactor; "
          "float inside : SV_InsideTessFactor; float4 e0 : EXTRA1; };\n";
    add("HullOutputPoints_StructureHoldingAnArray_ReadByRegister",
        arrayHull + registerPoint + passingDomain("float4(cp[0].w.x, cp[1].v0.y, cp[2].v1.z, cp[1].v1.x)", "RC", "RP"),
        floats(30, 111, 222, 120),
        {{Stage::Hull, false, "TEXCOORD", 1, std::nullopt, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF, std::nullopt},
            {Stage::Hull, false, "TEXCOORD", 2, std::nullopt, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF, std::nullopt},
            {Stage::Hull, false, "TEXCOORD", 0, std::nullopt, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF, std::nullopt},
            {Stage::Domain, true, "TEXCOORD", 0, std::nullopt, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF, std::nullopt},
            {Stage::Domain, true, "TEXCOORD", 2, std::nullopt, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF, std::nullopt},
            {Stage::Domain, true, "TEXCOORD", 1, std::nullopt, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF, std::nullopt}});
    add("HullOutputPoints_StructureHoldingAnArray_ReadAsTheStructure",
        arrayHull + passingDomain("float4(cp[0].w.x, cp[1].v[0].y, cp[2].v[1].z, cp[1].v[1].x)", "PC", "AP"),
        floats(30, 111, 222, 120));
    add("PatchConstants_StructureHoldingAnArray_ReadByRegister",
        arrayHull + registerPoint + passingDomain("float4(p.f.x, p.e0.y, p.e1.z, p.e1.w)", "RC", "RP"),
        floats(70, 51, 62, 63));
    add("PatchConstants_StructureHoldingAnArray_ReadAsTheStructure",
        arrayHull + passingDomain("float4(p.f.x, p.e[0].y, p.e[1].z, p.e[1].w)", "PC", "AP"),
        floats(70, 51, 62, 63));
    add("HullInputPatch_StructureHoldingAnArray",
        passingHull("V x = ip[2];\n    o.a = float4(x.v[0].x, x.v[1].x, ip[1].v[1].y, ip[0].w.x);", "")
            + passingDomain("cp[1].a"),
        floats(210, 220, 121, 30));

    // Matrices per control point and per patch: a register per column, per
    // row when row_major, read as the same matrices.
    const std::string matrixHull = R"(
struct MP { float4 pos : SV_Position; float4x2 m : M0; row_major float2x4 r : R0; };
struct PC { float edges[3] : SV_TessFactor; float inside : SV_InsideTessFactor; float4x2 n : N0; };
PC pcMain(InputPatch<V, 3> ip)
{
    PC p;
    p.edges[0] = p.edges[1] = p.edges[2] = 1;
    p.inside = 1;
    p.n = float4x2(50, 60, 51, 61, 52, 62, 53, 63);
    return p;
}
)" + std::string(kHullAttributes) + R"(
MP hsMain(InputPatch<V, 3> ip, uint i : SV_OutputControlPointID)
{
    MP o;
    o.pos = ip[i].pos;
    o.m = float4x2(10, 20, 11, 21, 12, 22, 13, 23);
    o.r = float2x4(30, 31, 32, 33, 40, 41, 42, 43);
    return o;
}
)";
    add("HullOutputPointsAndPatch_Matrices",
        matrixHull + passingDomain("float4(cp[0].m[1][0], cp[1].m[3][1], cp[2].r[1][2], p.n[3][1])", "PC", "MP"),
        floats(11, 23, 42, 63));

    // A geometry stage's vertices holding an array, read by member, through
    // a copy of one vertex and through a copy of all of them.
    for (const char* copy : {"Member", "CopyOfAVertex", "CopyOfTheVertices"}) {
        const std::string how = copy;
        const std::string read = how == "Member" ? "float4(input[2].v[0].x, input[2].v[1].x, input[1].v[1].y, input[0].w.x)"
            : how == "CopyOfAVertex"             ? "float4(x.v[0].x, x.v[1].x, input[1].v[1].y, input[0].w.x)"
                                                 : "float4(all[2].v[0].x, all[2].v[1].x, all[1].v[1].y, all[0].w.x)";
        Row row;
        row.name = "GeometryInput_StructureHoldingAnArray_" + how;
        row.source = kPatchVertex + std::string(R"(
struct G { float4 pos : SV_Position; float4 a : A; };
[maxvertexcount(3)]
void gsMain(triangle V input[3], inout TriangleStream<G> s)
{
    V x = input[2];
    V all[3] = input;
    for (uint k = 0; k < 3; ++k) {
        G g;
        g.pos = input[k].pos;
        g.a = )") + read + R"(;
        s.Append(g);
    }
}
)";
        row.geometry = true;
        row.targets.push_back(floats(210, 220, 121, 30));
        rows.push_back(std::move(row));
    }

    // A pixel stage's input array of structures: every element reads the
    // registers of its members' semantics.
    for (const char* shape : {"OneDimension", "TwoDimensions"}) {
        const bool two = std::string(shape) == "TwoDimensions";
        Row row;
        row.name = std::string("PixelInput_ArrayOfStructures_") + shape;
        row.source = R"(
float4 cornerOf(uint id)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);
}
struct O { float4 pos : SV_Position; float4 t0 : TEXCOORD0; float4 t1 : TEXCOORD1; float4 t2 : TEXCOORD2; };
O vsMain(uint id : SV_VertexID)
{
    O o;
    o.pos = cornerOf(id % 3);
    o.t0 = float4(10, 11, 12, 13);
    o.t1 = float4(20, 21, 22, 23);
    o.t2 = float4(30, 31, 32, 33);
    return o;
}
struct B { float4 u : TEXCOORD2; };
struct A { float4 v : TEXCOORD1; B b; };
)" + std::string(two ? R"(
float4 psMain(A a[2][2], float4 t : TEXCOORD0) : SV_Target
{
    return float4(a[1][1].v.x, a[0][1].b.u.y, a[1][0].v.z, t.w);
}
)"
                                                                                                 : R"(
float4 psMain(A a[2], float4 t : TEXCOORD0) : SV_Target
{
    return float4(a[1].v.x, a[0].b.u.y, a[1].v.z, t.w);
}
)");
        row.vertices = 3;
        row.targets.push_back(floats(20, 31, 22, 13));
        row.signatures = {
            {Stage::Pixel, true, "TEXCOORD", 1, std::nullopt, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF, std::nullopt},
            {Stage::Pixel, true, "TEXCOORD", 2, std::nullopt, D3D_NAME_UNDEFINED, D3D_REGISTER_COMPONENT_FLOAT32, 0xF, std::nullopt}};
        rows.push_back(std::move(row));
    }
}

std::vector<Row> allRows()
{
    std::vector<Row> rows;
    addPixelValueRows(rows);
    addVertexValueRows(rows);
    addCascadedPositionRows(rows);
    addGeometryValueRows(rows);
    addTargetRows(rows);
    addDepthCoverageDistanceRows(rows);
    addInterpolationRows(rows);
    addLinkRows(rows);
    addMatrixRegisterRows(rows);
    addTessellationRows(rows);
    return rows;
}

DXGI_FORMAT formatOf(Kind kind)
{
    return kind == Kind::Float ? DXGI_FORMAT_R32G32B32A32_FLOAT
        : kind == Kind::Sint   ? DXGI_FORMAT_R32G32B32A32_SINT
                               : DXGI_FORMAT_R32G32B32A32_UINT;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

class StageInterfaceTableTest : public DrawTest, public ::testing::WithParamInterface<Row> {
protected:
    void expectSignature(const Compiled& code, const SignatureExpect& e)
    {
        SCOPED_TRACE(e.name + std::to_string(e.index) + (e.input ? " input" : " output"));
        Com<ID3D11ShaderReflection> reflection;
        ASSERT_EQ(D3DReflect(code.data(), code.size(), IID_ID3D11ShaderReflection,
                      reinterpret_cast<void**>(reflection.out())),
            S_OK);
        D3D11_SHADER_DESC desc{};
        ASSERT_EQ(reflection->GetDesc(&desc), S_OK);
        const UINT count = e.input ? desc.InputParameters : desc.OutputParameters;
        int found = 0;
        for (UINT i = 0; i < count; ++i) {
            D3D11_SIGNATURE_PARAMETER_DESC p{};
            ASSERT_EQ(e.input ? reflection->GetInputParameterDesc(i, &p) : reflection->GetOutputParameterDesc(i, &p), S_OK);
            if (!equalIgnoringCase(p.SemanticName, e.name) || p.SemanticIndex != e.index)
                continue;
            ++found;
            EXPECT_EQ(std::string(p.SemanticName), e.name);
            if (e.reg) {
                EXPECT_EQ(p.Register, *e.reg);
            }
            EXPECT_EQ(p.SystemValueType, e.systemValue);
            if (e.type) {
                EXPECT_EQ(p.ComponentType, *e.type);
            }
            if (e.mask) {
                EXPECT_EQ(p.Mask, *e.mask);
            }
            if (e.readWrite) {
                EXPECT_EQ(p.ReadWriteMask, *e.readWrite);
            }
        }
        EXPECT_EQ(found, 1);
    }

    // Whether a draw at depth `z` passes the depth test `func` against the
    // depth buffer bound with `target`.
    bool depthPasses(Target& target, ID3D11DepthStencilView* view, float z, D3D11_COMPARISON_FUNC func)
    {
        D3D11_DEPTH_STENCIL_DESC desc{TRUE, D3D11_DEPTH_WRITE_MASK_ZERO, func, FALSE, 0, 0, {}, {}};
        Com<ID3D11DepthStencilState> state;
        EXPECT_EQ(device->CreateDepthStencilState(&desc, state.out()), S_OK);
        context->OMSetDepthStencilState(state.get(), 0);
        const std::string vertex = "float4 main(uint id : SV_VertexID) : SV_Position { float2 uv = float2((id << 1) & 2, "
                                   "id & 2); return float4(uv * float2(2, -2) + float2(-1, 1), "
            + std::to_string(z) + ", 1); }";
        Com<ID3D11VertexShader> v = vs(vertex.c_str());
        Com<ID3D11PixelShader> p = ps("uint4 main(float4 p : SV_Position) : SV_Target { return 9; }");
        const float background[4] = {0, 0, 0, 0};
        context->ClearRenderTargetView(target.view.get(), background);
        ID3D11RenderTargetView* views[] = {target.view.get()};
        context->OMSetRenderTargets(1, views, view);
        drawBufferless(v.get(), p.get());
        std::vector<uint32_t> words = pixels(target.texture.get());
        return words.size() == 64 && words[(2 * 4 + 2) * 4] == 9;
    }
};

TEST_P(StageInterfaceTableTest, DrawsAndReflectsAsDirect3D)
{
    const Row& row = GetParam();
    Compiled vertexCode = compileHlsl(row.source, "vsMain", "vs_5_0");
    Compiled pixelCode = compileHlsl(row.source, "psMain", "ps_5_0");
    Compiled geometryCode, hullCode, domainCode;
    if (row.geometry)
        geometryCode = compileHlsl(row.source, "gsMain", "gs_5_0");
    if (row.tessellation) {
        hullCode = compileHlsl(row.source, "hsMain", "hs_5_0");
        domainCode = compileHlsl(row.source, "dsMain", "ds_5_0");
    }
    ASSERT_EQ(vertexCode.result, S_OK) << vertexCode.messages;
    ASSERT_EQ(pixelCode.result, S_OK) << pixelCode.messages;
    if (row.geometry) {
        ASSERT_EQ(geometryCode.result, S_OK) << geometryCode.messages;
    }
    if (row.tessellation) {
        ASSERT_EQ(hullCode.result, S_OK) << hullCode.messages;
        ASSERT_EQ(domainCode.result, S_OK) << domainCode.messages;
    }

    for (const SignatureExpect& e : row.signatures)
        expectSignature(e.stage == Stage::Vertex ? vertexCode
                : e.stage == Stage::Pixel        ? pixelCode
                : e.stage == Stage::Hull         ? hullCode
                : e.stage == Stage::Domain       ? domainCode
                                                 : geometryCode,
            e);

    Com<ID3D11VertexShader> v;
    Com<ID3D11PixelShader> p;
    Com<ID3D11GeometryShader> g;
    ASSERT_EQ(device->CreateVertexShader(vertexCode.data(), vertexCode.size(), nullptr, v.out()), S_OK);
    ASSERT_EQ(device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, p.out()), S_OK);
    if (row.geometry) {
        ASSERT_EQ(device->CreateGeometryShader(geometryCode.data(), geometryCode.size(), nullptr, g.out()), S_OK);
    }
    Com<ID3D11HullShader> h;
    Com<ID3D11DomainShader> d;
    if (row.tessellation) {
        ASSERT_EQ(device->CreateHullShader(hullCode.data(), hullCode.size(), nullptr, h.out()), S_OK);
        ASSERT_EQ(device->CreateDomainShader(domainCode.data(), domainCode.size(), nullptr, d.out()), S_OK);
    }

    std::vector<Target> targets;
    std::vector<ID3D11RenderTargetView*> views;
    for (const TargetExpect& t : row.targets) {
        targets.push_back(makeTarget(4, 4, formatOf(t.kind)));
        const float background[4] = {0, 0, 0, 0};
        context->ClearRenderTargetView(targets.back().view.get(), background);
    }
    for (Target& t : targets)
        views.push_back(t.view.get());
    Com<ID3D11Texture2D> depthTexture;
    Com<ID3D11DepthStencilView> depthView;
    Com<ID3D11DepthStencilState> depthAlways;
    if (row.depth) {
        D3D11_TEXTURE2D_DESC desc{4, 4, 1, 1, DXGI_FORMAT_D32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT,
            D3D11_BIND_DEPTH_STENCIL, 0, 0};
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, depthTexture.out()), S_OK);
        ASSERT_EQ(device->CreateDepthStencilView(depthTexture.get(), nullptr, depthView.out()), S_OK);
        context->ClearDepthStencilView(depthView.get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
        D3D11_DEPTH_STENCIL_DESC desc2{TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_ALWAYS, FALSE, 0, 0, {}, {}};
        ASSERT_EQ(device->CreateDepthStencilState(&desc2, depthAlways.out()), S_OK);
        context->OMSetDepthStencilState(depthAlways.get(), 0);
    }
    context->OMSetRenderTargets(UINT(views.size()), views.data(), depthView.get());
    D3D11_VIEWPORT viewport{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &viewport);
    Com<ID3D11RasterizerState> noCull;
    if (row.backFacing) {
        D3D11_RASTERIZER_DESC rd{D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
        ASSERT_EQ(device->CreateRasterizerState(&rd, noCull.out()), S_OK);
        context->RSSetState(noCull.get());
    }
    context->VSSetShader(v.get(), nullptr, 0);
    context->GSSetShader(g.get(), nullptr, 0);
    context->HSSetShader(h.get(), nullptr, 0);
    context->DSSetShader(d.get(), nullptr, 0);
    context->PSSetShader(p.get(), nullptr, 0);
    context->IASetPrimitiveTopology(
        row.tessellation ? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    if (row.instances > 1)
        context->DrawInstanced(row.vertices, row.instances, row.startVertex, row.startInstance);
    else
        context->Draw(row.vertices, row.startVertex);

    for (size_t k = 0; k < row.targets.size(); ++k) {
        const TargetExpect& expected = row.targets[k];
        std::vector<uint32_t> words = pixels(targets[k].texture.get());
        ASSERT_EQ(words.size(), 4u * 4 * 4);
        for (int c = 0; c < expected.components; ++c) {
            const uint32_t drawn = words[(2 * 4 + 2) * 4 + size_t(c)];
            const uint32_t want = expected.words[size_t(c)];
            if (expected.kind == Kind::Float && want != kFloatPad) {
                const float d = std::bit_cast<float>(drawn), w = std::bit_cast<float>(want);
                EXPECT_NEAR(d, w, 1e-4f * std::max(1.0f, std::fabs(w))) << "target " << k << " component " << c;
            } else {
                EXPECT_EQ(drawn, want) << std::hex << "target " << k << " component " << c;
            }
        }
    }
    if (row.depth) {
        context->GSSetShader(nullptr, nullptr, 0);
        context->RSSetState(nullptr);
        EXPECT_TRUE(depthPasses(targets[0], depthView.get(), *row.depth - 0.01f, D3D11_COMPARISON_LESS))
            << "the depth left is at most the one written";
        EXPECT_TRUE(depthPasses(targets[0], depthView.get(), *row.depth + 0.01f, D3D11_COMPARISON_GREATER))
            << "the depth left is at least the one written";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StageInterfaceTableTest, ::testing::ValuesIn(allRows()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
