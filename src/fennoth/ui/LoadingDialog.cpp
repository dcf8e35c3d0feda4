#include "fennoth/ui/LoadingDialog.h"

#include "vandril/app/ImguiWidgets.h"
#include "vandril/app/OskeldUpdateChecker.h"

#include <fmt/format.h>
#include <imgui.h>

namespace ui {

void LoadingDialog::open() { ImGui::OpenPopup(name.c_str()); }

void LoadingDialog::draw() {
    ImGui::OpenPopup(name.c_str());
    if (ImGui::BeginPopupModalDialog(name.c_str(), nullptr, kWindowFlags)) {
        const std::string line = text(name, OskeldUpdateChecker::systemTimestamp());
        // Unformatted: a percent sign in a file name is shown as it is.
        ImGui::TextUnformatted(line.c_str());
        ImGui::EndPopup();
    }
}

std::string LoadingDialog::text(std::string_view fileName, int64_t ticks) {
    constexpr int64_t kHalfSecond = 5'000'000;
    const int dots = 1 + int((ticks / kHalfSecond) % 3);
    return fmt::format("Loading {0} {1:.^{2}}", fileName, ".", dots);
}

} // namespace ui
