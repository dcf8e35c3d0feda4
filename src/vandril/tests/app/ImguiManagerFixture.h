#pragma once
// TEST FIXTURE: an ImGui manager over the recording kernel (FrameworkFixture)
// with the application's window (640 × 480 on SDL's offscreen driver), fresh
// system cursors and a scratch data directory; frames run through the
// manager's update, the mouse is set on the window between frames.

#include "vandril/app/ImguiManager.h"

#include "../support/FrameworkFixture.h"
#include "AppTestSupport.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <array>
#include <filesystem>
#include <memory>

class ImguiManagerFixture : public FrameworkFixture {
public:
    ImguiManagerFixture() {
        Application& app = *Application::instance();
        savedDataDirectory = app.dataDirectory;
        app.dataDirectory = scratch.path;
        app.window = std::make_shared<Window>("ImguiManagerTest", 640, 480, true);
        // The application's cursors of this SDL session (an earlier test's are gone with its SDL).
        savedCursors = app.systemCursors;
        for (size_t i = 0; i < app.systemCursors.size(); ++i) {
            app.systemCursors[i] = SDL_CreateSystemCursor(SDL_SystemCursor(i));
        }
        manager = std::make_unique<ImguiManager>(*kernel, "Probe");
    }
    ~ImguiManagerFixture() {
        manager.reset();
        Application& app = *Application::instance();
        app.window.reset();
        app.dataDirectory = savedDataDirectory;
        for (SDL_Cursor*& cursor : app.systemCursors) {
            SDL_FreeCursor(cursor);
        }
        app.systemCursors = savedCursors;
    }

    Window& window() { return *Application::instance()->window; }
    ImGuiIO& io() { return ImGui::GetIO(); }

    // Frames with the left button held at `position`, then released there.
    void click(ImVec2 position) {
        Mouse& mouse = window().mouse;
        mouse.position = {position.x, position.y};
        mouse.buttons = 0;
        manager->update();
        mouse.buttons = 1;
        manager->update();
        mouse.buttons = 0;
        manager->update();
    }

    apptest::OffscreenSdl sdl;
    apptest::ScratchFolder scratch;
    std::filesystem::path savedDataDirectory;
    std::array<SDL_Cursor*, Application::kSystemCursorCount> savedCursors{};
    std::unique_ptr<ImguiManager> manager;
};
