#include "fennoth/ui/NewFileUI.h"

#include "fennoth/document/CompositeFormat.h"
#include "fennoth/document/Document.h"
#include "fennoth/document/DocumentTexture.h"
#include "fennoth/ui/DialogButtons.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/image/DxgiFormat.h"

#include "hostimg/TextureLayout.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

namespace {

// The channel masks of the "Components" choices.
constexpr uint8_t kMasks[] = {1, 3, 7, 15};

// The data-type index of a channel of `bytes` bytes of a plain format, or -1.
int32_t dataTypeOf(const pixtype::FormatInfo& info, uint32_t bytes) {
    const bool unorm = info.isNormalized && !info.isSigned;
    const bool snorm = info.isNormalized && info.isSigned;
    const bool uint = info.isInteger && !info.isSigned;
    const bool sint = info.isInteger && info.isSigned;
    switch (bytes) {
    case 1:
        return unorm ? 0 : snorm ? 1 : uint ? 2 : sint ? 3 : -1;
    case 2:
        return unorm ? 4 : snorm ? 5 : uint ? 6 : sint ? 7 : info.isFloat ? 8 : -1;
    case 4:
        return uint ? 9 : sint ? 10 : info.isFloat ? 11 : -1;
    default:
        return -1;
    }
}

// Whether the texture for `params` is made in the format its channels, data
// type and sRGB choose: one the graphics device has.
bool madeAsChosen(const NewFileParams& params) {
    const pixtype::Format chosen = chooseCompositeFormat(params.channelMask, params.dataType, params.sRGB);
    return pixtype::toDxgiFormat(chosen).exact.has_value();
}

} // namespace

NewFileUI::NewFileUI(CreateAction onCreate) : createAction(std::move(onCreate)) {}

NewFileUI::NewFileUI(const Document& current, CreateAction onCreate) : createAction(std::move(onCreate)) {
    if (current.selectedTexture < current.textures.size() && current.textures[current.selectedTexture] != nullptr) {
        const hostimg::UniqueTexture& texture = current.textures[current.selectedTexture]->texture;
        if (texture) {
            prefill(hostimg::TextureView(texture));
        }
    }
}

void NewFileUI::prefill(const hostimg::TextureView& texture) {
    if (texture.empty()) {
        return;
    }
    const bool layered = texture.arraySize() != 1;
    switch (texture.dimension()) {
    case hostimg::TextureDimension::Texture1D:
        dimension = layered ? 1 : 0;
        break;
    case hostimg::TextureDimension::Texture2D:
        dimension = layered ? 3 : 2;
        break;
    case hostimg::TextureDimension::Texture3D:
        dimension = 4;
        break;
    case hostimg::TextureDimension::TextureCube:
        dimension = layered ? 6 : 5;
        break;
    }
    const hostimg::Extent3D& extent = texture.mipExtent(0);
    width = extent.width;
    height = extent.height;
    depth = extent.depth;
    arraySize = int32_t(std::min<uint32_t>(texture.arraySize(), INT32_MAX));
    mips = int32_t(std::min<uint32_t>(texture.mips(), INT32_MAX));
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(texture.format());
    srgb = info.isSRGB;
    if (info.isCompressed || info.isPacked || info.componentCount < 1 || info.componentCount > 4) {
        return;
    }
    components = int32_t(info.componentCount) - 1;
    const int32_t type = dataTypeOf(info, info.blockByteSize / info.componentCount);
    if (type >= 0) {
        dataType = type;
    }
}

NewFileParams NewFileUI::params() const {
    static constexpr int32_t kKinds[] = {0, 0, 1, 1, 2, 3, 3};
    NewFileParams result;
    result.dimension = kKinds[dimension];
    result.width = width;
    result.height = faceHeight();
    result.depth = depth;
    result.mipCount = uint32_t(std::max(mips, 1));
    result.arraySize = isArray() ? uint32_t(std::max(arraySize, 1)) : 1;
    result.channelMask = kMasks[components];
    result.dataType = dataType;
    // The check box is shown only for "UNORM 8": a hidden tick must not turn
    // another data type into an sRGB texture.
    result.sRGB = srgb && dataType == 0 ? 1 : 0;
    // The graphics device (and a DDS export) takes only formats with an exact
    // DXGI equivalent. Those it lacks (three 8- or 16-bit channels, one or two
    // sRGB channels) are made with four channels, alpha 1, as the device
    // shows such a format from a file; formatNote says so.
    if (!madeAsChosen(result)) {
        result.channelMask = 15;
    }
    return result;
}

uint64_t NewFileUI::estimatedBytes() const {
    const std::optional<hostimg::TextureLayout> layout = hostimg::textureLayout(compositeTextureParams(params()));
    return layout ? layout->dataSize : UINT64_MAX;
}

std::string NewFileUI::formatNote() const {
    if (params().channelMask == kMasks[size_t(components)]) {
        return {};
    }
    const char* srgbText = srgb && dataType == 0 ? " sRGB" : "";
    return fmt::format("The graphics device has no {} {}{} format: the texture is made as RGBA {}{}.",
                       kComponents[size_t(components)], kDataTypes[size_t(dataType)], srgbText,
                       kDataTypes[size_t(dataType)], srgbText);
}

std::string NewFileUI::sizeText(uint64_t bytes) {
    const double value = double(bytes);
    if (bytes < 1024) {
        return fmt::format("Size: {:.0f} bytes", value);
    }
    if (bytes < (uint64_t(1) << 20)) {
        return fmt::format("Size: {:.2f} KB", value / 1024.0);
    }
    if (bytes < (uint64_t(1) << 30)) {
        return fmt::format("Size: {:.2f} MB", value / double(1 << 20));
    }
    return fmt::format("Size: {:.2f} GB", value / double(1 << 30));
}

void NewFileUI::open() { ImGui::OpenPopup(kTitle); }

void NewFileUI::drawSizeFields() {
    uint32_t values[3] = {width, height, depth};
    uint32_t limit = kMaxExtent;
    // A cube's faces are square: its one field is the width, the height follows.
    if (dimension <= 1 || isCube()) {
        ImGui::InputScalar("Width", ImGuiDataType_U32, values, nullptr, nullptr, "%u");
    } else if (dimension == 4) {
        ImGui::InputScalarN("Width x Height x Depth", ImGuiDataType_U32, values, 3, nullptr, nullptr, "%u");
        limit = kMaxExtent3D;
    } else {
        ImGui::InputScalarN("Width x Height", ImGuiDataType_U32, values, 2, nullptr, nullptr, "%u");
    }
    const int shown = dimension <= 1 || isCube() ? 1 : dimension == 4 ? 3 : 2;
    for (int i = 0; i < shown; ++i) {
        values[i] = std::min(values[i], limit);
    }
    width = std::max(values[0], 1u);
    height = isCube() ? width : std::max(values[1], 1u);
    depth = std::max(values[2], 1u);
}

void NewFileUI::clampMips() {
    // Every extent is at least 1 here, so the chain length is at least 1.
    const uint32_t largest = std::max({width, height, depth, 1u});
    mips = std::clamp(mips, 1, int32_t(std::bit_width(largest)));
}

void NewFileUI::draw() {
    ImGui::OpenPopup(kTitle);
    if (!ImGui::BeginPopupModalDialog(kTitle, nullptr,
                                      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        return;
    }
    ImGui::Combo("Dimension", &dimension, kDimensions.data(), int(kDimensions.size()));
    drawSizeFields();
    ImGui::Combo("Components", &components, kComponents.data(), int(kComponents.size()));
    ImGui::Combo("Data Type (Per channel)", &dataType, kDataTypes.data(), int(kDataTypes.size()));
    ImGui::InputInt("Mips", &mips, 1, 1);
    clampMips();
    if (isArray() && ImGui::InputInt("Array Size", &arraySize, 1, 1)) {
        arraySize = std::clamp(arraySize, 1, kMaxArraySize);
    }
    if (dataType == 0) {
        ImGui::Checkbox("sRGB", &srgb);
    }
    const std::string note = formatNote();
    if (!note.empty()) {
        ImGui::TextUnformatted(note.c_str());
    }
    const uint64_t bytes = estimatedBytes();
    ImGui::TextUnformatted(sizeText(bytes).c_str());
    if (bytes < kMaxBytes) {
        message.clear();
    }
    if (!message.empty()) {
        ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s", message.c_str());
    }
    ImGui::NewLine();
    switch (ui::drawDialogButtons("Create", "Cancel")) {
    case ui::DialogButton::Confirm:
        if (bytes >= kMaxBytes) {
            message = "Too large to create: 4 GB or more.";
            break;
        }
        ImGui::CloseCurrentPopup();
        close();
        if (createAction) {
            createAction(params());
        }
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
