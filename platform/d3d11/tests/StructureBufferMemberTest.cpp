// A structured or byte-address buffer that a structure holds is refused
// where the program first names the member (a member array of them with the
// message of an array of them declared alone): every buffer kind x how the
// member is held x where the structure stands x what the program does with
// the buffer x pixel and geometry stage. The compiler helper crashed on
// reads of a member array, on the structure passed on and on an append in a
// geometry stage; other uses gave internal messages, syntax errors, or
// compiled without their append.

#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace d3d11gl::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct BufferKind {
    const char* name;
    const char* type;
    const char* read;    // an expression of `B` giving a float4; nullptr: none
    const char* write;   // a statement of `B`; nullptr: none
    const char* measure; // a statement of `B` setting uint n
};

const BufferKind kBufferKinds[] = {
    {"StructuredBuffer", "StructuredBuffer<float4>", "B[1]", nullptr, "uint s; B.GetDimensions(n, s);"},
    {"RWStructuredBuffer", "RWStructuredBuffer<float4>", "B[1]", "B[1] = 1;", "uint s; B.GetDimensions(n, s);"},
    {"AppendStructuredBuffer", "AppendStructuredBuffer<float4>", nullptr, "B.Append(1);",
        "uint s; B.GetDimensions(n, s);"},
    {"ConsumeStructuredBuffer", "ConsumeStructuredBuffer<float4>", "B.Consume()", nullptr,
        "uint s; B.GetDimensions(n, s);"},
    {"ByteAddressBuffer", "ByteAddressBuffer", "asfloat(B.Load4(16))", nullptr, "B.GetDimensions(n);"},
    {"RWByteAddressBuffer", "RWByteAddressBuffer", "asfloat(B.Load4(16))", "B.Store(0, 1u);", "B.GetDimensions(n);"},
};

// How the buffer is held: the structures' text (`BUF` the buffer
// type) and the path from a holder to one buffer of it.
struct Holding {
    const char* name;
    const char* structures;
    const char* holderType;
    const char* holderArray; // the declarator's array suffix
    const char* path;
    bool memberArray;
};

const Holding kHoldings[] = {
    {"Member", "struct S { BUF o; float4 x; };\n", "S", "", "h.o", false},
    {"NestedMember", "struct S { BUF o; float4 x; };\nstruct T { float4 y; S s; };\n", "T", "", "h.s.o", false},
    {"MemberOfAnArrayElement", "struct S { float4 x; BUF o; };\n", "S", "[2]", "h[1].o", false},
    {"MemberArray", "struct S { BUF o[2]; float4 x; };\n", "S", "", "h.o[1]", true},
    {"NestedMemberArray", "struct S { BUF o[2]; float4 x; };\nstruct T { float4 y; S s; };\n", "T", "",
        "h.s.o[1]", true},
    {"MemberArrayOfAnArrayElement", "struct S { BUF o[2]; float4 x; };\n", "S", "[2]", "h[1].o[1]", true},
};

enum class Place { Global, EntryUniformParameter, EntryParameter, FunctionParameter };
const Place kPlaces[] = {Place::Global, Place::EntryUniformParameter, Place::EntryParameter, Place::FunctionParameter};

const char* placeName(Place p)
{
    switch (p) {
    case Place::Global: return "Global";
    case Place::EntryUniformParameter: return "EntryUniformParameter";
    case Place::EntryParameter: return "EntryParameter";
    case Place::FunctionParameter: return "FunctionParameter";
    }
    return "";
}

enum class Use { Read, Written, Measured, PassedOn };
const Use kUses[] = {Use::Read, Use::Written, Use::Measured, Use::PassedOn};

const char* useName(Use u)
{
    switch (u) {
    case Use::Read: return "Read";
    case Use::Written: return "Written";
    case Use::Measured: return "Measured";
    case Use::PassedOn: return "PassedOn";
    }
    return "";
}

struct Stage {
    const char* name;
    const char* target;
    const char* entry;   // `PARAMS` the entry point's parameters
    const char* returns; // the statement giving the result r
};

const Stage kStages[] = {
    {"Pixel", "ps_5_0", "float4 main(PARAMS) : SV_Target\n", "return r;"},
    {"Geometry", "gs_5_0",
        "struct V { float4 p : SV_Position; };\n[maxvertexcount(1)]\n"
        "void main(point V v[1], inout PointStream<V> stream PARAMS)\n",
        "V o; o.p = r; stream.Append(o);"},
};

struct Row {
    std::string name;
    std::string target;
    std::string source;
    std::string message; // what is said at the member
    int line = 0;   // where the member is first named
    int column = 0;
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.name; }

// The statements of a use of one buffer reached by `path`, leaving r.
std::string useOf(const BufferKind& k, Use use, const std::string& path)
{
    switch (use) {
    case Use::Read: return std::string("float4 r = ") + replaced(k.read, "B", path) + ";";
    case Use::Written: return replaced(k.write, "B", path) + " float4 r = 0;";
    case Use::Measured: return "uint n; " + replaced(k.measure, "B", path) + " float4 r = n;";
    case Use::PassedOn: return "float4 r = reader(" + path.substr(0, path.find_first_of(".[")) + ");";
    }
    return "";
}

std::string entryOf(const Stage& stage, const std::string& params)
{
    const bool afterStream = std::string(stage.target) == "gs_5_0" && !params.empty();
    return replaced(stage.entry, "PARAMS", (afterStream ? ", " : "") + params);
}

Row rowOf(const BufferKind& k, const Holding& h, Place place, Use use, const Stage& stage)
{
    Row row;
    row.name = std::string(k.name) + h.name + "In" + placeName(place) + useName(use) + "In" + stage.name;
    row.target = stage.target;
    const std::string holder = std::string(h.holderType) + " h" + h.holderArray;
    std::string s = replaced(h.structures, "BUF", k.type);
    if (use == Use::PassedOn)
        s += "float4 reader(" + holder + ") { return " + replaced(k.read, "B", h.path) + "; }\n";
    std::string body = useOf(k, use, h.path);
    std::string params;
    switch (place) {
    case Place::Global: s += holder + ";\n"; break;
    case Place::EntryUniformParameter: params = "uniform " + holder; break;
    case Place::EntryParameter: params = holder; break;
    case Place::FunctionParameter:
        s += "float4 f(" + holder + ") { " + body + " return r; }\n" + holder + ";\n";
        body = "float4 r = f(h);";
        break;
    }
    s += entryOf(stage, params) + "{\n" + body + "\n" + stage.returns + "\n}\n";
    row.source = s;
    // Where the program first names the member: its first use.
    const size_t dot = s.find(".o", s.find(h.holderType + std::string(" h")));
    const size_t lineStart = s.rfind('\n', dot) + 1; // npos + 1 is 0
    row.line = 1 + int(std::count(s.begin(), s.begin() + long(dot), '\n'));
    row.column = int(dot - lineStart) + 2; // the member's name, after the dot
    row.message = h.memberArray
        ? "error: 'o' : arrays of structured and byte-address buffers are not supported"
        : "error: 'o' : structured and byte-address buffers held by structures are not supported";
    return row;
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const BufferKind& k : kBufferKinds)
        for (const Holding& h : kHoldings)
            for (Place place : kPlaces)
                for (Use use : kUses)
                    for (const Stage& stage : kStages) {
                        if ((use == Use::Read || use == Use::PassedOn) && !k.read)
                            continue;
                        if (use == Use::Written && !k.write)
                            continue;
                        // A geometry stage takes no input but its primitive
                        // and its streams (refused apart).
                        if (place == Place::EntryParameter && std::string(stage.target) == "gs_5_0")
                            continue;
                        out.push_back(rowOf(k, h, place, use, stage));
                    }
    return out;
}

class StructureBufferMemberTest : public ::testing::TestWithParam<Row> {};

TEST_P(StructureBufferMemberTest, IsRefusedAtTheMember)
{
    const Row& row = GetParam();
    const Compiled compiled = compileHlsl(row.source, "main", row.target.c_str());
    EXPECT_THAT(compiled.messages, Not(HasSubstr("crashed"))) << row.source;
    EXPECT_TRUE(FAILED(compiled.result)) << row.source;
    EXPECT_THAT(compiled.messages,
        HasSubstr("test.hlsl(" + std::to_string(row.line) + "," + std::to_string(row.column) + "): " + row.message))
        << row.source;
}

INSTANTIATE_TEST_SUITE_P(Programs, StructureBufferMemberTest, ::testing::ValuesIn(rows()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
