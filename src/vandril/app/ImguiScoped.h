#pragma once
// Scope objects over ImGui's begin/end and push/pop pairs: the constructor
// begins or pushes, the destructor ends or pops what was begun. A wrapper
// converts to whether its begin took effect, so `if (ImGui::ScopedTabItem tab{"A"})`
// draws the contents only when the tab is shown. Main thread, inside a frame.

#include <imgui.h>

namespace ImGui {
namespace internal {

// Pops one entry of a style stack that the constructor always pushes.
template <void (*Pop)(int)>
class BaseScopedStyle {
public:
    BaseScopedStyle() = default;
    BaseScopedStyle(const BaseScopedStyle&) = delete;
    BaseScopedStyle& operator=(const BaseScopedStyle&) = delete;
    virtual ~BaseScopedStyle() {
        if (pushed) {
            Pop(1);
        }
    }
    explicit operator bool() const { return pushed; }

protected:
    bool pushed = false;
};

// Pops a stack (ids, item widths) that the constructor always pushes.
template <void (*Pop)()>
class BaseScopedStack {
public:
    BaseScopedStack() = default;
    BaseScopedStack(const BaseScopedStack&) = delete;
    BaseScopedStack& operator=(const BaseScopedStack&) = delete;
    virtual ~BaseScopedStack() {
        if (pushed) {
            Pop();
        }
    }
    explicit operator bool() const { return pushed; }

protected:
    bool pushed = false;
};

// Ends a scope whose begin may fail; a failed begin is not ended (popups, tab bars).
template <void (*End)()>
class BaseScopedBeginEnd {
public:
    BaseScopedBeginEnd() = default;
    BaseScopedBeginEnd(const BaseScopedBeginEnd&) = delete;
    BaseScopedBeginEnd& operator=(const BaseScopedBeginEnd&) = delete;
    virtual ~BaseScopedBeginEnd() {
        if (begun) {
            End();
        }
    }
    explicit operator bool() const { return begun; }

protected:
    bool begun = false;
};

// Ends a scope that must be ended whatever its begin returned (windows, child windows).
template <void (*End)()>
class BaseScopedBeginAlwaysEnd {
public:
    BaseScopedBeginAlwaysEnd() = default;
    BaseScopedBeginAlwaysEnd(const BaseScopedBeginAlwaysEnd&) = delete;
    BaseScopedBeginAlwaysEnd& operator=(const BaseScopedBeginAlwaysEnd&) = delete;
    virtual ~BaseScopedBeginAlwaysEnd() { End(); }
    // Whether the contents are visible.
    explicit operator bool() const { return visible; }

protected:
    bool visible = false;
};

} // namespace internal

class ScopedStyleColor : public internal::BaseScopedStyle<&PopStyleColor> {
public:
    ScopedStyleColor(ImGuiCol index, const ImVec4& color) {
        PushStyleColor(index, color);
        pushed = true;
    }
    ScopedStyleColor(ImGuiCol index, ImU32 color) {
        PushStyleColor(index, color);
        pushed = true;
    }
};

class ScopedStyleVar : public internal::BaseScopedStyle<&PopStyleVar> {
public:
    ScopedStyleVar(ImGuiStyleVar index, float value) {
        PushStyleVar(index, value);
        pushed = true;
    }
    ScopedStyleVar(ImGuiStyleVar index, const ImVec2& value) {
        PushStyleVar(index, value);
        pushed = true;
    }
};

class ScopedID : public internal::BaseScopedStack<&PopID> {
public:
    explicit ScopedID(const char* id) {
        PushID(id);
        pushed = true;
    }
    explicit ScopedID(const void* id) {
        PushID(id);
        pushed = true;
    }
    explicit ScopedID(int id) {
        PushID(id);
        pushed = true;
    }
};

class ScopedItemWidth : public internal::BaseScopedStack<&PopItemWidth> {
public:
    explicit ScopedItemWidth(float width) {
        PushItemWidth(width);
        pushed = true;
    }
};

class ScopedPopupContextItem : public internal::BaseScopedBeginEnd<&EndPopup> {
public:
    explicit ScopedPopupContextItem(const char* id = nullptr,
                                    ImGuiPopupFlags flags = ImGuiPopupFlags_MouseButtonRight) {
        begun = BeginPopupContextItem(id, flags);
    }
};

class ScopedTabBar : public internal::BaseScopedBeginEnd<&EndTabBar> {
public:
    explicit ScopedTabBar(const char* id, ImGuiTabBarFlags flags = 0) { begun = BeginTabBar(id, flags); }
};

class ScopedTabItem : public internal::BaseScopedBeginEnd<&EndTabItem> {
public:
    explicit ScopedTabItem(const char* label, bool* open = nullptr, ImGuiTabItemFlags flags = 0) {
        begun = BeginTabItem(label, open, flags);
    }
};

class ScopedWindow : public internal::BaseScopedBeginAlwaysEnd<&End> {
public:
    explicit ScopedWindow(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = 0) {
        visible = Begin(name, open, flags);
    }
};

class ScopedChildWindow : public internal::BaseScopedBeginAlwaysEnd<&EndChild> {
public:
    explicit ScopedChildWindow(const char* id, const ImVec2& size = ImVec2(0.0f, 0.0f), bool border = false,
                               ImGuiWindowFlags flags = 0) {
        visible = BeginChild(id, size, border, flags);
    }
    explicit ScopedChildWindow(ImGuiID id, const ImVec2& size = ImVec2(0.0f, 0.0f), bool border = false,
                               ImGuiWindowFlags flags = 0) {
        visible = BeginChild(id, size, border, flags);
    }
};

// Indents by `width` for its lifetime; 0 means the style's indent spacing.
class ScopedIndent {
public:
    explicit ScopedIndent(float width = 0.0f) : width_(width) { Indent(width_); }
    ScopedIndent(const ScopedIndent&) = delete;
    ScopedIndent& operator=(const ScopedIndent&) = delete;
    ~ScopedIndent() { Unindent(width_); }

private:
    float width_;
};

} // namespace ImGui
