#include "trelvin/parameters/EditorWidgets.h"
#include "trelvin/ui/ShaderGlobalsUI.h"

#include "vandril/app/ImguiScoped.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <limits>

namespace {

// A limit as a float: doubles beyond float's range become its largest
// magnitude, since converting them would be undefined.
template <typename T>
float limitAsFloat(T value) {
    if constexpr (std::is_same_v<T, double>) {
        constexpr double largest = std::numeric_limits<float>::max();
        if (!std::isnan(value)) {
            value = std::clamp(value, -largest, largest);
        }
    }
    return float(value);
}

// A tenth of the range, in single precision; 1 for an empty range. A range too
// wide for float (or NaN) gives float's largest value.
template <typename T>
float dragSpeed(const T& min, const T& max) {
    if (min == max) {
        return 1.0f;
    }
    const float speed = (limitAsFloat(max) - limitAsFloat(min)) / 10.0f;
    return std::isfinite(speed) ? speed : std::numeric_limits<float>::max();
}

} // namespace

template <typename T, int R, int C>
ParameterEditResult ShaderGlobalsUI::drawMatrixEditor(std::string_view name, T* values, const T& min, const T& max) {
    using Component = EditorComponent<T>;
    ParameterEditResult result;
    fmt::format_to(std::back_inserter(labelBuffer), "##{}", name);
    const char* label = labelBuffer.c_str();
    const float speed = dragSpeed(min, max);
    if (matrixLayout == int32_t(MatrixLayout::RowMajor)) {
        for (int r = 0; r < R; ++r) {
            ImGui::ScopedID scope(r);
            // The row's values lie R apart in the column-major storage.
            T row[C];
            for (int c = 0; c < C; ++c) {
                row[c] = values[c * R + r];
            }
            if (ImGui::DragScalarN(label, Component::dataType, row, C, speed, &min, &max, Component::format, 0)) {
                for (int c = 0; c < C; ++c) {
                    values[c * R + r] = row[c];
                }
                result.valueChanged = true;
            }
        }
    } else if (matrixLayout == int32_t(MatrixLayout::ColumnMajor)) {
        for (int c = 0; c < C; ++c) {
            ImGui::ScopedID scope(c);
            result.valueChanged |=
                ImGui::DragScalarN(label, Component::dataType, values + c * R, R, speed, &min, &max, Component::format, 0);
        }
    }
    labelBuffer.clear();
    return result;
}

#define TRELVIN_MATRIX_EDITOR(T, R, C)                                                                       \
    template ParameterEditResult ShaderGlobalsUI::drawMatrixEditor<T, R, C>(std::string_view, T*, const T&,   \
                                                                            const T&);
#define TRELVIN_MATRIX_EDITORS(T)                                                                            \
    TRELVIN_MATRIX_EDITOR(T, 2, 2)                                                                           \
    TRELVIN_MATRIX_EDITOR(T, 3, 2)                                                                           \
    TRELVIN_MATRIX_EDITOR(T, 4, 2)                                                                           \
    TRELVIN_MATRIX_EDITOR(T, 2, 3)                                                                           \
    TRELVIN_MATRIX_EDITOR(T, 3, 3)                                                                           \
    TRELVIN_MATRIX_EDITOR(T, 4, 3)                                                                           \
    TRELVIN_MATRIX_EDITOR(T, 2, 4)                                                                           \
    TRELVIN_MATRIX_EDITOR(T, 3, 4)                                                                           \
    TRELVIN_MATRIX_EDITOR(T, 4, 4)
TRELVIN_MATRIX_EDITORS(float)
TRELVIN_MATRIX_EDITORS(double)
#undef TRELVIN_MATRIX_EDITORS
#undef TRELVIN_MATRIX_EDITOR
