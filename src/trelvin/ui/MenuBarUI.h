#pragma once
// The playground's main menu bar (File, View, Window, System, Help) and the
// small windows reached from it: the background-colour picker, the controls
// overview, the variables and suggested-header popups, credits and about.
// Created by every init of the application and registered before any
// workspace window, so it is drawn first. Main thread, inside the ImGui frame.

#include "vandril/app/UI.h"
#include "vandril/render/GraphicsApi.h"

#include <string_view>

class TrelvinApplication;
class Workspace;

class MenuBarUI final : public UI {
public:
    // The text of "GLSL Suggested Header".
    static constexpr std::string_view kSuggestedHeader =
        "//suggested header\n"
        "#version 430\n"
        "\n"
        "precision highp float;\n"
        "precision highp int;\n"
        "layout(std140, column_major) uniform;\n"
        "\n"
        "//vertex attributes\n"
        "#define POSITION 0\n"
        "#define NORMAL 1\n"
        "#define BINORMAL 4\n"
        "#define TANGENT 7\n"
        "#define TEXCOORD 10\n"
        "#define COLOR 13";

    // `owner` may be null (tests): the workspace operations then do nothing.
    // `api` is the running graphics API, which decides the API-specific items.
    MenuBarUI(TrelvinApplication* owner, GraphicsApi api) : application(owner), graphicsApi(api) {}

    void open() override {}
    void draw() override;

    // The decisions of the menu items, without a frame.
    // "Show All" / "Hide All": the four window setters in the order scene
    // objects, textures, parameters, camera.
    void setAllWindowsOpen(bool open);
    // "Save Workspace": to the workspace's file, or the save dialog without one.
    void saveWorkspace();
    // "Restart in ...": the restart reopens workspaces from their files, so
    // the application asks about unsaved changes before it asks for the switch.
    void restartIn(GraphicsApi api);
    // "Exit": the application's canQuit decides, through an SDL quit event.
    static void requestQuit();
    // A quit ends the modal text windows of the Help and System menus
    // (variables, suggested header, credits, about); other windows stay.
    void endForQuit() override;
    // The variables popup's text for the running API; empty for another API.
    std::string_view variablesText() const;

    TrelvinApplication* application;
    GraphicsApi graphicsApi;
    // Maintained by the workspace side: set when a workspace is installed,
    // cleared when it is destroyed.
    Workspace* workspace = nullptr;
    bool showVariables = false;
    bool showBackgroundColor = false;
    bool showSuggestedHeader = false;
    bool showCredits = false;
    bool showAbout = false;
    bool showControls = false;

private:
    void drawFileMenu();
    void drawViewMenu();
    void drawWindowMenu();
    void drawSystemMenu();
    void drawHelpMenu();
    void drawBackgroundColor();
    void drawControls();
    // One of the two text popups; clears `flag` on "Close".
    void drawTextPopup(const char* title, const char* fieldId, std::string_view text, bool& flag);
};
