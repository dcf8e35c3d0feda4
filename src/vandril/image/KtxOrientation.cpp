#include "vandril/image/KtxOrientation.h"

#include "hostimg/Converter.h"
#include "hostimg/FlipVertically.h"
#include "hostimg/TextureView.h"

#include <algorithm>
#include <cstring>

namespace {

// Reverses the order of the texels of each of `rows` rows of `width` texels
// of `texelBytes` bytes.
void mirrorRows(std::span<uint8_t> bytes, uint32_t width, uint32_t rows, size_t texelBytes) {
    const size_t rowBytes = size_t(width) * texelBytes;
    uint8_t texel[16]; // the largest uncompressed texel: four 32-bit channels
    if (texelBytes > sizeof(texel) || bytes.size() < rowBytes * rows) {
        return;
    }
    for (uint32_t row = 0; row < rows; ++row) {
        uint8_t* r = bytes.data() + row * rowBytes;
        for (uint32_t i = 0, j = width - 1; i < j && width > 1; ++i, --j) {
            std::memcpy(texel, r + i * texelBytes, texelBytes);
            std::memcpy(r + i * texelBytes, r + j * texelBytes, texelBytes);
            std::memcpy(r + j * texelBytes, texel, texelBytes);
        }
    }
}

void reverseSlices(hostimg::UniqueTexture& texture, uint32_t layer, uint32_t face, uint32_t mip, uint32_t depth) {
    for (uint32_t i = 0, j = depth - 1; i < j && depth > 1; ++i, --j) {
        const std::span<uint8_t> front = texture.sliceData(layer, face, mip, i);
        const std::span<uint8_t> back = texture.sliceData(layer, face, mip, j);
        if (front.size() == back.size()) {
            std::swap_ranges(front.begin(), front.end(), back.begin());
        }
    }
}

} // namespace

KtxOrientation parseKtxOrientation(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    KtxOrientation o;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        const std::string_view entry = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (entry.size() != 3 || entry[1] != '=') {
            continue;
        }
        switch (entry[0]) {
        case 'S':
            o.mirrorColumns = entry[2] == 'l';
            break;
        case 'T':
            o.flipRows = entry[2] == 'u';
            break;
        case 'R':
            o.reverseSlices = entry[2] == 'o';
            break;
        default:
            break;
        }
    }
    return o;
}

bool turnUpright(hostimg::UniqueTexture& texture, KtxOrientation orientation) {
    if (texture.empty()) {
        return false;
    }
    const hostimg::TextureView view(texture);
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
    if (info.isCompressed) {
        return false;
    }
    const size_t texelBytes = std::max<size_t>(info.blockByteSize, 1);
    for (uint32_t layer = 0; layer < view.arraySize(); ++layer) {
        for (uint32_t face = 0; face < view.faces(); ++face) {
            for (uint32_t mip = 0; mip < view.mips(); ++mip) {
                const hostimg::Extent3D& e = view.mipExtent(mip);
                for (uint32_t slice = 0; slice < e.depth; ++slice) {
                    const std::span<uint8_t> bytes = texture.sliceData(layer, face, mip, slice);
                    if (orientation.mirrorColumns) {
                        mirrorRows(bytes, e.width, e.height, texelBytes);
                    }
                    if (orientation.flipRows) {
                        hostimg::flipVertically(view.format(), bytes, bytes, {e.width, e.height, 1});
                    }
                }
                if (orientation.reverseSlices) {
                    reverseSlices(texture, layer, face, mip, e.depth);
                }
            }
        }
    }
    return true;
}

hostimg::UniqueTexture decodedForTurning(const hostimg::UniqueTexture& texture) {
    if (texture.empty()) {
        return {};
    }
    const hostimg::TextureView view(texture);
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
    const pixtype::Format to =
        info.decompressedRgbaFormat != pixtype::Format::UNDEFINED ? info.decompressedRgbaFormat : info.decompressedFormat;
    if (!info.isCompressed || to == pixtype::Format::UNDEFINED) {
        return {};
    }
    hostimg::TextureParams params = texture.storage()->params;
    params.format = to;
    hostimg::UniqueTexture decoded(params);
    if (decoded.empty() ||
        hostimg::Converter(view.format(), to).convert(view, hostimg::TextureSpan(decoded)) != hostimg::kConverted) {
        return {};
    }
    return decoded;
}
