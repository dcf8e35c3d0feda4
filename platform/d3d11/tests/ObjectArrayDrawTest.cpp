// Arrays of objects, drawn: Direct3D resolves every texture, buffer and
// sampler a program reads to one of its resources while compiling. An
// element of an array of objects may be read wherever the array stands (a
// global, a local copy of it, a member array of a structure, an array of
// structures (of objects alone or beside values, global, copied to a local,
// a structure's member), a structure the entry point takes, a parameter of
// a function declared with a prototype or not, passed on through two calls)
// at any index that folds to a constant once functions are inlined and loops
// unrolled (a literal, a constant expression, a static const, an expression
// of it, an element of a static const array, a static const given by an
// intrinsic, a local's value, components of a local vector, a loop's counter
// and an expression of it: Direct3D unrolls a loop
// whose counter picks an object); each read gives the resource bound at the
// element's register. An array that is not one of the program's resources (a
// local copy, a local array of structures) indexed by a value known only
// when the stage runs is refused at the index.
//
// Registers: the array is the program's first resource of its class, so
// element k is at register k (tK or sK). Register tK holds a 1x1 resource of
// K + 1 in every component; sampler sK samples points with border
// addressing and a border of 100 * (K + 1), read outside [0, 1].

#include "platform/d3d11/tests/GlTestUtil.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

namespace d3d11gl::test::object_arrays {

constexpr int kRegisters = 4;

constexpr float texel(int k) { return float(k + 1); }
constexpr float border(int k) { return 100.0f * float(k + 1); }

// The resource bound at each t register for a kind of object; the layer
// has no buffer views, so arrays of buffers are only compiled (the refusals).
enum class Bound { Texture2D, Texture2DArray, None };

struct Kind {
    const char* name;
    const char* type;
    const char* read; // a float4 read of the object %X
    Bound bound;
    bool sampler;
};

const Kind kKinds[] = {
    {"Texture2D", "Texture2D", "%X.Load(int3(0, 0, 0))", Bound::Texture2D, false},
    {"SamplerState", "SamplerState", "picture.Sample(%X, float2(2, 2))", Bound::Texture2D, true},
    {"Texture2DArray", "Texture2DArray", "%X.Load(int4(0, 0, 0, 0))", Bound::Texture2DArray, false},
    {"Buffer", "Buffer<float4>", "%X.Load(0)", Bound::None, false},
};

// Where the array stands. `declarations` come first (%T the object type);
// `body` is main's, with %R(I) a read of the element at index I; `parameters`
// main's. %E: what the reads are made of.
struct Place {
    const char* name;
    const char* declarations;
    const char* parameters;
    const char* prologue;   // main's first statements
    const char* element;    // the element at index %I
    const char* function;   // a function that reads, or "" when main reads
    const char* call;       // main's call of it
};

const Place kPlaces[] = {
    {"Global", "%T objs[3];\n", "", "", "objs[%I]", "", ""},
    {"LocalCopy", "%T objs[3];\n", "", "    %T copy[3] = objs;\n", "copy[%I]", "", ""},
    {"MemberArray", "struct S { %T a[3]; };\nS g;\n", "", "", "g.a[%I]", "", ""},
    {"ArrayOfStructures", "struct S { %T a; };\nS g[3];\n", "", "", "g[%I].a", "", ""},
    {"EntryParameterMemberArray", "struct S { %T a[3]; };\n", "S p", "", "p.a[%I]", "", ""},
    {"ParameterArray", "%T objs[3];\n", "", "", "a[%I]", "float4 f(%T a[3])", "f(objs)"},
    {"ParameterStructure", "struct S { %T a[3]; };\nS g;\n", "", "", "s.a[%I]", "float4 f(S s)", "f(g)"},
    {"ParameterArrayOfStructures", "struct S { %T a; };\nS g[3];\n", "", "", "s[%I].a", "float4 f(S s[3])", "f(g)"},
    {"PassedThroughTwoCalls", "%T objs[3];\nfloat4 f(%T a[3]);\nfloat4 h(%T b[3]) { return f(b); }\n", "", "",
        "a[%I]", "float4 f(%T a[3])", "h(objs)"},
    {"ParameterOfAPrototype", "%T objs[3];\nfloat4 f(%T a[3]);\n", "", "", "a[%I]", "float4 f(%T a[3])", "f(objs)"},
    {"LocalCopyOfStructures", "struct S { %T a; };\nS g[3];\n", "", "    S copy[3] = g;\n", "copy[%I].a", "", ""},
    {"ArrayOfStructuresWithValues", "struct S { float4 c; %T a; };\nS g[3];\n", "", "", "g[%I].a", "", ""},
    {"MemberArrayOfStructures", "struct S { %T a; };\nstruct U { S s[3]; };\nU g;\n", "", "", "g.s[%I].a", "", ""},
};

// How the index is written; `loop`: the reads are summed over a loop's
// counter i from 0 to 2, each weighted by i + 1, the index reading element
// i (or 2 - i where `reversed`).
struct Form {
    const char* name;
    const char* index;
    int element;
    bool loop;
    bool reversed = false;
};

const Form kForms[] = {
    {"Literal", "2", 2, false},
    {"ConstantExpression", "(3 - 1) * 1", 2, false},
    {"StaticConst", "K", 2, false},
    {"StaticConstExpression", "K * 2 - 2", 2, false},
    {"StaticConstArrayElement", "order[K - 1]", 2, false},
    {"StaticConstOfAFunction", "M", 2, false},
    {"LocalOfAConstant", "j", 2, false},
    {"LocalVectorComponents", "(int)v.y + (int)v.z", 2, false},
    {"LoopCounter", "i", 0, true},
    {"LoopCounterExpression", "K - i", 0, true, true},
};

struct Row {
    std::string name;
    std::string source;
    Bound bound;
    float expected;
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.name << "\n" << r.source; }

std::string withType(const std::string& text, const Kind& kind) { return replaced(text, "%T", kind.type); }

// The statements that compute `r` from the elements read.
std::string reads(const Kind& kind, const Place& place, const Form& form)
{
    const std::string element = replaced(place.element, "%I", form.index);
    const std::string read = replaced(kind.read, "%X", element);
    if (form.loop)
        return "    float4 r = 0;\n    for (int i = 0; i < 3; ++i)\n        r += (i + 1) * " + read + ";\n";
    return "    int j = 2;\n    float4 v = {0, 1, 1, 0};\n    float4 r = " + read + ";\n";
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const Kind& kind : kKinds) {
        if (kind.bound == Bound::None)
            continue;
        for (const Place& place : kPlaces) {
            for (const Form& form : kForms) {
                auto value = [&](int k) { return kind.sampler ? border(k) : texel(k); };
                const float expected = !form.loop ? value(form.element)
                    : form.reversed               ? value(2) + 2 * value(1) + 3 * value(0)
                                                  : value(0) + 2 * value(1) + 3 * value(2);
                std::string source = "static const int K = 2;\nstatic const int order[3] = {0, 2, 1};\n"
                                     "static const int M = max(K, 1);\n"
                    + withType(place.declarations, kind);
                if (kind.sampler)
                    source += "Texture2D picture;\n";
                const std::string body = withType(place.prologue, kind) + reads(kind, place, form) + "    return r;\n";
                if (*place.function) {
                    source += withType(place.function, kind) + "\n{\n" + body + "}\n";
                    source += "float4 main(" + std::string(place.parameters) + ") : SV_Target { return "
                        + place.call + "; }\n";
                } else {
                    source += "float4 main(" + std::string(place.parameters) + ") : SV_Target\n{\n" + body + "}\n";
                }
                out.push_back(
                    {std::string(kind.name) + "_" + place.name + "_" + form.name, source, kind.bound, expected});
            }
        }
    }
    return out;
}

class ObjectArrayDrawTest : public DrawTest, public ::testing::WithParamInterface<Row> {
protected:
    void bindObjects(Bound bound)
    {
        ID3D11ShaderResourceView* views[kRegisters];
        ID3D11SamplerState* samplers[kRegisters];
        for (int k = 0; k < kRegisters; ++k) {
            const float v = texel(k);
            const float texels[4] = {v, v, v, v};
            D3D11_SUBRESOURCE_DATA init{texels, 16, 16};
            D3D11_TEXTURE2D_DESC desc{1, 1, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, 0};
            ASSERT_EQ(device->CreateTexture2D(&desc, &init, textures_[k].out()), S_OK);
            D3D11_SHADER_RESOURCE_VIEW_DESC view{};
            view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
            if (bound == Bound::Texture2DArray) {
                view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
                view.Texture2DArray = {0, 1, 0, 1};
            } else {
                view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
                view.Texture2D = {0, 1};
            }
            ASSERT_EQ(device->CreateShaderResourceView(textures_[k].get(), &view, views_[k].out()), S_OK);
            const float b = border(k);
            D3D11_SAMPLER_DESC d{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER,
                D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_BORDER, 0, 1, D3D11_COMPARISON_NEVER,
                {b, b, b, b}, 0, 1000};
            ASSERT_EQ(device->CreateSamplerState(&d, samplers_[k].out()), S_OK);
            views[k] = views_[k].get();
            samplers[k] = samplers_[k].get();
        }
        context->PSSetShaderResources(0, kRegisters, views);
        context->PSSetSamplers(0, kRegisters, samplers);
    }

    Com<ID3D11Texture2D> textures_[kRegisters];
    Com<ID3D11ShaderResourceView> views_[kRegisters];
    Com<ID3D11SamplerState> samplers_[kRegisters];
};

TEST_P(ObjectArrayDrawTest, ReadsTheResourceAtTheElementsRegister)
{
    const Row& row = GetParam();
    bindObjects(row.bound);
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
                                          "U u;\nTexture2D picture;\n",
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
