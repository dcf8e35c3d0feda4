#include "vandril/app/ErrorDialog.h"

#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace ui {

namespace {
constexpr const char* kPopup = "Error";
}

void ErrorDialog::open() {
    ImGui::OpenPopup(kPopup);
}

void ErrorDialog::draw() {
    if (okButtonWidth == 0.0f) {
        okButtonWidth = std::max(kMinOkButtonWidth, ImGui::CalcTextSize("Ok").x);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float halfWidth = ImGui::GetIO().DisplaySize.x * 0.5f;
    const float pad2 = 2.0f * style.WindowPadding.x;
    const char* text = message.data();
    const char* textEnd = text + message.size();
    const float textWidth = ImGui::CalcTextSize(text, textEnd, false, halfWidth - pad2).x;
    // At least the button with the padding wide, so that a short or empty
    // message still leaves the button inside the dialog.
    const float width = std::max(std::min(pad2 + textWidth + 2.0f, halfWidth), okButtonWidth + pad2);

    // Opened again every frame, so it stays open and on top until dismissed.
    ImGui::OpenPopup(kPopup);
    // The dialog is at least `width` wide. ImGui 1.86 leaves the style's
    // WindowMinSize out of a popup's automatic size, so a size constraint says it.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    // A modal popup is centred only when it first appears, with the size it
    // had then; the popup is shared by every dialog, so a wider message after
    // a narrow one would stand off-centre. Centre it on every frame.
    ImGui::SetNextWindowPos(ImVec2(halfWidth, ImGui::GetIO().DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModalDialog(kPopup, nullptr,
                                      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    {
        // Dialogs shown at once share the popup; each one's "Ok" needs its own id.
        ImGui::ScopedID scope(this);
        ImGui::Spacing();
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(text, textEnd);
        ImGui::PopTextWrapPos();
        ImGui::NewLine();
        ImGui::NewLine();
        ImGui::SameLine((width - (style.WindowPadding.x + okButtonWidth)) * 0.5f);
        if (ImGui::Button("Ok", ImVec2(okButtonWidth, 0.0f))) {
            ImGui::CloseCurrentPopup();
            close();
        }
    }
    ImGui::EndPopup();
}

} // namespace ui
