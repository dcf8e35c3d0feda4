// A document texture over the recording back end with a real task pool of
// one and of four workers: the texel under the mouse and its read-out, pan
// and zoom input, and the value-range task.

#include "fennoth/document/DocumentTexture.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/ui/BottomBarUI.h"
#include "vandril/app/Keyboard.h"
#include "vandril/app/Mouse.h"
#include "vandril/core/TaskManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

using pixtype::Format;
using viewer_test::DocumentFixture;
using viewer_test::makeTexture;
using viewer_test::PoolGate;

namespace {

// Workers in the pool: std::thread::hardware_concurrency() n gives n - 1.
class DocumentTextureTest : public testing::TestWithParam<unsigned>, public DocumentFixture {
protected:
    DocumentTexture& open(hostimg::UniqueTexture texture) {
        document = std::make_unique<DocumentTexture>(std::move(texture), Format::UNDEFINED, "texture", pool);
        takeRenderersIn();
        DocumentRenderer& r = *document->renderer;
        r.imageArea = {0.0f, 0.0f, 1000.0f, 1000.0f};
        r.fitPending = false;
        r.panCentre = {500.0f, 500.0f};
        r.updateTransform();
        return *document;
    }
    DocumentRenderer& renderer() { return *document->renderer; }
    // The screen point of a document point.
    glm::vec2 screenOf(glm::vec2 documentPoint) {
        return glm::vec2(renderer().documentToScreen * glm::vec3(documentPoint, 1.0f));
    }
    void hover(glm::vec2 screen, bool imageAreaHovered = false) {
        mouse.setPosition(screen);
        mouse.previousPosition = screen;
        document->update(imageAreaHovered, mouse, keyboard);
    }

    TaskManager pool{GetParam() + 1};
    Mouse mouse;
    Keyboard keyboard;
    std::unique_ptr<DocumentTexture> document;
};

TEST_P(DocumentTextureTest, OutsideEveryQuadNothingIsHovered) {
    DocumentTexture& texture = open(makeTexture(Format::R8G8B8A8_UNORM, 16, 16));
    hover(screenOf({4, 4}));
    EXPECT_TRUE(texture.hoveredTexel.valid);
    hover(screenOf({20, 0}));
    const HoveredTexel& t = texture.hoveredTexel;
    EXPECT_FALSE(t.valid);
    EXPECT_EQ(t.x + t.y + t.z + t.mip + t.slice + t.face, 0u);
    EXPECT_EQ(t.u + t.v + t.w, 0.0f);
    EXPECT_EQ(texture.hoveredColor, (std::array<float, 4>{0, 0, 0, 1}));
}

TEST_P(DocumentTextureTest, TheRightEdgeOfA256WideMipNeverGivesX256) {
    DocumentTexture& texture = open(makeTexture(Format::R8G8B8A8_UNORM, 256, 256));
    for (int step = 0; step <= 22; ++step) {
        renderer().setZoomPosition(float(step) / 22.0f);
        const float scale = renderer().zoomPercent() / 100.0f;
        const glm::vec2 rightEdge = screenOf({128, 0});
        for (float inset : {0.0001f, 0.01f, 0.3f * scale}) {
            hover({rightEdge.x - inset, rightEdge.y});
            if (texture.hoveredTexel.valid) {
                EXPECT_LE(texture.hoveredTexel.x, 255u) << "step " << step;
                EXPECT_LE(texture.hoveredTexel.u, 1.0f);
            }
        }
        hover({rightEdge.x - 0.3f * scale, rightEdge.y});
        ASSERT_TRUE(texture.hoveredTexel.valid) << "step " << step;
        EXPECT_EQ(texture.hoveredTexel.x, 255u);
        EXPECT_EQ(texture.hoveredTexel.u, 1.0f);
        hover(screenOf({-128, 0}));
        EXPECT_EQ(texture.hoveredTexel.x, 0u);
        EXPECT_EQ(texture.hoveredTexel.u, 0.0f);
    }
}

TEST_P(DocumentTextureTest, VolumesGiveTheDepthSliceAndItsCoordinate) {
    DocumentTexture& texture = open(makeTexture(Format::R8G8B8A8_UNORM, 4, 4, 4, 3));
    renderer().viewFlags |= AllMips;
    renderer().layoutValid = false;
    renderer().update(*kernel);
    // Mip 0 shows 4 slices, mip 2 one slice of depth 1.
    const DocumentQuad& slice2 = renderer().quads[2];
    hover(screenOf({slice2.left + 1.5f, slice2.top + 2.5f}));
    const HoveredTexel& t = texture.hoveredTexel;
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.z, 2u);
    EXPECT_FLOAT_EQ(t.w, 2.0f / 3.0f);
    EXPECT_EQ(t.slice, 0u);
    EXPECT_EQ(t.x, 1u);
    EXPECT_EQ(t.y, 2u);
    const DocumentQuad& deepest = renderer().quads.back();
    ASSERT_EQ(deepest.depth, 1u);
    hover(screenOf({deepest.left + 0.5f, deepest.top + 0.5f}));
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.mip, 2u);
    EXPECT_EQ(t.z, 0u);
    EXPECT_EQ(t.w, 0.0f);
}

TEST_P(DocumentTextureTest, IntegerTexelsKeepTheirExactValue) {
    hostimg::UniqueTexture texels = makeTexture(Format::R32_UINT, 2, 2);
    texels.surfaceData<uint32_t>(0, 0, 0)[1] = 16777217u;
    DocumentTexture& texture = open(std::move(texels));
    hover(screenOf({0.5f, -0.5f}));
    ASSERT_TRUE(texture.hoveredTexel.valid);
    EXPECT_EQ(texture.hoveredTexel.x, 1u);
    ASSERT_EQ(texture.hoveredValue.index(), pixtype::kWideUint32);
    EXPECT_EQ(std::get<pixtype::kWideUint32>(texture.hoveredValue)[0], 16777217u);
    EXPECT_EQ(texture.hoveredColor[0], 16777216.0f);
}

// Off the image the readout shows no texel's value: the position, the colour
// and the exact value all reset, the value in the kind the texture reads.
TEST_P(DocumentTextureTest, LeavingTheImageResetsTheReadout) {
    hostimg::UniqueTexture texels = makeTexture(Format::R32_UINT, 2, 2);
    texels.surfaceData<uint32_t>(0, 0, 0)[1] = 5009u;
    DocumentTexture& texture = open(std::move(texels));
    hover(screenOf({0.5f, -0.5f}));
    EXPECT_EQ(BottomBarUI::texelText(texture), "1, 0 (1.000000, 0.000000)");
    EXPECT_EQ(BottomBarUI::valueText(texture), "R: 5009 G: 0 B: 0 A: 1");
    hover(screenOf({50, 50}));
    EXPECT_FALSE(texture.hoveredTexel.valid);
    EXPECT_EQ(BottomBarUI::texelText(texture), "0, 0 (0.000000, 0.000000)");
    EXPECT_EQ(BottomBarUI::valueText(texture), "R: 0 G: 0 B: 0 A: 1");
    ASSERT_EQ(texture.hoveredValue.index(), pixtype::kWideUint32);
    EXPECT_EQ(texture.hoveredColor, (std::array<float, 4>{0, 0, 0, 1}));
}

TEST_P(DocumentTextureTest, ArrowKeysPanByTheStepTimesFourWithCtrl) {
    open(makeTexture(Format::R8G8B8A8_UNORM, 64, 64));
    keyboard.setDown(Keyboard::Key::LeftCtrl);
    keyboard.setDown(Keyboard::Key::Left);
    hover({0, 0}, true);
    EXPECT_EQ(renderer().panCentre, glm::vec2(504, 500));
    keyboard.setUp(Keyboard::Key::LeftCtrl);
    keyboard.setUp(Keyboard::Key::Left);
    keyboard.setDown(Keyboard::Key::Down);
    renderer().setZoomPercent(800.0f);
    hover({0, 0}, true);
    EXPECT_FLOAT_EQ(renderer().panCentre.y, 500.0f - std::log(8.0f));
    // Not hovered: no pan.
    hover({0, 0}, false);
    EXPECT_FLOAT_EQ(renderer().panCentre.y, 500.0f - std::log(8.0f));
}

TEST_P(DocumentTextureTest, ADragPansByTheMouseMovement) {
    open(makeTexture(Format::R8G8B8A8_UNORM, 64, 64));
    mouse.setPosition({100, 100});
    mouse.pressButton(MouseButton::Left);
    mouse.setPosition({110, 93});
    document->update(true, mouse, keyboard);
    EXPECT_EQ(renderer().panCentre, glm::vec2(510, 493));
}

TEST_P(DocumentTextureTest, AWheelNotchZoomsOneStepAboutTheTexelUnderTheMouse) {
    open(makeTexture(Format::R8G8B8A8_UNORM, 64, 64));
    const glm::vec2 anchor = screenOf({10.25f, -7.5f});
    mouse.setPosition(anchor);
    mouse.wheel = 1;
    document->update(true, mouse, keyboard);
    EXPECT_FLOAT_EQ(renderer().zoomPosition, 0.5f + 1.0f / 22.0f);
    EXPECT_EQ(renderer().zoomPercent(), 150.0f);
    const glm::vec3 under = renderer().screenToDocument * glm::vec3(anchor, 1.0f);
    EXPECT_NEAR(under.x, 10.25f, 1e-3);
    EXPECT_NEAR(under.y, -7.5f, 1e-3);

    renderer().setZoomPosition(1.0f);
    const glm::vec2 top = screenOf({3, 3});
    mouse.setPosition(top);
    document->update(true, mouse, keyboard);
    EXPECT_EQ(renderer().zoomPosition, 1.0f);
    const glm::vec3 still = renderer().screenToDocument * glm::vec3(top, 1.0f);
    EXPECT_NEAR(still.x, 3.0f, 1e-3);
}

TEST_P(DocumentTextureTest, ValueRangesArePendingWhileTheirTaskRuns) {
    PoolGate gate(pool);
    DocumentTexture& texture = open(makeTexture(Format::R8G8B8A8_UNORM, 64, 64));
    EXPECT_TRUE(texture.hasPendingWork());
    texture.update(false, mouse, keyboard);
    EXPECT_FALSE(texture.histogram.has_value());
    gate.open();
    texture.waitForValueRanges();
    EXPECT_FALSE(texture.hasPendingWork());
    texture.update(false, mouse, keyboard);
    ASSERT_TRUE(texture.histogram.has_value());
    EXPECT_TRUE(texture.histogram->valid);
    EXPECT_FALSE(texture.histogramFuture.valid());
    EXPECT_FALSE(texture.hasPendingWork());
}

TEST_P(DocumentTextureTest, ATextureWithoutStorageHasNoTaskButARenderer) {
    DocumentTexture& texture = open(hostimg::UniqueTexture());
    EXPECT_FALSE(texture.sampler.has_value());
    EXPECT_FALSE(texture.histogramFuture.valid());
    EXPECT_FALSE(texture.hasPendingWork());
    EXPECT_NE(texture.renderer, nullptr);
    texture.update(true, mouse, keyboard);
    EXPECT_FALSE(texture.hoveredTexel.valid);
}

TEST_P(DocumentTextureTest, DestroyingATextureWaitsForItsValueRanges) {
    // Without the wait the running task reads freed texels, which the address
    // sanitizer reports.
    for (int i = 0; i < 4; ++i) {
        auto texture = std::make_unique<DocumentTexture>(makeTexture(Format::R32G32B32A32_SFLOAT, 256, 256, 1, 9),
                                                         Format::UNDEFINED, "texture", pool);
        texture.reset();
    }
    takeRenderersIn();
    pool.waitUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(Workers, DocumentTextureTest, testing::Values(1u, 4u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "Workers";
                         });

} // namespace
