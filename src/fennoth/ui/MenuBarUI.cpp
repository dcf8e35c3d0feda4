#include "fennoth/ui/MenuBarUI.h"

#include "fennoth/document/Document.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/render/DocumentViewFlags.h"
#include "hostimg/TextureView.h"
#include "vandril/app/DocumentWindows.h"
#include "vandril/app/FileDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/OskeldUpdateChecker.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PathFormat.h"
#include "vandril/core/PathText.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <cstdint>
#include <system_error>

namespace {

// Icon glyphs of the Help menu, as UTF-8.
constexpr const char* kIconSync = "\xEF\x8E\x81";    // U+F381
constexpr const char* kIconHeart = "\xEF\x80\x84";   // U+F004
constexpr const char* kIconInfo = "\xEF\x81\x9A";    // U+F05A

constexpr float kZoomStep = 1.0f / DocumentRenderer::kZoomStepCount;

struct ChannelToggle {
    const char* id;
    uint8_t bit;
    ImVec4 on;
    ImVec4 pressed;
};

const ChannelToggle kToggles[] = {
    {"##RedToggle", 1, {1.0f, 0.0f, 0.0f, 1.0f}, {0.75f, 0.0f, 0.0f, 1.0f}},
    {"##GreenToggle", 2, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.75f, 0.0f, 1.0f}},
    {"##BlueToggle", 4, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.75f, 1.0f}},
    {"##AlphaToggle", 8, {1.0f, 1.0f, 1.0f, 1.0f}, {0.75f, 0.75f, 0.75f, 1.0f}},
};
const ImVec4 kToggleOff{0.5f, 0.5f, 0.5f, 1.0f};

constexpr const char* kFaceNames[] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};

int32_t clampIndex(int64_t value, uint32_t count) {
    return int32_t(std::clamp<int64_t>(value, 0, int64_t(std::max(count, 1u)) - 1));
}

// The "all" checkbox of one selector group: switches `flag` in the renderer's
// view flags; a change invalidates the layout.
void allCheckbox(DocumentRenderer& renderer, const char* allLabel, const char* oneLabel, uint8_t flag,
                 bool hovered) {
    bool all = (renderer.viewFlags & flag) != 0;
    if (ImGui::Checkbox(all && !hovered ? allLabel : oneLabel, &all)) {
        const uint8_t flags = all ? uint8_t(renderer.viewFlags | flag) : uint8_t(renderer.viewFlags & ~flag);
        if (flags != renderer.viewFlags) {
            renderer.viewFlags = flags;
            renderer.layoutValid = false;
        }
    }
}

// A selector's integer field: editable with step buttons while the group's
// "all" flag is clear (the entered value, clamped to `count`, is returned),
// read-only showing `shown` while it is set.
std::optional<int32_t> indexInput(const char* id, bool all, int32_t shown, uint32_t count) {
    ImGui::SameLine();
    ImGui::PushItemWidth(80.0f);
    int32_t value = shown;
    const int32_t step = 1;
    const int32_t fastStep = 2;
    bool changed = false;
    if (all) {
        ImGui::InputScalar(id, ImGuiDataType_S32, &value, nullptr, &fastStep, "%d", ImGuiInputTextFlags_ReadOnly);
    } else {
        changed = ImGui::InputScalar(id, ImGuiDataType_S32, &value, &step, &fastStep, "%d");
    }
    ImGui::PopItemWidth();
    if (!changed) {
        return std::nullopt;
    }
    return clampIndex(value, count);
}

} // namespace

MenuBarUI::MenuBarUI(Actions menuActions, Keyboard* keyboard, ImguiManager* manager)
    : actions(std::move(menuActions)) {
    if (keyboard != nullptr) {
        connections.push_back(keyboard->pressed.connect(this, &MenuBarUI::onKeyPressed));
    }
    if (manager != nullptr) {
        manager->addUI(this);
    }
}

MenuBarUI::~MenuBarUI() {
    connections.clear();
    close();
}

DocumentTexture* MenuBarUI::selectedTexture() const {
    if (document == nullptr || document->selectedTexture >= document->textures.size()) {
        return nullptr;
    }
    DocumentTexture* texture = document->textures[document->selectedTexture].get();
    return texture != nullptr && texture->texture ? texture : nullptr;
}

bool MenuBarUI::modalOpen() const {
    // The shortcut handler runs outside the ImGui frame, where ImGui's
    // modality does not reach: ask for an open modal popup ourselves.
    if (ImGui::GetCurrentContext() != nullptr && ImGui::GetTopMostPopupModal() != nullptr) {
        return true;
    }
    return actions.documentDialogOpen && actions.documentDialogOpen();
}

void MenuBarUI::onKeyPressed(const Keyboard& keyboard, Keyboard::Key key) {
    using Key = Keyboard::Key;
    if (!keyboard.isDown(Key::LeftCtrl) && !keyboard.isDown(Key::RightCtrl)) {
        return;
    }
    switch (key) {
    case Key::Minus:
        zoomOut();
        break;
    case Key::Equals:
        zoomIn();
        break;
    case Key::Num0:
        if (keyboard.isDown(Key::LeftAlt) || keyboard.isDown(Key::RightAlt)) {
            zoom100();
        } else {
            fit();
        }
        break;
    case Key::N:
        if (!modalOpen() && actions.newFile) {
            actions.newFile();
        }
        break;
    case Key::O:
        if (!modalOpen() && actions.openFile) {
            actions.openFile();
        }
        break;
    default:
        break;
    }
}

void MenuBarUI::stepZoom(float delta) {
    DocumentTexture* texture = selectedTexture();
    if (texture == nullptr || !texture->renderer) {
        return;
    }
    // setZoomPosition clamps, and stores and updates only on a change.
    texture->renderer->setZoomPosition(texture->renderer->zoomPosition + delta);
}

void MenuBarUI::zoomIn() { stepZoom(kZoomStep); }

void MenuBarUI::zoomOut() { stepZoom(-kZoomStep); }

void MenuBarUI::zoom100() {
    if (selectedTexture() != nullptr) {
        document->setZoomPosition(0.5f);
    }
}

void MenuBarUI::fit() {
    DocumentTexture* texture = selectedTexture();
    if (texture != nullptr && texture->renderer) {
        texture->renderer->fit();
    }
}

void MenuBarUI::draw() {
    if (!ImGui::BeginMainMenuBar()) {
        return;
    }
    DocumentTexture* texture = selectedTexture();
    drawFileMenu(texture != nullptr);
    drawViewMenu(texture != nullptr);
    drawToolsMenu(texture != nullptr);
    drawHelpMenu();
    if (showCredits) {
        showCredits = showCreditsWindow();
    }
    if (showAbout) {
        showAbout = showAboutWindow("fennoth");
    }
    if (texture != nullptr) {
        drawChannelToggles(*texture);
        drawSurfaceSelectors(*texture);
    }
    ImGui::EndMainMenuBar();
}

void MenuBarUI::drawFileMenu(bool hasTexture) {
    if (!ImGui::BeginMenu("File")) {
        return;
    }
    if (ImGui::MenuItem("Open", "Ctrl+O") && actions.openFile) {
        actions.openFile();
    }
    if (ImGui::BeginMenu("Export As...", hasTexture)) {
        if (ImGui::MenuItem("DDS") && actions.exportDds) {
            actions.exportDds();
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Exit", "Alt+F4") && actions.quit) {
        actions.quit();
    }
    ImGui::EndMenu();
}

void MenuBarUI::drawViewMenu(bool hasTexture) {
    if (!ImGui::BeginMenu("View", hasTexture)) {
        return;
    }
    if (ImGui::MenuItem("Zoom In", "Ctrl++")) {
        zoomIn();
    }
    if (ImGui::MenuItem("Zoom Out", "Ctrl+-")) {
        zoomOut();
    }
    if (ImGui::MenuItem("Zoom 100%", "Ctrl+Alt+0")) {
        zoom100();
    }
    if (ImGui::MenuItem("Fit", "Ctrl+0")) {
        fit();
    }
    ImGui::EndMenu();
}

void MenuBarUI::drawToolsMenu(bool hasTexture) {
    if (!ImGui::BeginMenu("Tools", hasTexture)) {
        return;
    }
    const DocumentTexture* texture = selectedTexture();
    bool flat = false;
    if (texture != nullptr) {
        const hostimg::TextureView view(texture->texture);
        flat = view.dimension() == hostimg::TextureDimension::Texture2D && view.arraySize() == 1;
    }
    if (ImGui::MenuItem("Split Flipbook", "", false, flat) && actions.splitFlipbook) {
        actions.splitFlipbook();
    }
    ImGui::EndMenu();
}

void MenuBarUI::drawHelpMenu() {
    if (!ImGui::BeginMenu("Help")) {
        return;
    }
    OskeldUpdateChecker* checker = actions.updateChecker;
    if (checker != nullptr && checker->busy.load()) {
        ImGui::MenuItem("Checking for Update...", kIconSync, false, false);
    } else if (ImGui::MenuItem("Check for Updates", kIconSync, false, checker != nullptr)) {
        checker->check(true);
    }
    if (ImGui::MenuItem("Credits", kIconHeart)) {
        showCredits = true;
    }
    if (ImGui::MenuItem("About", kIconInfo)) {
        showAbout = true;
    }
    ImGui::EndMenu();
}

void MenuBarUI::drawChannelToggles(DocumentTexture& texture) {
    const uint8_t mask = texture.renderer ? texture.renderer->colorMask : uint8_t(15);
    ImGui::SameLine(0.0f, 100.0f);
    for (const ChannelToggle& toggle : kToggles) {
        if (toggle.bit != 1) {
            ImGui::SameLine();
        }
        ImGui::PushStyleColor(ImGuiCol_Button, (mask & toggle.bit) != 0 ? toggle.on : kToggleOff);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, toggle.on);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, toggle.pressed);
        const bool clicked = ImGui::Button(toggle.id, ImVec2(30.0f, 15.0f));
        ImGui::PopStyleColor(3);
        if (clicked && texture.renderer) {
            texture.renderer->setColorToggle(uint8_t(mask ^ toggle.bit));
        }
    }
}

void MenuBarUI::drawSurfaceSelectors(DocumentTexture& texture) {
    if (!texture.renderer) {
        return;
    }
    DocumentRenderer& renderer = *texture.renderer;
    const hostimg::TextureView view(texture.texture);
    const HoveredTexel& hovered = texture.hoveredTexel;
    const uint32_t mips = view.mips();
    const uint32_t layers = view.arraySize();
    const uint32_t faces = view.faces();
    const uint32_t depth0 = view.mipExtent(0).depth;

    if (mips > 1) {
        ImGui::SameLine(0.0f, 50.0f);
        allCheckbox(renderer, "Mips", "Mip ", AllMips, hovered.valid);
        const bool all = (renderer.viewFlags & AllMips) != 0;
        const int32_t shown = all ? int32_t(hovered.valid ? hovered.mip : mips) : int32_t(renderer.selectedMip);
        if (auto entered = indexInput("##MipInput", all, shown, mips); entered && !all) {
            if (uint32_t(*entered) != renderer.selectedMip) {
                renderer.selectedMip = uint32_t(*entered);
                renderer.layoutValid = false;
            }
        }
    }
    if (layers > 1) {
        ImGui::SameLine(0.0f, 50.0f);
        allCheckbox(renderer, "Slices", "Slice ", AllSlices, hovered.valid);
        const bool all = (renderer.viewFlags & AllSlices) != 0;
        const int32_t shown =
            all ? int32_t(hovered.valid ? hovered.slice : layers) : int32_t(renderer.selectedSlice);
        if (auto entered = indexInput("##SliceInput", all, shown, layers); entered && !all) {
            if (uint32_t(*entered) != renderer.selectedSlice) {
                renderer.selectedSlice = uint32_t(*entered);
                renderer.layoutValid = false;
            }
        }
    }
    if (faces > 1) {
        ImGui::SameLine(0.0f, 50.0f);
        allCheckbox(renderer, "Faces", "Face ", AllFaces, hovered.valid);
        if ((renderer.viewFlags & AllFaces) == 0) {
            ImGui::SameLine();
            ImGui::PushItemWidth(80.0f);
            int face = renderer.selectedFace;
            if (ImGui::Combo("##FaceInput", &face, kFaceNames, IM_ARRAYSIZE(kFaceNames))) {
                const auto chosen = uint8_t(clampIndex(face, faces));
                if (chosen != renderer.selectedFace) {
                    renderer.selectedFace = chosen;
                    renderer.layoutValid = false;
                }
            }
            ImGui::PopItemWidth();
        }
    }
    if (depth0 > 1) {
        ImGui::SameLine(0.0f, 50.0f);
        allCheckbox(renderer, "Slices", "Slice ", AllDepthSlices, hovered.valid);
        const bool all = (renderer.viewFlags & AllDepthSlices) != 0;
        const bool allMips = (renderer.viewFlags & AllMips) != 0;
        const uint32_t shownMipDepth = view.mipExtent(allMips ? 0 : renderer.selectedMip).depth;
        int32_t shown = 0;
        if (all) {
            shown = int32_t(hovered.valid ? hovered.z : shownMipDepth);
        } else {
            shown = allMips ? int32_t(renderer.selectedDepthSlice)
                            : clampIndex(renderer.selectedDepthSlice, shownMipDepth);
        }
        if (auto entered = indexInput("##DepthSliceInput", all, shown, depth0); entered && !all) {
            if (uint32_t(*entered) != renderer.selectedDepthSlice) {
                renderer.selectedDepthSlice = uint32_t(*entered);
                renderer.layoutValid = false;
            }
        }
    }
}

bool showOpenFileDialog(FileDialog& dialog, std::filesystem::path& pendingPath) {
    const FileDialog::Result result = dialog.open(std::wstring());
    if (result.status != FileDialog::kChosen) {
        return false;
    }
    const std::filesystem::path chosen = pathFromWide(result.path);
    if (consoleLogger) {
        consoleLogger->trace("Open {}", chosen);
    }
    std::error_code error;
    if (!std::filesystem::exists(chosen, error)) {
        return false;
    }
    pendingPath = chosen;
    return true;
}
