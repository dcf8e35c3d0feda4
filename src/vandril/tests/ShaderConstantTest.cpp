/*
 * Tests the shader constant value type itself. It covers the type table that maps each code to an
 * HLSL name, a GLSL name and a byte size. Further tests check where a value keeps its bytes,
 * inline in the object or in a heap block, and how copy, move and reset treat that storage. Others
 * cover typed assignment from glm values and moving a named constant. One table of sizes drives
 * three storage tests, and isInline decides inline storage by whether data() points inside the
 * object itself.
 */
#include "vandril/render/ShaderConstant.h"

#include "ShaderConstantBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

using constant_test::isZero;

// One row per code in code order; the table must hold exactly kShaderConstantTypeCount rows.
struct TypeRow {
    int code;
    const char* hlsl;
    const char* glsl;
    size_t size;
};

// Sizes are rows x columns x component width, e.g. double3x3 is 9 x 8 = 72, and bools take one
// byte. GLSL names list columns first, so float3x2 is mat2x3.
const TypeRow kTypeRows[] = {
    {0, "bool", "bool", 1},
    {1, "bool2", "bool2", 2},
    {2, "bool3", "bool3", 3},
    {3, "bool4", "bool4", 4},
    {4, "int", "int", 4},
    {5, "int2", "ivec2", 8},
    {6, "int3", "ivec3", 12},
    {7, "int4", "ivec4", 16},
    {8, "uint", "uint", 4},
    {9, "uint2", "uvec2", 8},
    {10, "uint3", "uvec3", 12},
    {11, "uint4", "uvec4", 16},
    {12, "float", "float", 4},
    {13, "float2", "vec2", 8},
    {14, "float3", "vec3", 12},
    {15, "float4", "vec4", 16},
    {16, "double", "double", 8},
    {17, "double2", "dvec2", 16},
    {18, "double3", "dvec3", 24},
    {19, "double4", "dvec4", 32},
    {20, "float2x2", "mat2", 16},
    {21, "float3x2", "mat2x3", 24},
    {22, "float4x2", "mat2x4", 32},
    {23, "float2x3", "mat3x2", 24},
    {24, "float3x3", "mat3", 36},
    {25, "float4x3", "mat3x4", 48},
    {26, "float2x4", "mat4x2", 32},
    {27, "float3x4", "mat4x3", 48},
    {28, "float4x4", "mat4", 64},
    {29, "double2x2", "dmat2", 32},
    {30, "double3x2", "dmat2x3", 48},
    {31, "double4x2", "dmat2x4", 64},
    {32, "double2x3", "dmat3x2", 48},
    {33, "double3x3", "dmat3", 72},
    {34, "double4x3", "dmat3x4", 96},
    {35, "double2x4", "dmat4x2", 64},
    {36, "double3x4", "dmat4x3", 96},
    {37, "double4x4", "dmat4", 128},
};

TEST(ShaderConstantTest, TypeTableGivesNamesAndSizesOfEveryCode) {
    ASSERT_EQ(std::size(kTypeRows), kShaderConstantTypeCount);
    for (const TypeRow& row : kTypeRows) {
        const auto type = ShaderConstantType(row.code);
        SCOPED_TRACE(row.hlsl);
        EXPECT_STREQ(hlslTypeName(type), row.hlsl);
        EXPECT_STREQ(glslTypeName(type), row.glsl);
        EXPECT_EQ(shaderConstantTypeSize(type), row.size);
        // One zero-filled element of the type has the type's size.
        const ShaderConstant value(type);
        EXPECT_EQ(value.byteSize(), row.size);
        EXPECT_EQ(value.count(), 1u);
    }
}

TEST(ShaderConstantTest, CodesFrom38UpHaveNoNameAndNoSize) {
    // 38 is one past the last named code, so every lookup gives an empty name, size zero and a
    // null info.
    for (int code : {38, 39, 40, 255}) {
        const auto type = ShaderConstantType(code);
        EXPECT_STREQ(hlslTypeName(type), "");
        EXPECT_STREQ(glslTypeName(type), "");
        EXPECT_EQ(shaderConstantTypeSize(type), 0u);
        EXPECT_EQ(shaderConstantTypeInfo(type), nullptr);
    }
}

// Where a value keeps its bytes: inline (the data pointer lies inside the
// value object) or in a heap block of exactly size x count bytes.
struct StorageCase {
    const char* name;
    ShaderConstantType type;
    uint32_t count;
    size_t bytes;
    bool onHeap;
};

void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

// Float4x4 (64 bytes) and five float3 (60) stay inline while 72 and 128 bytes go to the heap, so
// the inline room lies between 64 and 72 bytes. A count of zero is stored as one element.
const StorageCase kStorageCases[] = {
    {"Float4x4Single", ShaderConstantType::Float4x4, 1, 64, false},
    {"Float4x4Pair", ShaderConstantType::Float4x4, 2, 128, true},
    {"Double3x3Single", ShaderConstantType::Double3x3, 1, 72, true},
    {"Float3ArrayOf5", ShaderConstantType::Float3, 5, 60, false},
    {"Float3ArrayOf6", ShaderConstantType::Float3, 6, 72, true},
    {"CountZeroIsOne", ShaderConstantType::Float, 0, 4, false},
};

bool isInline(const ShaderConstant& value) {
    const auto* begin = reinterpret_cast<const unsigned char*>(&value);
    const auto* data = static_cast<const unsigned char*>(value.data());
    // Inline storage means data() falls within the object's own sizeof bytes.
    return data >= begin && data < begin + sizeof(ShaderConstant);
}

void fill(ShaderConstant& value, unsigned char start) {
    auto* bytes = static_cast<unsigned char*>(value.data());
    for (size_t i = 0; i < value.byteSize(); ++i) {
        // Start plus index, wrapping at 256, so neighbouring bytes differ and a shifted or partial
        // copy shows.
        bytes[i] = static_cast<unsigned char>(start + i);
    }
}

class ShaderConstantStorageTest : public testing::TestWithParam<StorageCase> {};

TEST_P(ShaderConstantStorageTest, KeepsLargeValuesOnTheHeapAndOthersInline) {
    const StorageCase& c = GetParam();
    ShaderConstant value(c.type, c.count);
    EXPECT_EQ(value.byteSize(), c.bytes);
    EXPECT_EQ(isInline(value), !c.onHeap);
    EXPECT_TRUE(isZero(value));
    // Writing every byte: AddressSanitizer sees a block smaller than size x count.
    fill(value, 1);
    // reset releases the storage; byteSize then reports zero because the type is empty.
    value.reset();
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(value.byteSize(), 0u);
}

TEST_P(ShaderConstantStorageTest, CopiesAreDeepAndIndependent) {
    const StorageCase& c = GetParam();
    ShaderConstant source(c.type, c.count);
    fill(source, 7);
    ShaderConstant copy(source);
    EXPECT_EQ(copy.type(), source.type());
    EXPECT_EQ(copy.count(), source.count());
    // The pointers differ even for inline values, since each object holds its own bytes.
    EXPECT_NE(copy.data(), source.data());
    EXPECT_EQ(std::memcmp(copy.data(), source.data(), c.bytes), 0);
    copy.reset();
    // Resetting the copy must not touch the source: its last byte still holds 7 + bytes - 1.
    EXPECT_EQ(static_cast<const unsigned char*>(source.data())[c.bytes - 1],
              static_cast<unsigned char>(7 + c.bytes - 1));

    // Three double4x4 elements are 384 bytes, so the assignment must replace larger heap storage.
    ShaderConstant assigned(ShaderConstantType::Double4x4, 3);
    assigned = source;
    EXPECT_EQ(std::memcmp(assigned.data(), source.data(), c.bytes), 0);
    // Self-assignment must keep the bytes, not free them before copying.
    assigned = assigned;
    EXPECT_EQ(std::memcmp(assigned.data(), source.data(), c.bytes), 0);
}

TEST_P(ShaderConstantStorageTest, MovesHandTheBytesOnAndLeaveTheSourceEmpty) {
    const StorageCase& c = GetParam();
    ShaderConstant source(c.type, c.count);
    fill(source, 3);
    const void* block = source.data();
    ShaderConstant moved(std::move(source));
    // A moved-from value is empty with count one, whatever count it had.
    EXPECT_EQ(source.type(), ShaderConstantType::Empty);
    EXPECT_EQ(source.count(), 1u);
    // A heap block moves by pointer and keeps its address; inline bytes are copied into the new
    // object.
    EXPECT_EQ(moved.data() == block, c.onHeap);
    EXPECT_EQ(static_cast<const unsigned char*>(moved.data())[0], 3);
    source.reset();

    ShaderConstant assigned(ShaderConstantType::Double3x3);
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.count(), 1u);
    // The zero-count case is stored as one element, hence max(count, 1).
    EXPECT_EQ(assigned.count(), std::max(c.count, 1u));
    EXPECT_EQ(static_cast<const unsigned char*>(assigned.data())[0], 3);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShaderConstantStorageTest, testing::ValuesIn(kStorageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShaderConstantTest, DefaultAndResetValuesAreEmpty) {
    ShaderConstant value;
    EXPECT_EQ(value.type(), ShaderConstantType::Empty);
    EXPECT_EQ(value.count(), 1u);
    EXPECT_EQ(value.byteSize(), 0u);
    value.reset();
    EXPECT_TRUE(value.empty());

    // Reset keeps the count; only the type becomes empty.
    ShaderConstant array(ShaderConstantType::Float4, 6);
    array.reset();
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(array.count(), 6u);
    array.reset();

    // A code without a table entry builds an empty value.
    EXPECT_TRUE(ShaderConstant(ShaderConstantType(38)).empty());
}

TEST(ShaderConstantTest, TypedAssignmentStoresOneElementOfTheMatchingCode) {
    ShaderConstant value(ShaderConstantType::Double4x4, 4);
    // Assigning a scalar replaces a four-element double4x4 array with one float element.
    value = 2.5f;
    EXPECT_EQ(value.type(), ShaderConstantType::Float);
    EXPECT_EQ(value.count(), 1u);
    EXPECT_EQ(*static_cast<const float*>(value.data()), 2.5f);

    value = glm::ivec4(1, -2, 3, -4);
    EXPECT_EQ(value.type(), ShaderConstantType::Int4);
    EXPECT_EQ(static_cast<const int32_t*>(value.data())[1], -2);

    value = glm::uvec4(0xffffffffu, 0, 0, 7);
    EXPECT_EQ(value.type(), ShaderConstantType::Uint4);

    // glm::mat4x3 is four columns of three floats: HLSL float3x4.
    glm::mat4x3 affine(1.0f);
    affine[3] = glm::vec3(10, 20, 30);
    value = affine;
    EXPECT_EQ(value.type(), ShaderConstantType::Float3x4);
    EXPECT_STREQ(hlslTypeName(value.type()), "float3x4");
    // Column 3, row 1 is float index 3 x 3 + 1 = 10, the 20 of the translation.
    EXPECT_EQ(static_cast<const float*>(value.data())[10], 20.0f);

    const glm::dmat3 rotation(2.0);
    value = rotation;
    EXPECT_EQ(value.type(), ShaderConstantType::Double3x3);
    // Nine doubles are 72 bytes, past the inline room, so the value is on the heap.
    EXPECT_FALSE(isInline(value));
    EXPECT_EQ(static_cast<const double*>(value.data())[8], 2.0);

    // Assigned from its own heap block: the bytes are taken before the block goes.
    value = *static_cast<const glm::dmat3*>(value.data());
    EXPECT_EQ(static_cast<const double*>(value.data())[0], 2.0);

    value = glm::bvec2(false, true);
    EXPECT_EQ(value.type(), ShaderConstantType::Bool2);
    // A true bool is stored as the byte 1.
    EXPECT_EQ(static_cast<const unsigned char*>(value.data())[1], 1);
}

TEST(ShaderConstantTest, NamedConstantKeepsNameAndValue) {
    NamedShaderConstant named{HashedString(std::string_view("gTime")), ShaderConstant(1.5f)};
    // Moving a named constant empties both the source's name and its value.
    NamedShaderConstant moved(std::move(named));
    EXPECT_TRUE(named.name.empty());
    EXPECT_TRUE(named.value.empty());
    EXPECT_EQ(moved.name.characters(), "gTime");
    EXPECT_EQ(*static_cast<const float*>(moved.value.data()), 1.5f);
}

} // namespace
