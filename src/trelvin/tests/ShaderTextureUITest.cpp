#include "WorkspaceFixture.h"
#include "support/ImguiHarness.h"
#include "trelvin/ui/ShaderTextureUI.h"
#include "vandril/app/Application.h"
#include "vandril/core/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using Error = ImageLoader::Error;

// ---------------------------------------------------------------- names and texts

struct TypeNameCase {
    TextureType type;
    GraphicsApi api;
    const char* expected;
};

TEST(ShaderTextureTypeNameTest, NamesEachKindForBothApisAndNothingElse) {
    const TypeNameCase cases[] = {
        {TextureType::Texture1D, GraphicsApi::Direct3D11, "Texture1D"},
        {TextureType::Texture1DArray, GraphicsApi::Direct3D11, "Texture1DArray"},
        {TextureType::Texture2D, GraphicsApi::Direct3D11, "Texture2D"},
        {TextureType::Texture2DArray, GraphicsApi::Direct3D11, "Texture2DArray"},
        {TextureType::TextureCube, GraphicsApi::Direct3D11, "TextureCube"},
        {TextureType::TextureCubeArray, GraphicsApi::Direct3D11, "TextureCubeArray"},
        {TextureType::Texture3D, GraphicsApi::Direct3D11, "Texture3D"},
        {TextureType::Texture1D, GraphicsApi::OpenGL, "sampler1D"},
        {TextureType::Texture1DArray, GraphicsApi::OpenGL, "sampler1DAarray"},
        {TextureType::Texture2D, GraphicsApi::OpenGL, "sampler2D"},
        {TextureType::Texture2DArray, GraphicsApi::OpenGL, "sampler2DArray"},
        {TextureType::TextureCube, GraphicsApi::OpenGL, "samplerCube"},
        {TextureType::TextureCubeArray, GraphicsApi::OpenGL, "samplerCubeArray"},
        {TextureType::Texture3D, GraphicsApi::OpenGL, "sampler3D"},
        {TextureType::None, GraphicsApi::Direct3D11, ""},
        {TextureType::None, GraphicsApi::OpenGL, ""},
        {TextureType(8), GraphicsApi::Direct3D11, ""},
        {TextureType(8), GraphicsApi::OpenGL, ""},
        {TextureType::Texture2D, GraphicsApi(3), ""},
        {TextureType::Texture2D, GraphicsApi(0), ""},
    };
    for (const TypeNameCase& c : cases) {
        EXPECT_STREQ(shaderTextureTypeName(c.type, c.api), c.expected)
            << "type " << int(c.type) << ", api " << int(c.api);
    }
}

TEST(TextureLoadErrorTextTest, EachCodeHasItsTextAndAnythingElseIsUnknown) {
    const std::pair<Error, const char*> cases[] = {
        {Error::FileNotFound, "File not found"},
        {Error::FailedToOpenFile, "Failed to open file"},
        {Error::FailedToReadFile, "Failed to read file"},
        {Error::SignatureNotRecognized, "Texture signature not recognized"},
        {Error::CouldNotReadHeader, "Coud not read texture header"},
        {Error::NotEnoughData, "Not enough data in texture file for specified size"},
        {Error::InvalidData, "Invalid data in image"},
        {Error::DimensionsExceedLimits, "Texture dimensions exceed graphics api limits"},
        {Error::UnknownFormat, "Unkown texture format"},
        {Error::UnsupportedFeature, "Unsupported image format feature"},
        {Error::UnknownError, "Unknown error"},
        {Error(12), "Unknown error"},
        {Error::None, "Unknown error"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(textureLoadErrorText(code), text) << "code " << int(code);
    }
}

// ---------------------------------------------------------------- sampler editor

// The editor alone in the harness window; rows are one frame height plus the
// item spacing apart from the window's content start.
class SamplerEditorTest : public ::testing::Test {
protected:
    static constexpr int kEnterKey = 1;
    enum Row { MinFilterRow, MagFilterRow, URow, VRow, WRow, AnisotropyRow, MinLodRow, MaxLodRow };

    SamplerEditorTest() { ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnterKey; }
    // Windows take mouse input from their second frame on.
    void SetUp() override { frame(); }

    // One frame; keeps the last description the editor returned.
    void frame() {
        imgui.frame([this] {
            if (std::optional<SamplerDesc> edited = drawSamplerEditor(desc)) {
                results.push_back(*edited);
            }
        });
    }
    ImVec2 rowPoint(int row, float x = 20.0f) const {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float rowHeight = ImGui::GetFrameHeight() + style.ItemSpacing.y;
        return ImVec2(style.WindowPadding.x + x,
                      style.WindowPadding.y + float(row) * rowHeight + ImGui::GetFrameHeight() * 0.5f);
    }
    void click(ImVec2 at) {
        imgui.mouse(at, false);
        frame();
        imgui.mouse(at, true);
        frame();
        imgui.mouse(at, false);
        frame();
    }
    // Opens the combo in `row` and clicks its item `index`.
    void pick(int row, int index) {
        click(rowPoint(row));
        // The list is placed below the combo once it has been drawn.
        frame();
        ImGuiWindow* popup = ImGui::GetCurrentContext()->NavWindow;
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->Flags & ImGuiWindowFlags_Popup);
        const float itemHeight = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        click(ImVec2(popup->DC.CursorStartPos.x + 5.0f,
                     popup->DC.CursorStartPos.y + float(index) * itemHeight + ImGui::GetTextLineHeight() * 0.5f));
    }
    // Clicks into the field in `row` (Ctrl+click turns a drag into a text
    // field), which selects all of its text, types and presses Enter.
    void type(int row, const std::string& text, bool ctrlClick = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrlClick;
        click(rowPoint(row));
        io.KeyCtrl = false;
        ImguiHarness::typeOver(text.c_str(), [this] { frame(); });
    }

    ImguiHarness imgui;
    SamplerDesc desc;
    std::vector<SamplerDesc> results;
};

TEST_F(SamplerEditorTest, CombosListTheNamesAndStoreThePickedIndex) {
    desc.minFilter = MinFilter::LinearMipLinear;
    pick(MinFilterRow, 0);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().minFilter, MinFilter::Nearest);
    desc = results.back();
    results.clear();
    pick(MinFilterRow, 3);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().minFilter, MinFilter::LinearMipNearest);
    desc = results.back();
    results.clear();
    pick(MagFilterRow, 0);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().magFilter, MagFilter::Nearest);
    desc = results.back();
    results.clear();
    for (const int row : {URow, VRow, WRow}) {
        pick(row, 1);
        ASSERT_FALSE(results.empty()) << row;
        desc = results.back();
        results.clear();
    }
    EXPECT_EQ(desc.wrapU, WrapMode::Wrap);
    EXPECT_EQ(desc.wrapV, WrapMode::Wrap);
    EXPECT_EQ(desc.wrapW, WrapMode::Wrap);
    EXPECT_EQ(desc.minFilter, MinFilter::LinearMipNearest);
}

TEST_F(SamplerEditorTest, ComboNamesFollowTheStoredValues) {
    EXPECT_STREQ(kMinFilterNames[0], "Nearest");
    EXPECT_STREQ(kMinFilterNames[1], "Linear");
    EXPECT_STREQ(kMinFilterNames[2], "Nearest, Mip Nearest");
    EXPECT_STREQ(kMinFilterNames[3], "Linear, Mip Nearest");
    EXPECT_STREQ(kMinFilterNames[4], "Nearest, Mip Linear");
    EXPECT_STREQ(kMinFilterNames[5], "Linear, Mip Linear");
    EXPECT_STREQ(kMagFilterNames[size_t(MagFilter::Nearest)], "Nearest");
    EXPECT_STREQ(kMagFilterNames[size_t(MagFilter::Linear)], "Linear");
    EXPECT_STREQ(kWrapModeNames[size_t(WrapMode::Clamp)], "Clamp");
    EXPECT_STREQ(kWrapModeNames[size_t(WrapMode::Wrap)], "Wrap");
}

TEST_F(SamplerEditorTest, RepickingTheSelectedItemReturnsNothing) {
    desc.minFilter = MinFilter::Linear;
    pick(MinFilterRow, 1);
    desc.wrapV = WrapMode::Clamp;
    pick(VRow, 0);
    EXPECT_TRUE(results.empty());
}

TEST_F(SamplerEditorTest, AStoredValueBeyondTheNamesPreviewsNothingAndAPickStoresAValidValue) {
    desc.minFilter = MinFilter(9);
    desc.wrapU = WrapMode(7);
    frame();
    EXPECT_TRUE(results.empty());
    pick(MinFilterRow, 2);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().minFilter, MinFilter::MipNearest);
    pick(URow, 1);
    EXPECT_EQ(results.back().wrapU, WrapMode::Wrap);
}

TEST_F(SamplerEditorTest, AnisotropyTypedOutsideItsRangeIsClamped) {
    const std::pair<const char*, uint8_t> cases[] = {{"40", 16}, {"-3", 0}, {"8", 8}};
    for (const auto& [text, expected] : cases) {
        results.clear();
        desc.maxAnisotropy = 4;
        type(AnisotropyRow, text);
        ASSERT_FALSE(results.empty()) << text;
        EXPECT_EQ(results.back().maxAnisotropy, expected) << text;
    }
}

TEST_F(SamplerEditorTest, MinLodTypedReturnsTheDescriptionWithIt) {
    desc.minLod = 0.0f;
    type(MinLodRow, "2.5", true);
    ASSERT_FALSE(results.empty());
    EXPECT_FLOAT_EQ(results.back().minLod, 2.5f);
    EXPECT_FLOAT_EQ(results.back().maxLod, desc.maxLod);
}

TEST_F(SamplerEditorTest, NothingTouchedReturnsNothing) {
    frame();
    frame();
    EXPECT_TRUE(results.empty());
}

} // namespace

namespace {

// The stored "ui"/"texturePreviewSize": only an unsigned integer is taken, as it is.
TEST(ShaderTextureUIPreviewSizeTest, OnlyAStoredUnsignedNumberIsUsed) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("trelvin-preview-size-" + std::to_string(::getpid()));
    Settings store(directory / "app.config");
    EXPECT_EQ(ShaderTextureUI::previewSizeFrom(nullptr), 128u);
    EXPECT_EQ(ShaderTextureUI::previewSizeFrom(&store), 128u);
    const std::pair<nlohmann::json, uint32_t> cases[] = {
        {nlohmann::json(600u), 600u}, {nlohmann::json(16u), 16u},   {nlohmann::json(-1), 128u},
        {nlohmann::json(12.5), 128u}, {nlohmann::json("big"), 128u}, {nlohmann::json(true), 128u},
    };
    for (const auto& [stored, expected] : cases) {
        {
            std::lock_guard lock(store.mutex());
            store.root()["ui"]["texturePreviewSize"] = stored;
        }
        EXPECT_EQ(ShaderTextureUI::previewSizeFrom(&store), expected) << stored.dump();
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

} // namespace

namespace {

// The window of a new workspace on a headless 1280 x 720 display (no
// application window: the display stands in for it).
class ShaderTextureUITest : public ::testing::Test, public WorkspaceFixture {
protected:
    ShaderTextureUITest()
        : imgui(ImVec2(1280.0f, 720.0f)), settings(directory / "settings" / "app.config"),
          workspace(Workspace::createNew(resources())) {
        workspace->loadWindowSettings(settings);
    }
    void frame() {
        imgui.bareFrame([this] { workspace->shaderTextureUI.draw(); });
    }
    static ImGuiWindow* window() { return ImGui::FindWindowByName(ShaderTextureUI::kTitle); }

    ImguiHarness imgui;
    Settings settings;
    std::unique_ptr<Workspace> workspace;
};

TEST_F(ShaderTextureUITest, TitleBytesAndDefaultPlacement) {
    EXPECT_EQ(std::string(ShaderTextureUI::kTitle), "\xEF\x8C\x82  Textures/Samples##Window");
    workspace->resetLayout = true;
    frame();
    frame();
    ASSERT_NE(window(), nullptr);
    EXPECT_FLOAT_EQ(window()->Pos.x, 1080.0f);
    EXPECT_FLOAT_EQ(window()->Pos.y, 19.0f);
    EXPECT_FLOAT_EQ(window()->Size.x, 200.0f);
    // ImGui keeps whole pixels of the 350.5 asked for.
    EXPECT_EQ(window()->Size.y, 350.0f);
}

TEST_F(ShaderTextureUITest, HiddenDrawsNothingAndWritesNothing) {
    workspace->setTexturesWindowOpen(false);
    {
        std::lock_guard lock(settings.mutex());
        settings.root()["localWorkspace"].erase("texturesWindowOpen");
    }
    frame();
    frame();
    EXPECT_EQ(window(), nullptr);
    std::lock_guard lock(settings.mutex());
    EXPECT_FALSE(settings.find("localWorkspace", "texturesWindowOpen").has_value());
}

TEST_F(ShaderTextureUITest, CloseButtonWritesTheFlagOnce) {
    workspace->resetLayout = true;
    frame();
    frame();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 close(window()->Pos.x + window()->Size.x - style.FramePadding.x - ImGui::GetFontSize() * 0.5f,
                       window()->Pos.y + style.FramePadding.y + ImGui::GetFontSize() * 0.5f);
    int writes = 0;
    auto countingFrame = [&] {
        const bool before = workspace->texturesWindowOpen;
        frame();
        writes += before != workspace->texturesWindowOpen ? 1 : 0;
    };
    imgui.mouse(close, false);
    countingFrame();
    imgui.mouse(close, true);
    countingFrame();
    imgui.mouse(close, false);
    countingFrame();
    countingFrame();
    EXPECT_FALSE(workspace->texturesWindowOpen);
    EXPECT_EQ(writes, 1);
    std::lock_guard lock(settings.mutex());
    const auto stored = settings.find("localWorkspace", "texturesWindowOpen");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(**stored, false);
}

// Two texture bindings and one sampler under OpenGL: the rows draw without
// reading past the sampler list (the address sanitizer watches the reads).
TEST_F(ShaderTextureUITest, CombinedListWithFewerSamplersDrawsTheTextureRows) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->name = "Lit";
    object->stageFiles[0] = writeStage("object.vs", "texture albedo 2d\ntexture detail 2d\nsampler s\n");
    object->stageFiles[4] = writeStage("object.ps", "// pixel\n");
    scene.objects.push_back(std::move(object));
    workspace = workspaceOf(std::move(scene));
    workspace->loadWindowSettings(settings);
    settle();
    workspace->selectedController = workspace->controllers[0].get();
    ASSERT_EQ(workspace->selectedController->sceneObject.textures.size(), 2u);
    ASSERT_EQ(workspace->selectedController->sceneObject.samplers.size(), 1u);
    const GraphicsApi previous = Application::instance()->graphicsApi;
    Application::instance()->graphicsApi = GraphicsApi::OpenGL;
    frame();
    frame();
    Application::instance()->graphicsApi = previous;
    EXPECT_NE(window(), nullptr);
}

} // namespace
