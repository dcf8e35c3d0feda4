#include "vandril/image/ImageLimits.h"

#include "hostimg/TextureLayout.h"

#include <fmt/format.h>

namespace {

using hostimg::TextureDimension;

std::optional<ImageCheckFailure> tooLarge(std::string text) {
    return ImageCheckFailure{ImageLoader::Error::DimensionsExceedLimits, std::move(text)};
}

std::optional<ImageCheckFailure> invalid(std::string text) {
    return ImageCheckFailure{ImageLoader::Error::InvalidData, std::move(text)};
}

} // namespace

std::optional<ImageCheckFailure> checkImageParams(const hostimg::TextureParams& p) {
    if (p.width > kMaxImageExtent) {
        return tooLarge(fmt::format("Image width of {} pixels is greater than the max supported width of {} pixels.",
                                    p.width, kMaxImageExtent));
    }
    if (p.height > kMaxImageExtent) {
        return tooLarge(fmt::format(
            "Image height of {} pixels is greater than the max supported height of {} pixels.", p.height,
            kMaxImageExtent));
    }
    if (p.depth > kMaxImageExtent) {
        return tooLarge(fmt::format("Image depth of {} pixels is greater than the max supported depth of {} pixels.",
                                    p.depth, kMaxImageExtent));
    }
    if (p.arraySize > kMaxImageArrayLayers) {
        return tooLarge(fmt::format("Array size of {} is greater than the max supported array size of {}.",
                                    p.arraySize, kMaxImageArrayLayers));
    }
    if (p.mips > kMaxImageMips) {
        return tooLarge(fmt::format("Mip count of {} is greater than the max supported mip count of {}.", p.mips,
                                    kMaxImageMips));
    }
    if (p.width == 0) {
        return invalid("Image width is 0.");
    }
    if (p.dimension != TextureDimension::Texture1D && p.height == 0) {
        return invalid("Image height is 0.");
    }
    if (p.dimension == TextureDimension::Texture3D && p.depth == 0) {
        return invalid("Image depth is 0.");
    }
    if (p.mips == 0) {
        return invalid("Mip count is 0.");
    }
    if (p.arraySize == 0) {
        return invalid("Array size is 0.");
    }
    if (p.dimension == TextureDimension::TextureCube ? p.faces != 6 : p.faces > 1) {
        return invalid(fmt::format("Face count of {} does not fit the texture's kind.", p.faces));
    }
    return std::nullopt;
}

std::optional<ImageCheckFailure> checkImageSize(const hostimg::TextureParams& p, uint64_t& dataSize) {
    const std::optional<hostimg::TextureLayout> layout = hostimg::textureLayout(p);
    if (!layout) {
        return invalid("Invalid texture parameters.");
    }
    if (layout->dataSize > kMaxImageBytes) {
        return tooLarge(fmt::format("Image data of {} bytes is greater than the max supported size of {} bytes.",
                                    layout->dataSize, kMaxImageBytes));
    }
    // Within kMaxImageBytes the block's tables keep it far below hostimg's
    // block limit, but a block-compressed 3D texture can still hold more
    // texels than hostimg creates.
    if (!layout->withinLimits()) {
        return tooLarge(
            fmt::format("Image of {} texels per surface is greater than the max supported {} texels.",
                        layout->baseTexels, hostimg::kMaxSurfaceTexels));
    }
    dataSize = layout->dataSize;
    return std::nullopt;
}
