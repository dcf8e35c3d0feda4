#include "platform/d3d11/compiler/TypeSpelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using d3d11gl::hlslTypeSpelling;

struct SpellingCase {
    const char* name;
    const char* glslang;
    const char* hlsl; // null: no type glslang describes
};

// Descriptions as glslang 12 gives them in its messages.
const SpellingCase spellingCases[] = {
    {"Scalar", " temp float", "float"},
    {"Vector", " temp 4-component vector of float", "float4"},
    {"IntegerVector", " in 3-component vector of int", "int3"},
    {"Matrix", " temp 3X2 matrix of float", "float3x2"},
    {"ReducedPrecision", " temp mediump float", "min16float"},
    {"ArrayOfVectors", " temp 2-element array of 4-component vector of uint", "uint4[2]"},
    {"ArrayOfArrays", " const 2-element array of 3-element array of bool", "bool[2][3]"},
    {"Sampler", " uniform sampler", "SamplerState"},
    {"Texture", " uniform texture2D", "Texture2D"},
    {"ImageWithLayout", "layout( r32f) uniform image2D", "RWTexture2D"},
    {"UnnamedStructure", " temp structure{ temp 3-component vector of float p,  temp float q}",
        "struct { float3 p; float q; }"},
    {"NamedStructureInABuffer",
        "layout( row_major std430) buffer structure{ temp 3-component vector of float p,  temp 2-element array of "
        "float w}",
        "E"},
    {"NameOfAVariable", "x", nullptr},
    {"UnknownQualifier", " frobbed float", nullptr},
    {"OperatorInQuotes", "=", nullptr},
};

class TypeSpellingTest : public testing::TestWithParam<SpellingCase> {};

TEST_P(TypeSpellingTest, SpellsGlslangsDescriptionAsHlsl)
{
    auto namer = [](const std::vector<std::string>& members) {
        return members == std::vector<std::string>{"p", "w"} ? std::string("E") : std::string();
    };
    auto spelt = hlslTypeSpelling(GetParam().glslang, namer);
    if (GetParam().hlsl) {
        ASSERT_TRUE(spelt.has_value());
        EXPECT_EQ(*spelt, GetParam().hlsl);
    } else {
        EXPECT_FALSE(spelt.has_value()) << *spelt;
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptions, TypeSpellingTest, testing::ValuesIn(spellingCases),
    [](const testing::TestParamInfo<SpellingCase>& info) { return info.param.name; });

TEST(TypeSpellingTest, RespellsEveryQuotedTypeOfAMessage)
{
    EXPECT_EQ(d3d11gl::withHlslTypeNames(
                  "ERROR: p.hlsl:7: '=' :  cannot convert from ' temp 2-component vector of int' to ' temp float'\n"
                  "ERROR: p.hlsl:8: 'return' : type does not match the function's return type\n",
                  nullptr),
        "ERROR: p.hlsl:7: '=' :  cannot convert from 'int2' to 'float'\n"
        "ERROR: p.hlsl:8: 'return' : type does not match the function's return type\n");
}

} // namespace
