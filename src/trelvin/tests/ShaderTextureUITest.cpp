#include "PreviewSceneFixture.h"
#include "WorkspaceFixture.h"
#include "support/ImguiHarness.h"
#include "support/StandInZenity.h"
#include "trelvin/ui/ShaderTextureUI.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/app/Application.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/PathText.h"
#include "vandril/core/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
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
    // A workspace of one object, selected, over a stage declaring `declarations`.
    SceneObjectController& select(std::string_view declarations) {
        WorkspaceScene scene;
        scene.objects.push_back(objectOver(*this, "Lit", declarations));
        workspace = workspaceOf(std::move(scene));
        workspace->loadWindowSettings(settings);
        settle();
        return *workspace->selectedController;
    }
    // The bottom of what the window's last frame drew.
    static float contentBottom() { return window()->DC.CursorMaxPos.y; }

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
    // Moved away, the window is put back every frame while the reset lasts,
    // and stays where it was moved after it.
    for (const bool reset : {true, true, false}) {
        workspace->resetLayout = reset;
        ImGui::SetWindowPos(ShaderTextureUI::kTitle, ImVec2(5.0f, 50.0f));
        frame();
        EXPECT_EQ(window()->Pos.x, reset ? 1080.0f : 5.0f) << reset;
    }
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

// The settings store of the application while the object lives; the
// previous one comes back afterwards.
class ApplicationSettings {
public:
    explicit ApplicationSettings(const std::filesystem::path& file)
        : previous_(std::move(Application::instance()->settings)) {
        Application::instance()->settings = std::make_unique<Settings>(file);
    }
    ~ApplicationSettings() { Application::instance()->settings = std::move(previous_); }
    Settings& operator*() { return *Application::instance()->settings; }

private:
    std::unique_ptr<Settings> previous_;
};

struct PreviewDragCase {
    std::optional<uint32_t> stored;
    float distance; // pixels to the right
    uint32_t expected;
    bool written;
};

// The size is read from the settings when the window is made, a stored 600
// as it is; the drag stops at 16 and 512 (a size already past 512 stays
// while dragged further out), and each change is stored as an unsigned
// number with the store left dirty.
TEST_F(ShaderTextureUITest, PreviewSizeDragStopsAtItsLimitsAndIsStored) {
    // Each case presses the mouse where the previous one did: no double clicks
    // (a double click turns the drag into a text field).
    ImGui::GetIO().MouseDoubleClickTime = 0.0f;
    const PreviewDragCase cases[] = {
        {std::nullopt, 1000.0f, 512, true},
        {std::nullopt, -1000.0f, 16, true},
        {600, -10.0f, 512, true}, // back into range at once
        {600, 50.0f, 600, false},
        {20, -1000.0f, 16, true},
    };
    for (const PreviewDragCase& c : cases) {
        const std::string name = std::to_string(c.stored.value_or(0)) + " by " + std::to_string(c.distance);
        ApplicationSettings store(directory / "app" / "app.config");
        if (c.stored) {
            std::lock_guard lock((*store).mutex());
            (*store).root()["ui"]["texturePreviewSize"] = *c.stored;
        }
        workspace = Workspace::createNew(resources());
        workspace->loadWindowSettings(settings);
        ShaderTextureUI& ui = workspace->shaderTextureUI;
        EXPECT_EQ(ui.texturePreviewSize, c.stored.value_or(128)) << name;
        workspace->resetLayout = true;
        frame();
        frame();
        const ImVec2 start(window()->DC.CursorStartPos.x + 10.0f,
                           window()->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f);
        // Pressed, then moved by the whole distance in one frame, then released.
        imgui.mouse(start, false);
        frame();
        imgui.mouse(start, true);
        frame();
        imgui.mouse(ImVec2(start.x + c.distance, start.y), true);
        frame();
        imgui.mouse(ImVec2(start.x + c.distance, start.y), false);
        frame();
        EXPECT_EQ(ui.texturePreviewSize, c.expected) << name;
        EXPECT_EQ((*store).isDirty(), c.written) << name;
        std::lock_guard lock((*store).mutex());
        const auto stored = (*store).find("ui", "texturePreviewSize");
        ASSERT_EQ(stored.has_value(), c.written || c.stored.has_value()) << name;
        if (stored) {
            EXPECT_TRUE((*stored)->is_number_unsigned()) << name;
            EXPECT_EQ((*stored)->get<uint32_t>(), c.written ? c.expected : *c.stored) << name;
        }
    }
}

struct EmptyListCase {
    const char* name;
    GraphicsApi api;
    const char* declarations;
    bool drawsMore;
};

// Without a selected object only "Preview Size" is drawn (the contents end
// one frame height below their start); an object without bindings
// (Direct3D 11) or without textures (OpenGL) adds nothing, not even a header
// or a separator, while one with bindings does.
TEST_F(ShaderTextureUITest, WithoutBindingsNothingIsDrawnBelowPreviewSize) {
    const GraphicsApi previous = Application::instance()->graphicsApi;
    Application::instance()->graphicsApi = GraphicsApi::Direct3D11;
    frame();
    const float sizeBottom = contentBottom();
    EXPECT_FLOAT_EQ(sizeBottom - window()->DC.CursorStartPos.y, ImGui::GetFrameHeight());
    const EmptyListCase cases[] = {
        {"Direct3D11WithoutBindings", GraphicsApi::Direct3D11, "constant tint float4\n", false},
        {"OpenGLWithASamplerOnly", GraphicsApi::OpenGL, "sampler s\n", false},
        {"Direct3D11WithASampler", GraphicsApi::Direct3D11, "sampler s\n", true},
        {"OpenGLWithATexture", GraphicsApi::OpenGL, "texture t 2d\n", true},
    };
    for (const EmptyListCase& c : cases) {
        select(c.declarations);
        Application::instance()->graphicsApi = c.api;
        frame();
        EXPECT_EQ(contentBottom() > sizeBottom, c.drawsMore) << c.name;
    }
    Application::instance()->graphicsApi = previous;
}

// The title carries ImGui's unsaved-document marker while the selected
// object's textures or samplers changed.
TEST_F(ShaderTextureUITest, TitleMarkerFollowsTheTextureAndSamplerFlags) {
    SceneObjectController& controller = select("texture t 2d\nsampler s\n");
    const std::array<bool, 3> cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& [textures, samplers, marked] : cases) {
        controller.texturesChanged = textures;
        controller.samplersChanged = samplers;
        frame();
        EXPECT_EQ((window()->Flags & ImGuiWindowFlags_UnsavedDocument) != 0, marked) << textures << samplers;
    }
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

namespace {

namespace fs = std::filesystem;

// The text colour of "Error:" lines, (1, 0.2, 0.2) as ImGui packs it.
constexpr ImU32 kErrorRed = IM_COL32(255, 51, 51, 255);

// What one image draw command of the last frame showed: its texture and the
// bounds of its vertices.
struct DrawnImage {
    ImTextureID texture = nullptr;
    ImRect bounds;
};

// The draw commands of the last frame on any texture but the font atlas.
std::vector<DrawnImage> drawnImages() {
    std::vector<DrawnImage> images;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            if (command.TextureId == ImGui::GetIO().Fonts->TexID || command.ElemCount == 0) {
                continue;
            }
            DrawnImage image{command.TextureId, ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX)};
            for (unsigned i = 0; i < command.ElemCount; ++i) {
                image.bounds.Add(list.VtxBuffer[int(command.VtxOffset + list.IdxBuffer[int(command.IdxOffset + i)])].pos);
            }
            images.push_back(image);
        }
    }
    return images;
}

// How many vertices of the last frame carry `colour`.
int verticesColoured(ImU32 colour) {
    int count = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& vertex : data->CmdLists[l]->VtxBuffer) {
            count += vertex.col == colour ? 1 : 0;
        }
    }
    return count;
}

// The id of an item drawn inside ImGui ID scope `row` of the harness window,
// under the further string scopes `labels` (the last one the item's own).
ImGuiID idInRow(int row, std::initializer_list<const char*> labels) {
    ImGuiID id = ImGui::FindWindowByName(ImguiHarness::kWindow)->ID;
    id = ImHashData(&row, sizeof(row), id);
    for (const char* label : labels) {
        id = ImHashStr(label, 0, id);
    }
    return id;
}

// The preview button of row `row` showing `texture` (ImGui scopes an image
// button by its texture id).
ImGuiID imageButtonInRow(int row, void* texture) {
    ImGuiID id = idInRow(row, {});
    id = ImHashData(&texture, sizeof(texture), id);
    return ImHashStr("#image", 0, id);
}

// Opens the combo `combo` that `draw` submits in the harness window and
// clicks its item `index`.
void pickInCombo(ImguiHarness& imgui, ImGuiID combo, int index, const std::function<void()>& draw) {
    imgui.clickItem(combo, draw);
    imgui.frame(draw); // the list is placed below the combo once it has been drawn
    ImGuiWindow* popup = ImGui::GetCurrentContext()->NavWindow;
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Flags & ImGuiWindowFlags_Popup);
    const float itemHeight = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    imgui.click(ImVec2(popup->DC.CursorStartPos.x + 5.0f,
                       popup->DC.CursorStartPos.y + float(index) * itemHeight + ImGui::GetTextLineHeight() * 0.5f),
                draw);
}

// The window's rows (the lists of the running API) inside the harness window,
// for one object whose stage declares the given bindings; a stand-in zenity
// answers the dialogs. The display is tall enough for every row.
class ShaderTextureRowsTest : public ::testing::Test, public WorkspaceFixture {
protected:
    ShaderTextureRowsTest() : imgui(ImVec2(1280.0f, 1600.0f)), zenity(directory / "bin") {
        imgui.enableKeyboard();
        previousApi = Application::instance()->graphicsApi;
        Application::instance()->graphicsApi = GraphicsApi::Direct3D11;
    }
    ~ShaderTextureRowsTest() override { Application::instance()->graphicsApi = previousApi; }

    // A workspace of one object, selected, over a stage declaring `declarations`.
    SceneObjectController& show(std::string_view declarations) {
        WorkspaceScene scene;
        scene.objects.push_back(objectOver(*this, "Lit", declarations));
        workspace = workspaceOf(std::move(scene));
        settle();
        rows(); // the harness window exists from the first frame on
        return *workspace->selectedController;
    }
    SceneObjectController& controller() { return *workspace->selectedController; }
    ShaderTextureUI& window() { return workspace->shaderTextureUI; }
    // Copies a fixture image into the scratch folder under `name` (UTF-8).
    fs::path fixture(const char* source, std::string_view name) {
        const fs::path file = directory / pathFromUtf8(name);
        fs::copy_file(source, file, fs::copy_options::overwrite_existing);
        return file;
    }

    // One frame of the rows; returns the text they showed.
    std::string rows() {
        std::string text;
        imgui.frame([&] { text = ImguiHarness::logged(drawRows); });
        return text;
    }

    ImguiHarness imgui;
    StandInZenity zenity;
    GraphicsApi previousApi{};
    std::unique_ptr<Workspace> workspace;
    const std::function<void()> drawRows = [this] {
        if (Application::instance()->graphicsApi == GraphicsApi::OpenGL) {
            window().drawCombinedList(controller());
        } else {
            window().drawSeparateLists(controller());
        }
    };
};

// A load in progress shows the spinner in the preview square; once the load
// is installed, an image button shows the loaded texture at the preview size
// (128 by default). The kernel holds the load inside the texture creation
// until the test has looked.
TEST_F(ShaderTextureRowsTest, SpinnerWhileLoadingThenTheLoadedTextureAt128) {
    show("texture albedo 2d\n");
    const fs::path green = fixture(TRELVIN_TEST_DATA "/green.png", "green.png");
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    kernel.beforeCreateTexture = [&entered, released](const TextureDesc&) {
        entered.set_value();
        released.wait();
    };
    controller().setTexturePath(controller().sceneObject.textures[0].key, pathToWide(green));
    entered.get_future().wait();
    ASSERT_TRUE(isBusy(controller().sceneObject.textures[0].texture->loader()->state()));

    const ImGuiID spinner = idInRow(0, {"##ImageLoadingSpinner"});
    const ImRect square = imgui.rectOf(spinner, drawRows);
    EXPECT_EQ(square.GetSize().x, 128.0f);
    EXPECT_EQ(square.GetSize().y, 128.0f);
    EXPECT_TRUE(drawnImages().empty());

    release.set_value();
    settle();
    kernel.beforeCreateTexture = nullptr;
    const std::shared_ptr<Texture> loaded = controller().sceneObject.textures[0].texture->get();
    ASSERT_TRUE(loaded);
    // The default size, then a stored size beyond the drag's range as it is.
    for (const uint32_t size : {128u, 600u}) {
        window().texturePreviewSize = size;
        rows();
        const std::vector<DrawnImage> images = drawnImages();
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].texture, loaded->nativeHandle());
        EXPECT_EQ(images[0].bounds.GetWidth(), float(size));
        EXPECT_EQ(images[0].bounds.GetHeight(), float(size));
    }
    EXPECT_EQ(imgui.rectOf(spinner, drawRows).GetArea(), 0.0f) << "no spinner once loaded";
}

struct FailedLoadCase {
    const char* name;
    std::optional<std::string> bytes; // none: no file at all
    const char* text;
    bool folder = false;
    const char* reason = nullptr; // what the reader said beside the code
};

// A failed load shows "Error:" in red, the error's text and the reader's
// reason in place of the preview; the path field stays.
TEST_F(ShaderTextureRowsTest, FailedLoadShowsTheRedErrorAndItsText) {
    const FailedLoadCase cases[] = {
        {"missing.png", std::nullopt, "File not found"},
        {"folder.png", std::nullopt, "Failed to open file", true},
        // No reader takes it.
        {"text.png", "this is not an image", "Unkown texture format"},
        // The header of a 2 x 2 Targa image without its pixels.
        {"short.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x20\x08", 18),
         "Not enough data in texture file for specified size"},
        // A PNG header claiming 100000 x 100000 pixels (8-bit RGB), an empty IDAT, IEND.
        {"huge.png",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0"
                     "\x27\x30\x9c\x9f\0\0\0\0IDAT\x35\xaf\x06\x1e\0\0\0\0IEND\xae\x42\x60\x82",
                     57),
         "Texture dimensions exceed graphics api limits", false,
         "Image width of 100000 pixels is greater than the max supported width of 16384 pixels."
         " The limit is this program's, not a fault of the file."},
    };
    show("texture albedo 2d\n");
    for (const FailedLoadCase& c : cases) {
        const fs::path file = directory / c.name;
        if (c.bytes) {
            std::ofstream(file, std::ios::binary) << *c.bytes;
        } else if (c.folder) {
            fs::create_directories(file);
        }
        controller().setTexturePath(controller().sceneObject.textures[0].key, pathToWide(file));
        settle();
        const std::string text = rows();
        EXPECT_NE(text.find("Error:"), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << "\n" << text;
        if (c.reason != nullptr) {
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << "\n" << text;
        }
        EXPECT_GT(verticesColoured(kErrorRed), 0) << c.name;
        EXPECT_TRUE(drawnImages().empty()) << c.name;
        EXPECT_NE(text.find(c.name), std::string::npos) << "the path field shows the file\n" << text;
    }
}

// A texture the graphics device does not take shows the red error with the
// reason instead of a preview that looks loaded.
TEST_F(ShaderTextureRowsTest, TextureTheDeviceRefusesShowsTheRedErrorWithTheReason) {
    const struct {
        const char* name;
        bool formatSupported;
        const char* reason;
    } cases[] = {
        {"format not supported", false, "The graphics device does not support the image's pixel format."},
        {"creation refused", true, "The graphics device could not create the texture."},
    };
    show("texture albedo 2d\n");
    const fs::path green = fixture(TRELVIN_TEST_DATA "/green.png", "green.png");
    kernel.refuseTextures = true;
    for (const auto& c : cases) {
        kernel.supportsFormat = [&c](TextureType, pixtype::Format) { return c.formatSupported; };
        controller().setTexturePath(controller().sceneObject.textures[0].key, pathToWide(green));
        settle();
        const std::string text = rows();
        EXPECT_NE(text.find("Error:"), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find("Unknown error"), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << "\n" << text;
        EXPECT_GT(verticesColoured(kErrorRed), 0) << c.name;
        EXPECT_TRUE(drawnImages().empty()) << c.name;
    }
    kernel.refuseTextures = false;
    kernel.supportsFormat = nullptr;
}

// A cube map on a binding that expects a two-dimensional texture shows the
// mismatch line, in each API's names. Its preview is a label saying what it
// is, never the black square its two-dimensional view would draw, and the
// label picks a file as the preview does.
TEST_F(ShaderTextureRowsTest, CubeOnATexture2DBindingShowsALabelForThePreviewAndTheMismatch) {
    const std::pair<GraphicsApi, const char*> cases[] = {
        {GraphicsApi::Direct3D11, "Expected Texture2D but loaded texture is a TextureCube"},
        {GraphicsApi::OpenGL, "Expected sampler2D but loaded texture is a samplerCube"},
    };
    show("texture albedo 2d\n");
    const fs::path cube = fixture(ENGINE_IMAGE_DATA "/cube_bc1.dds", "cube.dds");
    controller().setTexturePath(controller().sceneObject.textures[0].key, pathToWide(cube));
    settle();
    const std::shared_ptr<Texture> loaded = controller().sceneObject.textures[0].texture->get();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->type, TextureType::TextureCube);
    for (const auto& [api, line] : cases) {
        Application::instance()->graphicsApi = api;
        const std::string text = rows();
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_NE(text.find("Cube map"), std::string::npos) << text;
        EXPECT_GT(verticesColoured(kErrorRed), 0);
        EXPECT_TRUE(drawnImages().empty());
    }
    Application::instance()->graphicsApi = GraphicsApi::Direct3D11;
    const ImRect label = imgui.rectOf(idInRow(0, {"Cube map##Preview"}), drawRows);
    EXPECT_EQ(label.GetWidth(), 128.0f);
    EXPECT_EQ(label.GetHeight(), 128.0f);
    zenity.answer("cancel");
    imgui.clickItem(idInRow(0, {"Cube map##Preview"}), drawRows);
    EXPECT_FALSE(zenity.recordedArguments().empty()) << "the label opens the image dialog";
}

// Before any file is loaded, a binding of any kind shows the default black
// texture that stands in for a missing one, and no mismatch error for it.
TEST_F(ShaderTextureRowsTest, DefaultTextureOnAnyBindingShowsNoError) {
    // The renderer's default: a valid two-dimensional texture made from memory.
    TextureDesc black;
    black.name = HashedString(std::string_view("BlackOpaque"));
    const hostimg::UniqueTexture texels = Renderer::blackOpaqueTexels();
    defaultTexture = manager.createTextureResource(std::move(black), texels);
    ASSERT_TRUE(defaultTexture && defaultTexture->get() && defaultTexture->get()->isValid());
    ASSERT_EQ(defaultTexture->get()->type, TextureType::Texture2D);
    for (const char* kind : {"2darray", "cube", "3d", "1d"}) {
        show(std::string("texture layers ") + kind + "\n");
        settle();
        ASSERT_EQ(controller().sceneObject.textures.size(), 1u) << kind;
        ASSERT_TRUE(controller().sceneObject.textures[0].path.empty()) << kind;
        const std::string text = rows();
        EXPECT_EQ(text.find("Error"), std::string::npos) << kind << "\n" << text;
        EXPECT_EQ(text.find("Expected"), std::string::npos) << kind << "\n" << text;
        EXPECT_EQ(verticesColoured(kErrorRed), 0) << kind;
    }
}

TEST(TexturePreviewLabelTest, EveryKindButTwoDimensionalGetsALabel) {
    EXPECT_EQ(texturePreviewLabel(TextureType::None), nullptr);
    EXPECT_EQ(texturePreviewLabel(TextureType::Texture2D), nullptr);
    for (const TextureType type : {TextureType::Texture1D, TextureType::Texture1DArray, TextureType::Texture2DArray,
                                   TextureType::TextureCube, TextureType::TextureCubeArray, TextureType::Texture3D}) {
        ASSERT_NE(texturePreviewLabel(type), nullptr) << int(type);
        EXPECT_TRUE(std::string_view(texturePreviewLabel(type)).ends_with("##Preview")) << int(type);
    }
}

// The preview button opens the image dialog at the binding's file with one
// filter per reader kind in the loader's order, all of them combined first;
// a cancelled dialog changes nothing.
TEST_F(ShaderTextureRowsTest, PreviewButtonOpensTheImageDialogWithTheReaderFilters) {
    show("texture albedo 2d\n");
    const fs::path green = fixture(TRELVIN_TEST_DATA "/green.png", "green.png");
    controller().setTexturePath(controller().sceneObject.textures[0].key, pathToWide(green));
    settle();
    controller().clearChangeFlags();
    rows();
    void* handle = controller().sceneObject.textures[0].texture->get()->nativeHandle();
    zenity.answer("cancel");
    imgui.clickItem(imageButtonInRow(0, handle), drawRows);
    EXPECT_EQ(zenity.recordedArguments(),
              (std::vector<std::string>{
                  "--file-selection", "--filename=" + directory.string() + "/",
                  "--file-filter=*.bmp;*.dds;*.exr;*.jpg;*.jpeg;*.ktx;*.png;*.tiff;*.tif;*.tga;*.targa | "
                  "*.bmp *.dds *.exr *.jpg *.jpeg *.ktx *.png *.tiff *.tif *.tga *.targa",
                  "--file-filter=*.bmp | *.bmp", "--file-filter=*.dds | *.dds", "--file-filter=*.exr | *.exr",
                  "--file-filter=*.jpg;*.jpeg | *.jpg *.jpeg", "--file-filter=*.ktx | *.ktx",
                  "--file-filter=*.png | *.png", "--file-filter=*.tiff;*.tif | *.tiff *.tif",
                  "--file-filter=*.tga;*.targa | *.tga *.targa", "--file-filter=*.* | *.*"}));
    EXPECT_EQ(controller().sceneObject.textures[0].path, pathToWide(green));
    EXPECT_FALSE(controller().texturesChanged);

    // Answered, the button's choice is loaded.
    const fs::path other = fixture(TRELVIN_TEST_DATA "/green.png", "other.png");
    zenity.answer("answer", other.string());
    imgui.clickItem(imageButtonInRow(0, handle), drawRows);
    EXPECT_EQ(controller().sceneObject.textures[0].path, pathToWide(other));
    EXPECT_TRUE(controller().texturesChanged);
}

} // namespace

namespace {

// The window's edits reach what the preview draws: the rows inside the
// harness window, the preview scene on the recording back end.
class ShaderTextureEditsTest : public ::testing::Test, public PreviewSceneFixture {
protected:
    ShaderTextureEditsTest() : imgui(ImVec2(1280.0f, 1600.0f)), zenity(directory / "bin") { imgui.enableKeyboard(); }

    SceneObjectController& controller() { return *workspace->selectedController; }
    ShaderTextureUI& window() { return workspace->shaderTextureUI; }

    ImguiHarness imgui;
    StandInZenity zenity;
    const std::function<void()> drawRows = [this] { window().drawSeparateLists(controller()); };
};

template <typename Binding, typename Key>
auto boundAt(const std::vector<std::pair<Key, Binding>>& bound, std::string_view name) {
    const auto found = std::find_if(bound.begin(), bound.end(),
                                    [name](const auto& entry) { return entry.first.name.characters() == name; });
    return found != bound.end() ? found->second : Binding();
}

// A file chosen through the path field (named with a non-ASCII letter) and a
// sampler edited to "Nearest" with anisotropy 8 are what the next preview
// draw binds; picking "Nearest" again makes no sampler. The change flags and
// the title's marker are set, and a saved and reloaded workspace keeps both.
TEST_F(ShaderTextureEditsTest, ChosenFileAndSamplerEditReachTheNextDraw) {
    WorkspaceScene scene;
    scene.objects.push_back(objectOver(*this, "Lit", "texture albedo 2d\nsampler s\n"));
    show(std::move(scene));
    imgui.frame(drawRows);
    const fs::path chosen = directory / pathFromUtf8("\xc3\xa4.png");
    fs::copy_file(TRELVIN_TEST_DATA "/green.png", chosen);

    zenity.answer("answer", pathToUtf8(chosen));
    imgui.clickItem(idInRow(0, {"##TextureFileInput", "..."}), drawRows);
    EXPECT_EQ(controller().sceneObject.textures[0].path, pathToWide(chosen));
    settle();
    const std::shared_ptr<TextureResource> resource = controller().sceneObject.textures[0].texture;
    ASSERT_EQ(resource->loader()->state(), LoaderState::Ready);

    pickInCombo(imgui, idInRow(0, {"Min Filter"}), 0, drawRows);
    imgui.clickItem(idInRow(0, {"Max Anisotropy", ""}), drawRows);
    imgui.type("8", drawRows);
    SamplerDesc expected;
    expected.minFilter = MinFilter::Nearest;
    expected.maxAnisotropy = 8;
    ASSERT_EQ(controller().sceneObject.samplers[0].desc, expected);
    const int created = kernel.created;
    pickInCombo(imgui, idInRow(0, {"Min Filter"}), 0, drawRows);
    EXPECT_EQ(kernel.created, created);

    kernel.draws.clear();
    frame();
    ASSERT_FALSE(kernel.draws.empty());
    const recording::DeviceState& state = kernel.draws.back().state;
    const std::shared_ptr<Sampler> sampler = boundAt(state.samplers, "s");
    ASSERT_TRUE(sampler);
    EXPECT_EQ(sampler->desc, expected);
    EXPECT_NE(sampler, defaultSampler);
    const auto texture = std::find_if(state.textures.begin(), state.textures.end(), [](const TextureBinding& b) {
        return b.key.name.characters() == std::string_view("albedo");
    });
    ASSERT_NE(texture, state.textures.end());
    EXPECT_EQ(texture->texture, resource->get());
    EXPECT_EQ(texture->texture->desc.file, pathToWide(chosen));

    EXPECT_TRUE(controller().texturesChanged);
    EXPECT_TRUE(controller().samplersChanged);
    imgui.bareFrame([&] { window().draw(); });
    const ImGuiWindow* shown = ImGui::FindWindowByName(ShaderTextureUI::kTitle);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->Flags & ImGuiWindowFlags_UnsavedDocument);

    ASSERT_TRUE(workspace->save(directory / "edited", GraphicsApi::Direct3D11));
    WorkspaceReadStatus status = WorkspaceReadStatus::Read;
    std::ifstream in(directory / "edited.qkzarn", std::ios::binary);
    std::optional<WorkspaceScene> read = readWorkspaceJson(status, GraphicsApi::Direct3D11, in, directory);
    ASSERT_TRUE(read);
    auto reloaded = workspaceOf(std::move(*read), directory / "edited.qkzarn");
    settle();
    const SceneObject& object = reloaded->controllers[0]->sceneObject;
    ASSERT_EQ(object.textures.size(), 1u);
    EXPECT_EQ(object.textures[0].path, pathToWide(chosen));
    EXPECT_EQ(object.textures[0].texture->loader()->state(), LoaderState::Ready);
    ASSERT_EQ(object.samplers.size(), 1u);
    EXPECT_EQ(object.samplers[0].desc, expected);
}

} // namespace
