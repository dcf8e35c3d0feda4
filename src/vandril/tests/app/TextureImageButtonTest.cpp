#include "vandril/app/ImguiWidgets.h"
#include "vandril/app/Renderer.h"

#include "ImguiManagerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A UI drawing one window with whatever the test asks for.
class WindowUI : public UI {
public:
    void open() override {}
    void draw() override {
        ImGui::Begin("Buttons");
        body();
        ImGui::End();
    }
    std::function<void()> body;
};

class TextureImageButtonTest : public testing::Test, public ImguiManagerFixture {
protected:
    // The texture ids of the image draw commands of the last frame.
    std::vector<ImTextureID> drawnTextures() {
        std::vector<ImTextureID> ids;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i) {
            for (const ImDrawCmd& command : data->CmdLists[i]->CmdBuffer) {
                ids.push_back(command.TextureId);
            }
        }
        return ids;
    }
    WindowUI ui;
};

TEST_F(TextureImageButtonTest, KeepsTheTextureForTheFrameAndDrawsItsHandle) {
    const hostimg::UniqueTexture texels = Renderer::blackOpaqueTexels();
    std::shared_ptr<Texture> texture = kernel->createTexture({}, texels);
    void* handle = texture->nativeHandle();
    ui.body = [&] {
        ImGui::TextureImageButton(texture, ImVec2(32, 32), ImVec2(0, 0), ImVec2(1, 1), ImVec4(0, 0, 0, 0),
                                  ImVec4(1, 1, 1, 1));
    };
    manager->addUI(&ui);
    manager->update(); // a new window is laid out in its first frame and drawn from the next
    manager->update();
    ASSERT_EQ(manager->renderer->frameTextures.size(), 1u);
    EXPECT_EQ(manager->renderer->frameTextures[0].first, handle);
    const auto ids = drawnTextures();
    EXPECT_NE(std::find(ids.begin(), ids.end(), handle), ids.end());
    ui.close();
    manager->update();
}

TEST_F(TextureImageButtonTest, WithoutATextureDrawsAButtonWithNoTexture) {
    bool drawn = false;
    ui.body = [&] {
        ImGui::TextureImageButton(nullptr, ImVec2(32, 32), ImVec2(0, 0), ImVec2(1, 1), ImVec4(0, 0, 0, 0),
                                  ImVec4(1, 1, 1, 1));
        drawn = ImGui::GetItemRectSize().x > 32.0f; // the image and the style's frame padding
    };
    manager->addUI(&ui);
    manager->update();
    manager->update();
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(manager->renderer->frameTextures.empty());
    const auto ids = drawnTextures();
    EXPECT_NE(std::find(ids.begin(), ids.end(), nullptr), ids.end());
    ui.close();
    manager->update();
}

} // namespace
