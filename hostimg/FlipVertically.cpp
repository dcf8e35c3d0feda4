#include "hostimg/FlipVertically.h"

#include <cstring>
#include <functional>
#include <utility>

namespace hostimg {

namespace {

// Exchanges two rows through registers, 32 bytes at a time. Texels are opaque
// bit patterns, so exchanging a row's bytes in chunks equals exchanging its
// texels one by one, whatever the texel size.
void swapRows(uint8_t* a, uint8_t* b, size_t bytes) {
    constexpr size_t kChunk = 32;
    size_t i = 0;
    for (; i + kChunk <= bytes; i += kChunk) {
        uint8_t fromA[kChunk];
        uint8_t fromB[kChunk];
        std::memcpy(fromA, a + i, kChunk);
        std::memcpy(fromB, b + i, kChunk);
        std::memcpy(a + i, fromB, kChunk);
        std::memcpy(b + i, fromA, kChunk);
    }
    for (; i < bytes; ++i) {
        std::swap(a[i], b[i]);
    }
}

bool overlap(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes) {
    const std::less<const uint8_t*> before;
    return before(a, b + bBytes) && before(b, a + aBytes);
}

} // namespace

bool flipVertically(pixtype::Format format, std::span<const uint8_t> source, std::span<uint8_t> destination,
                    Extent3D extent) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    if (info.isCompressed) {
        return false;
    }
    const uint64_t texelBytes = info.blockByteSize != 0 ? info.blockByteSize : 1;
    uint64_t rowBytes;
    uint64_t imageBytes;
    if (__builtin_mul_overflow(uint64_t(extent.width), texelBytes, &rowBytes) ||
        __builtin_mul_overflow(rowBytes, uint64_t(extent.height), &imageBytes) ||
        imageBytes > source.size() || imageBytes > destination.size()) {
        return false;
    }
    const uint8_t* src = source.data();
    uint8_t* dst = destination.data();
    const bool inPlace = src == dst;
    if (imageBytes == 0 || (inPlace && extent.height == 1)) {
        return true;
    }
    if (!inPlace && overlap(src, size_t(imageBytes), dst, size_t(imageBytes))) {
        return false;
    }
    const size_t row = size_t(rowBytes);
    for (size_t i = 0, j = extent.height - 1; i < j; ++i, --j) {
        if (inPlace) {
            swapRows(dst + i * row, dst + j * row, row);
        } else {
            std::memcpy(dst + i * row, src + j * row, row);
            std::memcpy(dst + j * row, src + i * row, row);
        }
    }
    if (!inPlace && extent.height % 2 == 1) {
        const size_t middle = (extent.height - 1) / 2;
        std::memcpy(dst + middle * row, src + middle * row, row);
    }
    return true;
}

} // namespace hostimg
