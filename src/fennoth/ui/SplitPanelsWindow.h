#pragma once
// A borderless window split into side-by-side panels by draggable splitters,
// which the document window uses for its information, image and colour
// panels. Splitter i is the left edge of panel i (i >= 1). Main thread.

#include <imgui.h>

#include <vector>

class SplitPanelsWindow {
public:
    static constexpr float kMinPanelWidth = 20.0f;
    // How far from a splitter the mouse may be to grab it.
    static constexpr float kSplitterReach = 4.0f;

    struct Panel {
        // x of the left edge within the window; negative at construction
        // counts from the right edge.
        float position = 0.0f;
        // Background of the panel's child frame.
        ImVec4 color;
    };

    virtual ~SplitPanelsWindow() = default;

    // Draws the window at `position` with `size` and each panel in it.
    void drawPanels(ImVec2 position, ImVec2 size);
    // Lays the panels out for a window `width` wide: the first time from the
    // constructed positions, later keeping the last panel's width when the
    // width changed; every panel at least 20 pixels wide.
    void layoutPanels(float width);
    // Drags and hovers the splitters of the window at (x, y) of size (w, h).
    void updateSplitters(float x, float y, float w, float h);

    std::vector<Panel> panels;
    bool initialised = false;
    float lastWidth = 0.0f;
    float lastHeight = 0.0f;
    // 0 when none is dragged.
    unsigned draggedSplitter = 0;

protected:
    virtual void drawPanel(int panel) = 0;

private:
    void clampPanel(size_t i, float low, float high);
};
