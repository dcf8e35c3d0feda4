#include "trelvin/parameters/EditorWidgets.h"
#include "trelvin/ui/ShaderGlobalsUI.h"
#include "trelvin/workspace/Workspace.h"

#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"

#include <cstring>
#include <fmt/format.h>
#include <iterator>

namespace {

// Icons of the merged icon font, by code point.
constexpr const char* kOverriddenGlyph = "\xef\x81\x9e"; // U+F05E, a ban sign
constexpr const char* kMenuGlyph = "\xef\x83\x89";       // U+F0C9, three bars
constexpr const char* kAddGlyph = "\xef\x83\xbe";        // U+F0FE, a plus in a square
constexpr const char* kDeleteGlyph = "\xef\x87\xb8";     // U+F1F8, a trash can

constexpr const char* kPayloadType = "SCENE_VARIABLE";
const ImVec4 kOverriddenColor(0.905f, 0.705f, 0.086f, 1.0f);

// Puts the next item at the right end of the header line.
void sameLineRightAligned(const char* glyph) {
    const float width = ImGui::CalcTextSize(glyph).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine(ImGui::GetContentRegionMax().x - width, -1.0f);
}

// The checkboxes of one bool element, each writing only its own byte as 0 or 1.
template <int N>
bool drawCheckboxes(uint8_t* components) {
    bool changed = false;
    for (int i = 0; i < N; ++i) {
        if (i > 0) {
            ImGui::SameLine(0.0f, -1.0f);
        }
        bool checked = components[i] != 0;
        if (ImGui::Checkbox(kComponentLabels[i], &checked)) {
            components[i] = checked ? 1 : 0;
            changed = true;
        }
    }
    return changed;
}

// The int and uint single-value widget: a free drag when both bounds are 0.
template <typename T>
bool drawInlineScalar(T* value, T min, T max) {
    using Component = EditorComponent<T>;
    if (min == 0 && max == 0) {
        const T zero = 0;
        return ImGui::DragScalar("##drag", Component::dataType, value, 1.0f, &zero, &zero, Component::format, 0);
    }
    min = sliderLimit(min);
    max = sliderLimit(max);
    return ImGui::SliderWithInput("##slider", Component::dataType, value, &min, &max, Component::format, 1.0f);
}

} // namespace

template <ShaderConstantType Type>
ParameterEditResult ShaderGlobalsUI::drawConstantEditor(std::string_view name, ConstantValues<Type> values,
                                                        typename ConstantEditorTraits<Type>::Bound* min,
                                                        typename ConstantEditorTraits<Type>::Bound* max,
                                                        uint32_t flags) {
    using Traits = ConstantEditorTraits<Type>;
    using Component = typename Traits::Component;
    ParameterEditResult result;

    fmt::format_to(std::back_inserter(labelBuffer), "{} ({})", name, hlslTypeName(Type));
    if (flags & ParameterRowFlags::CollapseAll) {
        ImGui::SetNextItemOpen(false, ImGuiCond_Always);
    } else if (flags & ParameterRowFlags::ExpandAll) {
        ImGui::SetNextItemOpen(true, ImGuiCond_Always);
    }
    result.open = ImGui::CollapsingHeader(labelBuffer.c_str(),
                                          ImGuiTreeNodeFlags_AllowItemOverlap | ImGuiTreeNodeFlags_DefaultOpen);
    // A header is dragged by its name: one without a name has nothing to
    // carry (and ImGui takes no empty payload), so it is not a drag source.
    if (!name.empty() && ImGui::BeginDragDropSource(0)) {
        // The name's characters only, copied when the drag starts.
        ImGui::SetDragDropPayload(kPayloadType, name.data(), name.size(), ImGuiCond_Once);
        ImGui::TextUnformatted(labelBuffer.c_str());
        ImGui::EndDragDropSource();
    }
    if (ImGui::BeginDragDropTarget()) {
        // Accepted before delivery: the name is reported every frame the drag is held here.
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kPayloadType, ImGuiDragDropFlags_AcceptBeforeDelivery)) {
            result.draggedName.assign(static_cast<const char*>(payload->Data), size_t(payload->DataSize));
        }
        ImGui::EndDragDropTarget();
    }
    labelBuffer.clear();

    if (flags & ParameterRowFlags::Overridden) {
        ImGui::SameLine(0.0f, -1.0f);
        {
            ImGui::ScopedStyleColor color(ImGuiCol_Text, kOverriddenColor);
            ImGui::TextUnformatted(kOverriddenGlyph);
        }
        ImGui::Tooltip("'%.*s' is overriden by a scene parameter. The scene parameters value will be used instead.",
                       int(name.size()), name.data());
    }

    // ImGui reads an empty range as a terminated string, so an empty name
    // (whose characters may be a null pointer) is pushed as a number.
    if (name.empty()) {
        ImGui::PushID(-1);
    } else {
        ImGui::PushID(name.data(), name.data() + name.size());
    }
    if (flags & ParameterRowFlags::ObjectTab) {
        sameLineRightAligned(kMenuGlyph);
        if (ImGui::Button(kMenuGlyph)) {
            ImGui::OpenPopup("variable_menu");
        }
        if (ImGui::BeginPopup("variable_menu")) {
            const bool enabled = (flags & ParameterRowFlags::Overridden) == 0;
            if (ImGui::MenuItemWithId("Add as scene parameter", kAddGlyph, nullptr, false, enabled) &&
                workspace != nullptr) {
                // A copy of every element; the new parameter gets its type's default range.
                ShaderConstant copy(Type, uint32_t(values.count));
                std::memcpy(copy.data(), values.data, values.count * Traits::elementBytes);
                workspace->addSceneParameter(HashedString(name), std::move(copy));
            }
            ImGui::EndPopup();
        }
    }
    if ((flags & ParameterRowFlags::SceneParameter) && (flags & ParameterRowFlags::SceneTab)) {
        sameLineRightAligned(kDeleteGlyph);
        result.deleteRequested = ImGui::Button(kDeleteGlyph);
        ImGui::Tooltip("Delete scene parameter");
    }

    if (result.open) {
        auto drawElement = [&](Component* element) {
            if constexpr (Traits::isBool) {
                result.valueChanged |= drawCheckboxes<Traits::components>(element);
            } else if constexpr (Traits::isMatrix) {
                result.fold(drawMatrixEditor<Component, Traits::rows, Traits::columns>(name, element, *min, *max));
            } else if constexpr (Traits::components == 1 && !std::is_floating_point_v<Component>) {
                result.valueChanged |= drawInlineScalar(element, *min, *max);
            } else {
                result.fold(drawElementEditor<Component, Traits::components>(element, *min, *max));
            }
        };
        if constexpr (!Traits::isBool) {
            result.fold(drawRangeEditor(*min, *max));
        }
        drawElement(values.data);
        if (values.count > 1) {
            ImGui::SameLine(0.0f, -1.0f);
            ImGui::TextUnformatted("0");
            for (size_t i = 1; i < values.count; ++i) {
                ImGui::Separator();
                ImGui::ScopedID scope{int(i)};
                drawElement(values.data + i * size_t(Traits::components));
                ImGui::SameLine(0.0f, -1.0f);
                ImGui::Text("%d", int(i));
            }
        }
    }
    ImGui::PopID();
    return result;
}

#define TRELVIN_CONSTANT_EDITOR(code)                                                                        \
    template ParameterEditResult ShaderGlobalsUI::drawConstantEditor<ShaderConstantType(code)>(              \
        std::string_view, ConstantValues<ShaderConstantType(code)>,                                          \
        ConstantEditorTraits<ShaderConstantType(code)>::Bound*,                                              \
        ConstantEditorTraits<ShaderConstantType(code)>::Bound*, uint32_t);
#define TRELVIN_CONSTANT_EDITORS4(first)                                                                     \
    TRELVIN_CONSTANT_EDITOR(first)                                                                           \
    TRELVIN_CONSTANT_EDITOR(first + 1)                                                                       \
    TRELVIN_CONSTANT_EDITOR(first + 2)                                                                       \
    TRELVIN_CONSTANT_EDITOR(first + 3)
TRELVIN_CONSTANT_EDITORS4(0)
TRELVIN_CONSTANT_EDITORS4(4)
TRELVIN_CONSTANT_EDITORS4(8)
TRELVIN_CONSTANT_EDITORS4(12)
TRELVIN_CONSTANT_EDITORS4(16)
TRELVIN_CONSTANT_EDITORS4(20)
TRELVIN_CONSTANT_EDITORS4(24)
TRELVIN_CONSTANT_EDITORS4(28)
TRELVIN_CONSTANT_EDITORS4(32)
TRELVIN_CONSTANT_EDITOR(36)
TRELVIN_CONSTANT_EDITOR(37)
#undef TRELVIN_CONSTANT_EDITORS4
#undef TRELVIN_CONSTANT_EDITOR
