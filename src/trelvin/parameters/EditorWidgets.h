#pragma once
// The inner widgets of the parameter value editors: the edit range's "min" and
// "max" fields, the editor of one scalar or vector element (with the colour
// popup of float3 and float4) and the ImGui data type and display format of
// each component type. Main thread, inside the ImGui frame; values are edited
// in place and what changed comes back in a ParameterEditResult.

#include "trelvin/parameters/ParameterEditResult.h"

#include <imgui.h>

#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

// The labels of a vector's components, in order.
inline constexpr const char* kComponentLabels[4] = {"x", "y", "z", "w"};

// ImGui's data type and the display format of a component type.
template <typename T>
struct EditorComponent;
template <>
struct EditorComponent<int32_t> {
    static constexpr ImGuiDataType dataType = ImGuiDataType_S32;
    static constexpr const char* format = "%d";
};
template <>
struct EditorComponent<uint32_t> {
    static constexpr ImGuiDataType dataType = ImGuiDataType_U32;
    static constexpr const char* format = "%u";
};
template <>
struct EditorComponent<float> {
    static constexpr ImGuiDataType dataType = ImGuiDataType_Float;
    static constexpr const char* format = "%f";
};
template <>
struct EditorComponent<double> {
    static constexpr ImGuiDataType dataType = ImGuiDataType_Double;
    static constexpr const char* format = "%f";
};

// A limit as ImGui's sliders accept it: they stop the program on a range
// beyond half of their data type's (a bound typed or stored that large would
// otherwise end it), so larger limits slide over the half range.
template <typename T>
T sliderLimit(T value) {
    if (value != value) { // NaN
        return T(0);
    }
    constexpr T low = std::is_signed_v<T> ? std::numeric_limits<T>::lowest() / 2 : T(0);
    constexpr T high = std::numeric_limits<T>::max() / 2;
    return value < low ? low : value > high ? high : value;
}

// Input fields "min" and "max" side by side, each a sixth of the available
// width. Sets minChanged and maxChanged. Instances: int32, uint32, float, double.
template <typename T>
ParameterEditResult drawRangeEditor(T& min, T& max);

// One element of N components: drag fields when both limits are 0 (unclamped,
// speed 1), otherwise sliders with an input field. One component draws an
// unlabelled widget; two to four draw one line per component labelled "x" to
// "w", each in ID scope i. float3 and float4 add the colour popup on the "x"
// line. Sets valueChanged. Instances: int32 and uint32 with N = 2..4, float
// and double with N = 1..4.
template <typename T, int N>
ParameterEditResult drawElementEditor(T* components, const T& min, const T& max);

// The matrix editors' drag speed: a tenth of the range in single precision, 1
// for an empty range, float's largest value when the range does not fit a float.
float matrixDragSpeed(float min, float max);
float matrixDragSpeed(double min, double max);

// A palette button on the current line opening the popup "ColorEditor" (in
// the current ID scope) with a colour picker over the values as stored, no
// colour-space conversion. The three-value form never writes an alpha. True
// when the colour changed this frame.
bool drawColorPopup(std::span<float, 3> rgb);
bool drawColorPopup(std::span<float, 4> rgba);
