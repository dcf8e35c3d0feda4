#include "trelvin/app/TrelvinApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(TrelvinApplicationTextTest, LoadFailureMessagesByCode) {
    const std::filesystem::path path = "/w/a.qkzarn";
    const struct {
        int32_t code;
        const char* message;
    } cases[] = {
        {1, "Failed to load workspace '/w/a.qkzarn'. File does not exist."},
        {2, "Failed to load workspace '/w/a.qkzarn'. Failed to read file."},
        {3, "Failed to load workspace '/w/a.qkzarn'. Workspace for current graphics api not found in workspace."},
        {6, "Failed to load workspace '/w/a.qkzarn'. Error while parsing workspace."},
        {0, "Failed to load workspace '/w/a.qkzarn'."},
        {7, "Failed to load workspace '/w/a.qkzarn'."},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(TrelvinApplication::loadFailureMessage(entry.code, path), entry.message) << entry.code;
    }
}

TEST(TrelvinApplicationTextTest, WindowTitleNamesTheApiAndPathOrNew) {
    EXPECT_EQ(TrelvinApplication::windowTitle(GraphicsApi::Direct3D11, "/w/a.qkzarn"),
              "trelvin | DirectX 11 (/w/a.qkzarn)");
    EXPECT_EQ(TrelvinApplication::windowTitle(GraphicsApi::OpenGL, "/w/\xC3\xA4.qkogl"),
              "trelvin | OpenGL (/w/\xC3\xA4.qkogl)");
    EXPECT_EQ(TrelvinApplication::windowTitle(GraphicsApi::Direct3D11, {}), "trelvin (New)");
}

} // namespace
