#include "fennoth/document/Document.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/render/DocumentViewFlags.h"
#include "fennoth/ui/ColorInfoWindowUI.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "UiProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using pixtype::Format;
using viewer_test::DocumentFixture;
using viewer_test::drawnGlyphs;
using viewer_test::kNan;
using viewer_test::makeTexture;
using viewer_test::setTexels;

constexpr const char* kWindow = ImguiHarness::kWindow;

class ColorInfoTest : public DocumentFixture, public testing::Test {
public:
    ~ColorInfoTest() override { document.reset(); }

    // A document showing `texture`; its value ranges are taken in unless `pending`.
    DocumentTexture& show(hostimg::UniqueTexture texture, bool pending = false) {
        document = std::make_unique<Document>();
        document->textures.push_back(std::make_unique<DocumentTexture>(
            std::move(texture), Format::UNDEFINED, "test", Application::instance()->taskManager));
        takeRenderersIn();
        panel.document = document.get();
        DocumentTexture& shown = *document->textures[0];
        if (!pending) {
            shown.waitForValueRanges();
            shown.histogram.emplace(shown.histogramFuture.get());
        }
        return shown;
    }
    viewer_test::DrawnText frame() {
        imgui.frame([this] { panel.draw(); });
        return drawnGlyphs(kWindow);
    }
    // Clicks the button whose label starts with `label` (spaces left out).
    void click(const char* label) {
        const ImVec2 at = frame().at(label);
        ASSERT_GT(at.x, 0.0f) << label;
        imgui.click(at, [this] { panel.draw(); });
    }

    ImguiHarness imgui;
    ColorInfoWindowUI panel;
    std::unique_ptr<Document> document;
};

TEST_F(ColorInfoTest, OneChannelFormatsShowOnlyTheirSection) {
    {
        hostimg::UniqueTexture red = makeTexture(Format::R8_UNORM, 4, 4);
        red.surfaceData<uint8_t>(0, 0, 0)[0] = 255;
        DocumentTexture& texture = show(std::move(red));
        const auto drawn = frame();
        EXPECT_TRUE(drawn.contains("ColorRange")) << drawn.text;
        EXPECT_FALSE(drawn.contains("AlphaRange"));
        // Green and blue read 0, so the fit starts at 0.
        texture.renderer->setColorRange({0.25f, 0.5f});
        click("FitColor");
        EXPECT_EQ(texture.renderer->colorRange, glm::vec2(0.0f, 1.0f));
        EXPECT_FALSE(frame().contains("-1to1"));
    }
    show(makeTexture(Format::A8_UNORM, 4, 4));
    const auto drawn = frame();
    EXPECT_FALSE(drawn.contains("ColorRange")) << drawn.text;
    EXPECT_TRUE(drawn.contains("AlphaRange"));
}

TEST_F(ColorInfoTest, WhileTheRangesAreComputedOnlyTheSpinnerShows) {
    viewer_test::PoolGate gate(Application::instance()->taskManager);
    DocumentTexture& texture = show(makeTexture(Format::R8G8B8A8_UNORM, 4, 4), true);
    // The colour read-out: with no texel under the mouse a line saying so
    // instead of the (0, 0, 0, 1) that the texture then holds as its colour.
    auto drawn = frame();
    EXPECT_TRUE(drawn.contains("Notexelunderthemouse")) << drawn.text;
    EXPECT_FALSE(drawn.contains("Color")) << drawn.text;
    EXPECT_TRUE(drawn.contains("AnalyzingTexture"));
    texture.hoveredTexel.valid = true;
    drawn = frame();
    EXPECT_TRUE(drawn.contains("Color"));
    EXPECT_FALSE(drawn.contains("Notexelunderthemouse"));
    EXPECT_TRUE(drawn.contains("AnalyzingTexture"));
    EXPECT_FALSE(drawn.contains("ColorRange"));
    gate.open();
}

TEST_F(ColorInfoTest, NegativeValuesOfferMinusOneToOneAndNansWarn) {
    hostimg::UniqueTexture floats = makeTexture(Format::R32G32B32A32_SFLOAT, 2, 1);
    setTexels(floats, {-0.5f, 0.25f, 2.0f, kNan, 0.0f, 0.0f, 0.0f, kNan});
    DocumentTexture& texture = show(std::move(floats));
    const auto drawn = frame();
    EXPECT_TRUE(drawn.contains("-1to1")) << drawn.text;
    // One "-1 to 1" only: alpha holds no negative value (only NaNs).
    EXPECT_EQ(drawn.text.find("-1to1"), drawn.text.rfind("-1to1"));
    click("-1to1");
    EXPECT_EQ(texture.renderer->colorRange, glm::vec2(-1.0f, 1.0f));
    click("FitColor");
    EXPECT_EQ(texture.renderer->colorRange, glm::vec2(-0.5f, 2.0f));
    // An all-NaN channel has the empty range: fitting it changes nothing.
    texture.renderer->setAlphaRange({0.25f, 0.75f});
    click("FitAlpha");
    EXPECT_EQ(texture.renderer->alphaRange, glm::vec2(0.25f, 0.75f));
    click("0to1");
    EXPECT_EQ(texture.renderer->colorRange, glm::vec2(0.0f, 1.0f));
}

TEST_F(ColorInfoTest, TheNanWarningNamesItselfInItsTooltip) {
    hostimg::UniqueTexture floats = makeTexture(Format::R32G32B32A32_SFLOAT, 1, 1);
    setTexels(floats, {kNan, 0.0f, 0.0f, 1.0f});
    show(std::move(floats));
    const auto drawn = frame();
    // The warning glyph is not in the test font: its fallback '?' follows the title.
    const ImVec2 icon = drawn.at("ColorRange?", 10);
    ASSERT_GT(icon.x, 0.0f) << drawn.text;
    imgui.mouse(icon);
    frame();
    frame();
    EXPECT_TRUE(drawnGlyphs("##Tooltip").contains("NaNfoundinselectedsurfaces"));
}

// The report's file: RGBA32F with +inf and -inf texels. The fit spans the
// finite values, the infinities warn as NaNs do, and -inf is a negative value.
TEST_F(ColorInfoTest, FitLeavesInfinitiesOutAndWarnsOfThem) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    hostimg::UniqueTexture floats = makeTexture(Format::R32G32B32A32_SFLOAT, 8, 2);
    std::vector<float> texels(8 * 2 * 4, 0.5f);
    texels[0] = inf;
    texels[5] = -inf;
    texels[10] = 2.0f;
    texels[13] = 0.25f;
    texels[4 * 15 + 3] = inf; // alpha
    texels[4 * 14 + 3] = 0.75f;
    setTexels(floats, texels);
    DocumentTexture& texture = show(std::move(floats));
    click("FitColor");
    EXPECT_EQ(texture.renderer->colorRange, glm::vec2(0.25f, 2.0f));
    click("FitAlpha");
    EXPECT_EQ(texture.renderer->alphaRange, glm::vec2(0.5f, 0.75f));
    EXPECT_TRUE(frame().contains("-1to1"));

    const ImVec2 icon = frame().at("ColorRange?", 10);
    ASSERT_GT(icon.x, 0.0f) << frame().text;
    imgui.mouse(icon);
    frame();
    frame();
    const auto tooltip = drawnGlyphs("##Tooltip");
    EXPECT_TRUE(tooltip.contains("Infinityfoundinselectedsurfaces")) << tooltip.text;
    EXPECT_FALSE(tooltip.contains("NaN")) << tooltip.text;
    EXPECT_TRUE(frame().contains("AlphaRange?"));
}

TEST(ColorInfoBounds, TheDragsAreBoundedByTheFormatsSampleType) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        Format format;
        glm::vec2 bounds;
    } rows[] = {
        {Format::R32_UINT, {0.0f, 4294967296.0f}},
        {Format::R64_SFLOAT, {-inf, inf}},
        {Format::R8_UINT, {0.0f, 4294967296.0f}},
        {Format::R8_SINT, {-2147483648.0f, 2147483647.0f}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ColorInfoWindowUI::dragBounds(row.format), row.bounds) << int(row.format);
    }
}

TEST_F(ColorInfoTest, AllMipsCoverEveryMipAndADeepSliceIsClippedToTheShownMip) {
    hostimg::UniqueTexture mips = makeTexture(Format::R32G32B32A32_SFLOAT, 4, 4, 1, 3);
    setTexels(mips, {1.0f, 0.0f, 0.0f, 1.0f}, 0);
    setTexels(mips, {5.0f, 0.0f, 0.0f, 1.0f}, 2);
    DocumentTexture& texture = show(std::move(mips));
    texture.renderer->viewFlags &= uint8_t(~AllMips);
    texture.renderer->selectedMip = 0;
    EXPECT_EQ(ColorInfoWindowUI::shownRange(texture).max[0], 1.0f);
    texture.renderer->viewFlags |= AllMips;
    EXPECT_EQ(ColorInfoWindowUI::shownRange(texture).max[0], 5.0f);

    // A volume of depth 4 with mips of depth 2 and 1: slice 3 of mip 1 is
    // drawn as its last slice, and so measured.
    hostimg::UniqueTexture volume = makeTexture(Format::R32G32B32A32_SFLOAT, 4, 4, 4, 3);
    DocumentTexture& deep = show(std::move(volume));
    deep.renderer->viewFlags = 0;
    deep.renderer->selectedMip = 1;
    deep.renderer->selectedDepthSlice = 3;
    const SurfaceSelection selection = ColorInfoWindowUI::selection(deep);
    EXPECT_EQ(selection.sliceStart, 1u);
    EXPECT_EQ(selection.sliceCount, 1u);
    EXPECT_EQ(ColorInfoWindowUI::shownRange(deep).max[0], 0.0f);
    deep.renderer->viewFlags = AllMips;
    EXPECT_EQ(ColorInfoWindowUI::shownRange(deep).max[3], 0.0f);
    EXPECT_EQ(ColorInfoWindowUI::shownRange(deep).min[0], 0.0f);
}

} // namespace
