#include "trelvin/workspace/ConstantBufferFill.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

ConstantEntry member(const char* name, int32_t offset, ShaderConstant value, bool rowMajor = false) {
    ConstantEntry entry;
    entry.value = std::move(value);
    entry.key = Shader::ConstantKey(HashedString(std::string_view(name)), offset);
    entry.rowMajor = rowMajor;
    return entry;
}

template <typename T> T at(const std::vector<std::byte>& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// cbuffer { float3x3 m; float a[3]; float after; bool3 flags; row_major float3x3 r; }
// as the compiler lays it out: m at 0, a at 48 (elements 16 apart), after at
// 84 behind a[2], flags at 96, r at 112 (one row per register).
class ConstantBufferFillTest : public ::testing::Test {
protected:
    ConstantBufferFillTest() {
        const glm::mat3 matrix(1, 2, 3, 4, 5, 6, 7, 8, 9); // columns (1,2,3), (4,5,6), (7,8,9)
        ShaderConstant array(ShaderConstantType::Float, 3);
        const float elements[3] = {10, 11, 12};
        std::memcpy(array.data(), elements, sizeof elements);
        members.push_back(member("m", 0, ShaderConstant(matrix)));
        members.push_back(member("a", 48, std::move(array)));
        members.push_back(member("after", 84, ShaderConstant(13.0f)));
        members.push_back(member("flags", 96, ShaderConstant(glm::bvec3(true, false, true))));
        members.push_back(member("r", 112, ShaderConstant(matrix), true));
    }

    std::vector<ConstantEntry> members;
    std::vector<std::byte> buffer = std::vector<std::byte>(160, std::byte{0xAB});
};

TEST_F(ConstantBufferFillTest, WritesMembersInRegisterLayout) {
    fillConstantBuffer(buffer, members);

    // Column 1 of the column-major matrix starts the second register.
    EXPECT_EQ(at<glm::vec3>(buffer, 16), glm::vec3(4, 5, 6));
    EXPECT_EQ(at<float>(buffer, 48 + 2 * 16), 12.0f);
    EXPECT_EQ(at<float>(buffer, 84), 13.0f);
    EXPECT_EQ(at<glm::uvec3>(buffer, 96), glm::uvec3(1, 0, 1));
    // The row_major matrix holds row i in register i: transposed once, as set.
    EXPECT_EQ(at<glm::vec3>(buffer, 112), glm::vec3(1, 4, 7));
    EXPECT_EQ(at<glm::vec3>(buffer, 128), glm::vec3(2, 5, 8));
    EXPECT_EQ(at<glm::vec3>(buffer, 144), glm::vec3(3, 6, 9));
    EXPECT_EQ(buffer[156], std::byte{0xAB}); // behind the last member's reflected size
}

TEST_F(ConstantBufferFillTest, NeverWritesPastTheMappedBytes) {
    const std::span<std::byte> mapped(buffer.data(), 124);
    members.push_back(member("outside", 400, ShaderConstant(1.0f)));
    members.push_back(member("negative", -1, ShaderConstant(1.0f)));

    fillConstantBuffer(mapped, members);

    EXPECT_EQ(at<glm::vec3>(buffer, 112), glm::vec3(1, 4, 7)); // the first row still fits
    for (size_t i = 124; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], std::byte{0xAB}) << "byte " << i;
    }
}

} // namespace
