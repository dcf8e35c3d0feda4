#include "fennoth/ui/DialogButtons.h"

#include <imgui.h>

#include <algorithm>

namespace ui {

DialogButton drawDialogButtons(const char* confirmLabel, const char* cancelLabel) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 confirmText = ImGui::CalcTextSize(confirmLabel, nullptr, true);
    const ImVec2 cancelText = ImGui::CalcTextSize(cancelLabel, nullptr, true);
    const ImVec2 size(std::max(confirmText.x, cancelText.x) + 2.0f * style.FramePadding.x,
                      std::max(confirmText.y, cancelText.y) + 2.0f * style.FramePadding.y);
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 8.0f * style.FramePadding.x - 2.0f * size.x);
    DialogButton pressed = DialogButton::None;
    if (ImGui::Button(confirmLabel, size)) {
        pressed = DialogButton::Confirm;
    }
    ImGui::SameLine();
    if (ImGui::Button(cancelLabel, size)) {
        pressed = DialogButton::Cancel;
    }
    return pressed;
}

} // namespace ui
