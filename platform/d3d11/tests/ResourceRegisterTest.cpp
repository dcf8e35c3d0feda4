// The registers Direct3D gives a pixel stage's resources, as one table over
// the rule's whole domain, checked in reflection and drawn.
//
// Dimensions of the table (a cross product):
// - kind: cbuffer, tbuffer, Texture1D, Texture1DArray, Texture2D,
//   Texture2DArray, Texture2DMS (with and without a sample count),
//   Texture2DMSArray, Texture3D, TextureCube, TextureCubeArray, Buffer,
//   StructuredBuffer, ByteAddressBuffer, SamplerState,
//   SamplerComparisonState, RWTexture1D, RWTexture1DArray, RWTexture2D,
//   RWTexture2DArray, RWTexture3D, RWBuffer, RWStructuredBuffer (with and
//   without its counter), RWByteAddressBuffer, AppendStructuredBuffer,
//   ConsumeStructuredBuffer;
// - its register: none, the first, the second or the third of its class
//   (views count from the first after the render target);
// - read by the entry point or not;
// - one resource or an array of two (where Direct3D allows arrays);
// - where it is declared (textures, buffers and samplers): a global, or a
//   member of a cbuffer of its own beside a float4, or such a member placed
//   by packoffset(c1) too (the float4 then at packoffset(c0)), or a
//   `uniform` parameter of the entry point that it reads (one object, no
//   structured or byte-address buffer), with its register as a global's;
// between a resource of its class declared before it and one after it,
// both without registers and read. The layer refuses an array of
// structured or byte-address buffers that the entry point reads (glslang
// cannot parse their elements' methods); those rows expect the refusal.
// Direct3D's rules of an object in a cbuffer: it is bound as a global of
// the same declaration would be, at a register of its class, and takes no
// place in the buffer's packing; a register given to it reserves its place
// as a packoffset does, so the buffer's other members then need a
// packoffset each; packoffset does not bind it, and a sampler placed by
// packoffset alone that the entry point reads is refused.
// A second table crosses the element types (float, int, uint, unorm,
// snorm; one to four components) with the typed kinds (Texture2D, Buffer,
// RWTexture2D, RWBuffer) for the return type and component flags. A third
// gives resources as members of a structure: all read, the first unread,
// the structure's register given, and a structure never read that keeps
// its registers. A fourth gives the places that the members of a cbuffer
// reserve, by packoffset and register, and the refusals of Direct3D's
// rules over them. A fifth gives numbers taken as uniform parameters of
// the entry point, given registers that place nothing.
//
// The reference below is written from Direct3D's documentation of
// registers and of D3D11_SHADER_INPUT_BIND_DESC:
// - each class (b: constant buffers; t: textures, buffers and tbuffers;
//   s: samplers; u: unordered access views) numbers its registers apart;
// - a register given in the program is kept, read or not; one never read
//   is not listed but is not given to another resource either;
// - a register given to a parameter of the entry point is kept as a
//   global's;
// - the others the entry point reads take, in declaration order (the entry
//   point's parameters after every global), the lowest
//   free range of their class, an array one register per element; those it
//   never reads take none and are not listed;
// - a pixel stage's views share their numbers with its render targets: u0
//   is the target's;
// - uFlags: USERPACKED where the register is given, COMPARISON_SAMPLER for
//   a comparison sampler, the element's component count less one in the two
//   TEXTURE_COMPONENT bits for textures and typed views;
// - ReturnType: the element's scalar type for textures and typed views,
//   MIXED for structured and raw buffers, else 0; NumSamples: -1 for
//   textures and typed views that are not multisample, the sample count of
//   a multisample texture (0 when its type gives none), the element's
//   stride for structured buffers, else 0;
// - the listing gives samplers, then t, then u, then b registers, each by
//   register.
// At draw time every register of the class holds its own resource whose
// value is (register + 1) / 16, and the stage returns what it read from
// the resource before, the subject's two elements and the resource after:
// a resource bound at another register than the reference's reads another
// value (or none).

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace d3d11gl::test;

namespace {
// Its own namespace: the draw tests are compiled together, and other tables
// have rows and kinds of their own.
namespace resourceregisters {

// How the test makes a resource of a kind to draw it with; None: the kind is
// only reflected (the layer has no buffer or multisample shader views, and
// comparison sampling is another table's).
enum class Made { None, Constants, Texture1D, Texture1DArray, Texture2D, Texture2DArray, Texture3D, Cube, CubeArray,
    Sampler, View1D, View1DArray, View2D, View2DArray, View3D, ViewTyped, ViewStructured, ViewCounted, ViewRaw,
    ViewAppend };

struct Kind {
    const char* name;
    const char* type;  // its HLSL type; "cbuffer" and "tbuffer" declare a block
    char registerClass; // b, t, s or u
    D3D_SHADER_INPUT_TYPE inputType;
    UINT dimension;    // D3D_SRV_DIMENSION
    UINT returnType;   // D3D_RESOURCE_RETURN_TYPE, 0 for none
    UINT components;   // of a texture's or typed view's element; 0 for others
    UINT numSamples;
    bool comparison;
    bool arrays;       // Direct3D takes an array of it
    bool arraysRefused; // the layer refuses an array of it that the entry point reads
    const char* read;  // a statement that adds what it reads from `@` to `r`
    Made made;
    const char* helper = ""; // the helper resource its read needs
};

constexpr UINT noSamples = 0xFFFFFFFFu;

const Kind kinds[] = {
    {"CBuffer", "cbuffer", 'b', D3D_SIT_CBUFFER, 0, 0, 0, 0, false, false, false, "r += @_v.x;", Made::Constants},
    {"TBuffer", "tbuffer", 't', D3D_SIT_TBUFFER, 0, 0, 0, 0, false, false, false, "r += @_v.x;", Made::None},
    {"Texture1D", "Texture1D<float4>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE1D, D3D_RETURN_TYPE_FLOAT, 4,
        noSamples, false, true, false, "r += @.Load(int2(0, 0)).x;", Made::Texture1D},
    {"Texture1DArray", "Texture1DArray<float2>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE1DARRAY,
        D3D_RETURN_TYPE_FLOAT, 2, noSamples, false, true, false, "r += @.Load(int3(0, 0, 0)).x;", Made::Texture1DArray},
    {"Texture2D", "Texture2D", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE2D, D3D_RETURN_TYPE_FLOAT, 4, noSamples,
        false, true, false, "r += @.Load(int3(0, 0, 0)).x;", Made::Texture2D},
    {"Texture2DArray", "Texture2DArray<float>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE2DARRAY,
        D3D_RETURN_TYPE_FLOAT, 1, noSamples, false, true, false, "r += @.Load(int4(0, 0, 0, 0));", Made::Texture2DArray},
    {"Texture2DMS", "Texture2DMS<float4>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE2DMS, D3D_RETURN_TYPE_FLOAT,
        4, 0, false, true, false, "r += @.Load(int2(0, 0), 0).x;", Made::None},
    {"Texture2DMSOf4", "Texture2DMS<float3, 4>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE2DMS,
        D3D_RETURN_TYPE_FLOAT, 3, 4, false, true, false, "r += @.Load(int2(0, 0), 0).x;", Made::None},
    {"Texture2DMSArray", "Texture2DMSArray<float4, 2>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE2DMSARRAY,
        D3D_RETURN_TYPE_FLOAT, 4, 2, false, true, false, "r += @.Load(int3(0, 0, 0), 1).x;", Made::None},
    {"Texture3D", "Texture3D<float4>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE3D, D3D_RETURN_TYPE_FLOAT, 4,
        noSamples, false, true, false, "r += @.Load(int4(0, 0, 0, 0)).x;", Made::Texture3D},
    {"TextureCube", "TextureCube<float4>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURECUBE, D3D_RETURN_TYPE_FLOAT,
        4, noSamples, false, true, false, "r += @.SampleLevel(helperSampler, float3(1, 0, 0), 0).x;", Made::Cube,
        "helperSampler"},
    {"TextureCubeArray", "TextureCubeArray", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURECUBEARRAY,
        D3D_RETURN_TYPE_FLOAT, 4, noSamples, false, true, false, "r += @.SampleLevel(helperSampler, float4(1, 0, 0, 0), 0).x;",
        Made::CubeArray, "helperSampler"},
    {"Buffer", "Buffer<float4>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_BUFFER, D3D_RETURN_TYPE_FLOAT, 4, noSamples,
        false, true, false, "r += @.Load(0).x;", Made::None},
    {"StructuredBuffer", "StructuredBuffer<float3>", 't', D3D_SIT_STRUCTURED, D3D_SRV_DIMENSION_BUFFER,
        D3D_RETURN_TYPE_MIXED, 0, 12, false, true, true, "r += @[0].x;", Made::None},
    {"ByteAddressBuffer", "ByteAddressBuffer", 't', D3D_SIT_BYTEADDRESS, D3D_SRV_DIMENSION_BUFFER,
        D3D_RETURN_TYPE_MIXED, 0, 0, false, true, true, "r += asfloat(@.Load(0));", Made::None},
    {"SamplerState", "SamplerState", 's', D3D_SIT_SAMPLER, 0, 0, 0, 0, false, true, false,
        "r += helperTexture.SampleLevel(@, float2(-2, -2), 0).x;", Made::Sampler, "helperTexture"},
    {"SamplerComparisonState", "SamplerComparisonState", 's', D3D_SIT_SAMPLER, 0, 0, 0, 0, true, true, false,
        "r += helperDepth.SampleCmpLevelZero(@, float2(0.5, 0.5), 0.5);", Made::None, "helperDepth"},
    {"RWTexture1D", "RWTexture1D<float>", 'u', D3D_SIT_UAV_RWTYPED, D3D_SRV_DIMENSION_TEXTURE1D, D3D_RETURN_TYPE_FLOAT,
        1, noSamples, false, true, false, "r += @[0];", Made::View1D},
    {"RWTexture1DArray", "RWTexture1DArray<float>", 'u', D3D_SIT_UAV_RWTYPED, D3D_SRV_DIMENSION_TEXTURE1DARRAY,
        D3D_RETURN_TYPE_FLOAT, 1, noSamples, false, true, false, "r += @[uint2(0, 0)];", Made::View1DArray},
    {"RWTexture2D", "RWTexture2D<float>", 'u', D3D_SIT_UAV_RWTYPED, D3D_SRV_DIMENSION_TEXTURE2D, D3D_RETURN_TYPE_FLOAT,
        1, noSamples, false, true, false, "r += @[uint2(0, 0)];", Made::View2D},
    {"RWTexture2DArray", "RWTexture2DArray<float>", 'u', D3D_SIT_UAV_RWTYPED, D3D_SRV_DIMENSION_TEXTURE2DARRAY,
        D3D_RETURN_TYPE_FLOAT, 1, noSamples, false, true, false, "r += @[uint3(0, 0, 0)];", Made::View2DArray},
    {"RWTexture3D", "RWTexture3D<float>", 'u', D3D_SIT_UAV_RWTYPED, D3D_SRV_DIMENSION_TEXTURE3D, D3D_RETURN_TYPE_FLOAT,
        1, noSamples, false, true, false, "r += @[uint3(0, 0, 0)];", Made::View3D},
    {"RWBuffer", "RWBuffer<float>", 'u', D3D_SIT_UAV_RWTYPED, D3D_SRV_DIMENSION_BUFFER, D3D_RETURN_TYPE_FLOAT, 1,
        noSamples, false, true, false, "r += @[0];", Made::ViewTyped},
    {"RWStructuredBuffer", "RWStructuredBuffer<float>", 'u', D3D_SIT_UAV_RWSTRUCTURED, D3D_SRV_DIMENSION_BUFFER,
        D3D_RETURN_TYPE_MIXED, 0, 4, false, true, true, "r += @[0];", Made::ViewStructured},
    {"RWStructuredBufferCounted", "RWStructuredBuffer<float>", 'u', D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER,
        D3D_SRV_DIMENSION_BUFFER, D3D_RETURN_TYPE_MIXED, 0, 4, false, true, true, "r += @[min(@.IncrementCounter(), 0u)];",
        Made::ViewCounted},
    {"RWByteAddressBuffer", "RWByteAddressBuffer", 'u', D3D_SIT_UAV_RWBYTEADDRESS, D3D_SRV_DIMENSION_BUFFER,
        D3D_RETURN_TYPE_MIXED, 0, 0, false, true, true, "r += asfloat(@.Load(0));", Made::ViewRaw},
    {"AppendStructuredBuffer", "AppendStructuredBuffer<float>", 'u', D3D_SIT_UAV_APPEND_STRUCTURED,
        D3D_SRV_DIMENSION_BUFFER, D3D_RETURN_TYPE_MIXED, 0, 4, false, true, true, "@.Append(2);", Made::ViewAppend},
    {"ConsumeStructuredBuffer", "ConsumeStructuredBuffer<float>", 'u', D3D_SIT_UAV_CONSUME_STRUCTURED,
        D3D_SRV_DIMENSION_BUFFER, D3D_RETURN_TYPE_MIXED, 0, 4, false, true, true, "r += @.Consume();", Made::ViewAppend},
};

// The neighbours of each class: read, never given a register.
const Kind& neighbourOf(char registerClass)
{
    const char* name = registerClass == 'b' ? "CBuffer"
        : registerClass == 't'              ? "Texture2D"
        : registerClass == 's'              ? "SamplerState"
                                            : "RWTexture2D";
    return *std::find_if(std::begin(kinds), std::end(kinds), [&](const Kind& k) { return std::string(k.name) == name; });
}

const Kind& kindNamed(const char* name)
{
    return *std::find_if(std::begin(kinds), std::end(kinds), [&](const Kind& k) { return std::string(k.name) == name; });
}

// Where a resource is declared: a global, a member of a cbuffer, a member
// of a cbuffer placed by packoffset, a (uniform) parameter of the entry
// point.
enum class Place { Global, BufferMember, PackedBufferMember, EntryParameter };

// One declaration of a program.
struct Declared {
    std::string name;
    const Kind* kind;
    UINT count = 1;            // 1, or the elements of an array
    std::optional<UINT> given; // its register
    bool read = true;
    Place place = Place::Global;
};

// What reflection lists for one resource, and where it is drawn from.
struct Expected {
    D3D11_SHADER_INPUT_BIND_DESC desc{};
    std::string name;
    const Kind* kind = nullptr;
};

UINT classOrder(char c) { return c == 's' ? 0 : c == 't' ? 1 : c == 'u' ? 2 : 3; }

UINT flagsOf(const Kind& k, bool given)
{
    UINT flags = given ? D3D_SIF_USERPACKED : 0;
    if (k.comparison)
        flags |= D3D_SIF_COMPARISON_SAMPLER;
    if (k.components > 0)
        flags |= (k.components - 1) << 2;
    return flags;
}

// The reference: the listing Direct3D gives for `program` (a pixel stage
// with one render target), in its order.
std::vector<Expected> reference(const std::vector<Declared>& program)
{
    std::map<char, std::vector<std::pair<UINT, UINT>>> taken; // class -> first register, count
    taken['u'].emplace_back(0, 1);                            // the render target's
    for (const Declared& d : program)
        if (d.given)
            taken[d.kind->registerClass].emplace_back(*d.given, d.count);
    // The entry point's parameters follow every global in declaration order.
    std::vector<Declared> ordered = program;
    std::stable_partition(
        ordered.begin(), ordered.end(), [](const Declared& d) { return d.place != Place::EntryParameter; });
    std::vector<Expected> listed;
    for (const Declared& d : ordered) {
        if (!d.read)
            continue;
        UINT first = 0;
        if (d.given) {
            first = *d.given;
        } else {
            auto& ranges = taken[d.kind->registerClass];
            for (bool moved = true; moved;) {
                moved = false;
                for (const auto& [at, count] : ranges)
                    if (first < at + count && at < first + d.count) {
                        first = at + count;
                        moved = true;
                    }
            }
            ranges.emplace_back(first, d.count);
        }
        Expected e;
        e.name = d.name;
        e.kind = d.kind;
        e.desc = {nullptr, d.kind->inputType, first, d.count, flagsOf(*d.kind, d.given.has_value()),
            d.kind->returnType, D3D_SRV_DIMENSION(d.kind->dimension), d.kind->numSamples};
        listed.push_back(e);
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Expected& a, const Expected& b) {
        const UINT ca = classOrder(a.kind->registerClass), cb = classOrder(b.kind->registerClass);
        return ca != cb ? ca < cb : a.desc.BindPoint < b.desc.BindPoint;
    });
    return listed;
}

// The declaration of `d`, and the statements that read it into a, b, c, d.
std::string declaration(const Declared& d)
{
    std::string reg = d.given ? std::string(" : register(") + d.kind->registerClass + std::to_string(*d.given) + ")" : "";
    const std::string type = d.kind->type;
    if (type == "cbuffer" || type == "tbuffer")
        return type + " " + d.name + reg + " { float4 " + d.name + "_v; };\n";
    if (d.place == Place::EntryParameter)
        return "uniform " + type + " " + d.name + (d.count > 1 ? "[" + std::to_string(d.count) + "]" : "") + reg;
    const std::string member = type + " " + d.name + (d.count > 1 ? "[" + std::to_string(d.count) + "]" : "")
        + (d.place == Place::PackedBufferMember ? " : packoffset(c1)" : "") + reg + ";";
    if (d.place == Place::Global)
        return member + "\n";
    const bool reserved = d.given || d.place == Place::PackedBufferMember;
    return "cbuffer " + d.name + "_holder { float4 " + d.name + "_pad" + (reserved ? " : packoffset(c0)" : "") + "; "
        + member + " };\n";
}

std::string readOf(const Declared& d, UINT element, const char* into)
{
    std::string text = d.kind->read;
    const std::string self = d.count > 1 ? d.name + "[" + std::to_string(element) + "]" : d.name;
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, self);
    return "    { float r = 0; " + text + " " + into + " += r; }\n";
}

struct Row {
    std::string name;
    std::vector<Declared> program; // helpers, then the neighbour before, the subject and the neighbour after
    std::string source;
    bool drawn = true;
    std::string refusal; // the message of a program refused: an array the layer cannot compile, Direct3D's rule
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.name; }

std::string sourceOf(const std::vector<Declared>& program)
{
    std::string s, parameters;
    for (const Declared& d : program)
        (d.place == Place::EntryParameter ? parameters : s) += d.place == Place::EntryParameter
            ? ", " + declaration(d)
            : declaration(d);
    s += "float4 main(float4 p : SV_Position" + parameters
        + ") : SV_Target\n{\n    float a = 0, b = 0, c = 0, d = 0;\n";
    static const char* const into[] = {"a", "b", "c", "d"};
    size_t slot = 0;
    for (const Declared& d : program) {
        if (d.name.rfind("helper", 0) == 0)
            continue;
        if (d.read)
            for (UINT e = 0; e < d.count; ++e)
                s += readOf(d, e, into[std::min<size_t>(slot + e, 3)]);
        slot += d.name == "subject" ? 2 : 1;
    }
    s += "    return float4(a, b, c, d);\n}\n";
    return s;
}

// The resources that reads of other kinds need (a sampler for cubes, a
// texture for samplers), at registers of their own, declared first; each
// is read when a read resource needs it.
const Kind depthTexture = {"Texture2DOfFloat", "Texture2D<float>", 't', D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE2D,
    D3D_RETURN_TYPE_FLOAT, 1, noSamples, false, true, false, "", Made::None};

void addHelpers(std::vector<Declared>& program)
{
    std::vector<Declared> helpers;
    for (const char* name : {"helperSampler", "helperTexture", "helperDepth"}) {
        bool needed = false, read = false;
        for (const Declared& d : program)
            if (std::string(d.kind->helper) == name) {
                needed = true;
                read = read || d.read;
            }
        if (!needed)
            continue;
        const std::string n = name;
        if (n == "helperSampler")
            helpers.push_back({n, &kindNamed("SamplerState"), 1, 15u, read});
        else if (n == "helperTexture")
            helpers.push_back({n, &kindNamed("Texture2D"), 1, 120u, read});
        else
            helpers.push_back({n, &depthTexture, 1, 121u, read});
    }
    program.insert(program.begin(), helpers.begin(), helpers.end());
}

std::vector<Row> registerRows()
{
    std::vector<Row> rows;
    for (const Kind& k : kinds) {
        const UINT floor = k.registerClass == 'u' ? 1 : 0; // the first register a resource of the class may take
        for (int given : {-1, 0, 1, 2}) {
            for (bool read : {true, false}) {
                for (UINT count : {1u, 2u})
                for (Place place :
                    {Place::Global, Place::BufferMember, Place::PackedBufferMember, Place::EntryParameter}) {
                    if (count > 1 && !k.arrays)
                        continue;
                    const bool object = k.registerClass == 't' || k.registerClass == 's';
                    const std::string type = k.type;
                    // An entry point takes views and buffers too.
                    if (place != Place::Global && place != Place::EntryParameter && (!object || type == "tbuffer"))
                        continue;
                    if (place == Place::EntryParameter && (type == "tbuffer" || k.registerClass == 'b'))
                        continue;
                    if (place == Place::PackedBufferMember && count > 1)
                        continue;
                    // Only objects the entry point reads: what an unread one
                    // reserves is left out of the table, and an array
                    // parameter of which more than one element is read is a
                    // known fault (README), but for arrays of buffers, which
                    // are refused.
                    if (place == Place::EntryParameter && (!read || (count > 1 && !k.arraysRefused)))
                        continue;
                    Row row;
                    row.name = std::string(k.name) + (count > 1 ? "ArrayOf2" : "")
                        + (place == Place::BufferMember             ? "InABuffer"
                                : place == Place::PackedBufferMember ? "PackedInABuffer"
                                : place == Place::EntryParameter     ? "AsAnEntryParameter"
                                                                     : "")
                        + (given < 0 ? "Unplaced" : "AtItsClassRegister" + std::to_string(floor + given))
                        + (read ? "Read" : "Unread");
                    const Kind& n = neighbourOf(k.registerClass);
                    row.program.push_back({"before", &n, 1, std::nullopt, true});
                    row.program.push_back({"subject", &k, count,
                        given < 0 ? std::nullopt : std::optional<UINT>(floor + UINT(given)), read, place});
                    row.program.push_back({"after", &n, 1, std::nullopt, true});
                    addHelpers(row.program);
                    row.drawn = k.made != Made::None;
                    if (count > 1 && read && k.arraysRefused)
                        row.refusal = "error: 'subject' : arrays of structured and byte-address buffers are not "
                                      "supported";
                    else if (place == Place::PackedBufferMember && k.registerClass == 's' && given < 0 && read)
                        row.refusal = "'subject': a sampler that packoffset places in a constant buffer is used "
                                      "without a register of its own";
                    rows.push_back(std::move(row));
                }
            }
        }
    }
    // A view with a counter at the first register after the target and
    // another view at the next: neither is on the target's register.
    Row counted;
    counted.name = "CountedViewAtU1AndViewAtU2";
    counted.program = {{"before", &kindNamed("RWStructuredBufferCounted"), 1, 1u, true},
        {"subject", &kindNamed("RWTexture2D"), 1, 2u, true},
        {"after", &kindNamed("RWByteAddressBuffer"), 1, std::nullopt, true}};
    rows.push_back(std::move(counted));
    for (Row& row : rows)
        row.source = sourceOf(row.program);
    return rows;
}

class ResourceRegisterTest : public DrawTest, public ::testing::WithParamInterface<Row> {};

std::vector<std::pair<std::string, D3D11_SHADER_INPUT_BIND_DESC>> listing(const Compiled& c)
{
    std::vector<std::pair<std::string, D3D11_SHADER_INPUT_BIND_DESC>> out;
    ID3D11ShaderReflection* reflection = nullptr;
    EXPECT_EQ(D3DReflect(c.data(), c.size(), IID_ID3D11ShaderReflection, reinterpret_cast<void**>(&reflection)), S_OK);
    if (!reflection)
        return out;
    D3D11_SHADER_DESC desc{};
    EXPECT_EQ(reflection->GetDesc(&desc), S_OK);
    for (UINT i = 0; i < desc.BoundResources; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC b{};
        EXPECT_EQ(reflection->GetResourceBindingDesc(i, &b), S_OK);
        out.emplace_back(b.Name ? b.Name : "", b);
    }
    reflection->Release();
    return out;
}

std::string describe(const std::string& name, const D3D11_SHADER_INPUT_BIND_DESC& d)
{
    return name + " type " + std::to_string(d.Type) + " at " + std::to_string(d.BindPoint) + " x"
        + std::to_string(d.BindCount) + " flags " + std::to_string(d.uFlags) + " return " + std::to_string(d.ReturnType)
        + " dimension " + std::to_string(d.Dimension) + " samples " + std::to_string(d.NumSamples);
}

void expectListing(const Compiled& c, const std::vector<Expected>& expected)
{
    std::string want, got;
    for (const Expected& e : expected)
        want += describe(e.name, e.desc) + "\n";
    for (const auto& [name, desc] : listing(c))
        got += describe(name, desc) + "\n";
    EXPECT_EQ(got, want);
}

// A created resource held by its base interface.
template <class T>
Com<ID3D11Resource> asResource(Com<T>& made)
{
    Com<ID3D11Resource> r(made.p);
    made.p = nullptr;
    return r;
}

// The value the resource at register `slot` of a class holds when drawn.
float valueAt(UINT slot) { return float(slot + 1) / 16.0f; }

struct Bound {
    std::vector<Com<ID3D11Resource>> resources;
    std::vector<Com<ID3D11ShaderResourceView>> srvs;
    std::vector<Com<ID3D11SamplerState>> samplers;
    std::vector<Com<ID3D11UnorderedAccessView>> uavs;
    std::vector<Com<ID3D11Buffer>> constants;
};

class Binder {
public:
    Binder(ID3D11Device* device, ID3D11DeviceContext* context) : device_(device), context_(context) {}

    void bind(const Kind& k, UINT slot, Bound& keep)
    {
        const float v = valueAt(slot);
        const float texel[4] = {v, v, v, v};
        switch (k.made) {
        case Made::Constants: {
            D3D11_BUFFER_DESC d{16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
            D3D11_SUBRESOURCE_DATA init{texel, 0, 0};
            Com<ID3D11Buffer> b;
            EXPECT_EQ(device_->CreateBuffer(&d, &init, b.out()), S_OK);
            ID3D11Buffer* list[] = {b.get()};
            context_->PSSetConstantBuffers(slot, 1, list);
            keep.constants.push_back(std::move(b));
            return;
        }
        case Made::Sampler: {
            D3D11_SAMPLER_DESC d{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER,
                D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER, 0, 1, D3D11_COMPARISON_NEVER,
                {v, v, v, v}, 0, 1000};
            if (slot == 15) // the helper of cube reads
                d.AddressU = d.AddressV = d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
            Com<ID3D11SamplerState> s;
            EXPECT_EQ(device_->CreateSamplerState(&d, s.out()), S_OK);
            ID3D11SamplerState* list[] = {s.get()};
            context_->PSSetSamplers(slot, 1, list);
            keep.samplers.push_back(std::move(s));
            return;
        }
        case Made::Texture1D:
        case Made::Texture1DArray: {
            D3D11_TEXTURE1D_DESC d{1, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, 0};
            D3D11_SUBRESOURCE_DATA init{texel, 16, 16};
            Com<ID3D11Texture1D> t;
            EXPECT_EQ(device_->CreateTexture1D(&d, &init, t.out()), S_OK);
            D3D11_SHADER_RESOURCE_VIEW_DESC v{DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_SRV_DIMENSION_TEXTURE1D, {}};
            if (k.made == Made::Texture1DArray) {
                v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1DARRAY;
                v.Texture1DArray = {0, 1, 0, 1};
            } else {
                v.Texture1D = {0, 1};
            }
            srv(t.get(), v, slot, keep);
            keep.resources.push_back(asResource(t));
            return;
        }
        case Made::Texture2D:
        case Made::Texture2DArray:
        case Made::Cube:
        case Made::CubeArray: {
            const bool cube = k.made == Made::Cube || k.made == Made::CubeArray;
            const UINT layers = cube ? 6 : 1;
            D3D11_TEXTURE2D_DESC d{1, 1, 1, layers, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, cube ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u};
            std::vector<D3D11_SUBRESOURCE_DATA> init(layers, D3D11_SUBRESOURCE_DATA{texel, 16, 16});
            Com<ID3D11Texture2D> t;
            EXPECT_EQ(device_->CreateTexture2D(&d, init.data(), t.out()), S_OK);
            D3D11_SHADER_RESOURCE_VIEW_DESC v{DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_SRV_DIMENSION_TEXTURE2D, {}};
            if (k.made == Made::Texture2D) {
                v.Texture2D = {0, 1};
            } else if (k.made == Made::Texture2DArray) {
                v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
                v.Texture2DArray = {0, 1, 0, 1};
            } else if (k.made == Made::Cube) {
                v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
                v.TextureCube = {0, 1};
            } else {
                v.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
                v.TextureCubeArray = {0, 1, 0, 1};
            }
            srv(t.get(), v, slot, keep);
            keep.resources.push_back(asResource(t));
            return;
        }
        case Made::Texture3D: {
            D3D11_TEXTURE3D_DESC d{1, 1, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, 0};
            D3D11_SUBRESOURCE_DATA init{texel, 16, 16};
            Com<ID3D11Texture3D> t;
            EXPECT_EQ(device_->CreateTexture3D(&d, &init, t.out()), S_OK);
            D3D11_SHADER_RESOURCE_VIEW_DESC v{DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_SRV_DIMENSION_TEXTURE3D, {}};
            v.Texture3D = {0, 1};
            srv(t.get(), v, slot, keep);
            keep.resources.push_back(asResource(t));
            return;
        }
        default:
            view(k, slot, keep);
        }
    }

    // The views, bound after the one render target.
    void bindViews(ID3D11RenderTargetView* target)
    {
        UINT last = 0;
        for (const auto& [slot, view] : views_)
            last = std::max(last, slot);
        std::vector<ID3D11UnorderedAccessView*> list(last + 1, nullptr);
        std::vector<UINT> counts(last + 1, UINT(-1));
        for (const auto& [slot, view] : views_) {
            list[slot] = view.first;
            counts[slot] = view.second;
        }
        ID3D11RenderTargetView* targets[] = {target};
        if (views_.empty())
            context_->OMSetRenderTargets(1, targets, nullptr);
        else
            context_->OMSetRenderTargetsAndUnorderedAccessViews(
                1, targets, nullptr, 1, last, list.data() + 1, counts.data() + 1);
    }

private:
    void srv(ID3D11Resource* r, const D3D11_SHADER_RESOURCE_VIEW_DESC& v, UINT slot, Bound& keep)
    {
        Com<ID3D11ShaderResourceView> s;
        EXPECT_EQ(device_->CreateShaderResourceView(r, &v, s.out()), S_OK);
        ID3D11ShaderResourceView* list[] = {s.get()};
        context_->PSSetShaderResources(slot, 1, list);
        keep.srvs.push_back(std::move(s));
    }

    void view(const Kind& k, UINT slot, Bound& keep)
    {
        const float v = valueAt(slot);
        D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
        d.Format = DXGI_FORMAT_R32_FLOAT;
        Com<ID3D11Resource> resource;
        UINT initialCount = UINT(-1);
        if (k.made == Made::View1D || k.made == Made::View1DArray) {
            D3D11_TEXTURE1D_DESC t{1, 1, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0};
            D3D11_SUBRESOURCE_DATA init{&v, 4, 4};
            Com<ID3D11Texture1D> made;
            EXPECT_EQ(device_->CreateTexture1D(&t, &init, made.out()), S_OK);
            resource = asResource(made);
            if (k.made == Made::View1D) {
                d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE1D;
            } else {
                d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE1DARRAY;
                d.Texture1DArray = {0, 0, 1};
            }
        } else if (k.made == Made::View2D || k.made == Made::View2DArray) {
            D3D11_TEXTURE2D_DESC t{1, 1, 1, 1, DXGI_FORMAT_R32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT,
                D3D11_BIND_UNORDERED_ACCESS, 0, 0};
            D3D11_SUBRESOURCE_DATA init{&v, 4, 4};
            Com<ID3D11Texture2D> made;
            EXPECT_EQ(device_->CreateTexture2D(&t, &init, made.out()), S_OK);
            resource = asResource(made);
            if (k.made == Made::View2D) {
                d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
            } else {
                d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
                d.Texture2DArray = {0, 0, 1};
            }
        } else if (k.made == Made::View3D) {
            D3D11_TEXTURE3D_DESC t{1, 1, 1, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
                0};
            D3D11_SUBRESOURCE_DATA init{&v, 4, 4};
            Com<ID3D11Texture3D> made;
            EXPECT_EQ(device_->CreateTexture3D(&t, &init, made.out()), S_OK);
            resource = asResource(made);
            d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
            d.Texture3D = {0, 0, 1};
        } else {
            // 32 elements of the value: every pixel of the 4x4 target
            // consumes one, from the initial count down.
            std::vector<float> words(32, v);
            const bool structured = k.made != Made::ViewTyped && k.made != Made::ViewRaw;
            D3D11_BUFFER_DESC b{UINT(words.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
                structured              ? UINT(D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)
                    : k.made == Made::ViewRaw ? UINT(D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS)
                                              : 0u,
                structured ? 4u : 0u};
            D3D11_SUBRESOURCE_DATA init{words.data(), 0, 0};
            Com<ID3D11Buffer> made;
            EXPECT_EQ(device_->CreateBuffer(&b, &init, made.out()), S_OK);
            resource = asResource(made);
            d.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
            d.Buffer = {0, UINT(words.size()), 0};
            if (structured)
                d.Format = DXGI_FORMAT_UNKNOWN;
            if (k.made == Made::ViewRaw) {
                d.Format = DXGI_FORMAT_R32_TYPELESS;
                d.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
            } else if (k.made == Made::ViewCounted) {
                d.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_COUNTER;
                initialCount = 0;
            } else if (k.made == Made::ViewAppend) {
                d.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_APPEND;
                initialCount = 16;
            }
        }
        Com<ID3D11UnorderedAccessView> u;
        EXPECT_EQ(device_->CreateUnorderedAccessView(resource.get(), &d, u.out()), S_OK);
        views_[slot] = {u.get(), initialCount};
        keep.uavs.push_back(std::move(u));
        keep.resources.push_back(std::move(resource));
    }

    ID3D11Device* device_;
    ID3D11DeviceContext* context_;
    std::map<UINT, std::pair<ID3D11UnorderedAccessView*, UINT>> views_; // slot -> view, initial count
};

TEST_P(ResourceRegisterTest, BindsWhereDirect3DBinds)
{
    const Row& row = GetParam();
    Compiled c = compileHlsl(row.source, "main", "ps_5_0", "registers.hlsl");
    if (!row.refusal.empty()) {
        EXPECT_NE(c.result, S_OK);
        EXPECT_THAT(c.messages, ::testing::HasSubstr(row.refusal)) << row.source;
        return;
    }
    ASSERT_EQ(c.result, S_OK) << c.messages << row.source;
    const std::vector<Expected> expected = reference(row.program);
    expectListing(c, expected);
    if (!row.drawn)
        return;

    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreatePixelShader(c.data(), c.size(), nullptr, p.out()), S_OK);
    Target t = makeTarget(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT);
    clear(t, -1, -1, -1, -1);
    Bound keep;
    Binder binder(device, context);
    std::array<float, 4> want{0, 0, 0, 0};
    for (const Expected& e : expected) {
        for (UINT element = 0; element < e.desc.BindCount; ++element)
            binder.bind(*e.kind, e.desc.BindPoint + element, keep);
        if (e.name.rfind("helper", 0) == 0 || std::string(e.kind->read).find("r +=") == std::string::npos)
            continue;
        const size_t at = e.name == "before" ? 0 : e.name == "subject" ? 1 : 3;
        for (UINT element = 0; element < e.desc.BindCount; ++element)
            want[at + element] = valueAt(e.desc.BindPoint + element);
    }
    binder.bindViews(t.view.get());
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    fullScreen(p.get());
    EXPECT_EQ(centre(t), want) << row.source;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResourceRegisterTest, ::testing::ValuesIn(registerRows()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// A pixel stage with one target, a view with a counter at u1 and another
// view at u2 (a list of fragments per pixel, as order-independent
// transparency builds it): both bind after the target, and the counter
// gives each pixel its own index, from the initial count up.
class CountedViewTest : public DrawTest {};

TEST_F(CountedViewTest, CounterAtU1AndHeadsAtU2BuildAListPerPixel)
{
    Com<ID3D11PixelShader> p = ps(R"(
struct Fragment { uint pixel; float depth; uint next; };
RWStructuredBuffer<Fragment> fragments : register(u1);
RWTexture2D<uint> heads : register(u2);
float4 main(float4 pos : SV_Position) : SV_Target
{
    uint index = fragments.IncrementCounter();
    uint2 at = uint2(pos.xy);
    uint previous;
    InterlockedExchange(heads[at], index, previous);
    Fragment f;
    f.pixel = at.y * 4 + at.x;
    f.depth = pos.z;
    f.next = previous;
    fragments[index] = f;
    return float4(1, 0, 0, 1);
}
)");
    ASSERT_NE(p.get(), nullptr);
    const uint32_t none = 0xFFFFFFFFu, first = 3; // the counter's initial count
    std::vector<uint32_t> words(3 * 32, 7);
    D3D11_BUFFER_DESC bd{UINT(words.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
        D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 12};
    D3D11_SUBRESOURCE_DATA init{words.data(), 0, 0};
    Com<ID3D11Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bd, &init, buffer.out()), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC bv{};
    bv.Format = DXGI_FORMAT_UNKNOWN;
    bv.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    bv.Buffer = {0, 32, D3D11_BUFFER_UAV_FLAG_COUNTER};
    Com<ID3D11UnorderedAccessView> list;
    ASSERT_EQ(device->CreateUnorderedAccessView(buffer.get(), &bv, list.out()), S_OK);
    std::vector<uint32_t> empty(16, none);
    D3D11_TEXTURE2D_DESC td{4, 4, 1, 1, DXGI_FORMAT_R32_UINT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0,
        0};
    D3D11_SUBRESOURCE_DATA headsInit{empty.data(), 16, 0};
    Com<ID3D11Texture2D> headsTexture;
    ASSERT_EQ(device->CreateTexture2D(&td, &headsInit, headsTexture.out()), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC hv{};
    hv.Format = DXGI_FORMAT_R32_UINT;
    hv.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    Com<ID3D11UnorderedAccessView> heads;
    ASSERT_EQ(device->CreateUnorderedAccessView(headsTexture.get(), &hv, heads.out()), S_OK);

    Target t = makeTarget(4, 4);
    ID3D11RenderTargetView* rtvs[] = {t.view.get()};
    ID3D11UnorderedAccessView* uavs[] = {list.get(), heads.get()};
    const UINT counts[] = {first, UINT(-1)};
    context->OMSetRenderTargetsAndUnorderedAccessViews(1, rtvs, nullptr, 1, 2, uavs, counts);
    D3D11_VIEWPORT vp{0, 0, 4, 4, 0, 1};
    context->RSSetViewports(1, &vp);
    fullScreen(p.get());

    EXPECT_EQ(pixel(t, 1, 2), rgba(255, 0, 0));
    std::vector<uint32_t> head = pixels(headsTexture.get());
    std::vector<uint8_t> bytes = d3d11gl::readBuffer(context, buffer.get());
    ASSERT_EQ(head.size(), 16u);
    ASSERT_EQ(bytes.size(), words.size() * 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    std::vector<uint32_t> indices = head;
    std::sort(indices.begin(), indices.end());
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(indices[k], first + k); // each pixel its own index, from the initial count on
    for (uint32_t k = 0; k < 16; ++k) {
        if (head[k] >= 32)
            continue;
        EXPECT_EQ(words[3 * head[k]], k) << "the fragment of pixel " << k;
        EXPECT_EQ(words[3 * head[k] + 2], none) << "the fragment of pixel " << k;
    }
    for (uint32_t k = 0; k < first; ++k)
        EXPECT_EQ(words[3 * k], 7u) << "element " << k << " before the initial count";
}

// The return type and component flags of typed resources, by element type.
struct ElementType {
    const char* name;
    const char* spelling;
    UINT returnType;
    UINT components;
};

const ElementType elementTypes[] = {
    {"Float", "float", D3D_RETURN_TYPE_FLOAT, 1},
    {"Float2", "float2", D3D_RETURN_TYPE_FLOAT, 2},
    {"Float3", "float3", D3D_RETURN_TYPE_FLOAT, 3},
    {"Int", "int", D3D_RETURN_TYPE_SINT, 1},
    {"Int2", "int2", D3D_RETURN_TYPE_SINT, 2},
    {"Uint3", "uint3", D3D_RETURN_TYPE_UINT, 3},
    {"Uint4", "uint4", D3D_RETURN_TYPE_UINT, 4},
    {"UnormFloat4", "unorm float4", D3D_RETURN_TYPE_UNORM, 4},
    {"SnormFloat2", "snorm float2", D3D_RETURN_TYPE_SNORM, 2},
};

struct TypedKind {
    const char* name;
    const char* type; // the template
    D3D_SHADER_INPUT_TYPE inputType;
    UINT dimension;
    char registerClass;
    const char* use; // of `x`
};

const TypedKind typedKinds[] = {
    {"Texture2D", "Texture2D", D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_TEXTURE2D, 't', "r += (float)x.Load(int3(0, 0, 0)).x;"},
    {"Buffer", "Buffer", D3D_SIT_TEXTURE, D3D_SRV_DIMENSION_BUFFER, 't', "r += (float)x.Load(0).x;"},
    {"RWTexture2D", "RWTexture2D", D3D_SIT_UAV_RWTYPED, D3D_SRV_DIMENSION_TEXTURE2D, 'u', "x[uint2(0, 0)] = 1;"},
    {"RWBuffer", "RWBuffer", D3D_SIT_UAV_RWTYPED, D3D_SRV_DIMENSION_BUFFER, 'u', "x[0] = 1;"},
};

struct ElementRow {
    std::string name;
    std::string source;
    D3D11_SHADER_INPUT_BIND_DESC expected;
};

void PrintTo(const ElementRow& r, std::ostream* out) { *out << r.name; }

std::vector<ElementRow> elementRows()
{
    std::vector<ElementRow> rows;
    for (const TypedKind& k : typedKinds) {
        for (const ElementType& e : elementTypes) {
            ElementRow row;
            row.name = std::string(k.name) + "Of" + e.name;
            row.source = std::string(k.type) + "<" + e.spelling + "> x;\n"
                + "float4 main(float4 p : SV_Position) : SV_Target\n{\n    float r = 0;\n    " + k.use
                + "\n    return r;\n}\n";
            row.expected = {nullptr, k.inputType, k.registerClass == 'u' ? 1u : 0u, 1, (e.components - 1) << 2,
                e.returnType, D3D_SRV_DIMENSION(k.dimension), noSamples};
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

class ResourceElementTypeTest : public ::testing::TestWithParam<ElementRow> {};

TEST_P(ResourceElementTypeTest, ReflectsTheReturnTypeAndComponents)
{
    const ElementRow& row = GetParam();
    Compiled c = compileHlsl(row.source, "main", "ps_5_0", "elements.hlsl");
    ASSERT_EQ(c.result, S_OK) << c.messages << row.source;
    auto got = listing(c);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(describe(got[0].first, got[0].second), describe("x", row.expected));
}

INSTANTIATE_TEST_SUITE_P(Elements, ResourceElementTypeTest, ::testing::ValuesIn(elementRows()),
    [](const ::testing::TestParamInfo<ElementRow>& info) { return info.param.name; });


// Resources as members of a global structure: the structure's members of
// each class take consecutive registers in member order, from the
// structure's register or, without one, from the first free range of their
// count (members the stage never reads keep their places, unlisted); a
// register given to a sampler spelled `sampler` reserves it as one given
// to a SamplerState.
struct StructureRow {
    const char* name;
    const char* source;
    std::vector<std::tuple<const char*, UINT, UINT>> listed; // name, register, uFlags
};

void PrintTo(const StructureRow& r, std::ostream* out) { *out << r.name; }

const StructureRow structureRows[] = {
    {"AllMembersRead", R"(
struct S { Texture2D t; SamplerState s; };
S g;
Texture2D other;
float4 main(float4 p : SV_Position) : SV_Target { return g.t.Sample(g.s, p.xy) + other.Load(int3(0, 0, 0)); }
)",
        {{"g.s", 0, 0}, {"g.t", 0, 12}, {"other", 1, 12}}},
    {"FirstMemberUnread", R"(
struct S { Texture2D a; Texture2D b; };
S k;
Texture2D other;
float4 main(float4 p : SV_Position) : SV_Target { return k.b.Load(int3(0, 0, 0)) + other.Load(int3(0, 0, 0)); }
)",
        {{"k.b", 1, 12}, {"other", 2, 12}}},
    {"GivenRegister", R"(
struct S { float a; Texture2D t; float c; Texture2D d; };
S h : register(t3);
Texture2D other;
float4 main(float4 p : SV_Position) : SV_Target { return h.t.Load(int3(0, 0, 0)) + h.d.Load(int3(0, 0, 0)) + other.Load(int3(0, 0, 0)); }
)",
        {{"other", 0, 12}, {"h.t", 3, 13}, {"h.d", 4, 13}}},
    {"GivenRegisterUnreadStructure", R"(
struct S { Texture2D t; Texture2D d; };
S h : register(t0);
Texture2D other;
float4 main(float4 p : SV_Position) : SV_Target { return other.Load(int3(0, 0, 0)); }
)",
        {{"other", 2, 12}}},
    // An array member is listed from its first register, whichever of its
    // elements the stage reads.
    {"SamplerArrayMemberReadAtOne", R"(
struct S { SamplerState a; SamplerState s[3]; };
S g;
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(g.s[1], p.xy); }
)",
        {{"g.s", 1, 0}, {"t", 0, 12}}},
    // `sampler`, Shader Model 4's spelling of SamplerState, reserves a
    // register given to it, alone or in a structure, never read.
    {"LowerCaseSamplerGivenRegisterUnread", R"(
sampler unused : register(s0);
sampler s;
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(s, p.xy); }
)",
        {{"s", 1, 0}, {"t", 0, 12}}},
    {"LowerCaseSamplersGivenRegisterUnreadStructure", R"(
struct S { sampler a; sampler b; };
S h : register(s0);
SamplerState s;
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(s, p.xy); }
)",
        {{"s", 2, 0}, {"t", 0, 12}}},
};

class ResourceStructureTest : public ::testing::TestWithParam<StructureRow> {};

TEST_P(ResourceStructureTest, MembersTakeTheStructuresRegisters)
{
    const StructureRow& row = GetParam();
    Compiled c = compileHlsl(row.source, "main", "ps_5_0", "structures.hlsl");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    std::string got, want;
    for (const auto& [name, desc] : listing(c))
        got += name + " at " + std::to_string(desc.BindPoint) + " flags " + std::to_string(desc.uFlags) + "\n";
    for (const auto& [name, at, flags] : row.listed)
        want += std::string(name) + " at " + std::to_string(at) + " flags " + std::to_string(flags) + "\n";
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Structures, ResourceStructureTest, ::testing::ValuesIn(structureRows),
    [](const ::testing::TestParamInfo<StructureRow>& info) { return std::string(info.param.name); });


// The places the members of a cbuffer reserve, over a float4 member (its
// place not given, packoffset(c0), or register(c0)) x an object member (a
// texture or a sampler; not placed, packoffset(c1), register(t1)/(s1), or
// both) x the object read or not. Direct3D's rules: packoffset reserves a
// member's place, and so does a register on an object; register(c<n>) on a
// member of a cbuffer reserves nothing; once one member reserves its place
// every member must; a sampler placed by packoffset alone cannot be bound
// and is refused when read. A program taken binds the object at the
// register given, else at the first of its class.
struct ReservationRow {
    std::string name;
    std::string source;
    std::string refusal;  // a part of the message; empty when taken
    std::string listed;   // what reflection lists when taken
};

void PrintTo(const ReservationRow& r, std::ostream* out) { *out << r.name; }

std::vector<ReservationRow> reservationRows()
{
    std::vector<ReservationRow> rows;
    const char* const numberPlaces[] = {"", " : packoffset(c0)", " : register(c0)"};
    const char* const numberNames[] = {"NumberFree", "NumberPacked", "NumberAtC0"};
    for (int number = 0; number < 3; ++number)
        for (bool sampler : {false, true})
            for (int object = 0; object < 4; ++object)
                for (bool read : {true, false}) {
                    const bool packed = object == 1 || object == 3, bound = object >= 2;
                    const char cls = sampler ? 's' : 't';
                    std::string place = std::string(packed ? " : packoffset(c1)" : "")
                        + (bound ? std::string(" : register(") + cls + "1)" : "");
                    ReservationRow row;
                    row.name = std::string(numberNames[number]) + (sampler ? "Sampler" : "Texture")
                        + (object == 0 ? "Free" : object == 1 ? "Packed" : object == 2 ? "Bound" : "PackedAndBound")
                        + (read ? "Read" : "Unread");
                    row.source = std::string("Texture2D helperTexture : register(t7);\nSamplerState helperSampler : "
                                             "register(s7);\ncbuffer holder\n{\n    float4 number")
                        + numberPlaces[number] + ";\n    " + (sampler ? "SamplerState" : "Texture2D") + " object"
                        + place + ";\n};\nfloat4 main(float4 p : SV_Position) : SV_Target\n{\n    return "
                        + (!read          ? "0"
                              : sampler  ? "helperTexture.Sample(object, float2(0, 0))"
                                         : "object.Sample(helperSampler, float2(0, 0))")
                        + ";\n}\n";
                    const bool numberReserved = number == 1, objectReserved = packed || bound;
                    if (numberReserved != objectReserved)
                        row.refusal = std::string("cannot mix packoffset elements with nonpackoffset elements in a "
                                                  "cbuffer ('")
                            + (numberReserved ? "number" : "object") + "' is placed by hand, '"
                            + (numberReserved ? "object" : "number") + "' has neither a packoffset nor a register)";
                    else if (sampler && packed && !bound && read)
                        row.refusal = "'object': a sampler that packoffset places in a constant buffer is used "
                                      "without a register of its own";
                    else if (read)
                        row.listed = sampler ? std::string("object at ") + (bound ? "1" : "0") + "\nhelperTexture at 7\n"
                                             : std::string("helperSampler at 7\nobject at ") + (bound ? "1" : "0") + "\n";
                    rows.push_back(std::move(row));
                }
    return rows;
}

class BufferReservationTest : public ::testing::TestWithParam<ReservationRow> {};

TEST_P(BufferReservationTest, FollowsDirect3DsReservations)
{
    const ReservationRow& row = GetParam();
    Compiled c = compileHlsl(row.source, "main", "ps_5_0", "reservations.hlsl");
    if (!row.refusal.empty()) {
        EXPECT_NE(c.result, S_OK) << row.source;
        EXPECT_THAT(c.messages, ::testing::HasSubstr(row.refusal)) << row.source;
        return;
    }
    ASSERT_EQ(c.result, S_OK) << c.messages << row.source;
    std::string got;
    for (const auto& [name, desc] : listing(c))
        if (name != "holder")
            got += name + " at " + std::to_string(desc.BindPoint) + "\n";
    EXPECT_EQ(got, row.listed) << row.source;
}

INSTANTIATE_TEST_SUITE_P(Members, BufferReservationTest, ::testing::ValuesIn(reservationRows()),
    [](const ::testing::TestParamInfo<ReservationRow>& info) { return info.param.name; });

// An array of samplers read at constant indices, a global (also passed to
// a function or copied to a local), a member of a global structure or a
// uniform parameter of the entry point, is listed as one resource: by its
// name ("s", "g.s"),
// at its first register, with a count of its elements (the layer compiles
// each element read as a sampler of its own).
struct SamplerArrayRow {
    const char* name;
    const char* source;
    std::vector<std::tuple<const char*, UINT, UINT, UINT>> listed; // name, register, count, uFlags
};

void PrintTo(const SamplerArrayRow& r, std::ostream* out) { *out << r.name; }

const SamplerArrayRow samplerArrayRows[] = {
    {"Global", R"(
SamplerState s[3];
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(s[1], p.xy) + t.Sample(s[2], p.xy); }
)",
        {{"s", 0, 3, 0}, {"t", 0, 1, 12}}},
    {"Member", R"(
struct S { SamplerState s[3]; };
S g;
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(g.s[1], p.xy) + t.Sample(g.s[2], p.xy); }
)",
        {{"g.s", 0, 3, 0}, {"t", 0, 1, 12}}},
    {"MemberFirstElementRead", R"(
struct S { SamplerState s[2]; };
S g;
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(g.s[0], p.xy); }
)",
        {{"g.s", 0, 2, 0}, {"t", 0, 1, 12}}},
    {"MemberOfGivenRegister", R"(
struct S { SamplerState s[3]; };
S g : register(s2);
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(g.s[1], p.xy) + t.Sample(g.s[2], p.xy); }
)",
        {{"g.s", 2, 3, 1}, {"t", 0, 1, 12}}},
    {"MemberAfterSampler", R"(
struct S { SamplerState a; SamplerState s[2]; };
S g;
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target { return t.Sample(g.a, p.xy) + t.Sample(g.s[1], p.xy); }
)",
        {{"g.a", 0, 1, 0}, {"g.s", 1, 2, 0}, {"t", 0, 1, 12}}},
    {"EntryUniformParameter", R"(
Texture2D t;
float4 main(float4 p : SV_Position, uniform SamplerState s[3]) : SV_Target
{
    return t.Sample(s[0], p.xy) + t.Sample(s[2], p.xy);
}
)",
        {{"s", 0, 3, 0}, {"t", 0, 1, 12}}},
    {"ParameterOfAFunction", R"(
SamplerState s[3];
Texture2D t;
float4 f(SamplerState a[3], float2 p) { return t.Sample(a[1], p) + t.Sample(a[2], p); }
float4 main(float4 p : SV_Position) : SV_Target { return f(s, p.xy); }
)",
        {{"s", 0, 3, 0}, {"t", 0, 1, 12}}},
    {"LocalCopyInALoopThatContinues", R"(
SamplerState s[3];
Texture2D t;
float4 main(float4 p : SV_Position) : SV_Target
{
    SamplerState c[3] = s;
    float4 r = 0;
    for (int i = 0; i < 3; ++i) {
        if (i == 1)
            continue;
        r += t.Sample(c[i], p.xy);
    }
    return r;
}
)",
        {{"s", 0, 3, 0}, {"t", 0, 1, 12}}},
};

class SamplerArrayListingTest : public ::testing::TestWithParam<SamplerArrayRow> {};

TEST_P(SamplerArrayListingTest, ListsTheArrayWithItsCount)
{
    const SamplerArrayRow& row = GetParam();
    Compiled c = compileHlsl(row.source, "main", "ps_5_0", "samplers.hlsl");
    ASSERT_EQ(c.result, S_OK) << c.messages;
    std::string got, want;
    for (const auto& [name, desc] : listing(c))
        got += name + " at " + std::to_string(desc.BindPoint) + " x" + std::to_string(desc.BindCount) + " flags "
            + std::to_string(desc.uFlags) + "\n";
    for (const auto& [name, at, count, flags] : row.listed)
        want += std::string(name) + " at " + std::to_string(at) + " x" + std::to_string(count) + " flags "
            + std::to_string(flags) + "\n";
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Arrays, SamplerArrayListingTest, ::testing::ValuesIn(samplerArrayRows),
    [](const ::testing::TestParamInfo<SamplerArrayRow>& info) { return std::string(info.param.name); });

// Numbers taken as uniform parameters of the entry point live in $Params,
// packed in parameter order as a cbuffer's members are (a value does not
// cross a 16-byte register); `register(c<n>)` given to them places nothing
// in shader model 4 and 5 (it places only a member of $Globals).
struct ParameterRow {
    const char* name;
    const char* parameters;
    std::vector<std::pair<const char*, UINT>> reads;   // an expression and the word of $Params it reads
};

const ParameterRow parameterRows[] = {
    {"ScalarThenVector", "uniform float a : register(c3), uniform float4 b : register(c1)",
        {{"asuint(a)", 0}, {"asuint(b.x)", 4}, {"asuint(b.w)", 7}}},
    {"VectorScalarAndPair", "uniform float4 a : register(c2), uniform float b : register(c0), uniform float2 c : register(c5)",
        {{"asuint(a.y)", 1}, {"asuint(b)", 4}, {"asuint(c.x)", 5}, {"asuint(c.y)", 6}}},
    {"IntegersAcrossARegister", "uniform int2 a : register(c1), uniform float3 b : register(c0)",
        {{"asuint(a.y)", 1}, {"asuint(b.x)", 4}, {"asuint(b.z)", 6}}},
};

class ParameterRegisterTest : public DrawTest, public ::testing::WithParamInterface<ParameterRow> {};

TEST_P(ParameterRegisterTest, PacksInParamsWhateverTheirRegister)
{
    const ParameterRow& row = GetParam();
    std::string source = std::string("uint main(float4 pos : SV_Position, ") + row.parameters
        + ") : SV_Target\n{\n    uint k = uint(pos.x);\n";
    std::vector<uint32_t> expected;
    std::vector<std::string> names;
    for (size_t k = 0; k < row.reads.size(); ++k) {
        source += "    if (k == " + std::to_string(k) + ") return " + row.reads[k].first + ";\n";
        expected.push_back(100 + row.reads[k].second);
        names.push_back(row.reads[k].first);
    }
    source += "    return 0;\n}\n";
    std::vector<uint32_t> constants;
    for (uint32_t w = 0; w < 16; ++w)
        constants.push_back(100 + w);
    expectRowWords(source, constants, expected, names);
}

INSTANTIATE_TEST_SUITE_P(Parameters, ParameterRegisterTest, ::testing::ValuesIn(parameterRows),
    [](const ::testing::TestParamInfo<ParameterRow>& info) { return std::string(info.param.name); });

} // namespace resourceregisters
} // namespace
