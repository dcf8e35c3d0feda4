#include "zarn/ReflectedValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Code = ShaderConstantType;

std::span<const std::byte> asBytes(const std::vector<uint8_t>& bytes) { return std::as_bytes(std::span(bytes)); }

// Register bytes of 32-bit words, each word given.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

std::vector<uint8_t> floatsAt(size_t size, std::initializer_list<std::pair<size_t, float>> placed) {
    std::vector<uint8_t> out(size, 0);
    for (auto [offset, value] : placed) {
        std::memcpy(out.data() + offset, &value, 4);
    }
    return out;
}

std::vector<float> floatsOf(const ShaderConstant& value) {
    std::vector<float> out(value.byteSize() / 4);
    std::memcpy(out.data(), value.data(), value.byteSize());
    return out;
}

bool onHeap(const ShaderConstant& value) {
    const auto* self = reinterpret_cast<const unsigned char*>(&value);
    const auto* data = static_cast<const unsigned char*>(value.data());
    return data < self || data >= self + sizeof value;
}

// Value bytes of one element and the distance between elements in the
// register bytes, for every type code.
struct Layout {
    Code code;
    uint32_t valueBytes;
    uint32_t stride;
};

const Layout layouts[] = {
    {Code::Bool, 1, 16}, {Code::Bool2, 2, 16}, {Code::Bool3, 3, 16}, {Code::Bool4, 4, 16},
    {Code::Int, 4, 16}, {Code::Int2, 8, 16}, {Code::Int3, 12, 16}, {Code::Int4, 16, 16},
    {Code::Uint, 4, 16}, {Code::Uint2, 8, 16}, {Code::Uint3, 12, 16}, {Code::Uint4, 16, 16},
    {Code::Float, 4, 16}, {Code::Float2, 8, 16}, {Code::Float3, 12, 16}, {Code::Float4, 16, 16},
    {Code::Double, 8, 16}, {Code::Double2, 16, 16}, {Code::Double3, 24, 32}, {Code::Double4, 32, 32},
    {Code::Float2x2, 16, 32}, {Code::Float3x2, 24, 32}, {Code::Float4x2, 32, 32},
    {Code::Float2x3, 24, 48}, {Code::Float3x3, 36, 48}, {Code::Float4x3, 48, 48},
    {Code::Float2x4, 32, 64}, {Code::Float3x4, 48, 64}, {Code::Float4x4, 64, 64},
    {Code::Double2x2, 32, 64}, {Code::Double3x2, 48, 64}, {Code::Double4x2, 64, 64},
    {Code::Double2x3, 48, 96}, {Code::Double3x3, 72, 96}, {Code::Double4x3, 96, 96},
    {Code::Double2x4, 64, 128}, {Code::Double3x4, 96, 128}, {Code::Double4x4, 128, 128},
};
static_assert(std::size(layouts) == kShaderConstantTypeCount);

class ReflectedValuesLayoutTest : public testing::TestWithParam<Layout> {};

// Two elements of distinct register words: the value has both, packed, and
// the second starts with the word at the element stride.
TEST_P(ReflectedValuesLayoutTest, ReadsSecondElementAtItsStride) {
    const Layout& row = GetParam();
    std::vector<uint8_t> registers(2 * row.stride);
    for (size_t i = 0; i < registers.size(); i += 4) {
        const uint32_t word = uint32_t(i / 4 + 1) * 0x01010101u;
        std::memcpy(registers.data() + i, &word, 4);
    }
    ShaderConstant value = shaderConstantFromDefault(row.code, asBytes(registers), 2);
    ASSERT_EQ(value.type(), row.code);
    ASSERT_EQ(value.count(), 2u);
    ASSERT_EQ(value.byteSize(), 2u * row.valueBytes);
    const auto* second = static_cast<const uint8_t*>(value.data()) + row.valueBytes;
    if (row.code <= Code::Bool4) {
        EXPECT_EQ(second[0], 1);
    } else {
        const size_t componentBytes = shaderConstantTypeInfo(row.code)->component == ShaderConstantComponent::Double ? 8 : 4;
        EXPECT_EQ(std::memcmp(second, registers.data() + row.stride, componentBytes), 0);
    }
}

// The whole default cut short: what is missing reads as zero, nothing is read
// past the bytes given (the copy is its own allocation).
TEST_P(ReflectedValuesLayoutTest, ShortDefaultReadsZerosBeyondItsEnd) {
    const Layout& row = GetParam();
    std::vector<uint8_t> registers(3, 0xFF);
    ShaderConstant value = shaderConstantFromDefault(row.code, asBytes(registers), 3);
    ASSERT_EQ(value.byteSize(), 3u * row.valueBytes);
    const auto* bytes = static_cast<const uint8_t*>(value.data());
    for (size_t i = row.valueBytes; i < value.byteSize(); ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCode, ReflectedValuesLayoutTest, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<Layout>& info) { return hlslTypeName(info.param.code); });

TEST(ReflectedValuesTest, ScalarsVectorsAndArraysFromTheRegisterLayout) {
    ShaderConstant scalar = shaderConstantFromDefault(Code::Float, asBytes(floatsAt(4, {{0, 2.5f}})), 1);
    EXPECT_EQ(floatsOf(scalar), std::vector<float>{2.5f});
    EXPECT_FALSE(onHeap(scalar));

    ShaderConstant pair = shaderConstantFromDefault(Code::Float2, asBytes(floatsAt(8, {{0, 1}, {4, 2}})), 1);
    EXPECT_EQ(floatsOf(pair), (std::vector<float>{1, 2}));

    // float3[3]: elements at 0, 16 and 32 of a 44-byte default.
    std::vector<uint8_t> array =
        floatsAt(44, {{0, 1}, {4, 2}, {8, 3}, {16, 4}, {20, 5}, {24, 6}, {32, 7}, {36, 8}, {40, 9}});
    EXPECT_EQ(floatsOf(shaderConstantFromDefault(Code::Float3, asBytes(array), 3)),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ReflectedValuesTest, MatricesColumnByColumn) {
    // float3x2: columns at bytes 0-11 and 16-27 of a 28-byte default.
    std::vector<uint8_t> m32 = floatsAt(28, {{0, 1}, {4, 2}, {8, 3}, {16, 4}, {20, 5}, {24, 6}});
    EXPECT_EQ(floatsOf(shaderConstantFromDefault(Code::Float3x2, asBytes(m32), 1)),
              (std::vector<float>{1, 2, 3, 4, 5, 6}));

    std::vector<uint8_t> m44(64);
    for (size_t i = 0; i < m44.size(); ++i) {
        m44[i] = uint8_t(i * 7 + 1);
    }
    ShaderConstant single = shaderConstantFromDefault(Code::Float4x4, asBytes(m44), 1);
    ASSERT_EQ(single.byteSize(), 64u);
    EXPECT_EQ(std::memcmp(single.data(), m44.data(), 64), 0);
    EXPECT_FALSE(onHeap(single));

    std::vector<uint8_t> five(320);
    for (size_t i = 0; i < five.size(); ++i) {
        five[i] = uint8_t(i * 13 + 5);
    }
    ShaderConstant array = shaderConstantFromDefault(Code::Float4x4, asBytes(five), 5);
    ASSERT_EQ(array.byteSize(), 320u);
    EXPECT_EQ(std::memcmp(array.data(), five.data(), 320), 0);
    EXPECT_TRUE(onHeap(array));
}

TEST(ReflectedValuesTest, DoubleMatricesTakeRegisterPairsPerColumn) {
    std::vector<uint8_t> registers(96 + 24);
    std::vector<double> expected;
    for (size_t column = 0; column < 3; ++column) {
        for (size_t row = 0; row < 3; ++row) {
            const double v = double(column * 10 + row);
            std::memcpy(registers.data() + column * 32 + row * 8, &v, 8);
            expected.push_back(v);
        }
    }
    ShaderConstant m33 = shaderConstantFromDefault(Code::Double3x3, asBytes(std::vector<uint8_t>(registers.begin(), registers.begin() + 88)), 1);
    ASSERT_EQ(m33.byteSize(), 72u);
    EXPECT_EQ(std::memcmp(m33.data(), expected.data(), 72), 0);
    EXPECT_TRUE(onHeap(m33));

    ShaderConstant m24 = shaderConstantFromDefault(Code::Double2x4, asBytes(std::vector<uint8_t>(112)), 1);
    EXPECT_EQ(m24.byteSize(), 64u);
    EXPECT_FALSE(onHeap(m24));
}

TEST(ReflectedValuesTest, BoolWordsBecomeBytes) {
    const auto bytesOf = [](const ShaderConstant& v) {
        const auto* p = static_cast<const uint8_t*>(v.data());
        return std::vector<uint8_t>(p, p + v.byteSize());
    };
    EXPECT_EQ(bytesOf(shaderConstantFromDefault(Code::Bool, asBytes(words({0, 0, 0, 0, 1, 0, 0, 0, 7})), 3)),
              (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(bytesOf(shaderConstantFromDefault(Code::Bool4, asBytes(words({1, 0, 1, 0})), 1)),
              (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(bytesOf(shaderConstantFromDefault(Code::Bool3, asBytes(words({1, 0, 1})), 1)),
              (std::vector<uint8_t>{1, 0, 1}));
    // A single bool keeps its word's first byte as it stands.
    EXPECT_EQ(bytesOf(shaderConstantFromDefault(Code::Bool, asBytes(words({7})), 1)), (std::vector<uint8_t>{7}));
}

// A row_major matrix's registers hold rows; its value equals that of the
// column-major twin holding the same matrix.
TEST(ReflectedValuesTest, RowMajorMatrixReadRowByRow) {
    std::vector<uint8_t> rowMajor(48), columnMajor(60);
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 4; ++column) {
            const float v = float(1 + row * 4 + column); // float3x4(1, ..., 12), written row by row
            std::memcpy(rowMajor.data() + row * 16 + column * 4, &v, 4);
            std::memcpy(columnMajor.data() + column * 16 + row * 4, &v, 4);
        }
    }
    ShaderConstant byRows = shaderConstantFromDefault(Code::Float3x4, asBytes(rowMajor), 1, true);
    ShaderConstant byColumns = shaderConstantFromDefault(Code::Float3x4, asBytes(columnMajor), 1, false);
    EXPECT_EQ(floatsOf(byRows), (std::vector<float>{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));
    EXPECT_EQ(floatsOf(byRows), floatsOf(byColumns));

    // A four-row matrix would otherwise be a raw copy.
    std::vector<uint8_t> m44(64);
    for (size_t i = 0; i < 16; ++i) {
        const float v = float(i);
        std::memcpy(m44.data() + i * 4, &v, 4);
    }
    std::vector<float> transposed = floatsOf(shaderConstantFromDefault(Code::Float4x4, asBytes(m44), 1, true));
    EXPECT_EQ(transposed[1], 4.0f);
    EXPECT_EQ(transposed[4], 1.0f);
}

TEST(ReflectedValuesTest, CodesFrom38UpGiveTheEmptyValue) {
    for (int code : {38, 39, 40, 255}) {
        ShaderConstant value = shaderConstantFromDefault(Code(code), asBytes(words({1, 2, 3, 4})), 4);
        EXPECT_TRUE(value.empty()) << code;
        EXPECT_EQ(value.count(), 1u) << code;
        EXPECT_EQ(value.byteSize(), 0u) << code;
    }
}

} // namespace
