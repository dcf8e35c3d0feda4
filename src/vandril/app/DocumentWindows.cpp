#include "vandril/app/DocumentWindows.h"

#include "vandril/app/Application.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/app/MarkdownRenderer.h"
#include "vandril/app/UiFonts.h"
#include "vandril/core/FileCache.h"
#include "vandril/render/ResourceManager.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <functional>

namespace {

constexpr std::string_view kMakerName = "Oskeld";
constexpr std::string_view kMakerAddress = "https://www.oskeld.invalid";

// The frame both windows share: a modal popup sized once per run from the
// display, a bordered child over all but the button row, and a centred "Close".
bool documentWindow(const char* popup, const char* child, const std::function<void()>& contents) {
    const ImGuiIO& io = ImGui::GetIO();
    const float height = 0.66667f * io.DisplaySize.y;
    const float width = std::min(height, 0.666667f * io.DisplaySize.x);
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Once);
    ImGui::SetNextWindowBgAlpha(0.99f);
    ImGui::OpenPopup(popup);
    if (!ImGui::BeginPopupModalDialog(popup, nullptr, ImGuiWindowFlags_NoScrollbar)) {
        return false;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 closeSize = ImGui::CalcTextSize("Close");
    const float childHeight =
        ImGui::GetContentRegionAvail().y - (2.0f * style.FramePadding.y + closeSize.y + ImGui::GetFontSize());
    {
        ImGui::ScopedChildWindow area(child, ImVec2(0.0f, childHeight), true);
        if (area) {
            contents();
        }
    }
    ImGui::NewLine();
    ImGui::SameLine((ImGui::GetWindowWidth() - (closeSize.x + 2.0f * style.FramePadding.x)) * 0.5f);
    bool open = true;
    if (ImGui::Button("Close")) {
        ImGui::CloseCurrentPopup();
        open = false;
    }
    ImGui::EndPopup();
    return open;
}

std::string_view textOf(const FileCache::Result& file) {
    return std::string_view(reinterpret_cast<const char*>(file.data.data()), file.data.size());
}

} // namespace

std::string aboutText(std::string_view productName) {
    std::string text = fmt::format("# {}\n\nCopyright {} 2020 {}\n\n", productName, icons::kCopyright, kMakerName);
    text += fmt::format("Version {}.{}.{}\n", "2020", "05", "07");
    text += fmt::format("\n[{0}]({0})\n", kMakerAddress);
    return text;
}

bool showCreditsWindow(FileCache& cache, const ImGui::MarkdownConfig& config) {
    const FileCache::Result credits = cache.getFile("docs/credits_acknowledgements.md", true);
    if (credits.error != FileCache::Error::Ok) {
        return false;
    }
    return documentWindow("Credits", "feces", [&] { ImGui::Markdown(textOf(credits), config); });
}

bool showAboutWindow(std::string_view productName, FileCache& cache, const ImGui::MarkdownConfig& config) {
    return documentWindow("About", "Version", [&] {
        const ImGui::MarkdownConfig copy = config;
        ImGui::Markdown(aboutText(productName), copy);
        const FileCache::Result changes = cache.getFile("docs/changes.md", true);
        if (changes.error == FileCache::Error::Ok) {
            ImGui::Markdown(textOf(changes), config);
        }
    });
}

bool showCreditsWindow() {
    Application& app = *Application::instance();
    return showCreditsWindow(app.resourceManager->fileCache(), *app.imguiManager->markdownConfig);
}

bool showAboutWindow(std::string_view productName) {
    Application& app = *Application::instance();
    return showAboutWindow(productName, app.resourceManager->fileCache(), *app.imguiManager->markdownConfig);
}
