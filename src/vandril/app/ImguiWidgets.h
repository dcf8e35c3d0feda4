#pragma once
// The program's own ImGui widgets: tooltips, a busy spinner, menu items with
// an icon column, a slider with an input field beside it, the modal popup
// every dialog begins with. Drawn while a UI draws (main thread, inside the
// ImGui frame). Sizes follow ImGui's text measurement and the current font.

#include <imgui.h>

#include <memory>
#include <string_view>

class Texture;

namespace ImGui {

// When the last item is hovered: a tooltip wrapping at 35 font sizes showing
// `text` verbatim; returns whether it was shown.
bool Tooltip(std::string_view text);

// The same with printf-style formatting; `format` is followed by a terminating zero.
bool TooltipFormatted(const char* format, ...) IM_FMTARGS(1);
template <typename... Args>
    requires(sizeof...(Args) > 0)
bool Tooltip(std::string_view format, Args... args) {
    return TooltipFormatted(format.data(), args...);
}

// Shows the tooltip once the last item has been hovered for `delay` seconds;
// `timer` (the caller's) counts the hovered time and drops to 0 when not hovered.
// Returns the timer's new value.
float DelayedTooltip(std::string_view text, float* timer, float delay);

// Eight dots on a circle of `radius` pixels, a bright small dot running
// clockwise at `speed` radians per second. `label` is only an identifier.
void Spinner(const char* label, float radius, float speed);

// A menu item whose icon text is drawn in a column before the label and is
// also its identifier. In a menu bar only the label is drawn.
bool MenuItemWithId(const char* label, const char* icon, const char* shortcut = nullptr, bool selected = false,
                    bool enabled = true);
// The same with the icon drawn in `iconColor`.
bool MenuItemWithId(const char* label, const char* icon, const ImVec4& iconColor, const char* shortcut = nullptr,
                    bool selected = false, bool enabled = true);

// A slider (two thirds of the item width) and an input field labelled `label`
// (the rest), both on `value`; `power` other than 1 makes the slider
// logarithmic. True when either changed the value.
bool SliderWithInput(const char* label, ImGuiDataType type, void* value, const void* minimum, const void* maximum,
                     const char* format, float power = 1.0f);

// BeginPopupModal for the programs' dialogs: the same popup, and when it is
// shown it counts as active from its first frame on. A window or tooltip that
// first appears later in that frame is put behind the topmost modal, and
// ImGui 1.86 looks for that modal only among modals active in the previous
// frame: without the mark it finds none and fails an assertion. Every modal
// popup of the programs begins through this function.
bool BeginPopupModalDialog(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = 0);

// The handle that draw commands carry for `texture` (null when empty); the
// ImGui manager (io.UserData) keeps the texture alive until the frame is drawn.
ImTextureID TextureForFrame(std::shared_ptr<Texture> texture);

// An image button showing `texture` (none when empty), kept alive by the ImGui
// manager (io.UserData) until the frame is drawn. Frame padding: the style's.
bool TextureImageButton(std::shared_ptr<Texture> texture, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1,
                        const ImVec4& background, const ImVec4& tint);

} // namespace ImGui
