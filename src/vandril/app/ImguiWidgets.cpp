#include "vandril/app/ImguiWidgets.h"

#include "vandril/app/ImguiManager.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/render/GpuResources.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string>

namespace ImGui {

namespace {

constexpr float kTooltipWrapFontSizes = 35.0f;

void showTooltip(std::string_view text) {
    BeginTooltip();
    PushTextWrapPos(GetFontSize() * kTooltipWrapFontSizes);
    // TextUnformatted: the text is shown as it is, never read as a format.
    TextUnformatted(text.data(), text.data() + text.size());
    PopTextWrapPos();
    EndTooltip();
}

struct MenuItemStyle {
    const ImVec4* iconColor = nullptr;
    ImGuiSelectableFlags flags = 0;
};

bool menuItem(const char* label, const char* icon, const char* shortcut, bool selected, bool enabled,
              const MenuItemStyle& itemStyle) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const ImGuiContext& g = *GetCurrentContext();
    const ImGuiStyle& style = g.Style;
    const ImVec2 pos = window->DC.CursorPos;
    const float labelWidth = CalcTextSize(label, nullptr, true).x;
    const ImGuiSelectableFlags flags = itemStyle.flags | (enabled ? 0 : ImGuiSelectableFlags_Disabled);

    if (window->DC.LayoutType == ImGuiLayoutType_Horizontal) {
        const float halfSpacing = float(int(style.ItemSpacing.x * 0.5f));
        window->DC.CursorPos.x += halfSpacing;
        bool pressed = false;
        {
            ScopedStyleVar spacing(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x * 2.0f, style.ItemSpacing.y));
            pressed = Selectable(label, selected, flags, ImVec2(labelWidth, 0.0f));
        }
        window->DC.CursorPos.x -= halfSpacing;
        return pressed;
    }

    const float iconColumn = 2.0f * float(int(g.FontSize));
    const float shortcutWidth = (shortcut && shortcut[0]) ? CalcTextSize(shortcut).x : 0.0f;
    const float markWidth = float(int(g.FontSize * 1.2f));
    ImGuiMenuColumns& columns = window->DC.MenuColumns;
    const float total = columns.DeclColumns(0.0f, labelWidth + iconColumn, shortcutWidth, markWidth);
    const float extra = std::max(0.0f, GetContentRegionAvail().x - total);

    // ImGui 1.86 asserts on an empty identifier at a window's root, so an
    // item without icon is identified by its label instead (drawing nothing).
    const std::string hiddenLabel = (icon && icon[0]) ? std::string() : std::string("##") + label;
    const char* selectableText = hiddenLabel.empty() ? icon : hiddenLabel.c_str();
    bool pressed = false;
    if (itemStyle.iconColor) {
        ScopedStyleColor iconColor(ImGuiCol_Text, *itemStyle.iconColor);
        pressed = Selectable(selectableText, selected, flags | ImGuiSelectableFlags_SpanAvailWidth, ImVec2(total, 0.0f));
    } else {
        pressed = Selectable(selectableText, selected, flags | ImGuiSelectableFlags_SpanAvailWidth, ImVec2(total, 0.0f));
    }

    const ImGuiCol textColor = enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled;
    {
        ScopedStyleColor color(ImGuiCol_Text, style.Colors[textColor]);
        RenderText(ImVec2(pos.x + iconColumn, pos.y), label, nullptr, true);
    }
    if (shortcutWidth > 0.0f) {
        ScopedStyleColor color(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        RenderText(ImVec2(pos.x + float(columns.OffsetShortcut) + extra, pos.y), shortcut, nullptr, false);
    }
    if (selected) {
        RenderCheckMark(window->DrawList,
                        ImVec2(pos.x + float(columns.OffsetMark) + extra + g.FontSize * 0.40f,
                               pos.y + g.FontSize * 0.134f * 0.5f),
                        GetColorU32(textColor), g.FontSize * 0.866f);
    }
    return pressed;
}

} // namespace

bool Tooltip(std::string_view text) {
    if (!IsItemHovered(0)) {
        return false;
    }
    showTooltip(text);
    return true;
}

bool TooltipFormatted(const char* format, ...) {
    if (!IsItemHovered(0)) {
        return false;
    }
    va_list args;
    va_start(args, format);
    BeginTooltip();
    PushTextWrapPos(GetFontSize() * kTooltipWrapFontSizes);
    TextV(format, args);
    PopTextWrapPos();
    EndTooltip();
    va_end(args);
    return true;
}

float DelayedTooltip(std::string_view text, float* timer, float delay) {
    if (!IsItemHovered(0)) {
        *timer = 0.0f;
        return 0.0f;
    }
    if (*timer >= delay) {
        showTooltip(text);
    }
    *timer += GetIO().DeltaTime;
    return *timer;
}

void Spinner(const char* label, float radius, float speed) {
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems) {
        return;
    }
    const ImGuiContext& g = *GetCurrentContext();
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = GetID(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bounds(pos, ImVec2(pos.x + 2.0f * radius, pos.y + 2.0f * radius));
    ItemSize(bounds, style.FramePadding.y);
    if (!ItemAdd(bounds, id)) {
        return;
    }
    const float t = float(g.Time) * speed;
    const ImVec4& check = style.Colors[ImGuiCol_CheckMark];
    const ImVec4& header = style.Colors[ImGuiCol_Header];
    const float orbit = radius - radius / 5.0f;
    for (int i = 0; i < 8; ++i) {
        const float angle = float(i) * 0.7853982f;
        const float s = std::max(0.0f, std::sin(t - angle));
        const float a = 1.0f - s;
        const ImVec4 color(a * check.x + s * header.x, a * check.y + s * header.y, a * check.z + s * header.z,
                           style.Alpha);
        const ImVec2 centre(pos.x + radius + std::sin(angle) * orbit, pos.y + radius - std::cos(angle) * orbit);
        window->DrawList->AddCircleFilled(centre, s * radius / 10.0f + a * radius / 5.0f,
                                          ColorConvertFloat4ToU32(color), 12);
    }
}

bool MenuItemWithId(const char* label, const char* icon, const char* shortcut, bool selected, bool enabled) {
    return menuItem(label, icon, shortcut, selected, enabled,
                    {nullptr, ImGuiSelectableFlags_SelectOnRelease | ImGuiSelectableFlags_SetNavIdOnHover});
}

bool MenuItemWithId(const char* label, const char* icon, const ImVec4& iconColor, const char* shortcut,
                    bool selected, bool enabled) {
    return menuItem(label, icon, shortcut, selected, enabled, {&iconColor, ImGuiSelectableFlags_SelectOnRelease});
}

bool SliderWithInput(const char* label, ImGuiDataType type, void* value, const void* minimum, const void* maximum,
                     const char* format, float power) {
    const float width = CalcItemWidth();
    const ImGuiStyle& style = GetStyle();
    // ImGui 1.86 replaced the slider's power curve by a logarithmic flag; its
    // own compatibility form maps every power other than 1 to that flag.
    const ImGuiSliderFlags sliderFlags = power != 1.0f ? ImGuiSliderFlags_Logarithmic : ImGuiSliderFlags_None;
    ScopedID id(label);
    bool changed = false;
    {
        ScopedItemWidth sliderWidth(width * 2.0f / 3.0f);
        changed |= SliderScalar("##slider", type, value, minimum, maximum, "", sliderFlags);
    }
    SameLine();
    {
        ScopedItemWidth inputWidth(width / 3.0f - style.ItemSpacing.x);
        // Labelled "##slider" the field would share the slider's id, and each
        // would take the other's activation, so that neither could be used:
        // such a field gets a scope of its own.
        const bool sameId = GetID(label) == GetID("##slider");
        if (sameId) {
            PushID("##input");
        }
        changed |= InputScalar(label, type, value, nullptr, nullptr, format, 0);
        if (sameId) {
            PopID();
        }
    }
    return changed;
}

bool BeginPopupModalDialog(const char* name, bool* open, ImGuiWindowFlags flags) {
    if (!BeginPopupModal(name, open, flags)) {
        return false;
    }
    GetCurrentWindow()->WasActive = true;
    return true;
}

ImTextureID TextureForFrame(std::shared_ptr<Texture> texture) {
    ImTextureID id = nullptr;
    if (texture) {
        id = texture->nativeHandle();
        if (auto* manager = static_cast<ImguiManager*>(GetIO().UserData)) {
            manager->keepTextureForFrame(std::move(texture));
        }
    }
    return id;
}

bool TextureImageButton(std::shared_ptr<Texture> texture, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1,
                        const ImVec4& background, const ImVec4& tint) {
    return ImageButton(TextureForFrame(std::move(texture)), size, uv0, uv1, -1, background, tint);
}

} // namespace ImGui
