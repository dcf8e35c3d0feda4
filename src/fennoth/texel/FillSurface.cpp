#include "fennoth/texel/FillSurface.h"

#include "fennoth/texel/SampleFloats.h"
#include "fennoth/texel/TexelLayout.h"
#include "pixtype/HalfFloat.h"
#include "pixtype/PackedFloat.h"
#include "pixtype/Packing.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace {

using pixtype::Format;

// One converted texel; size 0 when the format has no fill rule.
struct FillTexel {
    std::array<uint8_t, 32> bytes{}; // R64G64B64A64 is the widest texel
    uint32_t size = 0;
};

// Truncation toward zero; a NaN or a value outside the int64 range gives -2^63.
int64_t truncateToInt64(double x) {
    return x >= -0x1p63 && x < 0x1p63 ? int64_t(x) : std::numeric_limits<int64_t>::min();
}

// Truncation toward zero; a NaN or a value outside the int32 range gives -2^31.
int32_t truncateToInt32(double x) {
    return x > -2147483649.0 && x < 2147483648.0 ? int32_t(x) : std::numeric_limits<int32_t>::min();
}

// Below 2^63 the truncation is signed, so negative values wrap modulo 2^64.
uint64_t truncateToUint64(double x) {
    return x >= 0x1p63 && x < 0x1p64 ? uint64_t(x) : uint64_t(truncateToInt64(x));
}

// Clamp to [lo, hi] with a NaN becoming 0, so that the truncation after it is defined.
float clampOrZero(float x, float lo, float hi) {
    return x > hi ? hi : (x < lo ? lo : (x == x ? x : 0.0f));
}

uint32_t unorm(double x, uint32_t scale) {
    return uint32_t(clampOrZero(nearestFloat(x), 0.0f, 1.0f) * float(scale));
}

int32_t snorm(double x, int32_t scale) {
    return int32_t(clampOrZero(nearestFloat(x), -1.0f, 1.0f) * float(scale));
}

int32_t scaled(double x, float lo, float hi) {
    return int32_t(clampOrZero(nearestFloat(x), lo, hi));
}

// The low bits of the unclamped product; products beyond int64 saturate.
uint32_t unormUnclamped(double x, uint32_t scale) {
    const float product = nearestFloat(x) * float(scale);
    return uint32_t(truncateToInt64(double(product)));
}

uint32_t uintBelow(double x, uint32_t max) {
    const uint32_t low = uint32_t(uint64_t(truncateToInt64(x)));
    return low < max ? low : max;
}

int32_t sintWithin(double x, int32_t lo, int32_t hi) {
    const int32_t v = truncateToInt32(x);
    return v < lo ? lo : (v > hi ? hi : v);
}

template <typename T> void store(FillTexel& texel, uint32_t offset, T value) {
    std::memcpy(texel.bytes.data() + offset, &value, sizeof value);
}

pixtype::Vec4<float> asFloats(const std::array<double, 4>& c) {
    return {nearestFloat(c[0]), nearestFloat(c[1]), nearestFloat(c[2]), nearestFloat(c[3])};
}

pixtype::Vec4<int32_t> asInt32s(const std::array<double, 4>& c) {
    return {truncateToInt32(c[0]), truncateToInt32(c[1]), truncateToInt32(c[2]), truncateToInt32(c[3])};
}

// One channel of an element format, `bytes` wide, as its element's bits.
uint64_t elementBits(const pixtype::FormatInfo& info, uint32_t bytes, double x) {
    const uint32_t bits = bytes * 8;
    if (info.isFloat) {
        switch (bytes) {
        case 2:
            return pixtype::floatToHalf(nearestFloat(x));
        case 4:
            return std::bit_cast<uint32_t>(nearestFloat(x));
        default:
            return std::bit_cast<uint64_t>(x);
        }
    }
    if (info.isInteger && bytes == 8) {
        return info.isSigned ? uint64_t(truncateToInt64(x)) : truncateToUint64(x);
    }
    // 8-, 16- and 32-bit channels; a two's complement value keeps its low bits.
    const uint32_t unsignedMax = uint32_t((uint64_t(1) << bits) - 1);
    const int32_t signedMax = int32_t(unsignedMax >> 1);
    if (info.isInteger) {
        return info.isSigned ? uint32_t(sintWithin(x, -signedMax - 1, signedMax)) : uintBelow(x, unsignedMax);
    }
    if (info.isScaled) {
        return info.isSigned ? uint32_t(scaled(x, float(-signedMax - 1), float(signedMax)))
                             : uint32_t(scaled(x, 0.0f, float(unsignedMax)));
    }
    return info.isSigned ? uint32_t(snorm(x, signedMax)) : unorm(x, unsignedMax);
}

FillTexel elementTexel(Format format, const pixtype::FormatInfo& info, const std::array<double, 4>& rgba) {
    FillTexel texel;
    const uint32_t bytes = elementBytes(info);
    texel.size = info.blockByteSize;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint8_t element = info.channelElement[c];
        if (element == pixtype::kNoElement) {
            continue;
        }
        const uint64_t bits = elementBits(info, bytes, rgba[c]);
        std::memcpy(texel.bytes.data() + element * bytes, &bits, bytes); // little-endian low bytes
    }
    if (format == Format::B8G8R8X8_UNORM || format == Format::B8G8R8X8_SRGB) {
        texel.bytes[3] = 0xFF; // the X byte carries no channel
    }
    return texel;
}

// The fields of a packed word at the places the format's channel table gives.
uint32_t placeFields(const pixtype::FormatInfo& info, const std::array<uint32_t, 4>& fields) {
    uint32_t word = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const pixtype::ChannelInfo& channel = info.channels[c];
        if (channel.bitCount != 0) {
            word |= (fields[c] & ((1u << channel.bitCount) - 1)) << channel.bitOffset;
        }
    }
    return word;
}

// Packed formats whose fields all follow one rule: unorm-unclamped(2^bits - 1)
// or uint(2^bits - 1). R5G5B5A1 and its twins store the alpha as the lowest
// bit of the truncated component, not scaled.
uint32_t fieldWord(Format format, const pixtype::FormatInfo& info, const std::array<double, 4>& rgba) {
    std::array<uint32_t, 4> fields{};
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t max = (1u << info.channels[c].bitCount) - 1;
        fields[c] = info.isInteger ? uintBelow(rgba[c], max) : unormUnclamped(rgba[c], max);
    }
    if (format == Format::R5G5B5A1_UNORM_PACK16 || format == Format::B5G5R5A1_UNORM_PACK16 ||
        format == Format::A1R5G5B5_UNORM_PACK16) {
        fields[3] = uint32_t(truncateToInt64(rgba[3]));
    }
    return placeFields(info, fields);
}

uint32_t packedWord(Format format, const pixtype::FormatInfo& info, const std::array<double, 4>& rgba) {
    const pixtype::Vec4<float> f = asFloats(rgba);
    switch (format) {
    case Format::A8B8G8R8_SNORM_PACK32:
        return pixtype::packA8B8G8R8Snorm(f);
    case Format::A8B8G8R8_USCALED_PACK32:
        return pixtype::packA8B8G8R8Uscaled(f);
    case Format::A8B8G8R8_SSCALED_PACK32:
        return pixtype::packA8B8G8R8Sscaled(f);
    case Format::A8B8G8R8_SINT_PACK32:
        return pixtype::packA8B8G8R8Sint(asInt32s(rgba));
    case Format::A2R10G10B10_SNORM_PACK32:
        return pixtype::packSnorm10At0(f[2]) | pixtype::packSnorm10At10(f[1]) |
               pixtype::packSnorm10At20(f[0]) | pixtype::packSnorm2At30(f[3]);
    case Format::A2B10G10R10_SNORM_PACK32:
        return pixtype::packSnorm10At0(f[0]) | pixtype::packSnorm10At10(f[1]) |
               pixtype::packSnorm10At20(f[2]) | pixtype::packSnorm2At30(f[3]);
    case Format::A2R10G10B10_USCALED_PACK32:
        return pixtype::packA2R10G10B10Uscaled(f);
    case Format::A2B10G10R10_USCALED_PACK32:
        return pixtype::packA2B10G10R10Uscaled(f);
    case Format::A2R10G10B10_SSCALED_PACK32:
        return pixtype::packA2R10G10B10Sscaled(f);
    case Format::A2B10G10R10_SSCALED_PACK32:
        return pixtype::packA2B10G10R10Sscaled(f);
    case Format::A2R10G10B10_SINT_PACK32:
        return pixtype::packA2R10G10B10Sint(asInt32s(rgba));
    case Format::A2B10G10R10_SINT_PACK32:
        return pixtype::packA2B10G10R10Sint(asInt32s(rgba));
    case Format::B10G11R11_UFLOAT_PACK32:
        return pixtype::packB10G11R11Ufloat(f[0], f[1], f[2]);
    case Format::E5B9G9R9_UFLOAT_PACK32:
        return pixtype::packE5B9G9R9Ufloat(f[0], f[1], f[2]);
    default:
        return fieldWord(format, info, rgba);
    }
}

FillTexel fillTexel(Format format, const std::array<double, 4>& rgba) {
    // 0, the depth and stencil formats (128-134) and the compressed ones have no rule.
    if (format == Format::UNDEFINED || uint32_t(format) >= uint32_t(Format::D16_UNORM)) {
        return {};
    }
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    if (elementBytes(info) != 0) {
        return elementTexel(format, info, rgba);
    }
    FillTexel texel;
    store(texel, 0, packedWord(format, info, rgba)); // little-endian: a 1- or 2-byte word is its low bytes
    texel.size = info.blockByteSize;
    return texel;
}

} // namespace

void fillSurface(Format format, const hostimg::SurfaceSpan& surface, const std::array<double, 4>& rgba) {
    const FillTexel texel = fillTexel(format, rgba);
    const std::span<uint8_t> bytes = surface.data<uint8_t>();
    if (texel.size == 0 || bytes.size() < texel.size) {
        return;
    }
    // One texel, then the filled part copied onto the rest, doubling each time.
    const size_t total = bytes.size() / texel.size * texel.size;
    std::memcpy(bytes.data(), texel.bytes.data(), texel.size);
    for (size_t filled = texel.size; filled < total; filled *= 2) {
        std::memcpy(bytes.data() + filled, bytes.data(), std::min(filled, total - filled));
    }
}
