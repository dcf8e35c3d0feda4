#include "vandril/image/ImageLimits.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

using hostimg::TextureDimension;

std::optional<ImageCheckFailure> tooLarge(std::string text) {
    return ImageCheckFailure{ImageLoader::Error::DimensionsExceedLimits, std::move(text)};
}

std::optional<ImageCheckFailure> invalid(std::string text) {
    return ImageCheckFailure{ImageLoader::Error::InvalidData, std::move(text)};
}

uint32_t blocksAlong(uint32_t texels, uint32_t blockExtent) {
    return texels / blockExtent + (texels % blockExtent != 0 ? 1 : 0);
}

// The storage halves each level, keeps the depth of non-3D kinds, and builds
// at most 15 levels by halving plus a last 1×1×1 (see hostimg's mip chain).
uint32_t chainLength(const hostimg::TextureParams& p, uint32_t height, uint32_t depth) {
    constexpr uint32_t kMaxBuiltMips = 15;
    const uint32_t limit = std::min(p.mips, kMaxBuiltMips);
    uint32_t w = p.width, h = height, d = depth, n = 0;
    while (n < limit && !(w == 1 && h == 1 && d == 1)) {
        ++n;
        w = std::max(w >> 1, 1u);
        if (p.dimension != TextureDimension::Texture1D) {
            h = std::max(h >> 1, 1u);
        }
        if (p.dimension == TextureDimension::Texture3D) {
            d = std::max(d >> 1, 1u);
        }
    }
    return (w == 1 && h == 1 && d == 1 && n < p.mips) ? n + 1 : n;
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

std::optional<uint64_t> imageDataSize(const hostimg::TextureParams& p) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(p.format);
    if (info.blockByteSize == 0 || p.width == 0 || p.width > kMaxImageExtent || p.height > kMaxImageExtent ||
        p.depth > kMaxImageExtent || p.arraySize > kMaxImageArrayLayers || p.mips == 0) {
        return std::nullopt;
    }
    const uint32_t height = std::max(p.height, 1u), depth = std::max(p.depth, 1u);
    const uint64_t alignment = std::max(p.alignment, 1u);
    const uint32_t levels = chainLength(p, height, depth);
    // Every factor is below 2^15 and at most 15 levels are summed: no overflow in 64 bits.
    uint64_t stack = 0;
    uint32_t w = p.width, h = height, d = depth;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t blocks = uint64_t(blocksAlong(w, info.blockExtent.x)) * blocksAlong(h, info.blockExtent.y) *
                                blocksAlong(d, info.blockExtent.z);
        const uint64_t bytes = std::max<uint64_t>(blocks * info.blockByteSize, info.blockByteSize);
        stack += (bytes + alignment - 1) / alignment * alignment;
        w = std::max(w >> 1, 1u);
        if (p.dimension != TextureDimension::Texture1D) {
            h = std::max(h >> 1, 1u);
        }
        if (p.dimension == TextureDimension::Texture3D) {
            d = std::max(d >> 1, 1u);
        }
    }
    // One level is at most 16384^3 texels of 32 bytes (2^47) and a chain less than twice that,
    // so with arraySize × faces ≤ 2048 × 6 the product stays below 2^62.
    return stack * p.arraySize * std::max(p.faces, 1u);
}

std::optional<ImageCheckFailure> checkImageSize(const hostimg::TextureParams& p, uint64_t& dataSize) {
    const std::optional<uint64_t> size = imageDataSize(p);
    if (!size) {
        return invalid("Invalid texture parameters.");
    }
    if (*size > kMaxImageBytes) {
        return tooLarge(fmt::format("Image data of {} bytes is greater than the max supported size of {} bytes.",
                                    *size, kMaxImageBytes));
    }
    dataSize = *size;
    return std::nullopt;
}
