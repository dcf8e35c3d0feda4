#pragma once
// Sample components as floats, the one number type of the value ranges and
// of float texels: integers become the nearest float (unsigned values as
// unsigned), doubles are rounded to float.

#include "pixtype/WideSample.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <variant>

// The double rounded to the nearest float, also beyond the float range: up
// to FLT_MAX plus half its ulp (2^103) that is FLT_MAX, from there infinity.
// A NaN stays a NaN.
inline float nearestFloat(double x) {
    constexpr double kInfinityEdge = double(FLT_MAX) + 0x1p103;
    const double magnitude = std::fabs(x);
    if (magnitude >= kInfinityEdge) {
        const float infinity = std::numeric_limits<float>::infinity();
        return std::signbit(x) ? -infinity : infinity;
    }
    if (magnitude > double(FLT_MAX)) {
        return std::signbit(x) ? -FLT_MAX : FLT_MAX;
    }
    return float(x);
}

inline pixtype::Vec4<float> sampleFloats(const pixtype::WideSample& sample) {
    return std::visit(
        [](const auto& v) -> pixtype::Vec4<float> {
            using T = typename std::decay_t<decltype(v)>::value_type;
            if constexpr (std::is_same_v<T, double>) {
                return {nearestFloat(v[0]), nearestFloat(v[1]), nearestFloat(v[2]), nearestFloat(v[3])};
            } else {
                return {float(v[0]), float(v[1]), float(v[2]), float(v[3])};
            }
        },
        sample);
}
