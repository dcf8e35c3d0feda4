#include "fennoth/document/Document.h"
#include "fennoth/ui/BaseTextureInfoUI.h"
#include "fennoth/ui/BasicInfoUI.h"
#include "fennoth/ui/TextureInfoWindowUI.h"
#include "vandril/image/DxgiFormat.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "UiProbe.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <memory>

namespace {

using pixtype::Format;
using viewer_test::DocumentFixture;
using viewer_test::drawnGlyphs;
using viewer_test::makeTexture;

constexpr const char* kWindow = ImguiHarness::kWindow;

TEST(BasicInfoSize, BytesThenKilobytesMegabytesGigabytes) {
    const struct {
        uint64_t bytes;
        const char* text;
    } rows[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1048576, "1.00 MB"},
        {1073741824, "1.00 GB"},
        {uint64_t(3) << 30, "3.00 GB"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(BasicInfoUI::sizeText(row.bytes), row.text) << row.bytes;
    }
}

class PropertyRowTest : public testing::Test {
public:
    std::string rows(const std::function<void()>& draw) {
        imgui.frame([&] {
            ImGui::Columns(2, "Rows");
            draw();
            ImGui::Columns(1);
        });
        return drawnGlyphs(kWindow).text;
    }

    ImguiHarness imgui;
    BaseTextureInfoUI panel;
};

TEST_F(PropertyRowTest, ValuesAreFormattedAndTheBufferIsEmptyBetweenRows) {
    const struct {
        const char* name;
        std::function<void(BaseTextureInfoUI&)> row;
        const char* shown;
    } cases[] = {
        {"hex", [](BaseTextureInfoUI& p) { p.hexProperty("Flags", 4); }, "Flags0x00000004"},
        {"float widened", [](BaseTextureInfoUI& p) { p.property("V", glm::vec3(0.1f, 1.0f, 2.0f)); },
         "V0.10000000149011612,1,2"},
        {"float2", [](BaseTextureInfoUI& p) { p.property("V", glm::vec2(0.5f, 0.25f)); }, "V0.5,0.25"},
        {"int2", [](BaseTextureInfoUI& p) { p.property("V", glm::ivec2(-3, 7)); }, "V-3,7"},
        {"int32", [](BaseTextureInfoUI& p) { p.property("V", int32_t(-12)); }, "V-12"},
        {"uint32", [](BaseTextureInfoUI& p) { p.property("V", uint32_t(4000000000u)); }, "V4000000000"},
        {"double4", [](BaseTextureInfoUI& p) { p.property("V", glm::dvec4(1.5, 2, 3, 4)); }, "V1.5,2,3,4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = rows([&] { c.row(panel); });
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_TRUE(panel.formatBuffer.empty());
    }
}

TEST_F(PropertyRowTest, FloatVectorsShowSixDecimalsUnderAnOpenNode) {
    const std::array<float, 2> values{1.5f, -2.0f};
    const std::string text = rows([&] { floatVectorProperty("Chromaticities", values); });
    EXPECT_NE(text.find("Chromaticities[0]1.500000[1]-2.000000"), std::string::npos) << text;
    EXPECT_TRUE(panel.formatBuffer.empty());
    EXPECT_NE(rows([&] { EXPECT_TRUE(panel.hexExpandableProperty("Caps", 0x1007)); ImGui::TreePop(); })
                  .find("Caps0x00001007"),
              std::string::npos);
}

TEST_F(PropertyRowTest, TheTooltipShowsATextWithPercentSignsVerbatim) {
    const char* path = "/tmp/100%s%d.dds";
    const auto draw = [&] {
        ImGui::Columns(2, "Rows");
        textureProperty("File", path, true);
        ImGui::Columns(1);
    };
    imgui.frame(draw);
    const ImVec2 field = drawnGlyphs(kWindow).at("/tmp");
    ASSERT_GT(field.x, 0.0f);
    imgui.mouse(field);
    imgui.frame(draw);
    imgui.frame(draw);
    EXPECT_TRUE(drawnGlyphs("##Tooltip").contains("/tmp/100%s%d.dds")) << drawnGlyphs("##Tooltip").text;
}

class BasicInfoTest : public DocumentFixture, public testing::Test {
public:
    ~BasicInfoTest() override { document.reset(); }

    std::string show(hostimg::UniqueTexture texture, Format format = Format::UNDEFINED) {
        document = std::make_unique<Document>();
        document->path = "/data/file.dds";
        document->textures.push_back(std::make_unique<DocumentTexture>(
            std::move(texture), format, "test", Application::instance()->taskManager));
        takeRenderersIn();
        window = std::make_unique<TextureInfoWindowUI>(document.get(), nullptr);
        imgui.frame([this] { window->draw(); });
        return drawnGlyphs(kWindow).text;
    }

    ImguiHarness imgui{ImVec2(800.0f, 1000.0f)};
    std::unique_ptr<Document> document;
    std::unique_ptr<TextureInfoWindowUI> window;
};

TEST_F(BasicInfoTest, ATextureWithoutStorageShowsZerosAnd1D) {
    const std::string text = show(hostimg::UniqueTexture());
    EXPECT_NE(text.find("File/data/file.dds"), std::string::npos) << text;
    EXPECT_NE(text.find("Width0"), std::string::npos) << text;
    EXPECT_NE(text.find("Mips0"), std::string::npos) << text;
    EXPECT_NE(text.find("Type1D"), std::string::npos) << text;
    EXPECT_NE(text.find("Size0bytes"), std::string::npos) << text;
    EXPECT_EQ(text.find("Height"), std::string::npos) << text;
    EXPECT_EQ(text.find("Array"), std::string::npos) << text;
    EXPECT_EQ(text.find("DXGIFormat"), std::string::npos) << text;
}

TEST_F(BasicInfoTest, ExtentAndCountsOfAVolume) {
    const std::string text = show(makeTexture(Format::R8G8B8A8_UNORM, 8, 4, 2, 2));
    EXPECT_NE(text.find("Width8Height4Depth2Array1Mips2Type3D"), std::string::npos) << text;
    EXPECT_NE(text.find("DXGIFormatDXGI_FORMAT_R8G8B8A8_UNORM"), std::string::npos) << text;
    EXPECT_NE(text.find("VulkanFormatVK_FORMAT_R8G8B8A8_UNORM"), std::string::npos) << text;
    // The identity swizzle shows no swizzle rows.
    EXPECT_EQ(text.find("Swizzle"), std::string::npos) << text;
}

TEST_F(BasicInfoTest, OpenGlRowsFollowTheFormat) {
    std::string text = show(makeTexture(Format::A8_UNORM, 4, 4));
    EXPECT_NE(text.find("SwizzleRGL_ZEROSwizzleGGL_ZEROSwizzleBGL_ZEROSwizzleAGL_RED"), std::string::npos) << text;
    text = show(makeTexture(Format::BC7_UNORM_BLOCK, 4, 4));
    EXPECT_NE(text.find("OpenGLFormatGL_COMPRESSED_RGBA_BPTC_UNORM"), std::string::npos) << text;
    EXPECT_EQ(text.find("InternalFormat"), std::string::npos) << text;
}

TEST_F(BasicInfoTest, AClosestFormatIsMarkedWithTheWarning) {
    const Format format = Format::R8G8B8_UNORM;
    ASSERT_FALSE(pixtype::toDxgiFormat(format).exact);
    ASSERT_TRUE(pixtype::toDxgiFormat(format).fallback);
    const std::string text = show(makeTexture(format, 4, 4));
    // The icon is not in the test font: its fallback '?' precedes the row.
    EXPECT_NE(text.find("?DXGIFormat"), std::string::npos) << text;
}

// A block texture the device takes only decoded names the format shown.
TEST_F(BasicInfoTest, ATextureShownDecodedNamesTheFormatShown) {
    kernel->refuseTexture = [](const hostimg::TextureView& view) {
        return view.format() == Format::BC1_RGBA_UNORM_BLOCK;
    };
    std::string text = show(makeTexture(Format::BC1_RGBA_UNORM_BLOCK, 30, 18));
    // The icon is not in the test font: its fallback '?' precedes the row.
    EXPECT_NE(text.find("?ShownAsDXGI_FORMAT_R8G8B8A8_UNORM"), std::string::npos) << text;
    text = show(makeTexture(Format::BC7_UNORM_BLOCK, 32, 16));
    EXPECT_EQ(text.find("ShownAs"), std::string::npos) << text;
}

} // namespace
