#pragma once
// TEST FIXTURE: a headless ImGui context for widget tests. A fake display of
// the given size, ImGui's built-in font (13 px, every character 7 px wide) and
// no layout file; input is set between frames. frame() runs one whole frame
// with the drawing inside a window that covers the display; bareFrame() leaves
// the window to the caller. The previous current context comes back at the end.

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

class ImguiHarness {
public:
    static constexpr const char* kWindow = "Harness";

    explicit ImguiHarness(ImVec2 displaySize = ImVec2(800.0f, 600.0f)) : previous_(ImGui::GetCurrentContext()) {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = displaySize;
        io.DeltaTime = 1.0f / 60.0f;
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.Fonts->SetTexID(ImTextureID(1));
    }
    ~ImguiHarness() {
        if (ImGui::GetCurrentContext() == context && context->WithinFrameScope) {
            ImGui::EndFrame();
        }
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous_);
    }
    ImguiHarness(const ImguiHarness&) = delete;
    ImguiHarness& operator=(const ImguiHarness&) = delete;

    // One frame; `draw` runs inside the window kWindow at (0, 0) covering the display.
    void frame(const std::function<void()>& draw) {
        bareFrame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin(kWindow, nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
            draw();
            ImGui::End();
        });
    }
    // One frame with nothing but `draw` between its start and its end.
    void bareFrame(const std::function<void()>& draw) {
        ImGui::SetCurrentContext(context);
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        ++frames;
    }

    // Fills the key map (ImGui key i at index i) and turns keyboard navigation
    // on, for tests that type into fields or find widgets through navigation.
    void enableKeyboard() {
        ImGuiIO& io = ImGui::GetIO();
        for (int key = 0; key < ImGuiKey_COUNT; ++key) {
            io.KeyMap[key] = key;
        }
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    }
    // Holds `key` down for one frame of `draw`, then releases it for another.
    void pressKey(ImGuiKey key, const std::function<void()>& draw) {
        pressKeyOver(key, [&] { frame(draw); });
    }
    // Types `text` into the active field over one frame of `draw`, then presses Enter.
    void type(const char* text, const std::function<void()>& draw) {
        typeOver(text, [&] { frame(draw); });
    }
    // pressKey and type for callers that run their own frames: `step` runs one
    // whole frame (through frame() or bareFrame()).
    static void pressKeyOver(ImGuiKey key, const std::function<void()>& step) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[io.KeyMap[key]] = true;
        step();
        io.KeysDown[io.KeyMap[key]] = false;
        step();
    }
    static void typeOver(const char* text, const std::function<void()>& step) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        step();
        pressKeyOver(ImGuiKey_Enter, step);
    }
    // The screen rectangle of the widget `id` that `draw` submits in the
    // harness window: the widget is made the navigation target and its
    // rectangle read back after two frames; empty when `draw` submits no such
    // widget. Leaves no widget active.
    ImRect rectOf(ImGuiID id, const std::function<void()>& draw) {
        frame([&] {
            ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
            draw();
        });
        ImRect rect;
        frame([&] {
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            window->NavRectRel[0] = ImRect(); // stays empty when no widget has that id
            draw();
            rect = window->NavRectRel[0];
            rect.Translate(window->DC.CursorStartPos); // ImGui 1.86 keeps it relative to the content start
        });
        return rect;
    }
    // Clicks the middle of widget `id`.
    void clickItem(ImGuiID id, const std::function<void()>& draw) { click(rectOf(id, draw).GetCenter(), draw); }
    // The text that `draw` shows, as ImGui's log records it.
    static std::string logged(const std::function<void()>& draw) {
        ImGui::LogToBuffer();
        draw();
        std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
        return text;
    }

    // One bare frame of `draw`, which opens a modal popup for the first time,
    // followed by a window "Appearing" (or, with `tooltip`, a tooltip) that also
    // shows for the first time. True when the modal is shown and the new window
    // lies behind it, as ImGui places a window that appears while a modal is
    // open. (ImGui 1.86 with its assertions aborts inside the frame when the
    // modal does not count as active yet.)
    bool appearingGoesBehindModal(const std::function<void()>& draw, bool tooltip) {
        ImGuiWindow* appearing = nullptr;
        bareFrame([&] {
            draw();
            if (tooltip) {
                ImGui::BeginTooltip();
                ImGui::TextUnformatted("tip");
                appearing = ImGui::GetCurrentWindow();
                ImGui::EndTooltip();
            } else {
                ImGui::Begin("Appearing");
                ImGui::TextUnformatted("content");
                appearing = ImGui::GetCurrentWindow();
                ImGui::End();
            }
        });
        ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
        if (modal == nullptr || !modal->Active || appearing == nullptr) {
            return false;
        }
        const ImVector<ImGuiWindow*>& order = context->Windows; // back to front
        return order.index_from_ptr(order.find(appearing)) < order.index_from_ptr(order.find(modal));
    }

    // The mouse as the next frame sees it.
    void mouse(ImVec2 position, bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = position;
        io.MouseDown[0] = down;
    }
    // Presses and releases the left button at `position` over three frames of `draw`.
    void click(ImVec2 position, const std::function<void()>& draw) {
        mouse(position, false);
        frame(draw);
        mouse(position, true);
        frame(draw);
        mouse(position, false);
        frame(draw);
    }

    ImGuiContext* context = nullptr;
    int frames = 0;

private:
    ImGuiContext* previous_ = nullptr;
};
