// Arrays of objects, drawn: Direct3D resolves every texture, buffer and
// sampler a program reads to one of its resources while compiling. An
// element of an array of objects may be read wherever the array stands (a
// global, a local copy of it, a member array of a structure, an array of
// structures, a structure the entry point takes, a parameter, passed on
// through two calls) at any index that folds to a constant once functions
// are inlined and loops unrolled (a literal, a constant expression, a static
// const and an expression of it, a local's value, components of a local
// vector, a loop's counter: Direct3D unrolls a loop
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
};

// How the index is written; `loop`: the reads are summed over a loop's
// counter i from 0 to 2, each weighted by i + 1.
struct Form {
    const char* name;
    const char* index;
    int element;
    bool loop;
};

const Form kForms[] = {
    {"Literal", "2", 2, false},
    {"ConstantExpression", "(3 - 1) * 1", 2, false},
    {"StaticConst", "K", 2, false},
    {"StaticConstExpression", "K * 2 - 2", 2, false},
    {"LocalOfAConstant", "j", 2, false},
    {"LocalVectorComponents", "(int)v.y + (int)v.z", 2, false},
    {"LoopCounter", "i", 0, true},
};

struct Row {
    std::string name;
    std::string source;
    Bound bound;
    float expected;
    const char* knownFault = nullptr; // why the layer does not draw the row yet
};

// The rows the layer does not draw yet, each a rule of its own.
const char* knownFault(const Kind& kind, const Place& place, const Form& form)
{
    if (std::string(place.name) == "ArrayOfStructures" && (form.loop || std::string(form.name).rfind("Local", 0) == 0))
        return "a global array of structures holding objects is flattened while parsing, which takes only an index "
               "that is a constant there";
    if (kind.sampler && std::string(place.name) == "LocalCopy")
        return "the source rewrite of sampler arrays takes no array of samplers copied whole";
    if (kind.sampler && std::string(place.name) == "PassedThroughTwoCalls")
        return "the source rewrite of sampler arrays rewrites no parameter of a declared prototype";
    return nullptr;
}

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
                const float expected =
                    form.loop ? value(0) + 2 * value(1) + 3 * value(2) : value(form.element);
                std::string source = "static const int K = 2;\n" + withType(place.declarations, kind);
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
                out.push_back({std::string(kind.name) + "_" + place.name + "_" + form.name, source, kind.bound,
                    expected, knownFault(kind, place, form)});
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
    if (row.knownFault)
        GTEST_SKIP() << "known fault: " << row.knownFault;
    bindObjects(row.bound);
    EXPECT_EQ(redAtCentre(row.source, 0), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ObjectArrayDrawTest, ::testing::ValuesIn(rows()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// An array that is no resource of the program, indexed by a value known
// only when the stage runs: the object read cannot be resolved. (A local
// copy of a global array made whole reads the global, which the layer takes
// indexed at run time; an element of an array of samplers chosen at run time
// as a call's argument is taken too, see SamplerArrays.h.)
struct Refused {
    const char* name;
    const char* body; // main's, after `%T objs[3]; int n;` (n from a constant buffer)
    const char* at;   // the message's place: the array at its index
    const char* array;
};

const Refused kRefused[] = {
    {"LocalAssignedElementByElement",
        "    %T copy[3];\n    copy[0] = objs[0];\n    copy[1] = objs[1];\n    copy[2] = objs[2];\n"
        "    return %R(copy[n]);\n",
        "(11,", "'copy'"},
    {"LocalArrayOfStructures",
        "    S s[3];\n    s[0].o = objs[0];\n    s[1].o = objs[1];\n    s[2].o = objs[2];\n    return %R(s[n].o);\n",
        "(11,", "'s'"},
};

struct RefusedRow {
    std::string name;
    std::string source;
    std::string at;
    std::string array;
};

void PrintTo(const RefusedRow& r, std::ostream* out) { *out << r.name << "\n" << r.source; }

std::vector<RefusedRow> refusedRows()
{
    std::vector<RefusedRow> out;
    for (const Kind& kind : kKinds) {
        if (kind.sampler)
            continue;
        for (const Refused& r : kRefused) {
            std::string body = withType(r.body, kind);
            const size_t read = body.find("%R(");
            const size_t close = body.find(");\n", read);
            const std::string object = body.substr(read + 3, close - read - 3);
            body.replace(read, close + 1 - read, replaced(kind.read, "%X", object));
            std::string source = withType("%T objs[3];\nint n;\nstruct S { %T o; };\nTexture2D picture;\n", kind)
                + "float4 main() : SV_Target\n{\n" + body + "}\n";
            out.push_back({std::string(kind.name) + "_" + r.name, source, r.at, r.array});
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
    EXPECT_THAT(compiled.messages, ::testing::HasSubstr(row.array + ": an array that is or holds textures"))
        << row.source;
    EXPECT_THAT(compiled.messages, ::testing::HasSubstr("does not fold to a constant")) << row.source;
}

INSTANTIATE_TEST_SUITE_P(Rows, ObjectArrayRefusalTest, ::testing::ValuesIn(refusedRows()),
    [](const ::testing::TestParamInfo<RefusedRow>& info) { return info.param.name; });

} // namespace d3d11gl::test::object_arrays
