#pragma once
// The viewer's main menu bar (File, View, Tools, Help), followed, while the
// current document has a selected texture with texels, by the channel toggles
// and the mip, array-layer, face and depth-slice selectors of that texture's
// renderer; and the keyboard shortcuts, handled on the keyboard's pressed
// signal (once per press, never while held).
//
// What belongs to the application (the open dialog, the tool dialogs, the
// quit request) is reached through Actions, which the application fills.
//
// Threads: main thread only; draw runs inside the ImGui frame, the shortcut
// handler while the window's key events are applied.

#include "vandril/app/Keyboard.h"
#include "vandril/app/UI.h"
#include "vandril/core/Signal.h"

#include <filesystem>
#include <functional>
#include <vector>

class Document;
class DocumentTexture;
class FileDialog;
class ImguiManager;
class OskeldUpdateChecker;

class MenuBarUI : public UI {
public:
    // What the menus and shortcuts ask of the application; an empty action
    // does nothing.
    struct Actions {
        // "Open" and Ctrl+O: the open dialog.
        std::function<void()> openFile;
        // Ctrl+N: the new-texture dialog.
        std::function<void()> newFile;
        // "Export As..." > "DDS", on the selected texture.
        std::function<void()> exportDds;
        // "Split Flipbook", on the selected texture.
        std::function<void()> splitFlipbook;
        // "Exit": asks the main loop to quit (Alt+F4 has no handler of its own).
        std::function<void()> quit;
        // True while a dialog that works on the current document is open;
        // Ctrl+O and Ctrl+N wait until it closes.
        std::function<bool()> documentDialogOpen;
        // "Check for Updates"; null leaves the item disabled.
        OskeldUpdateChecker* updateChecker = nullptr;
    };

    // Connects the shortcut handler to `keyboard` (when given) and registers
    // with `manager` (when given) as a UI the caller keeps owning.
    MenuBarUI(Actions menuActions, Keyboard* keyboard, ImguiManager* manager);
    // Drops the connection and leaves the manager.
    ~MenuBarUI() override;

    void open() override {}
    void draw() override;

    void onKeyPressed(const Keyboard& keyboard, Keyboard::Key key);
    // One zoom step (1/22 of the zoom position) on the selected texture.
    void zoomIn();
    void zoomOut();
    // 100 % on the selected texture.
    void zoom100();
    // Fits the selected texture into its image area.
    void fit();

    // The current document's selected texture when it has texels, else null.
    DocumentTexture* selectedTexture() const;

    std::vector<Lib::ConnectionRef> connections;
    Document* document = nullptr;
    bool showCredits = false;
    bool showAbout = false;
    Actions actions;

private:
    void drawFileMenu(bool hasTexture);
    void drawViewMenu(bool hasTexture);
    void drawToolsMenu(bool hasTexture);
    void drawHelpMenu();
    void drawChannelToggles(DocumentTexture& texture);
    void drawSurfaceSelectors(DocumentTexture& texture);
    // True while a modal popup is open or a document dialog is registered.
    bool modalOpen() const;
    void stepZoom(float delta);
};

// The Open command: shows `dialog` with no start folder; a chosen path that
// exists becomes `pendingPath` (opened by the application's next update).
// Cancel, errors and a chosen path that does not exist change nothing.
// Returns whether `pendingPath` was set.
bool showOpenFileDialog(FileDialog& dialog, std::filesystem::path& pendingPath);
