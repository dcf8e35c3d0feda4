/*
 * Draws the scene window with two tabs: "Scene Objects" and "Render Targets". SceneUI::draw places
 * the window under the menu bar at a height based on the main window. It flags the window as
 * unsaved when the workspace or any controller reports a change, and passes the close button's
 * result to setSceneObjectsWindowOpen. RenderTargetsPanel::draw works on the workspace's list of
 * render texture views and its selected view. Sort buttons reorder that list; add and remove
 * buttons and context menus only record requests, which run after their child window ends; the
 * selected texture's name and type are then edited in place.
 */
#include "trelvin/ui/SceneUI.h"

#include "trelvin/ui/IconTexts.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

constexpr const char* kIconSortUp = "\xef\x85\x9d";  // U+F15D
constexpr const char* kIconSortDown = "\xef\x85\x9e"; // U+F15E

// The main window's logical height; the ImGui display's without a window.
float mainWindowHeight() {
    // Uses the ImGui display height when there is no application or no window.
    const Application* app = Application::instance();
    const Window* window = app != nullptr ? app->window.get() : nullptr;
    return window != nullptr ? float(window->size.y) : ImGui::GetIO().DisplaySize.y;
}

bool anyObjectChange(const Workspace& workspace) {
    // A single flag on the workspace or on any one controller is enough to mark the window as
    // unsaved.
    return workspace.objectsChanged ||
           std::ranges::any_of(workspace.controllers, [](const auto& controller) {
               return controller->nameChanged || controller->propertiesChanged || controller->renderStatesChanged ||
                      controller->stagesChanged || controller->transformChanged;
           });
}

// Entries are not in value order (7 comes before 5), so labels are found by searching the table,
// not by indexing it.
struct TextureTypeLabel {
    TextureType type;
    const char* label;
};
// In the order the menu lists them.
constexpr std::array<TextureTypeLabel, 7> kTextureTypes{{
    {TextureType(1), "1D"},
    {TextureType(2), "1D Array"},
    {TextureType(3), "2D"},
    {TextureType(4), "2D Array"},
    {TextureType(7), "3D"},
    {TextureType(5), "Cube"},
    {TextureType(6), "Cube Array"},
}};

// A type missing from the table gives an empty string, shown as an empty combo preview.
const char* textureTypeLabel(TextureType type) {
    for (const TextureTypeLabel& entry : kTextureTypes) {
        if (entry.type == type) {
            return entry.label;
        }
    }
    return "";
}

} // namespace

// Sizes a strip of count icon buttons with count - 1 gaps between them. For count 2: width = 2 *
// button + ItemSpacing.x + 10.
ImVec2 buttonStripSize(int count) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Icon glyphs are at most one font size wide.
    const float button = ImGui::GetFontSize() + 2.0f * style.FramePadding.x;
    const float width = float(count) * button + float(count - 1) * style.ItemSpacing.x + 2.0f * 4.0f + 2.0f;
    return ImVec2(width, ImGui::GetFrameHeight() + 2.0f * 4.0f + 2.0f);
}

void SceneUI::draw() {
    Workspace& owner = *workspace;
    if (!owner.sceneObjectsWindowOpen) {
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // One frame's height, font size plus vertical frame padding, taken as the menu bar; the window
    // starts just below it.
    const float menuHeight = ImGui::GetFontSize() + 2.0f * style.FramePadding.y;
    // With resetLayout set, position and size are forced on every frame; otherwise they apply only
    // on first use without saved settings.
    const ImGuiCond condition = owner.resetLayout ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    ImGui::SetNextWindowPos(ImVec2(0.0f, menuHeight), condition);
    ImGui::SetNextWindowSize(ImVec2(kWidth, 0.75f * (mainWindowHeight() - menuHeight)), condition);

    ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar;
    if (anyObjectChange(owner)) {
        flags |= ImGuiWindowFlags_UnsavedDocument;
    }
    // ImGui may clear this copy when the close button is pressed; it is written back through
    // setSceneObjectsWindowOpen after the window ends.
    bool open = owner.sceneObjectsWindowOpen;
    const std::string title = std::string(kIconScene) + "  Scene##Window";
    if (ImGui::ScopedWindow window{title.c_str(), &open, flags}) {
        if (ImGui::ScopedTabBar tabs{"SceneTabs"}) {
            if (ImGui::ScopedTabItem tab{"Scene Objects"}) {
                objectsPanel.draw();
            }
            if (ImGui::ScopedTabItem tab{"Render Targets"}) {
                renderTargetsPanel.draw();
            }
        }
    }
    owner.setSceneObjectsWindowOpen(open);
}

void RenderTargetsPanel::draw() {
    Workspace& owner = *workspace;
    ImGui::ScopedStyleVar padding(ImGuiStyleVar_WindowPadding, ImVec2(4.0f, 4.0f));
    const ImGuiWindowFlags strip = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings;
    auto& list = owner.renderTextureViews;
    // Compares the views by their render textures' names.
    auto byName = [](const auto& a, const auto& b) { return a->renderTexture->name < b->renderTexture->name; };
    {
        ImGui::ScopedChildWindow child("Reorder Buttons", buttonStripSize(2), true, strip);
        // Sorting fewer than two entries changes nothing. stable_sort keeps textures with equal
        // names in their current relative order.
        if (ImGui::Button(kIconSortUp) && list.size() >= 2) {
            std::ranges::stable_sort(list, byName);
        }
        ImGui::DelayedTooltip("Sort buffers alphabetically by name (A-Z)", &tooltipTimers[0], 0.5f);
        ImGui::SameLine();
        if (ImGui::Button(kIconSortDown) && list.size() >= 2) {
            // Z-A swaps the comparator's arguments rather than reversing the list, so equal names
            // still keep their order.
            std::ranges::stable_sort(list, [&byName](const auto& a, const auto& b) { return byName(b, a); });
        }
        ImGui::DelayedTooltip("Sort buffers alphabetically by name (Z-A)", &tooltipTimers[1], 0.5f);
    }
    ImGui::SameLine();
    // Requests are only recorded inside the strip and carried out after it ends.
    bool addRequested = false;
    RenderTextureView* removeRequested = nullptr;
    {
        ImGui::ScopedChildWindow child("Add remove buttons", buttonStripSize(2), true, strip);
        addRequested = ImGui::Button(kIconAdd);
        ImGui::DelayedTooltip("Add a new render texture", &tooltipTimers[2], 0.5f);
        ImGui::SameLine();
        RenderTextureView* selected = owner.selectedRenderTextureView;
        // With nothing selected, the remove button is drawn in the disabled text colour but stays
        // clickable; the selected check below ignores the click.
        const ImVec4 colour = ImGui::GetStyleColorVec4(selected != nullptr ? ImGuiCol_Text : ImGuiCol_TextDisabled);
        {
            ImGui::ScopedStyleColor text(ImGuiCol_Text, colour);
            if (ImGui::Button(kIconRemove) && selected != nullptr) {
                removeRequested = selected;
            }
        }
        tooltipText = fmt::format("Remove '{}'", selected != nullptr ? selected->renderTexture->name : "render texture");
        ImGui::DelayedTooltip(tooltipText, &tooltipTimers[3], 0.5f);
    }
    sceneHelpIcon("The order of the render textures has no effect. Purely for your own organization.", "sortorder");
    if (addRequested) {
        owner.addRenderTexture();
    }
    if (removeRequested != nullptr) {
        owner.removeRenderTexture(removeRequested->renderTexture->id);
    }

    {
        ImGui::ScopedChildWindow child("RenderTexturesList", ImVec2(-1.0f, 400.0f), true);
        // Cleared because the strip's requests were already carried out above; otherwise they
        // would run a second time.
        addRequested = false;
        removeRequested = nullptr;
        // Add and remove are only recorded inside this loop and run after the child window ends,
        // so the list is not changed while it is being iterated.
        for (const auto& view : owner.renderTextureViews) {
            const std::string& name = view->renderTexture->name;
            // Known by id, shown whole: names may be empty, repeated or hold "##".
            ImGui::ScopedID id(view->renderTexture->id);
            const float textX = ImGui::GetCursorPosX();
            // The hidden "##texture" label makes an empty selectable row. AllowItemOverlap plus
            // SameLine(textX) lets the name be drawn over it as plain text.
            if (ImGui::Selectable("##texture", owner.selectedRenderTextureView == view.get(),
                                  ImGuiSelectableFlags_AllowItemOverlap)) {
                owner.selectedRenderTextureView = view.get();
            }
            if (ImGui::ScopedPopupContextItem popup{"TextureMenu"}) {
                addRequested |= ImGui::MenuItem((std::string(kIconAdd) + "  Add Render Texture").c_str());
                if (ImGui::MenuItem((std::string(kIconRemove) + "  Remove RenderTexture").c_str())) {
                    removeRequested = view.get();
                }
            }
            ImGui::SameLine(textX);
            // The begin/end form prints the name exactly as stored, with no "##" handling or
            // format parsing.
            ImGui::TextUnformatted(name.data(), name.data() + name.size());
        }
        // The filler takes the list's remaining height so that right-clicking empty space below
        // the rows still opens the add menu.
        const float rest = ImGui::GetContentRegionAvail().y;
        if (rest > 0.0f) {
            ImGui::Dummy(ImVec2(-1.0f, rest));
            if (ImGui::ScopedPopupContextItem popup{"RenderTextureFillerMenu"}) {
                addRequested |= ImGui::MenuItem((std::string(kIconAdd) + "  Add RenderTexture").c_str());
            }
        }
    }
    if (addRequested) {
        owner.addRenderTexture();
    }
    if (removeRequested != nullptr) {
        owner.removeRenderTexture(removeRequested->renderTexture->id);
    }

    // The selection is read again here, after any add or remove has run, not reused from the
    // button strip.
    RenderTextureView* selected = owner.selectedRenderTextureView;
    if (selected == nullptr) {
        return;
    }
    WorkspaceRenderTexture& texture = *selected->renderTexture;
    // The zero-filled 255-byte buffer holds at most 254 name characters plus the terminator.
    std::array<char, 255> name{};
    // For example, a 300-character name copies 254 characters, and the last zero byte stays as the
    // terminator.
    const size_t length = std::min(texture.name.size(), name.size() - 1);
    std::copy_n(texture.name.begin(), length, name.begin());
    if (ImGui::InputText("Name", name.data(), name.size())) {
        // Assigned only when edited, so a longer name that is just displayed is not cut to 254
        // characters.
        texture.name = name.data();
    }
    if (ImGui::BeginCombo("Type", textureTypeLabel(texture.type))) {
        for (const TextureTypeLabel& entry : kTextureTypes) {
            // Picking the type that is already set leaves the texture untouched.
            if (ImGui::Selectable(entry.label, entry.type == texture.type) && entry.type != texture.type) {
                texture.type = entry.type;
            }
        }
        ImGui::EndCombo();
    }
}
