#include "vandril/render/ConstantRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Byte images built from typed words, in the order given.
struct RegisterBytes {
    std::vector<std::byte> bytes;
    template <typename T>
    RegisterBytes& add(std::initializer_list<T> values) {
        for (T v : values) {
            const auto* p = reinterpret_cast<const std::byte*>(&v);
            bytes.insert(bytes.end(), p, p + sizeof v);
        }
        return *this;
    }
    RegisterBytes& f(std::initializer_list<float> v) { return add(v); }
    RegisterBytes& d(std::initializer_list<double> v) { return add(v); }
    RegisterBytes& u(std::initializer_list<uint32_t> v) { return add(v); }
    RegisterBytes& zeros(size_t n) {
        bytes.insert(bytes.end(), n, std::byte{0});
        return *this;
    }
};

// A value of `count` elements of `type` whose stored components are `components`.
template <typename T>
ShaderConstant makeValue(ShaderConstantType type, uint32_t count, std::initializer_list<T> components) {
    ShaderConstant value(type, count);
    EXPECT_EQ(value.byteSize(), components.size() * sizeof(T));
    std::memcpy(value.data(), components.begin(), value.byteSize());
    return value;
}

ShaderConstant bools(ShaderConstantType type, uint32_t count, std::initializer_list<unsigned char> bytes) {
    return makeValue(type, count, bytes);
}

struct PackCase {
    std::string name;
    ShaderConstant value;
    bool rowMajor;
    // The reflected size: how many bytes the packer may write.
    uint32_t size;
    std::vector<std::byte> expected;
};

using T = ShaderConstantType;

std::vector<PackCase> packCases() {
    std::vector<PackCase> cases;
    cases.push_back({"Float3x2Columns", makeValue<float>(T::Float3x2, 1, {1, 2, 3, 4, 5, 6}), false, 28,
                     RegisterBytes().f({1, 2, 3, 0, 4, 5, 6}).bytes});
    cases.push_back({"Float2x4Columns", makeValue<float>(T::Float2x4, 1, {1, 2, 3, 4, 5, 6, 7, 8}), false, 56,
                     RegisterBytes().f({1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8}).bytes});
    cases.push_back({"Bool3ArrayWords", bools(T::Bool3, 2, {1, 0, 1, 0, 1, 0}), false, 28,
                     RegisterBytes().u({1, 0, 1, 0, 0, 1, 0}).bytes});
    cases.push_back({"BoolWordHoldsStoredByte", bools(T::Bool2, 1, {7, 0}), false, 8,
                     RegisterBytes().u({7, 0}).bytes});
    cases.push_back({"Double3Single", makeValue<double>(T::Double3, 1, {1, 2, 3}), false, 24,
                     RegisterBytes().d({1, 2, 3}).bytes});
    cases.push_back({"Float4ArrayInOnePiece", makeValue<float>(T::Float4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                     false, 48, RegisterBytes().f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).bytes});
    cases.push_back({"FloatSingle", makeValue<float>(T::Float, 1, {2.5f}), false, 4,
                     RegisterBytes().f({2.5f}).bytes});
    cases.push_back({"Float3ArrayOneRegisterEach", makeValue<float>(T::Float3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), false,
                     44, RegisterBytes().f({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9}).bytes});
    cases.push_back({"IntArrayOneRegisterEach", makeValue<int32_t>(T::Int, 2, {-1, 5}), false, 20,
                     RegisterBytes().add<int32_t>({-1, 0, 0, 0, 5}).bytes});
    cases.push_back({"DoubleArrayStride16", makeValue<double>(T::Double, 2, {1, 2}), false, 24,
                     RegisterBytes().d({1, 0, 2}).bytes});
    cases.push_back({"Double3ArrayStride32", makeValue<double>(T::Double3, 2, {1, 2, 3, 4, 5, 6}), false, 56,
                     RegisterBytes().d({1, 2, 3, 0, 4, 5, 6}).bytes});
    cases.push_back({"Double2x2RegisterPairs", makeValue<double>(T::Double2x2, 1, {1, 2, 3, 4}), false, 48,
                     RegisterBytes().d({1, 2, 0, 0, 3, 4}).bytes});
    cases.push_back({"Double4x2InOnePiece", makeValue<double>(T::Double4x2, 1, {1, 2, 3, 4, 5, 6, 7, 8}), false, 64,
                     RegisterBytes().d({1, 2, 3, 4, 5, 6, 7, 8}).bytes});
    // row_major: one row per register, so the column-major value is
    // transposed exactly once.
    cases.push_back({"RowMajorFloat3x2Rows", makeValue<float>(T::Float3x2, 1, {1, 2, 3, 4, 5, 6}), true, 40,
                     RegisterBytes().f({1, 4, 0, 0, 2, 5, 0, 0, 3, 6}).bytes});
    cases.push_back({"RowMajorFloat4x4Transposed",
                     makeValue<float>(T::Float4x4, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), true,
                     64, RegisterBytes().f({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}).bytes});
    cases.push_back({"RowMajorDouble2x3RowPairs", makeValue<double>(T::Double2x3, 1, {1, 2, 3, 4, 5, 6}), true, 56,
                     RegisterBytes().d({1, 3, 5, 0, 2, 4, 6}).bytes});
    cases.push_back({"RowMajorIgnoredForVectors", makeValue<float>(T::Float3, 1, {1, 2, 3}), true, 12,
                     RegisterBytes().f({1, 2, 3}).bytes});
    // Budgets: a value never writes past its variable.
    cases.push_back({"CutAtTheBudget", makeValue<float>(T::Float3x3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}), false, 20,
                     RegisterBytes().f({1, 2, 3, 0, 4}).bytes});
    cases.push_back({"ArrayElementsPastTheBudgetDropped", makeValue<float>(T::Float4, 3,
                                                                             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                     false, 20, RegisterBytes().f({1, 2, 3, 4, 5}).bytes});
    cases.push_back({"EmptyValueWritesZeros", ShaderConstant(), false, 20, RegisterBytes().zeros(20).bytes});
    return cases;
}

class PackConstantRegistersTest : public testing::TestWithParam<PackCase> {};

TEST_P(PackConstantRegistersTest, WritesRegisterLayoutWithinTheBudget) {
    const PackCase& c = GetParam();
    ASSERT_EQ(c.expected.size(), c.size);
    // Stale bytes before, guard bytes after: the packer must overwrite the
    // former and never touch the latter.
    constexpr size_t kGuard = 16;
    std::vector<std::byte> buffer(c.size + kGuard, std::byte{0xCD});
    packConstantRegisters(c.value, c.rowMajor, std::span(buffer).first(c.size));
    EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + c.size), c.expected);
    for (size_t i = c.size; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], std::byte{0xCD}) << "byte " << i << " past the budget";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackConstantRegistersTest, testing::ValuesIn(packCases()),
                         [](const testing::TestParamInfo<PackCase>& info) { return info.param.name; });

TEST(ConstantRegistersTest, EmptyDestinationWritesNothing) {
    packConstantRegisters(makeValue<float>(T::Float4, 1, {1, 2, 3, 4}), false, {});
    packConstantRegisters(ShaderConstant(), false, {});
}

struct SizeRow {
    ShaderConstantType type;
    uint32_t count;
    bool rowMajor;
    uint32_t size;
};

// Sizes as the compiler reports them for such variables.
TEST(ConstantRegistersTest, SizeMatchesTheReflectedSize) {
    const SizeRow rows[] = {
        {T::Float, 1, false, 4},      {T::Float3, 1, false, 12},     {T::Float4, 3, false, 48},
        {T::Float, 4, false, 52},     {T::Float3, 3, false, 44},     {T::Float3x2, 1, false, 28},
        {T::Float2x4, 1, false, 56},  {T::Float3x4, 1, false, 60},   {T::Float4x4, 1, true, 64},
        {T::Float3x2, 1, true, 40},   {T::Bool3, 2, false, 28},      {T::Double, 2, false, 24},
        {T::Double3, 2, false, 56},   {T::Double3, 1, false, 24},    {T::Double3x3, 1, false, 88},
        {T::Empty, 1, false, 0},      {T::Float, 0, false, 0},
    };
    for (const SizeRow& row : rows) {
        EXPECT_EQ(constantRegisterSize(row.type, row.count, row.rowMajor), row.size)
            << hlslTypeName(row.type) << "[" << row.count << "] rowMajor " << row.rowMajor;
    }
}

} // namespace
