#include "fennoth/convert/FormatArguments.h"

#include "vandril/image/DxgiFormat.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace directxtex {
namespace {

// The DXGI values the tool names; their text is the shared DXGI name table's.
constexpr std::array<uint32_t, 75> kNamedFormats = {
    2,  3,  4,  6,  7,  8,  10, 11, 12, 13, 14, 16, 17, 18, 24, 25, 26, 28, 29, 30, 31, 32, 34, 35, 36,
    37, 38, 41, 42, 43, 49, 50, 51, 52, 54, 56, 57, 58, 59, 61, 62, 63, 64, 65, 67, 68, 69, 71, 72, 74,
    75, 77, 78, 80, 81, 83, 84, 85, 86, 87, 88, 89, 91, 93, 95, 96, 98, 99, 100, 101, 102, 107, 108, 109, 115,
};

constexpr const char* kFilters[] = {
    "POINT",
    "LINEAR",
    "CUBIC",
    "FANT",
    "BOX",
    "TRIANGLE",
    "POINT_DITHER",
    "LINEAR_DITHER",
    "CUBIC_DITHER",
    "FANT_DITHER",
    "BOX_DITHER",
    "TRIANGLE_DITHER",
    "POINT_DITHER_DIFFUSION",
    "LINEAR_DITHER_DIFFUSION",
    "CUBIC_DITHER_DIFFUSION",
    "FANT_DITHER_DIFFUSION",
    "BOX_DITHER_DIFFUSION",
    "TRIANGLE_DITHER_DIFFUSION",
};
static_assert(std::size(kFilters) == 18);

constexpr const char* kFeatureLevels[] = {"9.1", "9.2", "9.3", "10.0", "10.1", "11.0", "11.1", "12.0", "12.1"};

constexpr std::string_view kPrefix = "DXGI_FORMAT_";

} // namespace

const char* dxgiFormatArgument(uint32_t dxgiFormat) {
    if (!std::binary_search(kNamedFormats.begin(), kNamedFormats.end(), dxgiFormat)) {
        return nullptr;
    }
    // The shared table's names are static and NUL-terminated.
    const std::string_view name = dxgiFormatName(dxgiFormat);
    return name.data() + kPrefix.size();
}

const char* filterArgument(int32_t filter) {
    return filter >= 0 && size_t(filter) < std::size(kFilters) ? kFilters[filter] : nullptr;
}

const char* featureLevelArgument(int32_t featureLevel) {
    return featureLevel >= 0 && size_t(featureLevel) < std::size(kFeatureLevels) ? kFeatureLevels[featureLevel]
                                                                                  : nullptr;
}

} // namespace directxtex
