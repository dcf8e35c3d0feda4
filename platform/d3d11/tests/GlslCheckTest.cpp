#include "platform/d3d11/compiler/GlslCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using d3d11gl::glslRejection;
using d3d11gl::Stage;
using ::testing::HasSubstr;

namespace {

TEST(GlslCheckTest, AcceptsValidGlslAndRejectsWhatTheDriverRejects)
{
    const char* valid = "#version 450\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    EXPECT_EQ(glslRejection(valid, Stage::Pixel), std::nullopt);

    // An integer input of the fragment stage without "flat" is valid SPIR-V
    // but no valid GLSL.
    const char* invalid = "#version 450\nin uint id;\nlayout(location = 0) out vec4 colour;\n"
                          "void main() { colour = vec4(float(id)); }\n";
    auto rejection = glslRejection(invalid, Stage::Pixel);
    ASSERT_TRUE(rejection.has_value());
    EXPECT_THAT(*rejection, HasSubstr("the OpenGL driver rejects the generated GLSL: "));
    EXPECT_THAT(*rejection, HasSubstr("flat"));

    EXPECT_EQ(glslRejection("#version 450\nvoid main() { gl_Position = vec4(0.0); }\n", Stage::Vertex), std::nullopt);
}

} // namespace
