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

std::string overLimitMessage(std::string_view size, std::string_view limit) {
    return fmt::format(
        "{} is greater than the max supported {}. The limit is this program's, not a fault of the "
        "file.",
        size, limit);
}

std::optional<ImageCheckFailure> checkImageParams(const hostimg::TextureParams& p) {
    if (p.width > kMaxImageExtent) {
        return tooLarge(overLimitMessage(fmt::format("Image width of {} pixels", p.width),
                                         fmt::format("width of {} pixels", kMaxImageExtent)));
    }
    if (p.height > kMaxImageExtent) {
        return tooLarge(overLimitMessage(fmt::format("Image height of {} pixels", p.height),
                                         fmt::format("height of {} pixels", kMaxImageExtent)));
    }
    if (p.depth > kMaxImageExtent) {
        return tooLarge(overLimitMessage(fmt::format("Image depth of {} pixels", p.depth),
                                         fmt::format("depth of {} pixels", kMaxImageExtent)));
    }
    if (p.arraySize > kMaxImageArrayLayers) {
        return tooLarge(overLimitMessage(fmt::format("Array size of {}", p.arraySize),
                                         fmt::format("array size of {}", kMaxImageArrayLayers)));
    }
    if (p.mips > kMaxImageMips) {
        return tooLarge(overLimitMessage(fmt::format("Mip count of {}", p.mips),
                                         fmt::format("mip count of {}", kMaxImageMips)));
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
        return tooLarge(overLimitMessage(fmt::format("Image data of {} bytes", layout->dataSize),
                                         fmt::format("size of {} bytes", kMaxImageBytes)));
    }
    // Within kMaxImageBytes the block's tables keep it far below hostimg's
    // block limit, but a block-compressed 3D texture can still hold more
    // texels than hostimg creates.
    if (!layout->withinLimits()) {
        return tooLarge(overLimitMessage(fmt::format("Image of {} texels per surface", layout->baseTexels),
                                         fmt::format("{} texels", hostimg::kMaxSurfaceTexels)));
    }
    dataSize = layout->dataSize;
    return std::nullopt;
}
