#pragma once
// The document window: fills the display between the menu bar and the bottom
// bar with three panels split by draggable splitters: information on the
// left, the image area in the middle (where the selected texture's renderer
// draws, through a draw-list callback) and the colour panel on the right.
// Tells the per-texture update whether the mouse is over the image area and
// keeps the image in place when the program window is resized.
//
// Threads: built on the thread that builds its document (a task worker for
// an opened file); connected, drawn and destroyed on the main thread. Signals
// belong to the thread that emits them: the window's resize signal is joined
// by connectWindow when the application adopts the document, never here.

#include "fennoth/ui/SplitPanelsWindow.h"
#include "fennoth/ui/TextureInfoWindowUI.h"
#include "vandril/app/UI.h"
#include "vandril/core/Signal.h"

#include <vector>

class Document;
class DocumentRenderer;
class ImageLoader;
class Window;
struct WindowResizeEvent;

class DocumentUI : public SplitPanelsWindow, public UI {
public:
    // Neither is owned; the document owns this window and outlives it.
    DocumentUI(Document& shownDocument, ImageLoader* reader);
    ~DocumentUI() override;

    void open() override {}
    void draw() override;

    // Follows `window`'s resizes (once; later calls change nothing). Main thread.
    void connectWindow(Window& window);
    // Pans the selected texture by half the change of the window's size.
    void onWindowResize(const WindowResizeEvent& event);
    // The bars' height: font size plus twice the vertical frame padding.
    static float frameHeight();

    std::vector<Lib::ConnectionRef> connections;
    Document* document;
    ImageLoader* loadedImage;
    // The left panel: built here, on the thread that builds the document.
    TextureInfoWindowUI infoWindow;
    // Whether the mouse is over the image area; set only when it enters with
    // the left button up. Main thread.
    bool imageAreaHovered = false;

protected:
    void drawPanel(int panel) override;

private:
    void drawImageArea();
    void drawColorPanel();
    // The selected texture's renderer, or null.
    DocumentRenderer* selectedRenderer() const;
};
