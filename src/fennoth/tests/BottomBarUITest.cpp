// The bottom bar drawn on a headless ImGui context: the texel readout shows
// its coordinates and value whole, whatever the value's width.

#include "fennoth/document/Document.h"
#include "fennoth/ui/BottomBarUI.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "UiProbe.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using pixtype::Format;
using viewer_test::DocumentFixture;
using viewer_test::drawnGlyphs;
using viewer_test::drawnText;
using viewer_test::makeTexture;

class BottomBarUITest : public DocumentFixture, public testing::Test {
protected:
    ~BottomBarUITest() override {
        if (document) {
            for (auto& texture : document->textures) {
                texture->waitForValueRanges();
            }
        }
    }
    // A document holding one texture, shown by the bar.
    DocumentTexture& show(hostimg::UniqueTexture texture, Format format) {
        document = std::make_unique<Document>();
        document->textures.push_back(
            std::make_unique<DocumentTexture>(std::move(texture), format, "test", Application::instance()->taskManager));
        takeRenderersIn();
        bar.document = document.get();
        return *document->textures[0];
    }

    ImguiHarness harness{ImVec2(1280.0f, 720.0f)};
    std::unique_ptr<Document> document;
    BottomBarUI bar;
};

// Texel (0, 0) under the mouse.
constexpr HoveredTexel kTexelZero{0, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0, true};

// Vertices of the bar drawn in opaque black: the swatch of a black texel.
int blackVertices() {
    int count = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && std::string(window->Name).rfind("##BottomMenuBar", 0) == 0) {
            for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
                count += v.col == IM_COL32(0, 0, 0, 255) ? 1 : 0;
            }
        }
    }
    return count;
}

// The drawn glyphs leave out spaces.
TEST_F(BottomBarUITest, TheReadoutShowsItsTextsWhole) {
    struct Case {
        Format format;
        HoveredTexel texel;
        std::array<float, 4> colour;
        pixtype::WideSample value;
        const char* coordinates;
        const char* values;
    };
    const Case cases[] = {
        {Format::R8G8B8A8_UNORM, {3, 2, 0, 1.0f, 1.0f, 0.0f, 0, 0, 0, true}, {1.0f, 1.0f, 1.0f, 1.0f}, {},
         "3,2(1.000000,1.000000)", "R:1.000000G:1.000000B:1.000000A:1.000000"},
        {Format::BC6H_SFLOAT_BLOCK, kTexelZero, {-65504.0f, 65504.0f, -65504.0f, 1.0f}, {},
         "0,0(0.000000,0.000000)", "R:-65504.000000G:65504.000000B:-65504.000000A:1.000000"},
        {Format::R32G32B32A32_UINT, kTexelZero, {},
         pixtype::Vec4<uint32_t>{4294967295u, 4294967295u, 4294967295u, 4294967295u}, "0,0(0.000000,0.000000)",
         "R:4294967295G:4294967295B:4294967295A:4294967295"},
    };
    for (const Case& c : cases) {
        DocumentTexture& texture = show(makeTexture(c.format, 8, 8), c.format);
        texture.hoveredTexel = c.texel;
        texture.hoveredColor = c.colour;
        texture.hoveredValue = c.value;
        harness.bareFrame([&] { bar.draw(); });
        const std::string drawn = drawnText("##BottomMenuBar");
        EXPECT_NE(drawn.find(c.coordinates), std::string::npos) << drawn;
        EXPECT_NE(drawn.find(c.values), std::string::npos) << drawn;
        texture.waitForValueRanges();
    }
}

// With no texel under the mouse the bar shows no coordinates, no value and
// no swatch (the texture's hovered colour is then (0, 0, 0, 1), a value the
// image need not hold); a black texel under the mouse shows its swatch.
TEST_F(BottomBarUITest, NoTexelUnderTheMouseShowsNoReadout) {
    DocumentTexture& texture = show(makeTexture(Format::R8G8B8A8_UNORM, 8, 8), Format::R8G8B8A8_UNORM);
    std::vector<float> fitColumns;
    for (const bool hovered : {false, true}) {
        texture.hoveredTexel = hovered ? kTexelZero : HoveredTexel{};
        texture.hoveredColor = {0.0f, 0.0f, 0.0f, 1.0f};
        harness.bareFrame([&] { bar.draw(); });
        const std::string drawn = drawnText("##BottomMenuBar");
        EXPECT_EQ(drawn.find("R:") != std::string::npos, hovered) << drawn;
        EXPECT_EQ(drawn.find("0,0(") != std::string::npos, hovered) << drawn;
        EXPECT_EQ(blackVertices() > 0, hovered);
        fitColumns.push_back(drawnGlyphs("##BottomMenuBar").at("Fit").x);
    }
    // The zoom controls keep their place.
    EXPECT_GT(fitColumns[0], 0.0f);
    EXPECT_EQ(fitColumns[0], fitColumns[1]);
    texture.waitForValueRanges();
}

} // namespace
