#include "app/ImguiManagerFixture.h"
#include "trelvin/ui/GpuInfoUI.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

namespace {

GraphicsDeviceInfo nvidiaDevice() {
    GraphicsDeviceInfo info;
    info.adapter = GpuAdapterInfo{0, gpuVendors[0], 0x1b80, "GeForce GTX 1080"};
    info.apiVersionMajor = 11;
    info.apiVersionMinor = 1;
    info.shadingLanguageVersionMajor = 5;
    info.shadingLanguageVersionMinor = 0;
    return info;
}

class GpuInfoUITest : public ::testing::Test, public ImguiManagerFixture {};

TEST_F(GpuInfoUITest, LinesNameTheAdapterAndTheVersionsOfTheApi) {
    const GpuInfoUI direct3d(nvidiaDevice(), GraphicsApi::Direct3D11);
    EXPECT_EQ(direct3d.lines, (std::array<std::string, 6>{"Vendor: Nvidia", "Vendor Id: 0x10de",
                                                          "Device: GeForce GTX 1080", "Device Id: 0x1b80",
                                                          "DirectX 11.1", "HLSL Shader Model 5.0"}));
    GraphicsDeviceInfo gl = nvidiaDevice();
    gl.apiVersionMajor = 4;
    gl.apiVersionMinor = 5;
    gl.shadingLanguageVersionMajor = 4;
    gl.shadingLanguageVersionMinor = 50;
    const GpuInfoUI opengl(gl, GraphicsApi::OpenGL);
    EXPECT_EQ(opengl.lines[4], "OpenGL 4.5");
    EXPECT_EQ(opengl.lines[5], "GLSL 4.50");
    const GpuInfoUI other(gl, GraphicsApi(7));
    EXPECT_EQ(other.lines[1], "Vendor Id: 0x10de");
    EXPECT_EQ(other.lines[4], "");
    EXPECT_EQ(other.lines[5], "");
}

TEST_F(GpuInfoUITest, AreaFitsTheWidestLineAndSixRows) {
    manager->update();
    const GpuInfoUI ui(nvidiaDevice(), GraphicsApi::Direct3D11);
    const ImGuiStyle& style = ImGui::GetStyle();
    // "HLSL Shader Model 5.0" and "Device: GeForce GTX 1080" are the longest.
    float widest = 0.0f;
    for (const char* line : {"HLSL Shader Model 5.0", "Device: GeForce GTX 1080"}) {
        widest = std::max(widest, ImGui::CalcTextSize(line).x);
    }
    EXPECT_FLOAT_EQ(ui.childSize.x, widest + 2.0f * style.WindowPadding.x);
    EXPECT_FLOAT_EQ(ui.childSize.y,
                    6.0f * (ImGui::CalcTextSize("Vendor").y + style.ItemSpacing.y) + 2.0f * style.WindowPadding.y);
}

TEST_F(GpuInfoUITest, ModalShowsTheAreaAndCloseRemovesIt) {
    manager->update();
    auto ui = std::make_shared<GpuInfoUI>(nvidiaDevice(), GraphicsApi::Direct3D11);
    const ImVec2 childSize = ui->childSize;
    manager->addUI(std::shared_ptr<UI>(ui));
    manager->update();
    manager->update();
    ImGuiWindow* popup = ImGui::FindWindowByName(GpuInfoUI::kPopupId);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active || popup->WasActive);
    EXPECT_TRUE(popup->Flags & ImGuiWindowFlags_Modal);
    ASSERT_EQ(popup->DC.ChildWindows.Size, 1);
    EXPECT_EQ(popup->DC.ChildWindows[0]->Size.x, childSize.x);
    EXPECT_EQ(popup->DC.ChildWindows[0]->Size.y, childSize.y);
    EXPECT_EQ(manager->sharedUis.size(), 1u);

    // The popup fits its contents; the button is its last row, centred.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 button(popup->Pos.x + popup->Size.x * 0.5f,
                        popup->Pos.y + popup->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f);
    click(button);
    manager->update();
    EXPECT_TRUE(manager->sharedUis.empty());
    EXPECT_EQ(ui->id.load(), 0);
    EXPECT_FALSE(popup->Active);
}

} // namespace
