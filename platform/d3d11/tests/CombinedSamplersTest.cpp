// Direct3D 9 style sampling under the backwards-compatibility flag, drawn:
// each sampler read by tex2D and its kind samples a texture register of its
// own, given before every other texture's in the order of first use. t0 is
// a 2x2 texture whose texel (x, y) holds x + 2y in every component; t1 to t5
// are 1x1 textures holding 10, 20, ... 50; every sampler register samples
// points. Then what stays refused, with its message. Structures of objects
// filled from flat lists draw with the same textures.

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <ostream>
#include <string>

using namespace d3d11gl::test;

namespace {

constexpr UINT kBackwardsCompatible = D3DCOMPILE_DEBUG | D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY;

struct SamplingCase {
    const char* name;
    const char* source; // a pixel stage, entry point main
    float expected;     // the red component drawn
    UINT flags = kBackwardsCompatible;
};

void PrintTo(const SamplingCase& c, std::ostream* out) { *out << c.name; }

const SamplingCase kSamplingCases[] = {
    // A sampler member of a global structure is a sampler of its own: its
    // texture comes before the structure's textures, in the order of first
    // sampling among the other samplers.
    {"MemberOfANamedStructure", R"(
struct S { Texture2D t; sampler s; };
S v;
float4 main() : SV_Target { return 100 * v.t.Sample(v.s, float2(0.5, 0.5)) + tex2D(v.s, float2(0.75, 0.25)); }
)",
        1001},
    {"MemberOfAStructureDefinedWithItsVariable", R"(
struct { Texture2D t; sampler s; } v;
float4 main() : SV_Target { return 100 * v.t.Sample(v.s, float2(0.5, 0.5)) + tex2D(v.s, float2(0.25, 0.75)); }
)",
        1002},
    {"MembersInTheOrderOfFirstUse", R"(
struct S { sampler2D a; sampler b; };
S v;
float4 main() : SV_Target { return 10 * tex2D(v.b, float2(0.75, 0.75)) + tex2D(v.a, float2(0.5, 0.5)); }
)",
        40},
    {"MemberBesideAGlobalSampler", R"(
sampler g;
struct S { sampler s; };
S v;
float4 main() : SV_Target { return 10 * tex2D(v.s, float2(0.25, 0.75)) + tex2D(g, float2(0.5, 0.5)); }
)",
        30},
    {"MemberReadByTex2DlodAndTex1D", R"(
struct S { sampler s; };
S v;
float4 main() : SV_Target { return 10 * tex2Dlod(v.s, float4(0.75, 0.75, 0, 0)) + tex1D(v.s, 0.75); }
)",
        31},
    {"OneSamplerSamplesT0", R"(
sampler s;
float4 main() : SV_Target { return tex2D(s, float2(0.75, 0.25)); }
)",
        1},
    {"CombinedSamplersComeBeforeOtherTextures", R"(
Texture2D a;
sampler s;
float4 main() : SV_Target { return 100 * a.Sample(s, float2(0.5, 0.5)) + tex2D(s, float2(0.75, 0.75)); }
)",
        1003},
    {"RegistersInTheOrderOfFirstUse", R"(
sampler p;
sampler q;
sampler r;
float4 main() : SV_Target
{
    return 100 * tex2D(r, float2(0.25, 0.75)) + 10 * tex2D(p, float2(0.5, 0.5)) + tex2D(q, float2(0.5, 0.5));
}
)",
        320},
    {"AnArrayTakesRegistersUpToItsLastElementSampled", R"(
sampler a[3];
sampler b;
Texture2D t;
float4 main() : SV_Target
{
    return 1000 * tex2D(a[1], float2(0.5, 0.5)) + 100 * tex2D(b, float2(0.5, 0.5)) + t.Sample(b, float2(0.5, 0.5));
}
)",
        12030},
    {"Tex1DAndTex2DOfOneArraySampleA2DTexture", R"(
sampler a[2];
float4 main() : SV_Target { return 10 * tex2D(a[0], float2(0.75, 0.75)) + tex1D(a[1], 0.5); }
)",
        40},
    {"Tex2DlodSamplesTheLevelAtW", R"(
sampler2D s;
float4 main() : SV_Target { return tex2Dlod(s, float4(0.25, 0.75, 0, 0)); }
)",
        2},
    {"Tex2DprojDividesByW", R"(
sampler s;
float4 main() : SV_Target { return tex2Dproj(s, float4(1.5, 0.5, 0, 2)); }
)",
        1},
    {"Tex2DbiasSamplesAtXY", R"(
sampler s;
float4 main() : SV_Target { return tex2Dbias(s, float4(0.75, 0.75, 0, 0)); }
)",
        3},
    {"Tex2DgradAndTex2DOfFourArguments", R"(
sampler s;
float4 main() : SV_Target
{
    return 10 * tex2Dgrad(s, float2(0.25, 0.75), float2(0, 0), float2(0, 0))
        + tex2D(s, float2(0.75, 0.25), float2(0, 0), float2(0, 0));
}
)",
        21},
    {"SamplerStateInitializerIsIgnored", R"(
sampler2D s = sampler_state { MipFilter = LINEAR; Texture = NULL; };
float4 main() : SV_Target { return tex2D(s, float2(0.75, 0.75)); }
)",
        3},
    {"SamplerStatesOfAnArray", R"(
sampler a[2] = { sampler_state { MipFilter = LINEAR; }, sampler_state { MipFilter = POINT; } };
float4 main() : SV_Target { return tex2D(a[1], float2(0.5, 0.5)); }
)",
        10},
    {"LocalCopyOfASampler", R"(
sampler s;
float4 main() : SV_Target
{
    sampler c = s;
    return tex2D(c, float2(0.25, 0.75));
}
)",
        2},
    {"NumericDefaultValuesHoldingASamplerStateAreDropped", R"(
float4 f = { sampler_state { MipFilter = LINEAR; }, 1, 2, 3 };
sampler s;
float4 main() : SV_Target { return tex2D(s, float2(0.75, 0.25)) + f; }
)",
        1},
    // A `sampler` array with the texture methods, without the flag: one
    // sampler per element, as SamplerState arrays.
    {"SamplerArrayOfTheKeywordSampler", R"(
sampler s[2];
Texture2D t;
float4 main() : SV_Target { return t.Sample(s[1], float2(0.75, 0.75)); }
)",
        3, D3DCOMPILE_DEBUG},
};

// Structures holding objects, filled from a flat list: each object member
// takes one object value, whole; a local array of textures from a list.
const SamplingCase kObjectCases[] = {
    {"TexturesOfAStructureFromAFlatList", R"(
Texture2D tex;
struct S { float2 a; Texture2D b; Texture2D c; float4 d; };
float4 main() : SV_Target
{
    S s = {1, 2, tex, tex, 3, 4, 5, 6};
    return s.b.Load(int3(1, 0, 0)) + 10 * s.c.Load(int3(1, 1, 0)) + s.d + 100 * s.a.y;
}
)",
        234, D3DCOMPILE_DEBUG},
    {"SamplerAndTextureOfAStructureFromAFlatList", R"(
Texture2D a;
Texture2D b;
SamplerState sam;
struct S { float2 f; SamplerState s; Texture2D t; };
float4 main() : SV_Target
{
    S v = {2, 3, sam, b};
    return v.t.Sample(v.s, float2(0.5, 0.5)) * v.f.x * v.f.y + 100 * a.Load(int3(1, 1, 0));
}
)",
        360, D3DCOMPILE_DEBUG},
    {"LocalArrayOfTexturesFromAList", R"(
Texture2D a;
Texture2D b;
float4 main() : SV_Target
{
    Texture2D q[2] = {b, a};
    return 10 * q[0].Load(int3(0, 0, 0)) + q[1].Load(int3(1, 1, 0));
}
)",
        103, D3DCOMPILE_DEBUG},
};

class CombinedSamplersTest : public DrawTest, public ::testing::WithParamInterface<SamplingCase> {
protected:
    void bindTexturesAndSamplers()
    {
        for (int k = 0; k < 6; ++k) {
            const UINT size = k == 0 ? 2 : 1;
            std::vector<float> texels;
            for (UINT i = 0; i < size * size; ++i)
                for (int c = 0; c < 4; ++c)
                    texels.push_back(k == 0 ? float(i) : float(10 * k));
            D3D11_TEXTURE2D_DESC desc{size, size, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_IMMUTABLE,
                D3D11_BIND_SHADER_RESOURCE, 0, 0};
            D3D11_SUBRESOURCE_DATA init{texels.data(), size * 16, 0};
            ASSERT_EQ(device->CreateTexture2D(&desc, &init, textures[k].out()), S_OK);
            ASSERT_EQ(device->CreateShaderResourceView(textures[k].get(), nullptr, views[k].out()), S_OK);
        }
        sampler = pointSampler();
        ID3D11ShaderResourceView* bound[6];
        ID3D11SamplerState* samplers[6];
        for (int k = 0; k < 6; ++k) {
            bound[k] = views[k].get();
            samplers[k] = sampler.get();
        }
        context->PSSetShaderResources(0, 6, bound);
        context->PSSetSamplers(0, 6, samplers);
    }

    // The red component drawn at the centre of a 4x4 float target.
    float draw(const SamplingCase& c) { return redAtCentre(c.source, c.flags); }

    Com<ID3D11Texture2D> textures[6];
    Com<ID3D11ShaderResourceView> views[6];
    Com<ID3D11SamplerState> sampler;
};

TEST_P(CombinedSamplersTest, SamplesTheTextureOfItsRegister)
{
    bindTexturesAndSamplers();
    EXPECT_EQ(draw(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Direct3D9Style, CombinedSamplersTest, ::testing::ValuesIn(kSamplingCases),
    [](const ::testing::TestParamInfo<SamplingCase>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(ObjectInitializers, CombinedSamplersTest, ::testing::ValuesIn(kObjectCases),
    [](const ::testing::TestParamInfo<SamplingCase>& info) { return std::string(info.param.name); });

// Reflection lists each combined sampler's texture under the sampler's name,
// at its register.
// The textures a compiled program's reflection lists, as "name t<first> x<count>",
// sorted; empty with a test failure when the program cannot be reflected.
std::vector<std::string> textureBindings(const Compiled& c)
{
    std::vector<std::string> textures;
    for (const BoundResource& r : boundResources(c))
        if (r.type == D3D_SIT_TEXTURE)
            textures.push_back(r.name + " t" + std::to_string(r.bindPoint) + " x" + std::to_string(r.bindCount));
    std::sort(textures.begin(), textures.end());
    return textures;
}

TEST(CombinedSamplersReflectionTest, ListsTheTextureOfEachSamplerUnderItsName)
{
    Compiled c = compileHlsl(R"(
Texture2D a;
sampler2D s;
sampler q[2];
float4 main() : SV_Target { return a.Sample(s, float2(0, 0)) + tex2D(q[1], float2(0, 0)) + tex2D(s, float2(0, 0)); }
)",
        "main", "ps_5_0", "test.hlsl", nullptr, kBackwardsCompatible);
    ASSERT_EQ(c.result, S_OK) << c.messages;
    const std::vector<std::string> textures = textureBindings(c);
    EXPECT_EQ(textures, (std::vector<std::string>{"a t3 x1", "q t0 x2", "s t2 x1"}));
}

// The texture registers of combined samplers, as a table: three samplers
// p, q and r, each a sampler or an array of three whose element 0 or 2 is
// sampled, sampled in declaration order or the reverse, beside a texture
// declared before them and a texture at a register of its own. Direct3D's
// rule, which the reference below computes: the textures of combined
// samplers come first, those that bind the most registers (an array up to
// its last element sampled) before those that bind fewer, equal counts in
// the order of the samplers' first sampling; then the other textures in
// declaration order; each takes the lowest range free of the registers
// given in the program and of those taken before it.
struct CombinedRegisterRow {
    int elements[3]; // 0: a sampler; else the index of the array element sampled
    bool reversed;   // sampled r, q, p
    bool given;      // a texture at register(t1)
};

std::string combinedRowName(const CombinedRegisterRow& r)
{
    std::string name;
    for (int k = 0; k < 3; ++k)
        name += std::string(1, "pqr"[k]) + (r.elements[k] == 0 ? "One" : "Element" + std::to_string(r.elements[k] - 1));
    return name + (r.reversed ? "Reversed" : "") + (r.given ? "BesideT1" : "");
}

void PrintTo(const CombinedRegisterRow& r, std::ostream* out) { *out << combinedRowName(r); }

std::vector<CombinedRegisterRow> combinedRegisterRows()
{
    std::vector<CombinedRegisterRow> rows;
    for (int p : {0, 1, 3})
        for (int q : {0, 1, 3})
            for (int r : {0, 1, 3})
                for (bool reversed : {false, true})
                    rows.push_back({{p, q, r}, reversed, p == 3 && !reversed});
    return rows;
}

class CombinedSamplerRegisterTest : public ::testing::TestWithParam<CombinedRegisterRow> {};

TEST_P(CombinedSamplerRegisterTest, GivesTheMostRegistersFirstThenFirstSampled)
{
    const CombinedRegisterRow& row = GetParam();
    std::string source = "Texture2D plain;\n";
    if (row.given)
        source += "Texture2D fixed : register(t1);\n";
    std::string body;
    for (int k = 0; k < 3; ++k) {
        const std::string name(1, "pqr"[k]);
        source += "sampler " + name + (row.elements[k] ? "[3]" : "") + ";\n";
    }
    for (int n = 0; n < 3; ++n) {
        const int k = row.reversed ? 2 - n : n;
        const std::string name(1, "pqr"[k]);
        body += " + tex2D(" + name + (row.elements[k] ? "[" + std::to_string(row.elements[k] - 1) + "]" : "")
            + ", float2(0, 0))";
    }
    source += "float4 main() : SV_Target { return plain.Load(int3(0, 0, 0))" + std::string(row.given ? " + fixed.Load(int3(0, 0, 0))" : "")
        + body + "; }\n";

    // The reference.
    struct Bound {
        std::string name;
        int count;
        int firstUse;
    };
    std::vector<Bound> order;
    for (int k = 0; k < 3; ++k)
        order.push_back({std::string(1, "pqr"[k]), row.elements[k] ? row.elements[k] : 1, row.reversed ? 2 - k : k});
    std::stable_sort(order.begin(), order.end(), [](const Bound& a, const Bound& b) {
        return a.count != b.count ? a.count > b.count : a.firstUse < b.firstUse;
    });
    order.push_back({"plain", 1, 3});
    std::vector<std::string> expected;
    std::vector<bool> taken(16, false);
    if (row.given) {
        taken[1] = true;
        expected.push_back("fixed t1 x1");
    }
    for (const Bound& b : order) {
        int first = 0;
        while (std::any_of(taken.begin() + first, taken.begin() + first + b.count, [](bool t) { return t; }))
            ++first;
        std::fill(taken.begin() + first, taken.begin() + first + b.count, true);
        expected.push_back(b.name + " t" + std::to_string(first) + " x" + std::to_string(b.count));
    }
    std::sort(expected.begin(), expected.end());

    Compiled c = compileHlsl(source, "main", "ps_5_0", "test.hlsl", nullptr, kBackwardsCompatible);
    ASSERT_EQ(c.result, S_OK) << c.messages << source;
    const std::vector<std::string> textures = textureBindings(c);
    EXPECT_EQ(textures, expected) << source;
}

INSTANTIATE_TEST_SUITE_P(Direct3D9Style, CombinedSamplerRegisterTest, ::testing::ValuesIn(combinedRegisterRows()),
    [](const ::testing::TestParamInfo<CombinedRegisterRow>& info) { return combinedRowName(info.param); });

struct RefusedCase {
    const char* name;
    const char* source; // a pixel stage, entry point main
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

const RefusedCase kRefused[] = {
    {"Sampler2DReadByTex3D", "sampler2D s;\nfloat4 main() : SV_Target { return tex3D(s, float3(0, 0, 0)); }",
        "(2,36): error X3013: 'tex3D': no matching 2 parameter intrinsic function"},
    {"OneSamplerReadAsTwoDimensions",
        "sampler s;\nfloat4 main() : SV_Target { return tex2D(s, float2(0, 0)) + texCUBE(s, float3(0, 0, 1)); }",
        "(2,61): error X4556: 'texCUBE': sampler 's' is sampled as textures of different dimensions"},
    {"ArrayElementsReadAsTwoDimensions",
        "sampler s[2];\nfloat4 main() : SV_Target { return tex2D(s[0], float2(0, 0)) + tex3D(s[1], float3(0, 0, 0)); }",
        "'tex3D': sampler 's' is sampled as textures of different dimensions"},
    {"FewerSamplerStatesThanSamplers",
        "sampler s[2] = { sampler_state { MipFilter = LINEAR; }, };\nfloat4 main() : SV_Target { return 0; }",
        "(1,16): error X3017: 's': 1 sampler states for 2 samplers"},
    {"SamplerStateInAFunction",
        "float4 main() : SV_Target\n{\n    sampler2D s = sampler_state { MipFilter = LINEAR; };\n    return 0;\n}",
        "(3,19): error X3000: syntax error: unexpected token 'sampler_state'"},
    {"StateBlockAndSamplerState", "sampler s {} = sampler_state {};\nfloat4 main() : SV_Target { return 0; }",
        "(1,14): error X3000: syntax error: unexpected token '='"},
    {"SamplerStateAddedTo", "sampler s = 1 + sampler_state {};\nfloat4 main() : SV_Target { return 0; }",
        "unexpected token 'sampler_state'"},
    {"SamplerParameter",
        "float4 f(sampler p) { return tex2D(p, float2(0, 0)); }\nfloat4 main() : SV_Target { return f(0); }",
        "'tex2D': Direct3D 9 style sampling of a sampler that is not a global sampler"},
};

class CombinedSamplersRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CombinedSamplersRefusedTest, IsRefusedWithItsMessage)
{
    const RefusedCase& c = GetParam();
    Compiled compiled = compileHlsl(c.source, "main", "ps_5_0", "test.hlsl", nullptr, kBackwardsCompatible);
    EXPECT_TRUE(FAILED(compiled.result));
    EXPECT_THAT(compiled.messages, ::testing::HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(Direct3D9Style, CombinedSamplersRefusedTest, ::testing::ValuesIn(kRefused),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
