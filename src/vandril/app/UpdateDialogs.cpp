#include "vandril/app/UpdateDialogs.h"

#include "vandril/app/ImguiWidgets.h"
#include "vandril/core/Logger.h"

#include "platform/shell/DesktopShell.h"

#include <imgui.h>

namespace {
constexpr const char* kNewerPopup = "##newerversionavailable";
constexpr const char* kLatestPopup = "##nonewversion";
} // namespace

DownloadLatestUI::DownloadLatestUI(std::string url, platform::DesktopShell* shell)
    : url(std::move(url)), shell(shell) {}

void DownloadLatestUI::open() {
    ImGui::OpenPopup(kNewerPopup);
}

void DownloadLatestUI::download() {
    consoleLogger->info("Beginning download of new Oskeld version at {}", url);
    // The address comes from a downloaded document: the shell passes on only
    // https addresses, as one argument, never through a command interpreter.
    platform::DesktopShell& desktop = shell ? *shell : platform::systemDesktopShell();
    if (!desktop.openAddress(url)) {
        consoleLogger->warn("Could not open the download address {} (only https addresses are opened)", url);
    }
    close();
}

void DownloadLatestUI::decline() {
    consoleLogger->info("New version declined :(");
    close();
}

void DownloadLatestUI::draw() {
    ImGui::OpenPopup(kNewerPopup);
    if (!ImGui::BeginPopupModalDialog(kNewerPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    ImGui::TextUnformatted("A new version is available!");
    if (ImGui::Button("Download")) {
        ImGui::CloseCurrentPopup();
        download();
    }
    ImGui::SameLine();
    if (ImGui::Button("Close")) {
        ImGui::CloseCurrentPopup();
        decline();
    }
    ImGui::EndPopup();
}

void NoNewVersionUI::open() {
    ImGui::OpenPopup(kLatestPopup);
}

void NoNewVersionUI::draw() {
    ImGui::OpenPopup(kLatestPopup);
    if (!ImGui::BeginPopupModalDialog(kLatestPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    ImGui::TextUnformatted("At the latest version 2020.05.07");
    if (ImGui::Button("Close")) {
        ImGui::CloseCurrentPopup();
        close();
    }
    ImGui::EndPopup();
}
