#include "platform/d3d11/compiler/GlslCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using d3d11gl::glslRejection;
using d3d11gl::Stage;
using ::testing::HasSubstr;
using ::testing::Not;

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

// The driver's log may start with a warning; the error lines that made it
// refuse the code are what the rejection keeps, the warning is left out.
TEST(GlslCheckTest, RejectionKeepsTheDriversErrorLinesAfterAWarning)
{
    const char* invalid = "#version 450\nlayout(location = 0) out vec4 colour;\n"
                          "void main() { float _165; float b = _165 * 2.0; colour = vec4(b); colour.x = undeclaredOne;\n"
                          "    colour.y = undeclaredTwo; }\n";
    auto rejection = glslRejection(invalid, Stage::Pixel);
    ASSERT_TRUE(rejection.has_value());
    EXPECT_THAT(*rejection, HasSubstr("undeclaredOne"));
    EXPECT_THAT(*rejection, HasSubstr("undeclaredTwo"));
    EXPECT_THAT(*rejection, Not(HasSubstr("uninitialized")));
    for (size_t at = 0; at < rejection->size();) {
        size_t end = rejection->find('\n', at);
        ASSERT_NE(end, std::string::npos) << "every line ends with a newline";
        EXPECT_EQ(rejection->compare(at, 46, "the OpenGL driver rejects the generated GLSL: "), 0) << *rejection;
        at = end + 1;
    }
}

} // namespace
