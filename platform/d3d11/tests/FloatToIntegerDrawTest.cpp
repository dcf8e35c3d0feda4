// Floats converted to int, uint and bool, drawn through the layer. Direct3D
// converts a float to uint as 0 for negatives and NaN, saturating at 2^32-1;
// to int as 0 for NaN, saturating at both ends; to bool as != 0; and a
// literal the compiler folds converts as the same value read at run time
// does. One table crosses values read at run time (NaN and infinities among
// them) with the target type; the other crosses float literals with the
// target type and the place the conversion stands (initializer, assignment,
// argument, return value, static const), each beside the run-time conversion
// of the value.

#include "platform/d3d11/tests/GlTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {

enum class IntegerType { Int, Uint, Bool };
constexpr IntegerType integerTypes[] = {IntegerType::Int, IntegerType::Uint, IntegerType::Bool};

const char* integerTypeName(IntegerType t)
{
    return t == IntegerType::Int ? "int" : t == IntegerType::Uint ? "uint" : "bool";
}

// The documented conversion, as the word the shader returns for it.
uint32_t documentedWord(float f, IntegerType t)
{
    switch (t) {
    case IntegerType::Bool:
        return f != 0.0f ? 1u : 0u;
    case IntegerType::Uint:
        if (std::isnan(f) || f <= 0.0f)
            return 0;
        return f >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(f);
    case IntegerType::Int:
        if (std::isnan(f))
            return 0;
        if (f >= 2147483648.0f)
            return uint32_t(INT32_MAX);
        if (f <= -2147483648.0f)
            return uint32_t(INT32_MIN);
        return uint32_t(int32_t(f));
    }
    return 0;
}

// `text` with each `name` replaced by `value`.
std::string withValue(std::string text, const std::string& name, const std::string& value)
{
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

// Values read at run time.
const float readValues[] = {std::bit_cast<float>(0x7FC00000u), std::bit_cast<float>(0x7F800000u),
    std::bit_cast<float>(0xFF800000u), 0.0f, -0.0f, 0.75f, -3.5f, 2147483520.0f, 3e9f, -3e9f, 4294967040.0f, 5e9f,
    1e20f, -1e20f};

struct ReadRow {
    float value;
    IntegerType type;
};

void PrintTo(const ReadRow& r, std::ostream* out) { *out << integerTypeName(r.type) << " of " << r.value; }

std::vector<ReadRow> readRows()
{
    std::vector<ReadRow> rows;
    for (float v : readValues)
        for (IntegerType t : integerTypes)
            rows.push_back({v, t});
    return rows;
}

class ReadFloatConversionTest : public DrawTest, public ::testing::WithParamInterface<ReadRow> {};

// By assignment, cast and constructor, of a scalar and of a vector's components.
TEST_P(ReadFloatConversionTest, ConvertsAsDocumented)
{
    const ReadRow& r = GetParam();
    const std::string source = withValue(R"(
cbuffer C : register(b0) { float4 v; };
uint4 main(float4 pos : SV_Position) : SV_Target
{
    TYPE assigned = v.x;
    TYPE2 pair = TYPE2(v.xy);
    return uint4((uint)assigned, (uint)(TYPE)v.x, (uint)pair.x, (uint)pair.y);
}
)",
        "TYPE", integerTypeName(r.type));
    Com<ID3D11PixelShader> p = ps(source.c_str());
    ASSERT_NE(p.get(), nullptr);
    const uint32_t buffer[4] = {word(r.value), word(r.value), 0, 0};
    const uint32_t expected = documentedWord(r.value, r.type);
    EXPECT_EQ(centreWords(p.get(), buffer), (std::array<uint32_t, 4>{expected, expected, expected, expected}));
}

INSTANTIATE_TEST_SUITE_P(Values, ReadFloatConversionTest, ::testing::ValuesIn(readRows()));

struct LiteralValue {
    const char* text; // as written in the shader
    float value;
};

const LiteralValue literalValues[] = {
    {"0.0", 0.0f},
    {"-0.0", -0.0f},
    {"0.75", 0.75f},
    {"-0.75", -0.75f},
    {"3.5", 3.5f},
    {"-3.5", -3.5f},
    {"2147483520.0", 2147483520.0f},
    {"-2147483648.0", -2147483648.0f},
    {"3e9", 3e9f},
    {"-3e9", -3e9f},
    {"4294967040.0", 4294967040.0f},
    {"5e9", 5e9f},
    {"1e20", 1e20f},
    {"-1e20", -1e20f},
};

struct LiteralRow {
    LiteralValue literal;
    IntegerType type;
};

void PrintTo(const LiteralRow& r, std::ostream* out) { *out << integerTypeName(r.type) << " of " << r.literal.text; }

std::vector<LiteralRow> literalRows()
{
    std::vector<LiteralRow> rows;
    for (const LiteralValue& v : literalValues)
        for (IntegerType t : integerTypes)
            rows.push_back({v, t});
    return rows;
}

class LiteralConversionTest : public DrawTest, public ::testing::WithParamInterface<LiteralRow> {};

TEST_P(LiteralConversionTest, ConvertsAsAtRunTimeInEveryPlace)
{
    const LiteralRow& r = GetParam();
    const std::string typed = withValue(R"(
cbuffer C : register(b0) { float v; };
static const TYPE k = LITERAL;
TYPE give() { return LITERAL; }
uint take(TYPE x) { return (uint)x; }
uint4 places(float4 pos : SV_Position) : SV_Target
{
    TYPE initialized = LITERAL;
    TYPE assigned;
    assigned = LITERAL;
    return uint4((uint)initialized, (uint)assigned, take(LITERAL), (uint)give());
}
uint4 more(float4 pos : SV_Position) : SV_Target
{
    TYPE read = v;
    return uint4((uint)k, (uint)read, 0, 0);
}
)",
        "TYPE", integerTypeName(r.type));
    const std::string source = withValue(typed, "LITERAL", r.literal.text);
    Com<ID3D11PixelShader> places = ps(source.c_str(), "places");
    Com<ID3D11PixelShader> more = ps(source.c_str(), "more");
    ASSERT_NE(places.get(), nullptr);
    ASSERT_NE(more.get(), nullptr);
    const uint32_t buffer[4] = {word(r.literal.value), 0, 0, 0};
    const uint32_t expected = documentedWord(r.literal.value, r.type);
    std::array<uint32_t, 4> got = centreWords(places.get(), buffer);
    EXPECT_EQ(got[0], expected) << "initializer";
    EXPECT_EQ(got[1], expected) << "assignment";
    EXPECT_EQ(got[2], expected) << "argument";
    EXPECT_EQ(got[3], expected) << "return value";
    got = centreWords(more.get(), buffer);
    EXPECT_EQ(got[0], expected) << "static const";
    EXPECT_EQ(got[1], expected) << "at run time";
}

INSTANTIATE_TEST_SUITE_P(Values, LiteralConversionTest, ::testing::ValuesIn(literalRows()));

} // namespace
