#include "fennoth/render/TextureProgramName.h"

#include <fmt/format.h>

#include <array>

namespace {

std::string_view dimensionName(TextureType type) {
    static constexpr std::array<std::string_view, 8> kNames{"", "1D", "1DArray", "2D", "2DArray",
                                                            "Cube", "CubeArray", "3D"};
    return size_t(type) < kNames.size() ? kNames[size_t(type)] : std::string_view();
}

std::string_view valueKind(pixtype::Format format) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    if (info.isFloat || info.isNormalized) {
        return "Float";
    }
    if (info.isInteger) {
        return info.isSigned ? "Int" : "UInt";
    }
    return {};
}

} // namespace

std::string textureProgramName(TextureType type, pixtype::Format format) {
    return fmt::format("Texture{}_{}", dimensionName(type), valueKind(format));
}

std::string_view textureDimensionDefine(TextureType type) {
    static constexpr std::array<std::string_view, 8> kDefines{
        "TEXTURE_UNKNOWN", "TEXTURE_1D",   "TEXTURE_1D_ARRAY",   "TEXTURE_2D",
        "TEXTURE_2D_ARRAY", "TEXTURE_CUBE", "TEXTURE_CUBE_ARRAY", "TEXTURE_3D"};
    return size_t(type) < kDefines.size() ? kDefines[size_t(type)] : kDefines[0];
}
