#pragma once
// Number fields keep their values finite. ImGui reads a typed number with the
// C library, so "1e39" in a float field gives infinity and "nan" gives NaN;
// neither can be stored in a workspace file (JSON has no such numbers), nor
// drawn with. After an edit, an infinity becomes the largest finite value of
// its sign and NaN gives back the value from before the edit.

#include <cmath>
#include <concepts>
#include <cstddef>
#include <limits>

template <typename T>
T finiteEdit(T edited, T before) {
    if constexpr (std::floating_point<T>) {
        if (std::isnan(edited)) {
            return std::isfinite(before) ? before : T(0);
        }
        if (std::isinf(edited)) {
            return std::copysign(std::numeric_limits<T>::max(), edited);
        }
    }
    return edited;
}

// finiteEdit on each of `count` components, against their values in `before`.
template <typename T>
void keepFinite(T* edited, const T* before, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        edited[i] = finiteEdit(edited[i], before[i]);
    }
}
