#include "trelvin/parameters/EditorWidgets.h"
#include "trelvin/ui/ShaderGlobalsUI.h"
#include "trelvin/ui/FiniteInput.h"

#include "vandril/app/ImguiScoped.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <limits>

namespace {

// A tenth of the range in single precision. Limits beyond float's range (or a
// difference beyond it) give float's largest value: converting such a double
// to float would be undefined.
template <typename T>
float dragSpeed(const T& min, const T& max) {
    if (min == max) {
        return 1.0f;
    }
    constexpr float largest = std::numeric_limits<float>::max();
    if constexpr (std::is_same_v<T, double>) {
        if (!(std::abs(min) <= double(largest)) || !(std::abs(max) <= double(largest))) {
            return largest;
        }
    }
    const float speed = (float(max) - float(min)) / 10.0f;
    return std::isfinite(speed) ? speed : largest;
}

} // namespace

float matrixDragSpeed(float min, float max) { return dragSpeed(min, max); }
float matrixDragSpeed(double min, double max) { return dragSpeed(min, max); }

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
                    values[c * R + r] = finiteEdit(row[c], values[c * R + r]);
                }
                result.valueChanged = true;
            }
        }
    } else if (matrixLayout == int32_t(MatrixLayout::ColumnMajor)) {
        for (int c = 0; c < C; ++c) {
            ImGui::ScopedID scope(c);
            T before[R];
            std::copy_n(values + c * R, R, before);
            if (ImGui::DragScalarN(label, Component::dataType, values + c * R, R, speed, &min, &max, Component::format,
                                   0)) {
                keepFinite(values + c * R, before, R);
                result.valueChanged = true;
            }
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
