#include "fennoth/ui/BaseTextureInfoUI.h"

#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <cstdio>
#include <iterator>

namespace {

// A read-only single-line field showing `text`; InputText wants a mutable
// string even when it never writes. The copy goes into one buffer kept for
// the program's life (rows are drawn on the main thread only), so that a
// frame of rows allocates nothing once the buffer has grown.
void readOnlyField(const char* id, std::string_view text) {
    static std::string shown;
    shown.assign(text);
    ImGui::InputText(id, &shown, ImGuiInputTextFlags_ReadOnly);
}

// An id scope named by `label`, hashed as PushID of the same characters
// would hash it, without a terminated copy.
class LabelID {
public:
    explicit LabelID(std::string_view label) {
        if (label.empty()) {
            ImGui::PushID("");
        } else {
            ImGui::PushID(label.data(), label.data() + label.size());
        }
    }
    LabelID(const LabelID&) = delete;
    LabelID& operator=(const LabelID&) = delete;
    ~LabelID() { ImGui::PopID(); }
};

void showTooltip(bool tooltip, std::string_view text) {
    if (tooltip) {
        ImGui::Tooltip(text);
    }
}

} // namespace

void textureProperty(std::string_view label, const char* text, bool tooltip) {
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::NextColumn();
    {
        ImGui::ScopedItemWidth width(-1.0f);
        const LabelID id(label);
        readOnlyField("##textureproperty", text);
        showTooltip(tooltip, text);
        ImGui::NextColumn();
    }
}

bool expandableTextureProperty(std::string_view label, std::string_view text, bool tooltip) {
    const float w = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.x - 15.0f;
    ImGui::Unindent(w);
    // The node's label must end in a zero byte; main thread only, as above.
    static std::string node;
    node.assign(label);
    const bool open = ImGui::TreeNodeEx(node.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    ImGui::NextColumn();
    if (!text.empty()) {
        ImGui::ScopedItemWidth width(-1.0f);
        const LabelID id(text);
        readOnlyField("##textureexpandableproperty", text);
        showTooltip(tooltip, text);
        ImGui::NextColumn();
    } else {
        ImGui::NextColumn();
    }
    ImGui::Indent(w);
    return open;
}

void floatVectorProperty(std::string_view label, std::span<const float> values) {
    if (!expandableTextureProperty(label, {}, false)) {
        return;
    }
    const LabelID labelId(label);
    char text[64];
    for (size_t i = 0; i < values.size(); ++i) {
        ImGui::ScopedID indexId{static_cast<int>(i)};
        ImGui::Text("[%d]", int(i));
        ImGui::NextColumn();
        ImGui::ScopedItemWidth width(-1.0f);
        std::snprintf(text, sizeof text, "%f", double(values[i]));
        readOnlyField("##floatvectorproperty", text);
        ImGui::NextColumn();
    }
    ImGui::TreePop();
}

void stringVectorProperty(std::string_view label, std::span<const std::string> values) {
    if (!expandableTextureProperty(label, {}, false)) {
        return;
    }
    const LabelID labelId(label);
    for (size_t i = 0; i < values.size(); ++i) {
        ImGui::ScopedID indexId{static_cast<int>(i)};
        ImGui::Text("[%d]", int(i));
        ImGui::NextColumn();
        ImGui::ScopedItemWidth width(-1.0f);
        readOnlyField("##stringvectorproperty", values[i]);
        ImGui::NextColumn();
    }
    ImGui::TreePop();
}

bool BaseTextureInfoUI::section(const char* label, int flags) {
    if (openSections) {
        ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    }
    return ImGui::CollapsingHeader(label, flags);
}

void BaseTextureInfoUI::flush(std::string_view label) {
    textureProperty(label, formatBuffer.c_str(), false);
    formatBuffer.clear();
}

void BaseTextureInfoUI::property(std::string_view label, uint32_t value) {
    fmt::format_to(std::back_inserter(formatBuffer), "{}", value);
    flush(label);
}

void BaseTextureInfoUI::property(std::string_view label, int32_t value) {
    fmt::format_to(std::back_inserter(formatBuffer), "{}", value);
    flush(label);
}

void BaseTextureInfoUI::property(std::string_view label, glm::vec2 value) {
    fmt::format_to(std::back_inserter(formatBuffer), "{}, {}", double(value.x), double(value.y));
    flush(label);
}

void BaseTextureInfoUI::property(std::string_view label, glm::ivec2 value) {
    fmt::format_to(std::back_inserter(formatBuffer), "{}, {}", value.x, value.y);
    flush(label);
}

void BaseTextureInfoUI::property(std::string_view label, glm::dvec3 value) {
    fmt::format_to(std::back_inserter(formatBuffer), "{}, {}, {}", value.x, value.y, value.z);
    flush(label);
}

void BaseTextureInfoUI::property(std::string_view label, glm::vec3 value) {
    property(label, glm::dvec3(value));
}

void BaseTextureInfoUI::property(std::string_view label, glm::dvec4 value) {
    fmt::format_to(std::back_inserter(formatBuffer), "{}, {}, {}, {}", value.x, value.y, value.z, value.w);
    flush(label);
}

void BaseTextureInfoUI::property(std::string_view label, glm::vec4 value) {
    property(label, glm::dvec4(value));
}

void BaseTextureInfoUI::hexProperty(std::string_view label, uint32_t value) {
    fmt::format_to(std::back_inserter(formatBuffer), "{0:#0{1}x}", value, 10);
    flush(label);
}

bool BaseTextureInfoUI::hexExpandableProperty(std::string_view label, uint32_t value) {
    fmt::format_to(std::back_inserter(formatBuffer), "{0:#0{1}x}", value, 10);
    const bool open = expandableTextureProperty(label, formatBuffer, false);
    formatBuffer.clear();
    return open;
}
