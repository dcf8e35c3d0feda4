#include "fennoth/document/CompositeFormat.h"

#include <algorithm>
#include <bit>

namespace {

// Whether a format's number kind and element size serve the data type, for a
// texel of `channels` channels.
bool matchesDataType(const pixtype::FormatInfo& info, int32_t dataType, uint32_t channels) {
    const uint32_t bytesPerChannel = dataType <= 3 ? 1 : dataType <= 8 ? 2 : 4;
    if (info.blockByteSize != bytesPerChannel * channels) {
        return false;
    }
    switch (dataType) {
    case 0:
    case 4: return !info.isSigned && info.isNormalized;
    case 1:
    case 5: return info.isSigned && info.isNormalized;
    case 2:
    case 6:
    case 9: return !info.isSigned && info.isInteger;
    case 3:
    case 7:
    case 10: return info.isSigned && info.isInteger;
    case 8:
    case 11: return info.isSigned && info.isFloat;
    default: return false;
    }
}

} // namespace

pixtype::Format chooseCompositeFormat(uint8_t channelMask, int32_t dataType, uint8_t sRGB) {
    const uint32_t channels = uint32_t(std::popcount(channelMask));
    for (uint32_t value = 0; value < pixtype::kFormatCount; ++value) {
        const auto format = pixtype::Format(value);
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
        if (info.channelMask == channelMask && info.isSRGB == (sRGB != 0) && !info.isPacked &&
            info.compression == pixtype::Compression::None && matchesDataType(info, dataType, channels)) {
            return format;
        }
    }
    return pixtype::Format::R8G8B8A8_SRGB;
}

hostimg::TextureParams compositeTextureParams(const NewFileParams& params) {
    using hostimg::TextureDimension;
    hostimg::TextureParams p;
    p.format = chooseCompositeFormat(params.channelMask, params.dataType, params.sRGB);
    p.dimension = TextureDimension(params.dimension);
    p.width = params.width;
    p.height = params.dimension == int32_t(TextureDimension::Texture1D) ? 1 : params.height;
    p.depth = params.dimension == int32_t(TextureDimension::Texture3D) ? params.depth : 1;
    p.faces = params.dimension == int32_t(TextureDimension::TextureCube) ? 6 : 1;
    p.arraySize = params.arraySize;
    // bit_width(n) is floor(log2 n) + 1: the full chain of the largest axis.
    p.mips = std::min(uint32_t(std::bit_width(std::max({p.width, p.height, p.depth}))), params.mipCount);
    p.alignment = 4;
    return p;
}
