#pragma once
// Base of every ImGui window and modal dialog. A UI reaches the screen only by
// being registered with the ImguiManager (addUI); the manager calls open once
// when it takes the UI in and draw every frame until the UI closes.
//
// addUI and close may be called from any thread. A UI registered by pointer
// must stay alive until the ImguiManager::update that applies its removal.

#include <atomic>

class ImguiManager;

class UI {
public:
    UI() = default;
    UI(const UI&) = delete;
    UI& operator=(const UI&) = delete;
    // Closes it.
    virtual ~UI();

    // Called once, on the main thread, when the manager takes the UI in
    // (typically opens its popup).
    virtual void open() = 0;
    // Called every frame inside the ImGui frame while registered.
    virtual void draw() = 0;
    // Called on the main thread when the user asks the program to end while
    // the UI is registered, before the program gives its own answer (such as
    // its question about unsaved changes, which must not wait behind another
    // modal). A modal question or message that the quit makes moot ends
    // itself here as its Cancel (or Ok) would; windows and the quit's own
    // question keep the default, which does nothing. Its popup is closed by
    // the manager.
    virtual void endForQuit() {}

    // Queues the removal and unregisters at once (id 0, so it is no longer
    // drawn). Nothing happens when not registered or while the manager is
    // being destroyed. A UI may close itself from its own draw.
    void close();

    // The manager it is registered with; null when not registered.
    std::atomic<ImguiManager*> manager{nullptr};
    // Its registration id; 0 when not registered or closed.
    std::atomic<int> id{0};
};
