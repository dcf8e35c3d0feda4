// The ImGui manager on SDL's offscreen driver and the recording kernel: key
// map and input hooks, cursors, the UI registry's lifecycle, the layout file,
// the clipboard and the fonts.

#include "vandril/app/ImguiManager.h"
#include "vandril/app/Renderer.h"

#include "../support/FileNodes.h"
#include "../support/LogCapture.h"
#include "AppTestSupport.h"
#include "ImguiManagerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A UI that counts its calls and runs an optional action inside draw.
class ProbeUI : public UI {
public:
    void open() override { ++opened; }
    void draw() override {
        ++drawn;
        if (onDraw) {
            onDraw(*this);
        }
    }
    int opened = 0;
    int drawn = 0;
    std::function<void(ProbeUI&)> onDraw;
};

// Records, when destroyed, whether its close queued anything: a close that
// queues clears the id, and would write into the manager's queue, which is
// already gone when the manager's own references die (the sanitizers see it).
class DyingUI : public ProbeUI {
public:
    explicit DyingUI(bool* queuedSomething) : queuedSomething_(queuedSomething) {}
    ~DyingUI() override {
        ImguiManager* registered = manager;
        close();
        *queuedSomething_ = registered == nullptr || id == 0;
    }

private:
    bool* queuedSomething_;
};

SDL_Event keyEvent(uint32_t type, SDL_Scancode scancode, SDL_Keymod mods = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = uint16_t(mods);
    return event;
}

class ImguiManagerTest : public testing::Test, public ImguiManagerFixture {};

TEST_F(ImguiManagerTest, MapsImGuiKeysToScancodesAndAnnouncesCursorsOnly) {
    const std::pair<ImGuiKey, int> expected[] = {
        {ImGuiKey_Tab, 43},      {ImGuiKey_LeftArrow, 80}, {ImGuiKey_RightArrow, 79}, {ImGuiKey_UpArrow, 82},
        {ImGuiKey_DownArrow, 81}, {ImGuiKey_PageUp, 75},   {ImGuiKey_PageDown, 78},   {ImGuiKey_Home, 74},
        {ImGuiKey_End, 77},      {ImGuiKey_Insert, 73},    {ImGuiKey_Delete, 76},     {ImGuiKey_Backspace, 42},
        {ImGuiKey_Space, 44},    {ImGuiKey_Enter, 40},     {ImGuiKey_Escape, 41},     {ImGuiKey_KeyPadEnter, 88},
        {ImGuiKey_A, 4},         {ImGuiKey_C, 6},          {ImGuiKey_V, 25},          {ImGuiKey_X, 27},
        {ImGuiKey_Y, 28},        {ImGuiKey_Z, 29}};
    for (const auto& [key, scancode] : expected) {
        EXPECT_EQ(io().KeyMap[key], scancode) << "ImGui key " << key;
    }
    EXPECT_EQ(io().BackendFlags, ImGuiBackendFlags_HasMouseCursors);
    EXPECT_EQ(io().UserData, manager.get());
    EXPECT_EQ(io().ImeWindowHandle, nullptr);
}

TEST_F(ImguiManagerTest, KeyEventsSetKeysDownAndModifierMasks) {
    struct Case {
        SDL_Keymod mods;
        bool shift, ctrl, alt, super;
    };
    const Case cases[] = {{KMOD_LSHIFT, true, false, false, false}, {KMOD_RSHIFT, true, false, false, false},
                          {KMOD_LCTRL, false, true, false, false},  {KMOD_RCTRL, false, true, false, false},
                          {KMOD_LALT, false, false, true, false},   {KMOD_RALT, false, false, true, false},
                          {KMOD_LGUI, false, false, false, true},   {KMOD_RGUI, false, false, false, true},
                          {KMOD_CAPS, false, false, false, false}};
    // The modifiers are those the event carries, not SDL's present state,
    // which may hold later events' changes when an event waited for its frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mods));
        SDL_SetModState(KMOD_NONE);
        window().handleEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, c.mods));
        EXPECT_TRUE(io().KeysDown[SDL_SCANCODE_A]);
        EXPECT_EQ(io().KeyShift, c.shift);
        EXPECT_EQ(io().KeyCtrl, c.ctrl);
        EXPECT_EQ(io().KeyAlt, c.alt);
        EXPECT_EQ(io().KeySuper, c.super);
        SDL_SetModState(c.mods);
        window().handleEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_A));
        SDL_SetModState(KMOD_NONE);
        EXPECT_FALSE(io().KeysDown[SDL_SCANCODE_A]);
        EXPECT_FALSE(io().KeyShift || io().KeyCtrl || io().KeyAlt || io().KeySuper);
    }
}

TEST_F(ImguiManagerTest, TextInputQueuesSixteenBitCharactersOnlyAndWheelIsAssigned) {
    window().textInput.emit("a\xC3\xA9\xE2\x82\xAC"); // a, e acute, euro sign
    window().textInput.emit("\xF0\x9F\x98\x80");      // an emoji, beyond 16 bits
    ASSERT_EQ(io().InputQueueCharacters.Size, 3);
    EXPECT_EQ(io().InputQueueCharacters[0], ImWchar('a'));
    EXPECT_EQ(io().InputQueueCharacters[1], ImWchar(0xE9));
    EXPECT_EQ(io().InputQueueCharacters[2], ImWchar(0x20AC));
    window().mouse.setWheel(3);
    window().mouse.setWheel(-1);
    EXPECT_EQ(io().MouseWheel, -1.0f);
}

TEST_F(ImguiManagerTest, CursorRequestsMapToSystemCursors) {
    using A = ImguiManager::CursorAction;
    struct Row {
        ImGuiMouseCursor cursor;
        A::Kind kind;
        int systemCursor;
    };
    const Row rows[] = {{ImGuiMouseCursor_Arrow, A::Show, SDL_SYSTEM_CURSOR_ARROW},
                        {ImGuiMouseCursor_TextInput, A::Show, SDL_SYSTEM_CURSOR_IBEAM},
                        {ImGuiMouseCursor_ResizeAll, A::Show, SDL_SYSTEM_CURSOR_SIZEALL},
                        {ImGuiMouseCursor_ResizeNS, A::Show, SDL_SYSTEM_CURSOR_SIZENS},
                        {ImGuiMouseCursor_ResizeEW, A::Show, SDL_SYSTEM_CURSOR_SIZEWE},
                        {ImGuiMouseCursor_ResizeNESW, A::Show, SDL_SYSTEM_CURSOR_SIZENESW},
                        {ImGuiMouseCursor_ResizeNWSE, A::Show, SDL_SYSTEM_CURSOR_SIZENWSE},
                        {ImGuiMouseCursor_None, A::Hide, SDL_SYSTEM_CURSOR_ARROW},
                        {ImGuiMouseCursor_Hand, A::Leave, 0},
                        {ImGuiMouseCursor_NotAllowed, A::Leave, 0}};
    for (const Row& row : rows) {
        const A action = ImguiManager::cursorAction(row.cursor);
        EXPECT_EQ(action.kind, row.kind) << row.cursor;
        if (row.kind != A::Leave) {
            EXPECT_EQ(action.systemCursor, row.systemCursor) << row.cursor;
        }
    }

    // A request made in one frame reaches the system cursor at the next.
    ProbeUI ui;
    ImGuiMouseCursor request = ImGuiMouseCursor_None;
    ui.onDraw = [&request](ProbeUI&) { ImGui::SetMouseCursor(request); };
    manager->addUI(&ui);
    manager->update();
    manager->update();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    request = ImGuiMouseCursor_Hand;
    manager->update();
    manager->update();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE); // unchanged
    request = ImGuiMouseCursor_Arrow;
    manager->update();
    manager->update();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    ui.close();
    manager->update();
}

TEST_F(ImguiManagerTest, UIAddedAndClosedBeforeAFrameIsOpenedOnceAndNeverDrawn) {
    ProbeUI ui;
    manager->addUI(&ui);
    EXPECT_GT(ui.id, 0);
    EXPECT_EQ(ui.manager, manager.get());
    ui.close();
    EXPECT_EQ(ui.id, 0);
    EXPECT_EQ(ui.manager, nullptr);
    manager->update();
    EXPECT_EQ(ui.opened, 1);
    EXPECT_EQ(ui.drawn, 0);
    EXPECT_TRUE(manager->uis.empty());
}

TEST_F(ImguiManagerTest, UIClosedInItsOwnDrawFinishesAndSharedOneDiesAtTheNextUpdate) {
    auto ui = std::make_shared<ProbeUI>();
    std::weak_ptr<ProbeUI> watch = ui;
    ui->onDraw = [](ProbeUI& self) {
        self.close();
        ImGui::Begin("still drawing");
        ImGui::End();
    };
    manager->addUI(std::shared_ptr<UI>(std::move(ui)));
    manager->update();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->drawn, 1);
    manager->update(); // the removal is applied, the manager's reference dropped
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(manager->uis.empty());
    EXPECT_TRUE(manager->sharedUis.empty());
}

TEST_F(ImguiManagerTest, SharedUIWithoutOutsideReferencesStaysUntilItCloses) {
    auto ui = std::make_shared<ProbeUI>();
    ProbeUI* raw = ui.get();
    manager->addUI(std::shared_ptr<UI>(std::move(ui)));
    for (int i = 0; i < 3; ++i) {
        manager->update();
    }
    EXPECT_EQ(raw->drawn, 3);
    raw->close();
    manager->update();
    EXPECT_TRUE(manager->sharedUis.empty());
}

TEST_F(ImguiManagerTest, ClosingTwiceOrNeverAddedDoesNothing) {
    ProbeUI never;
    never.close();
    ProbeUI twice;
    ProbeUI other;
    manager->addUI(&twice);
    manager->addUI(&other);
    manager->addUI(static_cast<UI*>(nullptr));
    manager->addUI(std::shared_ptr<UI>());
    manager->update();
    twice.close();
    twice.close();
    manager->update();
    ASSERT_EQ(manager->uis.size(), 1u);
    EXPECT_EQ(manager->uis[0].ui, &other);
    EXPECT_EQ(other.drawn, 2);
    other.close();
    manager->update();
}

TEST_F(ImguiManagerTest, UIsDestroyedWithTheManagerQueueNothing) {
    bool queuedSomething = true;
    manager->addUI(std::make_shared<DyingUI>(&queuedSomething));
    manager->update();
    manager.reset();
    EXPECT_FALSE(queuedSomething);
}

TEST_F(ImguiManagerTest, LayoutFileIsNamedAfterTheApplicationAndWrittenAtDestruction) {
    EXPECT_EQ(fs::path(manager->iniPath), scratch.path / "Probe_imgui.ini");
    EXPECT_STREQ(io().IniFilename, manager->iniPath.c_str());
    manager->update();
    manager.reset();
    EXPECT_TRUE(fs::exists(scratch.path / "Probe_imgui.ini"));
}

struct LayoutNodeCase {
    const char* name;
    filenodes::Kind kind;
    bool linked; // reached through a link from another folder, else at the layout file's own path
};

class ImguiManagerLayoutNodeTest : public ImguiManagerTest, public testing::WithParamInterface<LayoutNodeCase> {};

// ImGui opens its layout file by name: a named pipe there would be opened at
// the first frame, and the layout written into it (or into a device) at
// destruction. Neither is read or written; the node and any link stay as
// they were, and one warning names the file.
TEST_P(ImguiManagerLayoutNodeTest, LayoutFileThatIsANodeIsNeitherReadNorWritten) {
    const LayoutNodeCase& c = GetParam();
    if (const std::string why = filenodes::unavailable(c.kind); !why.empty()) {
        GTEST_SKIP() << why;
    }
    manager.reset();
    const fs::path layout = scratch.path / "Probe_imgui.ini";
    const fs::path node = c.linked ? scratch.path / "elsewhere" / "layout-node" : layout;
    fs::create_directories(node.parent_path());
    ASSERT_EQ(filenodes::make(c.kind, node), "");
    if (c.linked) {
        fs::create_symlink(node, layout);
    }
    const filenodes::State nodeBefore = filenodes::state(node);
    const filenodes::State layoutBefore = filenodes::state(layout);
    std::optional<filenodes::HeldPipe> pipe;
    if (c.kind == filenodes::Kind::NamedPipe) {
        pipe.emplace(node);
        ASSERT_TRUE(pipe->isOpen());
    }
    LogCapture log;

    manager = std::make_unique<ImguiManager>(*kernel, "Probe");
    manager->update();
    manager->update();
    manager.reset();

    EXPECT_EQ(filenodes::state(node), nodeBefore);
    EXPECT_EQ(filenodes::state(layout), layoutBefore);
    if (pipe) {
        EXPECT_EQ(pipe->drain(), "");
    }
    const std::string warning = "warning: Layout file " + layout.string() +
                                " is not a regular file; the window layout is neither read from it nor saved\n";
    const std::string text = log.text();
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning), text.rfind(warning)) << text;
}

const LayoutNodeCase kLayoutNodeCases[] = {
    {"NamedPipe", filenodes::Kind::NamedPipe, false},
    {"LinkToANamedPipe", filenodes::Kind::NamedPipe, true},
    {"LinkToANullDevice", filenodes::Kind::NullDevice, true},
};

INSTANTIATE_TEST_SUITE_P(, ImguiManagerLayoutNodeTest, testing::ValuesIn(kLayoutNodeCases),
                         [](const testing::TestParamInfo<LayoutNodeCase>& info) { return info.param.name; });

TEST_F(ImguiManagerTest, ClipboardRoundTripKeepsTheTextImGuiReads) {
    ImGui::SetClipboardText("copied \xC3\xA9");
    // Read twice: each read frees SDL's copy and keeps its own (a leak or a
    // dangling pointer shows under the sanitizers).
    EXPECT_STREQ(ImGui::GetClipboardText(), "copied \xC3\xA9");
    EXPECT_STREQ(ImGui::GetClipboardText(), "copied \xC3\xA9");
}

TEST_F(ImguiManagerTest, FailedFontBuildFallsBackToTheBuiltInFontAndRebuildsTheTexture) {
    const std::shared_ptr<Texture> before = manager->renderer->fontTexture;
    LogCapture log;
    const ImguiManager::GlyphRange latin[] = {{0x20, 0xFF}};
    manager->addFont(L"no/such/font.ttf", latin, 12.0f, true);
    EXPECT_FALSE(manager->buildFonts());
    EXPECT_EQ(io().Fonts->Fonts.Size, 1);
    EXPECT_NE(manager->renderer->fontTexture, before);
    EXPECT_EQ(io().Fonts->TexID, manager->renderer->fontTexture->nativeHandle());
    EXPECT_TRUE(manager->fonts.empty());
    EXPECT_TRUE(manager->glyphRanges.empty());
    EXPECT_NE(log.text().find("warning: Failed to build the fonts"), std::string::npos);
    // Nothing queued fails the same way.
    EXPECT_FALSE(manager->buildFonts());
    // A file that is not a font is found when the atlas is built.
    const fs::path notAFont = scratch.path / "not-a-font.ttf";
    std::ofstream(notAFont) << "plain text, no font tables";
    manager->addFont(notAFont.wstring(), latin, 12.0f, true);
    EXPECT_FALSE(manager->buildFonts());
    manager->update();
}

TEST_F(ImguiManagerTest, FontsMergeIntoTheFirstAndTheDefaultGetsThreeHeadingSizes) {
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(dejavu)) {
        GTEST_SKIP() << "no DejaVu Sans on this machine";
    }
    const ImguiManager::GlyphRange latin[] = {{0x20, 0xFF}};
    const ImguiManager::GlyphRange arrows[] = {{0x2190, 0x21FF}};
    manager->addFont(dejavu.wstring(), latin, 13.0f, true);
    manager->addFont(dejavu.wstring(), arrows, 13.0f, false);
    EXPECT_EQ(manager->glyphRanges, (std::vector<ImWchar>{0x20, 0xFF, 0, 0x2190, 0x21FF, 0}));
    ASSERT_TRUE(manager->buildFonts());
    // The merged font, then the three heading fonts.
    ASSERT_EQ(io().Fonts->Fonts.Size, 4);
    EXPECT_EQ(io().FontDefault, io().Fonts->Fonts[0]);
    EXPECT_NE(io().Fonts->Fonts[0]->FindGlyphNoFallback(0x2192), nullptr);
    EXPECT_EQ(manager->markdownConfig->headingFormats[0].font, io().Fonts->Fonts[1]);
    EXPECT_FLOAT_EQ(io().Fonts->Fonts[1]->FontSize, 13.0f * 1.5f);
    EXPECT_FLOAT_EQ(io().Fonts->Fonts[3]->FontSize, 13.0f * 1.085f);
    EXPECT_EQ(io().FontGlobalScale, 1.0f);
    EXPECT_EQ(io().Fonts->TexID, manager->renderer->fontTexture->nativeHandle());
    manager->update();
}

TEST_F(ImguiManagerTest, KeptTextureWaitsForTheFrameUnderItsHandle) {
    const hostimg::UniqueTexture texels = Renderer::blackOpaqueTexels();
    std::shared_ptr<Texture> texture = kernel->createTexture({}, texels);
    void* handle = texture->nativeHandle();
    manager->keepTextureForFrame(std::move(texture));
    manager->keepTextureForFrame(nullptr);
    ASSERT_EQ(manager->renderer->frameTextures.size(), 1u);
    EXPECT_EQ(manager->renderer->frameTextures[0].first, handle);
}

} // namespace
