#include "fennoth/texel/FormatValueRange.h"

#include "fennoth/texel/TexelLayout.h"

#include <cfloat>
#include <cstdint>
#include <limits>

namespace {

template <typename T> FormatValueRange rangeOf(T min, T max) {
    return {pixtype::Vec4<T>{min, min, min, min}, pixtype::Vec4<T>{max, max, max, max}};
}

template <typename T> FormatValueRange fullRangeOf() {
    return rangeOf(std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max());
}

// 65408 = 0x1FF (the 9-bit mantissa) * 2^(31 - 15 - 9), the largest E5B9G9R9 value.
constexpr float kLargestSharedExponentValue = 65408.0f;
constexpr float kLargestHalf = 65504.0f;

FormatValueRange floatRange(pixtype::Format format, const pixtype::FormatInfo& info) {
    if (format == pixtype::Format::E5B9G9R9_UFLOAT_PACK32) {
        return rangeOf(0.0f, kLargestSharedExponentValue);
    }
    // Element formats with 16- or 64-bit channels; every other float format
    // (32-bit, B10G11R11, the depth formats, BC6H) samples as float.
    switch (elementBytes(info)) {
    case 2:
        return rangeOf(-kLargestHalf, kLargestHalf);
    case 8:
        return fullRangeOf<double>();
    default:
        return rangeOf(-FLT_MAX, FLT_MAX);
    }
}

} // namespace

FormatValueRange formatValueRange(pixtype::Format format) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    if (info.isFloat) {
        return floatRange(format, info);
    }
    if (info.isScaled) {
        return rangeOf(-FLT_MAX, FLT_MAX);
    }
    if (info.isNormalized) {
        return info.isSigned ? rangeOf(-1.0f, 1.0f) : rangeOf(0.0f, 1.0f);
    }
    const bool wide = elementBytes(info) == 8;
    if (info.isInteger && info.isSigned) {
        return wide ? fullRangeOf<int64_t>() : fullRangeOf<int32_t>();
    }
    if (info.isInteger && wide) {
        return fullRangeOf<uint64_t>();
    }
    // The UINT formats of up to 32 bits, S8_UINT, and the undefined values.
    return fullRangeOf<uint32_t>();
}
