#include "vandril/app/DefaultUiCallbacks.h"
#include "vandril/core/PathText.h"

#include "vandril/app/FileDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/core/Logger.h"

#include "platform/shell/DesktopShell.h"

#include <imgui.h>

#include <memory>
#include <system_error>

namespace fs = std::filesystem;

std::optional<std::wstring> defaultBrowseCallback(const ImGui::PathFieldContext& context) {
    static constexpr const char* kPopup = "##filebrowsermodal";
    ImGui::OpenPopup(kPopup);
    if (ImGui::BeginPopupModalDialog(kPopup, nullptr, 0)) {
        ImGui::TextUnformatted("Browsing...");
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    auto* dialog = static_cast<std::unique_ptr<FileDialog>*>(context.userPointer);
    if (dialog == nullptr) {
        return std::nullopt;
    }
    if (!*dialog) {
        *dialog = std::make_unique<FileDialog>();
    }
    FileDialog::Result result = (*dialog)->open(context.path != nullptr ? *context.path : std::wstring());
    if (result.status != FileDialog::kChosen) {
        return std::nullopt;
    }
    return std::move(result.path);
}

bool isViewablePath(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || status.type() != fs::file_type::regular) {
        return false;
    }
    constexpr fs::perms kExecute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (status.permissions() & kExecute) == fs::perms::none && path.extension() != ".desktop";
}

void defaultViewCallback(const ImGui::PathFieldContext& context) {
    if (context.path == nullptr || context.path->empty()) {
        return;
    }
    const fs::path path = pathFromWide(*context.path);
    if (!isViewablePath(path)) {
        consoleLogger->warn("Not opening {}: only a regular file that is not a program can be viewed", path.string());
        return;
    }
    platform::systemDesktopShell().open(path);
}

void markdownLinkCallback(const ImGui::MarkdownLinkData& link) {
    if (link.link == nullptr || link.linkLength <= 0) {
        return;
    }
    const std::string_view address(link.link, size_t(link.linkLength));
    if (!platform::systemDesktopShell().openAddress(address)) {
        consoleLogger->warn("Not opening the link {}", address);
    }
}

ImGui::MarkdownImageData markdownImageCallback(const ImGui::MarkdownLinkData&) { return {}; }

ImGui::PathFieldConfig defaultPathFieldConfig() {
    ImGui::PathFieldConfig config;
    config.showView = true;
    config.browse = defaultBrowseCallback;
    config.view = defaultViewCallback;
    return config;
}

ImGui::PathFieldConfig pathFieldConfigOf(const ImguiManager* manager) {
    if (manager != nullptr && manager->pathFieldConfig) {
        return *manager->pathFieldConfig;
    }
    return defaultPathFieldConfig();
}
