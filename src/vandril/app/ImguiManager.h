#pragma once
// Owns the program's ImGui context and ties it to the rest of the system: the
// key map and the input hooks on the window, the clipboard, the layout file,
// the fonts, the mouse cursor, the start and end of each ImGui frame, the
// registry of UIs drawn inside it, and the shared settings of the markdown
// renderer and the path fields. Made by Application::initialize after the
// Renderer, destroyed first by unloadGraphics; owns the ImguiRenderer.
//
// Threads: addUI (and UI::close) may be called from any thread; they go
// through a lock-free queue applied by update. Everything else runs on the
// main thread.

#include "vandril/app/ImguiRenderer.h"
#include "vandril/app/Keyboard.h"
#include "vandril/app/MarkdownConfig.h"
#include "vandril/app/PathFieldConfig.h"
#include "vandril/app/UI.h"
#include "vandril/core/Signal.h"

#include <concurrentqueue/concurrentqueue.h>
#include <imgui.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Keyboard;
class RenderKernel;
class Texture;

class ImguiManager {
public:
    struct Task {
        enum Kind : int { AddPointer = 0, AddShared = 1, Remove = 2 };
        Kind kind = AddPointer;
        UI* ui = nullptr;
        std::shared_ptr<UI> sharedUi;
        int id = 0;
    };
    struct UIEntry {
        int id = 0;
        UI* ui = nullptr;
    };
    struct SharedUIEntry {
        int id = 0;
        std::shared_ptr<UI> ui;
    };
    // One font queued for the next buildFonts.
    struct FontEntry {
        // A path served by the resource manager's file cache.
        std::wstring path;
        // Index into glyphRanges of the font's first range.
        size_t rangeOffset = 0;
        // Nominal pixel size before DPI scaling.
        float size = 0.0f;
        bool isDefault = false;
    };
    using GlyphRange = std::pair<ImWchar, ImWchar>;

    // What a requested ImGui cursor does to the system cursor: an index into
    // Application::systemCursors to show, hide it (showing the arrow), or leave it.
    struct CursorAction {
        enum Kind { Show, Hide, Leave };
        Kind kind = Leave;
        int systemCursor = 0;
    };
    static CursorAction cursorAction(ImGuiMouseCursor cursor);

    static constexpr size_t kTasksPerTake = 8;
    // Heading fonts of levels 1 to 3, relative to the default font's size.
    static constexpr std::array<float, 3> kHeadingScales{1.5f, 1.25f, 1.085f};

    // Program-wide: ids start at 1 and are never handed out twice.
    static std::atomic<int> uiIdCounter;

    // Creates and initializes the ImGui context, hooks the application's
    // window, and creates and initializes the ImGui renderer with `kernel`.
    // The window, data folder, cursors and resource manager are `application`'s.
    ImguiManager(RenderKernel& kernel, std::string_view applicationName,
                 Application& application = *Application::instance());
    ImguiManager(const ImguiManager&) = delete;
    ImguiManager& operator=(const ImguiManager&) = delete;
    // Writes the layout file and destroys the context; UIs held only by the
    // manager die here without queueing anything.
    ~ImguiManager();

    // Registers a UI the caller keeps owning; null is ignored. Any thread.
    void addUI(UI* ui);
    // Registers a UI the manager keeps alive until it closes; empty is ignored. Any thread.
    void addUI(std::shared_ptr<UI>&& ui);
    // Queues the removal of an id; what UI::close does. Any thread.
    void removeUI(int id);

    // The user asked the program to end: each registered UI's endForQuit now,
    // and every popup still open (a modal's, a menu's) is closed at the start
    // of the next update, before any UI is taken in or drawn. Main thread.
    void endForQuit();

    // Once per frame: feeds ImGui, starts its frame, applies the queued
    // registrations and removals, draws every UI and ends the frame.
    void update();

    // Queues a font for the next buildFonts: `ranges` are inclusive code-point
    // ranges, `size` the nominal pixel size; the first default font becomes
    // ImGui's default (else the first font).
    void addFont(std::wstring path, std::span<const GlyphRange> ranges, float size, bool isDefault);
    // Rebuilds the atlas from the queued fonts: the first font with the later
    // ones merged into it, then three heading sizes of the default font, and
    // the font texture. On failure (a file that cannot be read, a font ImGui
    // rejects, or no font queued) ImGui's built-in font is installed and its
    // texture built instead, the queue is emptied, a warning logged, and false returned.
    bool buildFonts();

    // Keeps a GPU texture alive until this frame is drawn, under its native
    // handle (the id ImGui draw commands carry); the first texture kept for a
    // handle wins. Empty does nothing.
    void keepTextureForFrame(std::shared_ptr<Texture>&& texture);

    std::vector<Lib::ConnectionRef> connections;
    std::vector<UIEntry> uis;
    std::vector<SharedUIEntry> sharedUis;
    moodycamel::ConcurrentQueue<Task> tasks;
    int64_t lastFrameTime = 0;
    // Read by UI::close from any thread.
    std::atomic<bool> shuttingDown{false};
    std::string iniPath;
    std::shared_ptr<ImguiRenderer> renderer;
    std::unique_ptr<ImGui::MarkdownConfig> markdownConfig;
    std::unique_ptr<ImGui::PathFieldConfig> pathFieldConfig;
    ImGuiContext* context = nullptr;
    // Every queued font's ranges, each list ended by one 0.
    std::vector<ImWchar> glyphRanges;
    std::vector<FontEntry> fonts;

private:
    Application* application_;

    Window* window() const;
    void connectInput();
    void onKeyPressed(const Keyboard& keyboard, Keyboard::Key key);
    void onKeyReleased(const Keyboard& keyboard, Keyboard::Key key);
    void onTextInput(std::string_view text);
    void onWheelMoved(int steps);
    void setKeyFromCurrentEvent(bool down);
    void applyTasks();
    void updateMouseCursor();
    bool addQueuedFonts();
    void installBuiltInFont();

    static const char* clipboardText(void* userData);
    static void setClipboardText(void* userData, const char* text);

    // Set by endForQuit until the next update has closed the open popups.
    bool closePopupsForQuit_ = false;
    // The last text read from the clipboard, which ImGui reads until the next call.
    std::string clipboard_;
    // The font files of the latest build: the atlas reads them until it is built again.
    std::vector<std::vector<uint8_t>> fontBytes_;
};
