#include "fennoth/document/Document.h"
#include "fennoth/document/ViewDocument.h"
#include "fennoth/ui/ExrInfoUI.h"
#include "fennoth/ui/TextureInfoWindowUI.h"
#include "vandril/tests/ExrTestFiles.h"

#include "DocumentFixture.h"
#include "TgaFiles.h"
#include "UiProbe.h"

#include <OpenEXR/ImfAttribute.h>
#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfDeepImageStateAttribute.h>
#include <OpenEXR/ImfDoubleAttribute.h>
#include <OpenEXR/ImfEnvmapAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFloatVectorAttribute.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfKeyCodeAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfPreviewImageAttribute.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfStringVectorAttribute.h>
#include <OpenEXR/ImfTileDescriptionAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using viewer_test::drawnGlyphs;
using viewer_test::DrawnText;

constexpr const char* kWindow = ImguiHarness::kWindow;

// Two parts. "beauty" has the views left and right (channels R, G, B and
// right.R, right.G, right.B) and a layer diffuse of no view, which goes to the
// unnamed layer; "depth" has one channel Z and an attribute of every type the
// reader reads, several expanding into rows.
std::string twoPartFile() {
    exr_test::TestImage beauty;
    for (const char* name : {"R", "G", "B", "right.R", "right.G", "right.B", "diffuse.R", "diffuse.G", "diffuse.B"}) {
        beauty.channels.push_back({name});
    }
    exr_test::TestImage depth;
    depth.channels.push_back({"Z", Imf::FLOAT});
    std::vector<Imf::Header> headers{exr_test::makeHeader(beauty), exr_test::makeHeader(depth)};
    headers[0].setName("beauty");
    Imf::addMultiView(headers[0], {"left", "right"});
    headers[1].setName("depth");
    Imf::Header& h = headers[1];
    h.insert("aFloat", Imf::FloatAttribute(0.5f));
    h.insert("aFloats", Imf::FloatVectorAttribute({1.5f, 2.0f}));
    h.insert("aStrings", Imf::StringVectorAttribute({"first", "second"}));
    h.insert("aText", Imf::StringAttribute("hello"));
    h.insert("chroma", Imf::ChromaticitiesAttribute(Imf::Chromaticities()));
    h.insert("deep", Imf::DeepImageStateAttribute(Imf::DIS_TIDY));
    h.insert("envmap", Imf::EnvmapAttribute(Imf::ENVMAP_CUBE));
    h.insert("film", Imf::KeyCodeAttribute(Imf::KeyCode(1, 2, 3, 4, 5, 4, 64)));
    h.insert("frameBox", Imf::Box2fAttribute(Imath::Box2f({0.5f, 1.0f}, {2.0f, 3.0f})));
    h.insert("matrix0", Imf::IntAttribute(7));
    h.insert("matrix33d", Imf::M33dAttribute(Imath::M33d()));
    h.insert("matrix33f", Imf::M33fAttribute(Imath::M33f()));
    h.insert("matrix44d", Imf::M44dAttribute(Imath::M44d()));
    h.insert("matrix44f", Imf::M44fAttribute(Imath::M44f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)));
    h.insert("matrixAfter", Imf::FloatAttribute(2.25f));
    h.insert("preview", Imf::PreviewImageAttribute(Imf::PreviewImage(3, 2)));
    h.insert("rate", Imf::RationalAttribute(Imf::Rational(-24000, 1001)));
    h.insert("scale", Imf::DoubleAttribute(2.0));
    h.insert("tiling", Imf::TileDescriptionAttribute(Imf::TileDescription(32, 16, Imf::MIPMAP_LEVELS)));
    h.insert("time", Imf::TimeCodeAttribute(Imf::TimeCode(1, 2, 3, 4)));
    h.insert("v2d", Imf::V2dAttribute(Imath::V2d(0.5, 0.25)));
    h.insert("v2f", Imf::V2fAttribute(Imath::V2f(0.1f, 2.0f)));
    h.insert("v2i", Imf::V2iAttribute(Imath::V2i(-3, 4)));
    h.insert("v3d", Imf::V3dAttribute(Imath::V3d(1.5, 2.5, 3.5)));
    h.insert("v3f", Imf::V3fAttribute(Imath::V3f(1.0f, 2.0f, 3.0f)));
    h.insert("v3i", Imf::V3iAttribute(Imath::V3i(5, 6, 7)));
    for (Imf::Header& header : headers) {
        header.setType(Imf::SCANLINEIMAGE);
        header.displayWindow() = beauty.window;
    }
    StdStringStream out;
    {
        Imf::MultiPartOutputFile file(out, headers.data(), int(headers.size()));
        const exr_test::TestImage* images[] = {&beauty, &depth};
        for (int i = 0; i < 2; ++i) {
            Imf::OutputPart part(file, i);
            exr_test::SampleBuffers samples(*images[i], images[i]->window, 0);
            part.setFrameBuffer(samples.frameBuffer);
            part.writePixels(images[i]->window.max.y - images[i]->window.min.y + 1);
        }
    }
    return out.str();
}

// The texture built from the group that holds channel `name` of part `part`.
size_t textureOf(const OpenExrLoader& reader, size_t part, const std::string& name) {
    return exr_test::findChannel(reader.parts[part], name).group->textureIndex;
}

class ExrInfoUITest : public viewer_test::DocumentFixture, public testing::Test {
public:
    ~ExrInfoUITest() override {
        document.reset();
        // The posted window titles run here, without a window to set.
        Application::instance()->taskManager.processCallbacks();
    }

    // Opens `bytes` as an OpenEXR file through the registry, as the viewer does.
    ViewDocument& open(const std::string& bytes) {
        const auto path = files.folder / "image.exr";
        std::ofstream(path, std::ios::binary) << bytes;
        ImageLoadResult result = ImageLoader::loadFile(path, {}, 0);
        EXPECT_TRUE(result && *result);
        auto shown = std::make_unique<ViewDocument>(std::move(result));
        ViewDocument& opened = *shown;
        document = std::move(shown);
        takeRenderersIn();
        return opened;
    }
    // Two frames of `panel` (a part frame fits its content from the second).
    DrawnText frames(ExrInfoUI& panel) {
        imgui.frame([&] { panel.draw(); });
        imgui.frame([&] { panel.draw(); });
        return drawnGlyphs(kWindow);
    }
    void click(ExrInfoUI& panel, const std::string& label) {
        const ImVec2 at = frames(panel).at(label);
        ASSERT_GT(at.x, 0.0f) << label;
        imgui.click(at, [&] { panel.draw(); });
    }

    viewer_test::ScratchFiles files;
    std::unique_ptr<Document> document;
    ImguiHarness imgui{ImVec2(800.0f, 3000.0f)};
};

TEST_F(ExrInfoUITest, ShowsPartsLayersAndChannelsAndAClickSelectsTheChannelsTexture) {
    ViewDocument& shown = open(twoPartFile());
    const auto& reader = dynamic_cast<const OpenExrLoader&>(*shown.loadedImage);
    ASSERT_EQ(reader.parts.size(), 2u);
    ExrInfoUI& panel = shown.ui->infoWindow.exrInfo;
    ASSERT_EQ(panel.parts.size(), 2u);
    EXPECT_EQ(panel.document, &shown);

    const std::string text = frames(panel).text;
    // Part titles, the named layers as tree nodes, the unnamed layer's
    // channels; "Attributes" closed at first, "Channels" open.
    for (const char* shownText : {"beauty", "left", "right", "right.G", "diffuse.B", "depth", "Z"}) {
        EXPECT_NE(text.find(shownText), std::string::npos) << shownText << " in " << text;
    }
    EXPECT_EQ(text.find("aText"), std::string::npos);
    // The second part's title comes right after the first part's frame.
    const DrawnText drawn = drawnGlyphs(kWindow);
    EXPECT_LT(drawn.at("depth").y, drawn.at("diffuse.B").y + 60.0f);

    const size_t right = textureOf(reader, 0, "right.G");
    const size_t z = textureOf(reader, 1, "Z");
    ASSERT_NE(right, z);
    click(panel, "right.G");
    EXPECT_EQ(shown.selectedTexture, right);
    click(panel, "Z");
    EXPECT_EQ(shown.selectedTexture, z);

    // A document without textures: a click selects nothing.
    Document empty;
    TextureInfoWindowUI window(&empty, shown.loadedImage.get());
    click(window.exrInfo, "right.G");
    EXPECT_EQ(empty.selectedTexture, 0u);
    window.exrInfo.selectTexture(7);
    EXPECT_EQ(empty.selectedTexture, 0u);
    // An index beyond the textures selects the last.
    panel.selectTexture(99);
    EXPECT_EQ(shown.selectedTexture, shown.textures.size() - 1);
}

TEST_F(ExrInfoUITest, OnePartOneLayerShowsIndentedChannelsOnly) {
    exr_test::TestImage image;
    image.channels = {{"R"}, {"G"}, {"B"}};
    ViewDocument& shown = open(exr_test::writeScanLine(image));
    ExrInfoUI& panel = shown.ui->infoWindow.exrInfo;
    const DrawnText drawn = frames(panel);
    EXPECT_NE(drawn.text.find("AttributesChannelsRGB"), std::string::npos) << drawn.text;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        EXPECT_EQ(std::string(window->Name).find("partframe"), std::string::npos) << window->Name;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_GE(drawn.at("R").x, style.WindowPadding.x + 2.0f * style.FramePadding.x);
    click(panel, "B");
    EXPECT_EQ(shown.selectedTexture, 0u);
}

TEST_F(ExrInfoUITest, AttributesOfEveryTypeKeepTheRowTreeBalanced) {
    ViewDocument& shown = open(twoPartFile());
    ExrInfoUI& panel = shown.ui->infoWindow.exrInfo;
    panel.openSections = true;
    // Without a name the part is titled by its position; a part without
    // layers shows only its title.
    // (A header of its own: Header::erase of OpenEXR 3.1 leaks the attribute.)
    panel.parts[0].header = Imf::Header();
    panel.parts[0].views.clear();
    const DrawnText drawn = frames(panel);
    std::string text = drawn.text;
    std::erase(text, '\n');
    EXPECT_NE(text.find("(Part1)depthAttributes"), std::string::npos) << text;
    const struct {
        const char* row;
    } rows[] = {
        {"aFloat0.50"},
        {"aFloats[0]1.500000[1]2.000000"},
        {"aStrings[0]first[1]second"},
        {"aTexthello"},
        {"channels1"},
        {"chromaRed0.6399999856948853,0.33000001311302185"},
        {"compressionNone"},
        {"deepTidy"},
        {"envmapCubemap"},
        {"filmFilmManufacturer1FilmType2FilmRollPrefix3Count4PerforationsOffset5PerforationsPerFrame4"
         "PerforationsPerCount64"},
        {"frameBoxmin:(0.5,1)max:(2,3)min0.5,1max2,3"},
        {"lineOrderIncreasingY"},
        {"matrix07"},
        {"matrix44f##Row01,2,3,4##Row15,6,7,8##Row29,10,11,12##Row313,14,15,16matrixAfter2.25"},
        {"preview3x2"},
        {"rate-24000/1001"},
        {"scaleUnknownType"},
        {"tilingTileWidth32TileHeight16LevelModeMipmapsRoundingModeRoundDown"},
        {"timeTimestamp1:2:3Frame4"},
        {"v2d0.5,0.25"},
        {"v2f0.10000000149011612,2"},
        {"v2i-3,4"},
        {"v3d1.5,2.5,3.5"},
        {"v3f1,2,3"},
        {"v3i5,6,7"},
    };
    for (const auto& row : rows) {
        EXPECT_NE(text.find(row.row), std::string::npos) << row.row;
    }
    // The row after four matrices starts where the row before them starts.
    EXPECT_FLOAT_EQ(drawn.at("matrixAfter").x, drawn.at("matrix0").x);
}

TEST(ExrAttributeRows, ValuesOutsideTheirListsShowTheirNumber) {
    ExrInfoUI panel;
    // Each the enumeration's count or above, within the values its type holds.
    const ExrAttributeValue values[] = {
        Imf::Compression(12),
        Imf::DeepImageState(6),
        Imf::Envmap(3),
        Imf::LineOrder(3),
        Imf::TileDescription(1, 1, Imf::LevelMode(3), Imf::LevelRoundingMode(3)),
    };
    ImguiHarness imgui;
    imgui.frame([&] {
        ImGui::Columns(2, "Rows");
        for (size_t i = 0; i < std::size(values); ++i) {
            panel.drawAttribute("e" + std::to_string(i), values[i]);
        }
        ImGui::Columns(1);
    });
    std::string text = drawnGlyphs(kWindow).text;
    std::erase(text, '\n');
    EXPECT_NE(text.find("e012e16e23e33e4TileWidth1TileHeight1LevelMode3RoundingModeRoundUp"), std::string::npos)
        << text;
    EXPECT_TRUE(panel.formatBuffer.empty());
}

} // namespace
