// A declaration given registers of several classes takes one register of
// each class, as one table over what is declared (a structure of objects of
// two classes, a texture, a sampler), the order of its register clauses and
// the members the entry point reads, reflected and drawn.
//
// The reference, from Direct3D's documentation of register(): a register
// names its class (t, s, u) and its number; the objects of a declaration
// take the register of their own class, the others given to it bind
// nothing of theirs; the members of a structure of each class are bound
// from its register of that class, and a register given is reserved
// whether its members are read or not. The other resources the entry point
// reads take the lowest free register of their class.
//
// At draw time the texture at t<k> holds 100 (k + 1) and the sampler at
// s<k> samples outside the texture to its border colour, 1000 (k + 1). The
// subject's registers are t3, s2 and u3; `other` (t0) and `near` (s0) are
// given, `zt` and `zs` take the lowest free ones: t1 (400 from t3 would be
// the subject's) and s1.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace d3d11gl::test::register_per_class {

// One object class as a member or a variable: its declaration, register,
// its read (O is the object) and the value read at draw time.
struct ObjectClass {
    char registerClass;
    const char* declaration; // of O
    const char* given;       // its register
    UINT bindPoint;
    const char* read;
    float value; // 0 where not drawn
};

const ObjectClass texture{'t', "Texture2D O;", "t3", 3, "O.Load(int3(0, 0, 0)).x", 400};
const ObjectClass sampler{'s', "SamplerState O;", "s2", 2, "other.Sample(O, float2(-2, -2)).x", 3000};
const ObjectClass view{'u', "RWTexture2D<float> O;", "u3", 3, "O[int2(0, 0)]", 0};

struct Row {
    std::string name;
    std::string source;
    std::map<std::string, UINT> listed; // name -> bind point
    std::array<float, 4> drawn;         // all zero where not drawn
    bool draws;
};

void PrintTo(const Row& r, std::ostream* out) { *out << r.name; }

std::string program(const std::string& declarations, const std::string& value)
{
    return "Texture2D other : register(t0);\nSamplerState near : register(s0);\n" + declarations
        + "Texture2D zt;\nSamplerState zs;\nfloat4 main() : SV_Target\n{\n    return float4(" + value
        + ", zt.Load(int3(0, 0, 0)).x, other.Sample(zs, float2(-2, -2)).x, 0);\n}\n";
}

Row baseRow(std::string name, const std::string& declarations, const std::string& value)
{
    return Row{std::move(name), program(declarations, value), {{"other", 0}, {"zt", 1}, {"zs", 1}}, {0, 200, 2000, 0},
        true};
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    const std::pair<ObjectClass, ObjectClass> pairs[] = {{texture, sampler}, {texture, view}, {sampler, view}};
    for (const auto& [a, b] : pairs) {
        const std::string members = replaced(a.declaration, "O", "a") + " " + replaced(b.declaration, "O", "b");
        for (bool reversed : {false, true}) {
            const ObjectClass& first = reversed ? b : a;
            const ObjectClass& second = reversed ? a : b;
            const std::string clauses = std::string(" : register(") + first.given + ") : register(" + second.given + ")";
            // Which members the entry point reads: a, b, or both.
            for (int reads : {1, 2, 3}) {
                std::string value = "0";
                float drawn = 0;
                std::map<std::string, UINT> listed;
                for (const auto& [member, object, bit] : {std::tuple{"ap.a", a, 1}, std::tuple{"ap.b", b, 2}}) {
                    if ((reads & bit) == 0)
                        continue;
                    value += " + " + replaced(object.read, "O", member);
                    drawn += object.value;
                    listed[member] = object.bindPoint;
                }
                Row row = baseRow(std::string("Structure_") + a.registerClass + b.registerClass + (reversed ? "_Reversed" : "")
                        + (reads == 1 ? "_ReadsFirst" : reads == 2 ? "_ReadsSecond" : "_ReadsBoth"),
                    "struct A { " + members + " } ap" + clauses + ";\n", value);
                row.listed.insert(listed.begin(), listed.end());
                row.drawn[0] = drawn;
                row.draws = a.registerClass != 'u' && b.registerClass != 'u';
                out.push_back(std::move(row));
            }
        }
    }
    // A texture or a sampler takes the register of its class, whichever
    // clause comes last.
    for (const ObjectClass& object : {texture, sampler}) {
        const ObjectClass& other = object.registerClass == 't' ? sampler : texture;
        for (bool reversed : {false, true}) {
            const std::string clauses = std::string(" : register(") + (reversed ? other.given : object.given)
                + ") : register(" + (reversed ? object.given : other.given) + ")";
            Row row = baseRow(std::string("Single_") + object.registerClass + (reversed ? "_Reversed" : ""),
                replaced(object.declaration, "O", "w").insert(std::string(object.declaration).size() - 1, clauses) + "\n",
                replaced(object.read, "O", "w"));
            row.listed["w"] = object.bindPoint;
            row.drawn[0] = object.value;
            out.push_back(std::move(row));
        }
    }
    return out;
}

class RegisterPerClassTest : public DrawTest, public ::testing::WithParamInterface<Row> {};

TEST_P(RegisterPerClassTest, TakesTheRegisterOfEachClass)
{
    const Row& row = GetParam();
    Compiled c = compileHlsl(row.source, "main", "ps_5_0", "classes.hlsl", nullptr, 0);
    ASSERT_EQ(c.result, S_OK) << row.source << c.messages;
    std::map<std::string, UINT> listed;
    for (const BoundResource& r : boundResources(c))
        listed[r.name] = r.bindPoint;
    EXPECT_EQ(listed, row.listed) << row.source;
    if (!row.draws)
        return;
    std::array<Com<ID3D11ShaderResourceView>, 4> views;
    std::array<Com<ID3D11SamplerState>, 3> samplers;
    bindNumberedObjects(views, samplers, false);
    Com<ID3D11PixelShader> p;
    ASSERT_EQ(device->CreatePixelShader(c.data(), c.size(), nullptr, p.out()), S_OK);
    Target t = floatTarget(-5);
    fullScreen(p.get());
    EXPECT_EQ(centre(t), row.drawn) << row.source;
}

INSTANTIATE_TEST_SUITE_P(Declarations, RegisterPerClassTest, ::testing::ValuesIn(rows()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace d3d11gl::test::register_per_class
