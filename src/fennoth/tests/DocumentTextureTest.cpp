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

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <span>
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
    void hover(glm::vec2 screen, bool imageAreaHovered = true) {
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

// The read-out over pointer positions on and around a 4 x 4 R8G8B8A8_UINT
// image whose texel (x, y) holds (200 + x, 40 + y, 90, 255), drawn at 100 %.
// Each row first reads texel (2, 2), then moves to its place: inside and on
// each edge it shows that texel; past each edge, over a side panel (the image
// area not hovered, though the image runs on beneath it) and over the window's
// corner it shows nothing, neither the texel left behind nor a made-up
// (0, 0, 0, 1).
struct PointerCase {
    const char* name;
    // Document point from the image's top-left corner, in texels.
    glm::vec2 offset;
    bool imageAreaHovered;
    // Texel shown, or none.
    std::optional<glm::uvec2> texel;
};

const PointerCase kPointerCases[] = {
    {"Inside", {1.5f, 3.5f}, true, glm::uvec2(1, 3)},
    {"OnTheLeftEdge", {0.0f, 0.5f}, true, glm::uvec2(0, 0)},
    {"OnTheTopEdge", {3.5f, 0.0f}, true, glm::uvec2(3, 0)},
    {"JustInsideTheRightEdge", {3.99f, 1.5f}, true, glm::uvec2(3, 1)},
    {"JustInsideTheBottomEdge", {2.5f, 3.99f}, true, glm::uvec2(2, 3)},
    {"PastTheLeftEdge", {-0.01f, 0.5f}, true, std::nullopt},
    {"OnTheRightEdge", {4.0f, 0.5f}, true, std::nullopt},
    {"AboveTheTopEdge", {0.5f, -0.01f}, true, std::nullopt},
    {"OnTheBottomEdge", {0.5f, 4.0f}, true, std::nullopt},
    {"FarOutsideInTheGreyArea", {-300.0f, 200.0f}, true, std::nullopt},
    {"OverASidePanelAboveTheImage", {1.5f, 1.5f}, false, std::nullopt},
    {"OverTheWindowCorner", {-498.0f, -498.0f}, false, std::nullopt},
};

// DocumentTextureTest's parameter is the worker count; these run with one.
class PointerReadoutTest : public testing::TestWithParam<PointerCase>, public DocumentFixture {
protected:
    TaskManager pool{2};
    Mouse mouse;
    Keyboard keyboard;
};

TEST_P(PointerReadoutTest, ShowsOnlyTheTexelUnderThePointer) {
    const PointerCase& c = GetParam();
    hostimg::UniqueTexture texels = makeTexture(Format::R8G8B8A8_UINT, 4, 4);
    const std::span<uint8_t> bytes = texels.surfaceData<uint8_t>(0, 0, 0);
    for (size_t y = 0; y < 4; ++y) {
        for (size_t x = 0; x < 4; ++x) {
            const std::span<uint8_t> texel = bytes.subspan((y * 4 + x) * 4, 4);
            texel[0] = uint8_t(200 + x);
            texel[1] = uint8_t(40 + y);
            texel[2] = 90;
            texel[3] = 255;
        }
    }
    DocumentTexture texture(std::move(texels), Format::UNDEFINED, "texture", pool);
    takeRenderersIn();
    DocumentRenderer& r = *texture.renderer;
    r.imageArea = {0.0f, 0.0f, 1000.0f, 1000.0f};
    r.fitPending = false;
    r.panCentre = {500.0f, 500.0f};
    r.updateTransform();
    ASSERT_FALSE(r.quads.empty());
    const glm::vec2 corner(r.quads[0].left, r.quads[0].top);
    const auto pointAt = [&](glm::vec2 offset, bool hovered) {
        const glm::vec2 screen(r.documentToScreen * glm::vec3(corner + offset, 1.0f));
        mouse.setPosition(screen);
        mouse.previousPosition = screen;
        texture.update(hovered, mouse, keyboard);
    };

    pointAt({2.5f, 2.5f}, true);
    ASSERT_EQ(BottomBarUI::valueText(texture), "R: 202 G: 42 B: 90 A: 255");
    pointAt(c.offset, c.imageAreaHovered);
    EXPECT_EQ(texture.hoveredTexel.valid, c.texel.has_value());
    if (c.texel) {
        const glm::uvec2 t = *c.texel;
        EXPECT_EQ(BottomBarUI::texelText(texture),
                  fmt::format("{}, {} ({:.6f}, {:.6f})", t.x, t.y, float(t.x) / 3.0f, float(t.y) / 3.0f));
        EXPECT_EQ(BottomBarUI::valueText(texture), fmt::format("R: {} G: {} B: 90 A: 255", 200 + t.x, 40 + t.y));
        EXPECT_EQ(texture.hoveredColor, (std::array<float, 4>{float(200 + t.x), float(40 + t.y), 90.0f, 255.0f}));
    } else {
        EXPECT_EQ(BottomBarUI::texelText(texture), "");
        EXPECT_EQ(BottomBarUI::valueText(texture), "");
    }
    texture.waitForValueRanges();
}

INSTANTIATE_TEST_SUITE_P(, PointerReadoutTest, testing::ValuesIn(kPointerCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
