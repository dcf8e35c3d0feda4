#include "trelvin/ui/GpuInfoUI.h"

#include "vandril/app/ImguiWidgets.h"

#include <fmt/format.h>

#include <algorithm>

GpuInfoUI::GpuInfoUI(const GraphicsDeviceInfo& info, GraphicsApi api) {
    const GpuAdapterInfo& adapter = info.adapter;
    lines[0] = fmt::format("Vendor: {}", adapter.vendor.name);
    lines[1] = fmt::format("Vendor Id: {0:#x}", adapter.vendor.pciVendorId);
    lines[2] = fmt::format("Device: {}", adapter.model);
    lines[3] = fmt::format("Device Id: {0:#x}", adapter.deviceId);
    if (api == GraphicsApi::Direct3D11) {
        lines[4] = fmt::format("DirectX {}.{}", info.apiVersionMajor, info.apiVersionMinor);
        lines[5] = fmt::format("HLSL Shader Model {}.{}", info.shadingLanguageVersionMajor,
                               info.shadingLanguageVersionMinor);
    } else if (api == GraphicsApi::OpenGL) {
        lines[4] = fmt::format("OpenGL {}.{}", info.apiVersionMajor, info.apiVersionMinor);
        lines[5] = fmt::format("GLSL {}.{}", info.shadingLanguageVersionMajor, info.shadingLanguageVersionMinor);
    }
    // The System menu makes it inside a frame, where ImGui has a current font.
    if (ImGui::GetCurrentContext() != nullptr && ImGui::GetFont() != nullptr) {
        computeChildSize();
    }
}

void GpuInfoUI::computeChildSize() {
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = 0.0f;
    float height = 0.0f;
    for (const std::string& line : lines) {
        const ImVec2 size = ImGui::CalcTextSize(line.c_str());
        width = std::max(width, size.x);
        height = std::max(height, size.y);
    }
    childSize = ImVec2(width + 2.0f * style.WindowPadding.x,
                       6.0f * (height + style.ItemSpacing.y) + 2.0f * style.WindowPadding.y);
    sized_ = true;
}

void GpuInfoUI::open() {
    ImGui::OpenPopup(kPopupId);
}

void GpuInfoUI::draw() {
    if (!sized_) {
        computeChildSize();
    }
    ImGui::OpenPopup(kPopupId);
    if (!ImGui::BeginPopupModalDialog(kPopupId, nullptr,
                                      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoCollapse)) {
        return;
    }
    if (ImGui::BeginChild(ImGuiID(1234), childSize, true)) {
        for (const std::string& line : lines) {
            ImGui::TextUnformatted(line.c_str());
        }
    }
    ImGui::EndChild();
    ImGui::Separator();
    ImGui::Separator();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = ImGui::CalcTextSize("Close").x + 2.0f * style.FramePadding.x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (ImGui::GetWindowWidth() - buttonWidth) * 0.5f));
    if (ImGui::Button("Close")) {
        ImGui::CloseCurrentPopup();
        close();
    }
    ImGui::EndPopup();
}
