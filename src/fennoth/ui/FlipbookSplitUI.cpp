#include "fennoth/ui/FlipbookSplitUI.h"

#include "fennoth/ui/DialogButtons.h"
#include "vandril/app/ImguiWidgets.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

FlipbookSplitUI::FlipbookSplitUI(hostimg::TextureView texture, std::shared_ptr<Texture> preview,
                                 const std::filesystem::path& documentPath)
    : view(texture), previewTexture(std::move(preview)),
      sourcePath(documentPath.empty() ? std::filesystem::current_path() / "flipbook" : documentPath) {
    const hostimg::Extent3D& extent = view.mipExtent(0);
    const FlipbookGrid grid = initialFlipbookGrid(extent.width, extent.height);
    columns = grid.columns;
    rows = grid.rows;
}

void FlipbookSplitUI::open() { ImGui::OpenPopup(kTitle); }

void FlipbookSplitUI::draw() {
    if (done) {
        drawCompleted();
    } else {
        drawSettings();
    }
}

std::string FlipbookSplitUI::firstCellName(FlipbookNaming scheme) const {
    return makeCellPath(sourcePath.filename(), prefix.data(), scheme, 0, uint64_t(rows) * columns)
        .filename()
        .string();
}

std::filesystem::path FlipbookSplitUI::cellFolder() const {
    return makeCellPath(sourcePath, prefix.data(), FlipbookNaming::Plain, 0, 1).parent_path();
}

void FlipbookSplitUI::drawPreview(uint32_t width, uint32_t height) {
    const float scale = kPreviewSize / float(std::max({width, height, 1u}));
    const ImVec2 size(float(width) * scale, float(height) * scale);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 end(origin.x + size.x, origin.y + size.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(origin, end, IM_COL32_WHITE);
    if (const ImTextureID id = ImGui::TextureForFrame(previewTexture)) {
        list->AddImage(id, origin, end, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
    }
    // AddLine moves both ends by half a pixel itself: whole-pixel positions
    // put each line on a pixel centre, so that it covers one pixel.
    for (uint32_t row = 1; row < rows; ++row) {
        const float y = std::floor(origin.y + size.y * float(row) / float(rows));
        list->AddLine(ImVec2(origin.x, y), ImVec2(end.x, y), IM_COL32_BLACK);
    }
    for (uint32_t column = 1; column < columns; ++column) {
        const float x = std::floor(origin.x + size.x * float(column) / float(columns));
        list->AddLine(ImVec2(x, origin.y), ImVec2(x, end.y), IM_COL32_BLACK);
    }
    ImGui::Dummy(size);
    ImGui::SameLine();
}

void FlipbookSplitUI::drawSettings() {
    ImGui::OpenPopup(kTitle);
    if (!ImGui::BeginPopupModalDialog(kTitle, nullptr,
                                      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        return;
    }
    const hostimg::Extent3D& extent = view.mipExtent(0);
    const uint32_t width = std::max(extent.width, 1u);
    const uint32_t height = std::max(extent.height, 1u);
    drawPreview(width, height);
    ImGui::PushItemWidth(50.0f);
    ImGui::InputScalar("Rows", ImGuiDataType_U32, &rows, nullptr, nullptr, "%u");
    ImGui::InputScalar("Columns", ImGuiDataType_U32, &columns, nullptr, nullptr, "%u");
    ImGui::PopItemWidth();
    rows = std::clamp(rows, 1u, height);
    columns = std::clamp(columns, 1u, width);
    ImGui::Text("%ux%upx per cell", width / columns, height / rows);
    if (width % columns != 0 || height % rows != 0) {
        ImGui::TextColored(ImVec4(200.0f / 255.0f, 200.0f / 255.0f, 0.0f, 1.0f), "WARNING: Cells do not divide evenly");
    } else {
        ImGui::NewLine();
    }
    ImGui::NewLine();
    ImGui::InputText("Identifier Prefix", prefix.data(), prefix.size());
    for (int32_t scheme = 0; scheme < 3; ++scheme) {
        ImGui::SetCursorPosX(15.0f);
        const std::string label = firstCellName(FlipbookNaming(scheme));
        ImGui::PushID(scheme);
        if (ImGui::RadioButton(label.c_str(), naming == scheme)) {
            naming = scheme;
        }
        ImGui::PopID();
    }
    ImGui::NewLine();
    if (!pixtype::pixelFormatInfo(view.format()).isCompressed) {
        ImGui::Checkbox("Generate Mips", &generateMips);
        ImGui::NewLine();
    }
    ImGui::NewLine();
    switch (ui::drawDialogButtons("Split", "Cancel")) {
    case ui::DialogButton::Confirm:
        split();
        ImGui::CloseCurrentPopup();
        done = true;
        break;
    case ui::DialogButton::Cancel:
        ImGui::CloseCurrentPopup();
        close();
        break;
    case ui::DialogButton::None:
        break;
    }
    ImGui::EndPopup();
}

void FlipbookSplitUI::split() {
    error.clear();
    failures.clear();
    firstReason.clear();
    written = 0;
    auto result = splitFlipbook(view, sourcePath, prefix.data(), FlipbookNaming(naming), FlipbookGrid{columns, rows},
                                generateMips);
    if (!result) {
        error = result.error();
        return;
    }
    written = result->written.size();
    failures = std::move(result->failures);
    firstReason = std::move(result->firstReason);
}

const char* FlipbookSplitUI::resultTitle() const {
    if (!error.empty() || written == 0) {
        return kFailedTitle;
    }
    return failures.empty() ? kCompletedTitle : kIncompleteTitle;
}

void FlipbookSplitUI::drawCompleted() {
    const char* title = resultTitle();
    ImGui::OpenPopup(title);
    if (!ImGui::BeginPopupModalDialog(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const size_t total = failures.size() + written;
    if (!error.empty()) {
        ImGui::TextUnformatted("Nothing was written:");
        ImGui::TextUnformatted(error.c_str());
    } else {
        if (written == 0) {
            const std::string first = "Nothing was written: " + firstReason;
            ImGui::TextUnformatted(first.c_str());
        } else if (failures.empty()) {
            ImGui::TextUnformatted("New textures saved in folder");
        } else {
            ImGui::Text("%zu of %zu new textures saved in folder", written, total);
        }
        std::string folder = cellFolder().string();
        const float textWidth = ImGui::CalcTextSize(folder.c_str()).x;
        ImGui::PushStyleColor(ImGuiCol_FrameBg, style.Colors[ImGuiCol_WindowBg]);
        ImGui::SetNextItemWidth(textWidth > 0.0f ? textWidth + 2.0f * style.FramePadding.x : 0.0f);
        ImGui::InputText("##SaveDirectory", folder.data(), folder.size() + 1, ImGuiInputTextFlags_ReadOnly);
        ImGui::PopStyleColor();
        if (!failures.empty()) {
            ImGui::Text("%zu of %zu cells could not be written:", failures.size(), total);
            for (const std::string& failure : failures) {
                ImGui::TextUnformatted(failure.c_str());
            }
        }
    }
    ImGui::NewLine();
    ImGui::NewLine();
    const ImVec2 label = ImGui::CalcTextSize("Ok");
    const ImVec2 size(std::max(50.0f, label.x) + 2.0f * style.FramePadding.x, label.y + 2.0f * style.FramePadding.y);
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() * 0.5f - size.x);
    if (ImGui::Button("Ok", size)) {
        ImGui::CloseCurrentPopup();
        close();
    }
    ImGui::EndPopup();
}
