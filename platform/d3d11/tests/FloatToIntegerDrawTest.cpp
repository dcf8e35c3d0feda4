// Floats converted to int, uint and bool, drawn through the layer. Direct3D
// converts a float to uint as 0 for negatives and NaN, saturating at 2^32-1;
// to int as 0 for NaN, saturating at both ends; to bool as != 0. The table
// crosses values read at run time (NaN and infinities among them) with the
// target type.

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

} // namespace
