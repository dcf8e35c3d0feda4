#include "fennoth/ui/DDSInfoUI.h"
#include "fennoth/ui/TextureInfoWindowUI.h"
#include "fennoth/ui/KTXInfoUI.h"
#include "vandril/image/DdsLoader.h"
#include "vandril/image/KtxLoader.h"
#include "vandril/image/DxgiFormat.h"

#include "UiProbe.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <span>
#include <memory>

namespace {

using viewer_test::drawnGlyphs;

constexpr const char* kWindow = ImguiHarness::kWindow;

class DdsPanelTest : public testing::Test {
public:
    // Draws the panel with both headers opened; the visible text.
    std::string draw() {
        imgui.frame([this] {
            for (const char* header : {"DDS Header", "DDS Header10"}) {
                ImGui::GetStateStorage()->SetInt(ImGui::GetID(header), 1);
            }
            panel.draw();
        });
        std::string text = drawnGlyphs(kWindow).text;
        std::erase(text, '\n');
        return text;
    }
    bool loadFile(const char* name) {
        std::ifstream file(std::string(IMAGE_DATA_DIR) + "/" + name, std::ios::binary);
        DdsLoader loader;
        if (!loader.canLoad(file)) {
            return false;
        }
        loader.load(file, 0);
        panel.header = loader.header;
        panel.dx10Header = loader.dx10Header;
        return file.good() || file.eof();
    }

    ImguiHarness imgui{ImVec2(800.0f, 2000.0f)};
    DDSInfoUI panel;
};

TEST_F(DdsPanelTest, FlagFieldsExpandIntoTheirSetValues) {
    ASSERT_TRUE(loadFile("nv_rgba.dds"));
    ASSERT_EQ(panel.header.flags, 0x100Fu);
    ASSERT_EQ(panel.header.pixelFormat.flags, 0x41u);
    const std::string text = draw();
    EXPECT_NE(text.find("Flags0x0000100fDDSD_CAPS0x00000001DDSD_HEIGHT0x00000002DDSD_WIDTH0x00000004DDSD_PITCH"
                        "0x00000008DDSD_PIXELFORMAT0x00001000Height"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Flags0x00000041DDPF_RGBA0x00000041FourCC"), std::string::npos) << text;
    // No DX10 header: the section is offered all the same.
    EXPECT_NE(text.find("dxgiFormatDXGI_FORMAT_UNKNOWNresourceDimensionD3D10_RESOURCE_DIMENSION_UNKNOWN"
                        "miscFlag0x00000000arraySize0miscFlags20x00000000"),
              std::string::npos)
        << text;
}

TEST_F(DdsPanelTest, WholeValueFlagsAndFourCCText) {
    ASSERT_TRUE(loadFile("bc1.dds"));
    std::string text = draw();
    EXPECT_NE(text.find("FourCCDXT1"), std::string::npos) << text;

    panel.header.pixelFormat.flags = 0x43;
    panel.header.pixelFormat.fourCC = 36;
    panel.dx10Header.miscFlags2 = 2;
    panel.dx10Header.resourceDimension = 1;
    text = draw();
    EXPECT_NE(text.find("Flags0x00000043FourCC" + std::string(d3dFormatName(36))), std::string::npos) << text;
    EXPECT_NE(text.find("D3D10_RESROUCE_DIMENSION_BUFFER"), std::string::npos) << text;
    EXPECT_NE(text.find("miscFlags20x00000002DDS_ALPHA_MODE_PREMULTIPLIED0x00000002"), std::string::npos) << text;
    panel.dx10Header.miscFlags2 = 9;
    text = draw();
    EXPECT_EQ(text.find("DDS_ALPHA_MODE"), std::string::npos) << text;
}

TEST(DdsFourCC, CharactersFrom200OnElseTheFormatName) {
    EXPECT_EQ(DDSInfoUI::fourCCText(0x31545844), "DXT1");
    EXPECT_EQ(DDSInfoUI::fourCCText(0x30315844), "DX10");
    EXPECT_EQ(DDSInfoUI::fourCCText(0x00004241), "AB");
    EXPECT_EQ(DDSInfoUI::fourCCText(36), d3dFormatName(36));
    EXPECT_EQ(DDSInfoUI::fourCCText(0), "D3DFMT_UNKNOWN");
}

} // namespace

namespace {

TEST(TextureInfoWindow, ADdsReaderFillsTheDdsPanelWithCopiesOfItsHeaders) {
    std::ifstream file(std::string(IMAGE_DATA_DIR) + "/nv_rgba.dds", std::ios::binary);
    auto loader = std::make_unique<DdsLoader>();
    ASSERT_TRUE(loader->canLoad(file));
    loader->load(file, 0);
    TextureInfoWindowUI window(nullptr, loader.get());
    EXPECT_EQ(window.containerType, 1);
    EXPECT_EQ(window.basicInfo.containerType, 1);
    loader.reset();
    EXPECT_EQ(window.ddsInfo.header.flags, 0x100Fu);
    EXPECT_EQ(window.ddsInfo.header.pixelFormat.flags, 0x41u);

    const TextureInfoWindowUI none(nullptr, nullptr);
    EXPECT_EQ(none.containerType, 9);
    EXPECT_EQ(none.basicInfo.containerType, 9);
}

} // namespace

namespace {

std::string openAndDraw(ImguiHarness& imgui, const std::function<void()>& draw,
                        std::initializer_list<const char*> headers) {
    imgui.frame([&] {
        for (const char* header : headers) {
            ImGui::GetStateStorage()->SetInt(ImGui::GetID(header), 1);
        }
        draw();
    });
    std::string text = drawnGlyphs(kWindow).text;
    std::erase(text, '\n');
    return text;
}

TEST(KtxPanel, ARealFileShowsItsIdentifierHeaderAndNoKeyValueData) {
    std::ifstream file(std::string(IMAGE_DATA_DIR) + "/rgb8.ktx", std::ios::binary);
    auto loader = std::make_unique<KtxLoader>();
    ASSERT_TRUE(loader->canLoad(file));
    loader->load(file, 0);
    TextureInfoWindowUI window(nullptr, loader.get());
    EXPECT_EQ(window.containerType, 4);
    EXPECT_EQ(window.ktxInfo.identifierText, "\u00ABKTX 11\u00BB\\r\\n\\x1A\\n");
    ImguiHarness imgui(ImVec2(800.0f, 1200.0f));
    const std::string text = openAndDraw(imgui, [&] { window.ktxInfo.draw(); }, {"Header", "Key Value Pairs"});
    EXPECT_NE(text.find("KTX11"), std::string::npos) << text;
    EXPECT_NE(text.find("EndiannessKey0x04030201"), std::string::npos) << text;
    EXPECT_NE(text.find("pixelWidth" + std::to_string(loader->header.pixelWidth)), std::string::npos) << text;
    EXPECT_NE(text.find("Nokeyvaluedata"), std::string::npos) << text;
}

TEST(KtxPanel, KeyValuePairsShowTheirSizeAndAPaddedDump) {
    const std::string key("KTXorientation\0", 15);
    const std::string orientation("S=r,T=d\0", 8);
    const std::string letters = "ABCDEFGHIJK";
    const auto bytes = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    const KtxLoader::KeyValuePair pairs[] = {{bytes(key), bytes(orientation)}, {bytes(key), bytes(letters)}};
    KTXInfoUI panel;
    const std::array<uint8_t, 12> identifier{};
    panel.setHeader(identifier, {}, pairs);
    EXPECT_EQ(panel.identifierText, "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00");

    // A column that fits four cells of "FF ".
    ImguiHarness imgui(ImVec2(190.0f, 800.0f));
    const std::string text = openAndDraw(imgui, [&] { panel.draw(); }, {"Key Value Pairs"});
    // Two full rows, no filler.
    EXPECT_NE(text.find("KTXorientation(23bytes)533D722C543D6400S=r,T=d."), std::string::npos) << text;
    // Three rows, the last padded with one filler.
    EXPECT_NE(text.find("KTXorientation(26bytes)4142434445464748494A4B..ABCDEFGHIJK"), std::string::npos) << text;
    const viewer_test::DrawnText drawn = drawnGlyphs(kWindow);
    const ImVec2 first = drawn.at("41424344");
    const ImVec2 fifth = drawn.at("45464748");
    const ImVec2 ninth = drawn.at("494A4B");
    EXPECT_GT(fifth.y, first.y);
    EXPECT_GT(ninth.y, fifth.y);
    EXPECT_FLOAT_EQ(ninth.x, first.x);
}

} // namespace
