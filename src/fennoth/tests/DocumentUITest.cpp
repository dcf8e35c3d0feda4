// The document window's layout and input on a headless ImGui context: panel
// positions, splitters (drag limits, resize cursor), the image area's hover
// flag and its rectangle in every texture's renderer, and resize panning.

#include "fennoth/document/Document.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/ui/DocumentUI.h"
#include "vandril/render/WindowResizeEvent.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "vandril/tests/support/ImguiHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using viewer_test::DocumentFixture;

namespace {

class DocumentUITest : public testing::Test, public DocumentFixture {
protected:
    DocumentUITest() : harness(ImVec2(1280.0f, 720.0f)) {
        for (int i = 0; i < 2; ++i) {
            ImageLoader::LoadedTexture loaded;
            loaded.texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 64, 64);
            document.addTexture(std::move(loaded), pixtype::Format::R8G8B8A8_UNORM);
        }
        takeRenderersIn();
    }
    ~DocumentUITest() override {
        for (auto& texture : document.textures) {
            texture->waitForValueRanges();
        }
        Application::instance()->taskManager.processCallbacks();
    }

    void frame() {
        harness.bareFrame([&] { ui.draw(); });
    }
    void mouse(float x, float y, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
    }

    ImguiHarness harness;
    Document document;
    DocumentUI ui{document, nullptr};
};

TEST_F(DocumentUITest, PanelsFillTheDisplayBetweenTheBars) {
    frame();
    frame();
    const float bar = 13.0f + 2.0f * 3.0f; // the built-in font and the default frame padding
    ImGui::SetCurrentContext(harness.context);
    EXPECT_FLOAT_EQ(DocumentUI::frameHeight(), bar);
    ASSERT_EQ(ui.panels.size(), 3u);
    EXPECT_FLOAT_EQ(ui.panels[0].position, 0.0f);
    EXPECT_FLOAT_EQ(ui.panels[1].position, 250.0f);
    EXPECT_FLOAT_EQ(ui.panels[2].position, 1030.0f);
    const ImGuiWindow* window = ImGui::FindWindowByName("feces");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Pos.y, bar);
    EXPECT_FLOAT_EQ(window->Size.y, 720.0f - 2.0f * bar);
    // The image area lies between the splitters, in every texture's renderer.
    for (const auto& texture : document.textures) {
        const DocumentRenderer::Area& area = texture->renderer->imageArea;
        EXPECT_GE(area.left, 250.0f);
        EXPECT_LE(area.right, 1030.0f);
        EXPECT_GT(area.right - area.left, 760.0f);
        EXPECT_GE(area.top, bar);
        EXPECT_LE(area.bottom, 720.0f - bar);
    }
    // The pending fit was made with that area (its height limits a 64-texel square).
    const DocumentRenderer& selected = *document.textures[0]->renderer;
    EXPECT_FALSE(selected.fitPending);
    const float height = selected.imageArea.bottom - selected.imageArea.top;
    EXPECT_NEAR(selected.zoomPercent(), height / 64.0f * 100.0f, 1.0f);
    EXPECT_GT(height, 600.0f);
}

// The first frame of the document window already shows the picture: the
// window is not hidden while ImGui sizes it, has its size between the bars,
// and the pending fit is made with the image area of that frame.
TEST_F(DocumentUITest, FirstFrameShowsTheWindowAtItsSizeWithTheFitMade) {
    frame();
    const float bar = 13.0f + 2.0f * 3.0f;
    ImGui::SetCurrentContext(harness.context);
    const ImGuiWindow* window = ImGui::FindWindowByName("feces");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Hidden);
    EXPECT_FLOAT_EQ(window->Pos.y, bar);
    EXPECT_FLOAT_EQ(window->Size.x, 1280.0f);
    EXPECT_FLOAT_EQ(window->Size.y, 720.0f - 2.0f * bar);
    const DocumentRenderer& selected = *document.textures[0]->renderer;
    EXPECT_FALSE(selected.fitPending);
    const float height = selected.imageArea.bottom - selected.imageArea.top;
    EXPECT_GT(height, 600.0f);
    EXPECT_NEAR(selected.zoomPercent(), height / 64.0f * 100.0f, 1.0f);
}

// The clip rectangle of the image area's draw callback: the rectangle the
// renderer draws into; nullopt when the callback was not drawn.
std::optional<ImVec4> callbackClipRect() {
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || std::string_view(window->Name).find("ImageArea") == std::string_view::npos) {
            continue;
        }
        for (const ImDrawCmd& command : window->DrawList->CmdBuffer) {
            if (command.UserCallback == &DocumentRenderer::drawCallback) {
                return command.ClipRect;
            }
        }
    }
    return std::nullopt;
}

TEST_F(DocumentUITest, FitShowsTheWholeImageInTheRectangleDrawnInto) {
    frame();
    frame();
    ImGui::SetCurrentContext(harness.context);
    const std::optional<ImVec4> clip = callbackClipRect();
    ASSERT_TRUE(clip);
    DocumentRenderer& renderer = *document.textures[0]->renderer;
    for (bool fitAgain : {false, true}) {
        if (fitAgain) {
            renderer.setZoomPercent(3200.0f);
            renderer.pan({500.0f, 500.0f});
            renderer.fit();
        }
        const DocumentRenderer::Area& area = renderer.imageArea;
        EXPECT_FLOAT_EQ(area.left, clip->x);
        EXPECT_FLOAT_EQ(area.top, clip->y);
        EXPECT_FLOAT_EQ(area.right, clip->z);
        EXPECT_FLOAT_EQ(area.bottom, clip->w);
        // The 64-texel square's corners lie inside the clip rectangle, which
        // is its height, centred across.
        const glm::vec3 topLeft = renderer.documentToScreen * glm::vec3(-32.0f, -32.0f, 1.0f);
        const glm::vec3 bottomRight = renderer.documentToScreen * glm::vec3(32.0f, 32.0f, 1.0f);
        EXPECT_NEAR(topLeft.y, clip->y, 0.1f) << fitAgain;
        EXPECT_NEAR(bottomRight.y, clip->w, 0.1f) << fitAgain;
        EXPECT_NEAR(topLeft.x - clip->x, clip->z - bottomRight.x, 0.1f) << fitAgain;
        EXPECT_GE(topLeft.x, clip->x) << fitAgain;
    }
}

TEST_F(DocumentUITest, AFitWaitsForTheRendererToBeTakenIn) {
    ImageLoader::LoadedTexture loaded;
    loaded.texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 64, 64);
    Document late;
    late.addTexture(std::move(loaded), pixtype::Format::R8G8B8A8_UNORM);
    DocumentUI window(late, nullptr);
    DocumentRenderer& renderer = *late.textures[0]->renderer;
    for (int i = 0; i < 3; ++i) {
        harness.bareFrame([&] { window.draw(); });
    }
    EXPECT_TRUE(renderer.fitPending);
    EXPECT_FLOAT_EQ(renderer.zoomPercent(), 100.0f);
    takeRenderersIn();
    harness.bareFrame([&] { window.draw(); });
    EXPECT_FALSE(renderer.fitPending);
    const float height = renderer.imageArea.bottom - renderer.imageArea.top;
    EXPECT_NEAR(renderer.zoomPercent(), height / 64.0f * 100.0f, 1.0f);
    late.textures[0]->waitForValueRanges();
}

TEST_F(DocumentUITest, WideningMovesTheRightSplitterAndKeepsTheRightPanel) {
    frame();
    frame();
    ImGui::GetIO().DisplaySize = ImVec2(1380.0f, 720.0f);
    frame();
    EXPECT_FLOAT_EQ(ui.panels[1].position, 250.0f);
    EXPECT_FLOAT_EQ(ui.panels[2].position, 1130.0f);
}

TEST_F(DocumentUITest, SplittersAreDraggedWithinTwentyPixelsOfTheirNeighbours) {
    frame();
    frame();
    mouse(252.0f, 300.0f, false);
    frame();
    ImGui::SetCurrentContext(harness.context);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    mouse(252.0f, 300.0f, true);
    frame();
    EXPECT_EQ(ui.draggedSplitter, 1u);
    mouse(5.0f, 300.0f, true);
    frame();
    EXPECT_FLOAT_EQ(ui.panels[1].position, 20.0f);
    mouse(1200.0f, 300.0f, true);
    frame();
    EXPECT_FLOAT_EQ(ui.panels[1].position, 1010.0f);
    mouse(1200.0f, 300.0f, false);
    frame();
    EXPECT_EQ(ui.draggedSplitter, 0u);
    // Over the image area, which now lies between 1010 and 1130.
    mouse(1070.0f, 300.0f, false);
    frame();
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
}

TEST_F(DocumentUITest, ADragStartedOutsideTheImageAreaDoesNotHoverIt) {
    frame();
    frame();
    mouse(100.0f, 300.0f, true);
    frame();
    mouse(600.0f, 300.0f, true);
    frame();
    EXPECT_FALSE(ui.imageAreaHovered);
    mouse(600.0f, 300.0f, false);
    frame();
    EXPECT_TRUE(ui.imageAreaHovered);
    mouse(600.0f, 310.0f, true);
    frame();
    EXPECT_TRUE(ui.imageAreaHovered); // held inside, it stays
    mouse(100.0f, 300.0f, false);
    frame();
    EXPECT_FALSE(ui.imageAreaHovered);
}

TEST_F(DocumentUITest, AResizePansTheSelectedTextureByHalfTheChange) {
    frame();
    frame();
    DocumentRenderer& renderer = *document.textures[0]->renderer;
    renderer.setZoomPercent(3.0f); // small enough that the pan is not clamped
    const glm::vec2 before = renderer.panCentre;
    WindowResizeEvent event;
    event.oldWidth = 1000;
    event.oldHeight = 700;
    event.newWidth = 1200;
    event.newHeight = 800;
    ui.onWindowResize(event);
    EXPECT_FLOAT_EQ(renderer.panCentre.x - before.x, 100.0f);
    EXPECT_FLOAT_EQ(renderer.panCentre.y - before.y, 50.0f);
}

} // namespace
