#pragma once
// Pixel formats in Vulkan terms: the VkFormat of a pixel format and the
// display names of VkFormat values. Names are static NUL-terminated literals.
// Any thread.

#include "pixtype/FormatInfo.h"

#include <cstdint>
#include <optional>
#include <string_view>

// `exact` when Vulkan has the same format, `closest` when the nearest Vulkan
// format stores the channels differently (4, 17, 53, 54); never both, neither
// for values above 196.
struct VkFormatMapping {
    std::optional<uint32_t> exact;
    std::optional<uint32_t> closest;
};

VkFormatMapping toVkFormat(pixtype::Format format);

// The registry name of the core formats, the IMG PVRTC, ASTC HDR and YCbCr
// formats; "VK_FORMAT_UNDEFINED" for every other value, 0 included.
std::string_view vkFormatName(uint32_t value);
