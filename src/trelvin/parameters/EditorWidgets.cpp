#include "trelvin/parameters/EditorWidgets.h"

#include "trelvin/ui/FiniteInput.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"

#include <array>

namespace {

// U+F53F, a palette.
constexpr const char* kPaletteGlyph = "\xef\x94\xbf";

// The drag field or the slider of one component; `label` starting with "##" shows no text.
template <typename T>
bool drawComponent(const char* label, T* value, const T& min, const T& max, bool dragMode) {
    using Component = EditorComponent<T>;
    const T before = *value;
    bool changed = false;
    if (dragMode) {
        // Both limits are 0, so ImGui does not clamp.
        changed = ImGui::DragScalar(label, Component::dataType, value, 1.0f, &min, &max, Component::format, 0);
    } else {
        const T low = sliderLimit(min);
        const T high = sliderLimit(max);
        changed = ImGui::SliderWithInput(label, Component::dataType, value, &low, &high, Component::format, 1.0f);
    }
    if (changed) {
        *value = finiteEdit(*value, before);
    }
    return changed;
}

} // namespace

template <typename T>
ParameterEditResult drawRangeEditor(T& min, T& max) {
    using Component = EditorComponent<T>;
    ParameterEditResult result;
    ImGui::ScopedItemWidth width(ImGui::GetContentRegionAvail().x / 6.0f);
    const T minBefore = min;
    const T maxBefore = max;
    result.minChanged = ImGui::InputScalar("min", Component::dataType, &min, nullptr, nullptr, Component::format, 0);
    ImGui::SameLine();
    result.maxChanged = ImGui::InputScalar("max", Component::dataType, &max, nullptr, nullptr, Component::format, 0);
    min = finiteEdit(min, minBefore);
    max = finiteEdit(max, maxBefore);
    return result;
}

template <typename T, int N>
ParameterEditResult drawElementEditor(T* components, const T& min, const T& max) {
    static_assert(N >= 1 && N <= 4);
    ParameterEditResult result;
    const bool dragMode = min == T(0) && max == T(0);
    if constexpr (N == 1) {
        result.valueChanged = drawComponent(dragMode ? "##drag" : "##slider", components, min, max, dragMode);
    } else {
        for (int i = 0; i < N; ++i) {
            ImGui::ScopedID scope(i);
            result.valueChanged |= drawComponent(kComponentLabels[i], components + i, min, max, dragMode);
            if constexpr (std::is_same_v<T, float> && (N == 3 || N == 4)) {
                if (i == 0) {
                    result.valueChanged |= drawColorPopup(std::span<float, N>(components, N));
                }
            }
        }
    }
    return result;
}

namespace {

// The button and, while it is open, the popup; `pick` draws the picker.
template <typename Pick>
bool colorPopup(Pick&& pick) {
    ImGui::SameLine();
    if (ImGui::Button(kPaletteGlyph)) {
        ImGui::OpenPopup("ColorEditor");
    }
    if (!ImGui::BeginPopup("ColorEditor")) {
        return false;
    }
    const bool changed = pick();
    ImGui::EndPopup();
    return changed;
}

} // namespace

bool drawColorPopup(std::span<float, 3> rgb) {
    return colorPopup([&] {
        float color[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
        const float before[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
        if (!ImGui::ColorPicker4("Color Picker", color, ImGuiColorEditFlags_NoAlpha, nullptr)) {
            return false;
        }
        keepFinite(color, before, 3);
        rgb[0] = color[0];
        rgb[1] = color[1];
        rgb[2] = color[2];
        return true;
    });
}

bool drawColorPopup(std::span<float, 4> rgba) {
    return colorPopup([&] {
        const std::array<float, 4> before{rgba[0], rgba[1], rgba[2], rgba[3]};
        if (!ImGui::ColorPicker4("Color Picker", rgba.data(), 0, nullptr)) {
            return false;
        }
        keepFinite(rgba.data(), before.data(), 4);
        return true;
    });
}

template ParameterEditResult drawRangeEditor<int32_t>(int32_t&, int32_t&);
template ParameterEditResult drawRangeEditor<uint32_t>(uint32_t&, uint32_t&);
template ParameterEditResult drawRangeEditor<float>(float&, float&);
template ParameterEditResult drawRangeEditor<double>(double&, double&);

#define TRELVIN_ELEMENT_EDITOR(T, N)                                                                         \
    template ParameterEditResult drawElementEditor<T, N>(T*, const T&, const T&);
TRELVIN_ELEMENT_EDITOR(int32_t, 2)
TRELVIN_ELEMENT_EDITOR(int32_t, 3)
TRELVIN_ELEMENT_EDITOR(int32_t, 4)
TRELVIN_ELEMENT_EDITOR(uint32_t, 2)
TRELVIN_ELEMENT_EDITOR(uint32_t, 3)
TRELVIN_ELEMENT_EDITOR(uint32_t, 4)
TRELVIN_ELEMENT_EDITOR(float, 1)
TRELVIN_ELEMENT_EDITOR(float, 2)
TRELVIN_ELEMENT_EDITOR(float, 3)
TRELVIN_ELEMENT_EDITOR(float, 4)
TRELVIN_ELEMENT_EDITOR(double, 1)
TRELVIN_ELEMENT_EDITOR(double, 2)
TRELVIN_ELEMENT_EDITOR(double, 3)
TRELVIN_ELEMENT_EDITOR(double, 4)
#undef TRELVIN_ELEMENT_EDITOR
