// Arrays of objects, drawn: Direct3D resolves every texture, buffer and
// sampler a program reads to one of its resources while compiling. An
// element of an array of objects may be read wherever the array stands (a
// global, a local copy of it, a member array of a structure, an array of
// structures (of objects alone or beside values, global, copied to a local,
// a structure's member), a structure the entry point takes, a uniform
// parameter of the entry point, a parameter of a function declared with a
// prototype or not, passed on through two calls, a function that takes the
// array and the index) at any index that folds to a constant once functions
// are inlined and loops unrolled (a literal, a constant expression, a static
// const, an expression of it, an element of a static const array, a static
// const given by an intrinsic, a local's value, components of a local
// vector, a loop's counter and an expression of it, in a for, while or do
// loop, one that breaks or continues: Direct3D unrolls a loop whose counter
// picks an object); each read gives the resource bound at the element's
// register. Every kind of texture the layer binds (1D, 2D, 3D, cube, their
// arrays) and both kinds of sampler are read. An array that is not one of
// the program's resources (a local copy, a local array of structures)
// indexed by a value known only when the stage runs is refused at the index.
//
// Registers: the array is the program's first resource of its class, so
// element k is at register k (tK or sK). Register tK holds a 1x1 R32_FLOAT
// resource of K + 1 (on every face of a cube); sampler sK samples points
// with border addressing and a border of 100 * (K + 1), read outside [0, 1].

#include "platform/d3d11/tests/GlTestUtil.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace d3d11gl::test::object_arrays {

constexpr int kRegisters = 4;

constexpr float texel(int k) { return float(k + 1); }
constexpr float border(int k) { return 100.0f * float(k + 1); }

// The resource bound at each t register for a kind of object (a 1x1
// R32_FLOAT texture of that dimension, every face of a cube); the layer has
// no buffer views, so arrays of buffers are only compiled (the refusals).
enum class Bound { Texture1D, Texture1DArray, Texture2D, Texture2DArray, Texture3D, TextureCube, TextureCubeArray, None };

struct Kind {
    const char* name;
    const char* type;
    const char* read; // a float4 read of the object %X
    Bound bound;
    bool sampler;
    bool comparison = false;
    const char* others = ""; // declared before the array (of another register class): what the read takes besides it
};

// A comparison sampler's border (100 (K + 1)) is compared (LESS) with four
// references, 50 to 350: K + 1 of them pass.
constexpr const char* kComparisons
    = "(picture.SampleCmpLevelZero(%X, float2(2, 2), 50) + picture.SampleCmpLevelZero(%X, float2(2, 2), 150)"
      " + picture.SampleCmpLevelZero(%X, float2(2, 2), 250) + picture.SampleCmpLevelZero(%X, float2(2, 2), 350))"
      ".xxxx";

const Kind kKinds[] = {
    {"Texture2D", "Texture2D", "%X.Load(int3(0, 0, 0))", Bound::Texture2D, false},
    {"SamplerState", "SamplerState", "picture.Sample(%X, float2(2, 2))", Bound::Texture2D, true, false,
        "Texture2D picture;\n"},
    {"SamplerComparisonState", "SamplerComparisonState", kComparisons, Bound::Texture2D, true, true,
        "Texture2D picture;\n"},
    {"Texture1D", "Texture1D", "%X.Load(int2(0, 0))", Bound::Texture1D, false},
    {"Texture1DArray", "Texture1DArray", "%X.Load(int3(0, 0, 0))", Bound::Texture1DArray, false},
    {"Texture2DArray", "Texture2DArray", "%X.Load(int4(0, 0, 0, 0))", Bound::Texture2DArray, false},
    {"Texture3D", "Texture3D", "%X.Load(int4(0, 0, 0, 0))", Bound::Texture3D, false},
    {"TextureCube", "TextureCube", "%X.SampleLevel(pick, float3(1, 0, 0), 0)", Bound::TextureCube, false, false,
        "SamplerState pick;\n"},
    {"TextureCubeArray", "TextureCubeArray", "%X.SampleLevel(pick, float4(0, 0, -1, 0), 0)",
        Bound::TextureCubeArray, false, false, "SamplerState pick;\n"},
    {"Buffer", "Buffer<float4>", "%X.Load(0)", Bound::None, false},
};

// How the layer holds the array until loops are unrolled: its elements
// apart (a global array of samplers, a call per element), or whole (an array
// of structures; for samplers, every array but a global one and the
// parameters given it).
enum class Kept { Apart, SamplersWhole, Whole };

// Where the array stands. `declarations` come first (%T the object type,
// %R(a[k]) a read of a[k]); `body` is main's, with %R(I) a read of the
// element at index I; `parameters` main's.
struct Place {
    const char* name;
    const char* declarations;
    const char* parameters;
    const char* prologue;   // main's first statements
    const char* element;    // the element at index %I
    const char* function;   // a function that reads, or "" when main reads
    const char* call;       // main's call of it
    const char* read = "";  // where a function of `declarations` reads: the float4 of element %I
    Kept kept = Kept::Apart;
    // Where the layer refuses a read it keeps whole: the text that begins
    // the line of the index, or of the global array given whole.
    const char* refusedAt = "r += (i + 1)";
};

const Place kPlaces[] = {
    {"Global", "%T objs[3];\n", "", "", "objs[%I]", "", ""},
    {"LocalCopy", "%T objs[3];\n", "", "    %T copy[3] = objs;\n", "copy[%I]", "", "", "", Kept::SamplersWhole,
        "    %T copy"},
    {"MemberArray", "struct S { %T a[3]; };\nS g;\n", "", "", "g.a[%I]", "", "", "", Kept::SamplersWhole},
    {"ArrayOfStructures", "struct S { %T a; };\nS g[3];\n", "", "", "g[%I].a", "", "", "", Kept::Whole},
    {"EntryParameterMemberArray", "struct S { %T a[3]; };\n", "S p", "", "p.a[%I]", "", "", "", Kept::SamplersWhole},
    {"EntryUniformParameter", "", "uniform %T objs[3]", "", "objs[%I]", "", "", "", Kept::SamplersWhole},
    {"EntryUniformParameterPassedOn", "", "uniform %T objs[3]", "", "a[%I]", "float4 f(%T a[3])", "f(objs)", "",
        Kept::SamplersWhole, "float4 main("},
    {"ParameterArray", "%T objs[3];\n", "", "", "a[%I]", "float4 f(%T a[3])", "f(objs)"},
    {"ParameterStructure", "struct S { %T a[3]; };\nS g;\n", "", "", "s.a[%I]", "float4 f(S s)", "f(g)", "",
        Kept::SamplersWhole},
    {"ParameterArrayOfStructures", "struct S { %T a; };\nS g[3];\n", "", "", "s[%I].a", "float4 f(S s[3])", "f(g)",
        "", Kept::Whole},
    {"PassedThroughTwoCalls", "%T objs[3];\nfloat4 f(%T a[3]);\nfloat4 h(%T b[3]) { return f(b); }\n", "", "",
        "a[%I]", "float4 f(%T a[3])", "h(objs)"},
    {"ParameterOfAPrototype", "%T objs[3];\nfloat4 f(%T a[3]);\n", "", "", "a[%I]", "float4 f(%T a[3])", "f(objs)"},
    {"IndexParameter", "%T objs[3];\nfloat4 at(%T a[3], int k) { return %R(a[k]); }\n", "", "", "", "", "",
        "at(objs, %I)"},
    {"IndexParameterOfAPassedArray", "%T objs[3];\nfloat4 at(%T a[3], int k) { return %R(a[k]); }\n", "", "", "",
        "float4 f(%T b[3])", "f(objs)", "at(b, %I)"},
    {"LocalCopyOfStructures", "struct S { %T a; };\nS g[3];\n", "", "    S copy[3] = g;\n", "copy[%I].a", "", "", "",
        Kept::Whole},
    {"ArrayOfStructuresWithValues", "struct S { float4 c; %T a; };\nS g[3];\n", "", "", "g[%I].a", "", "", "",
        Kept::Whole},
    {"MemberArrayOfStructures", "struct S { %T a; };\nstruct U { S s[3]; };\nU g;\n", "", "", "g.s[%I].a", "", "", "",
        Kept::Whole},
};

// How the index is written; `weights`: how many times each element is read
// (the loops' reads are weighted by i + 1). A loop counts i up from 0 (%V is
// the weighted read at the index).
struct Form {
    const char* name;
    const char* index;
    std::array<int, 3> weights;
    const char* loop = "";
    // Whether the layer unrolls the loop (it takes loops whose count the
    // counter's start, step and bound give) where it keeps the array whole
    // until then; where not, it refuses the read at its line.
    bool layerUnrolls = true;
};

constexpr const char* kForLoop = "    for (int i = 0; i < 3; ++i)\n        r += (i + 1) * %V;\n";

const Form kForms[] = {
    {"Literal", "2", {0, 0, 1}},
    {"ConstantExpression", "(3 - 1) * 1", {0, 0, 1}},
    {"StaticConst", "K", {0, 0, 1}},
    {"StaticConstExpression", "K * 2 - 2", {0, 0, 1}},
    {"StaticConstArrayElement", "order[K - 1]", {0, 0, 1}},
    {"StaticConstOfAFunction", "M", {0, 0, 1}},
    {"LocalOfAConstant", "j", {0, 0, 1}},
    {"LocalVectorComponents", "(int)v.y + (int)v.z", {0, 0, 1}},
    {"LoopCounter", "i", {1, 2, 3}, kForLoop},
    {"LoopCounterExpression", "K - i", {3, 2, 1}, kForLoop},
    {"LoopWithBreak", "i", {1, 2, 0},
        "    for (int i = 0; i < 3; ++i) {\n        if (i == 2)\n            break;\n        r += (i + 1) * %V;\n"
        "    }\n"},
    {"LoopWithContinue", "i", {1, 0, 3},
        "    for (int i = 0; i < 3; ++i) {\n        if (i == 1)\n            continue;\n        r += (i + 1) * %V;\n"
        "    }\n"},
    {"WhileLoop", "i", {1, 2, 3}, "    int i = 0;\n    while (i < 3) {\n        r += (i + 1) * %V;\n        ++i;\n    }\n"},
    {"DoWhileWithBreak", "i", {1, 2, 3},
        "    int i = 0;\n    do {\n        r += (i + 1) * %V;\n        if (++i == 3)\n            break;\n"
        "    } while (true);\n", false},
    {"WhileWithContinue", "i", {1, 0, 3},
        "    int i = -1;\n    while (i < 2) {\n        ++i;\n        if (i == 1)\n            continue;\n"
        "        r += (i + 1) * %V;\n    }\n"},
};

struct Row {
    std::string name;
    std::string source;
    Kind kind;
    float expected;
    int refusedLine = 0; // where the layer refuses the read: its line
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.name << "\n" << r.source; }

std::string withType(const std::string& text, const Kind& kind) { return replaced(text, "%T", kind.type); }

// `text` with each %R(x) (x without parentheses) the kind's read of x.
std::string withReads(std::string text, const Kind& kind)
{
    for (size_t at = text.find("%R("); at != std::string::npos; at = text.find("%R(", at)) {
        const size_t close = text.find(')', at);
        const std::string read = replaced(kind.read, "%X", text.substr(at + 3, close - at - 3));
        text.replace(at, close + 1 - at, read);
        at += read.size();
    }
    return text;
}

// The statements that compute `r` from the elements read.
std::string reads(const Kind& kind, const Place& place, const Form& form)
{
    const std::string read = *place.read ? replaced(place.read, "%I", form.index)
                                         : replaced(kind.read, "%X", replaced(place.element, "%I", form.index));
    if (*form.loop)
        return "    float4 r = 0;\n" + replaced(form.loop, "%V", read);
    return "    int j = 2;\n    float4 v = {0, 1, 1, 0};\n    float4 r = " + read + ";\n";
}

// The value each element reads: its texel, a sampler's border, the count
// of a comparison sampler's references that pass.
float elementValue(const Kind& kind, int k) { return kind.sampler && !kind.comparison ? border(k) : texel(k); }

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const Kind& kind : kKinds) {
        if (kind.bound == Bound::None)
            continue;
        for (const Place& place : kPlaces) {
            for (const Form& form : kForms) {
                float expected = 0;
                for (int k = 0; k < 3; ++k)
                    expected += float(form.weights[size_t(k)]) * elementValue(kind, k);
                std::string source = std::string("static const int K = 2;\nstatic const int order[3] = {0, 2, 1};\n"
                                     "static const int M = max(K, 1);\n")
                    + kind.others + withReads(withType(place.declarations, kind), kind);
                const std::string body = withType(place.prologue, kind) + reads(kind, place, form) + "    return r;\n";
                if (*place.function) {
                    source += withType(place.function, kind) + "\n{\n" + body + "}\n";
                    source += "float4 main(" + withType(place.parameters, kind) + ") : SV_Target { return "
                        + place.call + "; }\n";
                } else {
                    source += "float4 main(" + withType(place.parameters, kind) + ") : SV_Target\n{\n" + body + "}\n";
                }
                const bool whole = place.kept == Kept::Whole || (place.kept == Kept::SamplersWhole && kind.sampler);
                int refusedLine = 0;
                if (whole && !form.layerUnrolls) {
                    const std::string before = source.substr(0, source.find(withType(place.refusedAt, kind)));
                    refusedLine = 1 + int(std::count(before.begin(), before.end(), '\n'));
                }
                out.push_back({std::string(kind.name) + "_" + place.name + "_" + form.name, source, kind, expected,
                    refusedLine});
            }
        }
    }
    return out;
}

class ObjectArrayDrawTest : public DrawTest, public ::testing::WithParamInterface<Row> {
protected:
    // A 1x1 R32_FLOAT resource of the kind's dimension holding `v` (on every
    // face of a cube), and its view.
    void makeView(Bound bound, float v, Com<ID3D11Resource>& resource, Com<ID3D11ShaderResourceView>& view)
    {
        const float texels[6] = {v, v, v, v, v, v};
        const D3D11_SUBRESOURCE_DATA init[6] = {{texels, 4, 4}, {texels, 4, 4}, {texels, 4, 4}, {texels, 4, 4},
            {texels, 4, 4}, {texels, 4, 4}};
        const bool cube = bound == Bound::TextureCube || bound == Bound::TextureCubeArray;
        D3D11_SHADER_RESOURCE_VIEW_DESC d{};
        d.Format = DXGI_FORMAT_R32_FLOAT;
        if (bound == Bound::Texture1D || bound == Bound::Texture1DArray) {
            D3D11_TEXTURE1D_DESC desc{1, 1, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, 0};
            ID3D11Texture1D* texture = nullptr;
            ASSERT_EQ(device->CreateTexture1D(&desc, init, &texture), S_OK);
            resource = Com<ID3D11Resource>(texture);
        } else if (bound == Bound::Texture3D) {
            D3D11_TEXTURE3D_DESC desc{1, 1, 1, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, 0};
            ID3D11Texture3D* texture = nullptr;
            ASSERT_EQ(device->CreateTexture3D(&desc, init, &texture), S_OK);
            resource = Com<ID3D11Resource>(texture);
        } else {
            D3D11_TEXTURE2D_DESC desc{1, 1, 1, cube ? 6u : 1u, DXGI_FORMAT_R32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, cube ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u};
            ID3D11Texture2D* texture = nullptr;
            ASSERT_EQ(device->CreateTexture2D(&desc, init, &texture), S_OK);
            resource = Com<ID3D11Resource>(texture);
        }
        switch (bound) {
        case Bound::Texture1D: d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D, d.Texture1D = {0, 1}; break;
        case Bound::Texture1DArray:
            d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1DARRAY, d.Texture1DArray = {0, 1, 0, 1};
            break;
        case Bound::Texture2DArray:
            d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY, d.Texture2DArray = {0, 1, 0, 1};
            break;
        case Bound::Texture3D: d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D, d.Texture3D = {0, 1}; break;
        case Bound::TextureCube: d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE, d.TextureCube = {0, 1}; break;
        case Bound::TextureCubeArray:
            d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY, d.TextureCubeArray = {0, 1, 0, 1};
            break;
        default: d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D, d.Texture2D = {0, 1}; break;
        }
        ASSERT_EQ(device->CreateShaderResourceView(resource.get(), &d, view.out()), S_OK);
    }

    // Register tK holds K + 1; sampler sK samples points to a border of
    // 100 (K + 1), compared (LESS) for a comparison sampler.
    void bindObjects(const Kind& kind)
    {
        ID3D11ShaderResourceView* views[kRegisters];
        ID3D11SamplerState* samplers[kRegisters];
        for (int k = 0; k < kRegisters; ++k) {
            makeView(kind.bound, texel(k), resources_[k], views_[k]);
            const float b = border(k);
            D3D11_SAMPLER_DESC d{kind.comparison ? D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT
                                                 : D3D11_FILTER_MIN_MAG_MIP_POINT,
                D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER, 0, 1,
                kind.comparison ? D3D11_COMPARISON_LESS : D3D11_COMPARISON_NEVER, {b, b, b, b}, 0, 1000};
            ASSERT_EQ(device->CreateSamplerState(&d, samplers_[k].out()), S_OK);
            views[k] = views_[k].get();
            samplers[k] = samplers_[k].get();
        }
        context->PSSetShaderResources(0, kRegisters, views);
        context->PSSetSamplers(0, kRegisters, samplers);
    }

    Com<ID3D11Resource> resources_[kRegisters];
    Com<ID3D11ShaderResourceView> views_[kRegisters];
    Com<ID3D11SamplerState> samplers_[kRegisters];
};

TEST_P(ObjectArrayDrawTest, ReadsTheResourceAtTheElementsRegister)
{
    const Row& row = GetParam();
    if (row.refusedLine) {
        Compiled compiled = compileHlsl(row.source, "main", "ps_5_0");
        EXPECT_NE(compiled.result, S_OK);
        EXPECT_THAT(compiled.messages, ::testing::HasSubstr("test.hlsl(" + std::to_string(row.refusedLine) + ","));
        return;
    }
    bindObjects(row.kind);
    EXPECT_EQ(redAtCentre(row.source, 0), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ObjectArrayDrawTest, ::testing::ValuesIn(rows()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// An array that is no resource of the program, indexed by a value known
// only when the stage runs: the object read cannot be resolved. A global
// array of structures holding objects (or a structure's member array of
// them) indexed so is refused as Direct3D refuses an array of resources
// indexed at run time (X3512). (A local copy of a global array made whole
// reads the global, which the layer takes indexed at run time, and refuses
// as such: ResourceArrayIndexTest.)
constexpr const char* kNotAResource = "an array that is or holds textures, buffers or samplers and is not one of the "
                                      "program's resources (a local, a parameter or a copy) is indexed by a value that "
                                      "does not fold to a constant";
constexpr const char* kRuntimeIndex = "X3512: sampler array index must be a literal expression";

struct Refused {
    const char* name;
    const char* body; // main's, after the declarations of refusedRows (n from a constant buffer)
    const char* at;   // the message's place: the array at its index
    const char* array;
    const char* message;
    bool samplers;    // whether the row stands for arrays of samplers too
};

const Refused kRefused[] = {
    {"LocalAssignedElementByElement",
        "    %T copy[3];\n    copy[0] = objs[0];\n    copy[1] = objs[1];\n    copy[2] = objs[2];\n"
        "    return %R(copy[n]);\n",
        "(14,", "'copy'", kNotAResource, false},
    {"LocalArrayOfStructures",
        "    S s[3];\n    s[0].o = objs[0];\n    s[1].o = objs[1];\n    s[2].o = objs[2];\n    return %R(s[n].o);\n",
        "(14,", "'s'", kNotAResource, false},
    {"GlobalArrayOfStructures", "    return %R(g[n].o);\n", "(10,", "'g'", kRuntimeIndex, true},
    {"MemberArrayOfStructures", "    return %R(u.s[n].o);\n", "(10,", "'u.s'", kRuntimeIndex, true},
};

struct RefusedRow {
    std::string name;
    std::string source;
    std::string at;
    std::string array;
    std::string message;
};

void PrintTo(const RefusedRow& r, std::ostream* out) { *out << r.name << "\n" << r.source; }

std::vector<RefusedRow> refusedRows()
{
    std::vector<RefusedRow> out;
    for (const Kind& kind : kKinds) {
        for (const Refused& r : kRefused) {
            if (kind.sampler && !r.samplers)
                continue;
            std::string body = withType(r.body, kind);
            const size_t read = body.find("%R(");
            const size_t close = body.find(");\n", read);
            const std::string object = body.substr(read + 3, close - read - 3);
            body.replace(read, close + 1 - read, replaced(kind.read, "%X", object));
            std::string source = withType("%T objs[3];\nint n;\nstruct S { %T o; };\nS g[3];\nstruct U { S s[3]; };\n"
                                          "U u;\nTexture2D picture; SamplerState pick;\n",
                kind)
                + "float4 main() : SV_Target\n{\n" + body + "}\n";
            out.push_back({std::string(kind.name) + "_" + r.name, source, r.at, r.array, r.message});
        }
    }
    return out;
}

class ObjectArrayRefusalTest : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(ObjectArrayRefusalTest, IsRefusedAtTheIndex)
{
    const RefusedRow& row = GetParam();
    Compiled compiled = compileHlsl(row.source, "main", "ps_5_0");
    EXPECT_NE(compiled.result, S_OK) << row.source;
    EXPECT_THAT(compiled.messages, ::testing::HasSubstr("test.hlsl" + row.at)) << row.source;
    EXPECT_THAT(compiled.messages, ::testing::HasSubstr(row.array + ": " + row.message)) << row.source;
}

INSTANTIATE_TEST_SUITE_P(Rows, ObjectArrayRefusalTest, ::testing::ValuesIn(refusedRows()),
    [](const ::testing::TestParamInfo<RefusedRow>& info) { return info.param.name; });

} // namespace d3d11gl::test::object_arrays
