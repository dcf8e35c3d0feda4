#include "vandril/image/BmpLoader.h"

#include "vandril/image/ImageLimits.h"
#include "vandril/image/SrgbFormat.h"
#include "vandril/image/internal/StreamBytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fmt/format.h>
#include <cstdlib>
#include <istream>
#include <optional>
#include <span>

namespace {

using Format = pixtype::Format;
using Error = ImageLoader::Error;
using image_internal::readBytes;

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5, kBiAlphaBitfields = 6;
// bV4CSType of the sRGB colour space: the bytes B, G, R, s read little-endian.
constexpr uint32_t kCsTypeSrgb = 0x73524742;
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kMaxPaletteEntries = 256;

struct Failure {
    Error code;
    std::string message;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// What the decoders need besides the headers, worked out before any allocation.
struct Layout {
    uint32_t width = 0, height = 0;
    bool bottomUp = true;
    uint32_t bitCount = 0;
    uint32_t compression = 0;
    uint64_t rowBytes = 0; // one stored row, padded to 4 bytes (uncompressed data)
    std::array<uint32_t, 4> masks{}; // red, green, blue, alpha
    std::vector<Rgba> palette;
    Format format = Format::UNDEFINED;
    size_t texelBytes = 0;
};

bool isKnownHeaderSize(uint32_t size) {
    constexpr uint32_t kSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    return std::ranges::find(kSizes, size) != std::end(kSizes);
}

// The combinations the decoders read (the published bitmap format, "Bitmap
// Compression"); every other one is refused instead of giving a blank image.
bool isSupported(uint32_t bits, uint32_t compression) {
    switch (bits) {
    case 4:
        return compression == kBiRgb || compression == kBiRle4;
    case 8:
        return compression == kBiRgb || compression == kBiRle8;
    case 16:
    case 32:
        return compression == kBiRgb || compression == kBiBitfields || compression == kBiAlphaBitfields;
    default:
        return compression == kBiRgb;
    }
}

// One channel through its mask, scaled to 8 bits: round(value / max × 255).
uint8_t maskChannel(uint32_t word, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const uint64_t max = mask >> shift, value = (word & mask) >> shift;
    return uint8_t((value * 255 + max / 2) / max);
}

// The 16-bit layouts that are kept packed, by their exact masks.
constexpr std::array<uint32_t, 4> kMasks565 = {0xF800, 0x07E0, 0x001F, 0};
constexpr std::array<uint32_t, 3> kMasks555 = {0x7C00, 0x03E0, 0x001F};

// The four-channel flag gives 8-bit RGBA for every kind of bitmap, packed
// 16-bit layouts included; without it, palette and 24-bit images give 8-bit
// RGB, and 16-bit images keep the 5-6-5 and 1-5-5-5 layouts packed.
Format chooseFormat(const Layout& l, const BmpLoader::InfoHeader& h, bool fourChannels) {
    const Format rgb = fourChannels ? Format::R8G8B8A8_UNORM : Format::R8G8B8_UNORM;
    Format format = rgb;
    if (fourChannels || l.bitCount == 32) {
        format = Format::R8G8B8A8_UNORM;
    } else if (l.bitCount == 16 && l.compression == kBiRgb) {
        format = Format::A1R5G5B5_UNORM_PACK16;
    } else if (l.bitCount == 16) {
        const auto& m = l.masks;
        const bool alpha = (m[3] & 0xFFFF) != 0;
        if (m == kMasks565) {
            format = Format::R5G6B5_UNORM_PACK16;
        } else if (std::equal(kMasks555.begin(), kMasks555.end(), m.begin()) && (m[3] == 0 || m[3] == 0x8000)) {
            format = Format::A1R5G5B5_UNORM_PACK16;
        } else {
            format = alpha || fourChannels ? Format::R8G8B8A8_UNORM : Format::R8G8B8_UNORM;
        }
    }
    if (h.biSize >= 108 && h.csType == kCsTypeSrgb) {
        format = pixtype::toSrgbFormat(format).value_or(format);
    }
    return format;
}

// Masks for compression 3 and 6: the header's when any is set, else the
// defaults (16-bit: 5-6-5; 32-bit: 8-8-8-8 with alpha on top). Uncompressed
// 16-bit pixels are 5-5-5 with the top bit unused.
std::array<uint32_t, 4> masksOf(const BmpLoader::InfoHeader& h, uint32_t bits, uint32_t compression) {
    if (compression != kBiBitfields && compression != kBiAlphaBitfields) {
        return bits == 16 && compression == kBiRgb ? std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                                   : std::array<uint32_t, 4>{};
    }
    if (h.redMask || h.greenMask || h.blueMask || h.alphaMask) {
        return {h.redMask, h.greenMask, h.blueMask, compression == kBiAlphaBitfields || h.biSize >= 56 ? h.alphaMask : 0};
    }
    return bits == 16 ? kMasks565 : std::array<uint32_t, 4>{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}

void putPixel(uint8_t* out, size_t texelBytes, Rgba c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    if (texelBytes == 4) {
        out[3] = c.a;
    }
}

Rgba paletteColor(const Layout& l, uint32_t index) { return index < l.palette.size() ? l.palette[index] : Rgba{}; }

// Converts one stored row of uncompressed pixels into a texture row.
void convertRow(const Layout& l, const uint8_t* in, uint8_t* out) {
    const size_t t = l.texelBytes;
    switch (l.bitCount) {
    case 1:
    case 2:
    case 4:
    case 8: {
        const uint32_t bits = l.bitCount, perByte = 8 / bits, valueMask = (1u << bits) - 1;
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint32_t shift = 8 - bits * (x % perByte + 1); // most significant bits first
            putPixel(out + x * t, t, paletteColor(l, (in[x / perByte] >> shift) & valueMask));
        }
        return;
    }
    case 16:
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint16_t word = uint16_t(in[2 * x] | in[2 * x + 1] << 8);
            if (l.format == Format::R5G6B5_UNORM_PACK16) {
                std::memcpy(out + 2 * x, &word, 2);
            } else if (l.format == Format::A1R5G5B5_UNORM_PACK16) {
                // Only a 5-5-5-1 mask set carries alpha in bit 15; otherwise opaque.
                const uint16_t kept = l.masks[3] == 0x8000 ? word : uint16_t(word | 0x8000);
                std::memcpy(out + 2 * x, &kept, 2);
            } else {
                const auto& m = l.masks;
                const bool alpha = (m[3] & 0xFFFF) != 0;
                putPixel(out + x * t, t,
                         {maskChannel(word, m[0]), maskChannel(word, m[1]), maskChannel(word, m[2]),
                          alpha ? maskChannel(word, m[3]) : uint8_t(255)});
            }
        }
        return;
    case 24:
        // A palette beside 24-bit pixels is only a display hint: pixels are colours.
        for (uint32_t x = 0; x < l.width; ++x) {
            putPixel(out + x * t, t, {in[3 * x + 2], in[3 * x + 1], in[3 * x]});
        }
        return;
    case 32:
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint8_t* p = in + 4 * x;
            if (l.compression == kBiRgb) {
                putPixel(out + x * t, t, {p[2], p[1], p[0]});
                continue;
            }
            const uint32_t word = image_internal::readLe32(p);
            const auto& m = l.masks;
            putPixel(out + x * t, t,
                     {maskChannel(word, m[0]), maskChannel(word, m[1]), maskChannel(word, m[2]),
                      m[3] ? maskChannel(word, m[3]) : uint8_t(255)});
        }
        return;
    default:
        return;
    }
}

// Run-length data read ahead in blocks and consumed across rows; an
// operation is decoded only once all its bytes are present.
class RleSource {
public:
    RleSource(std::istream& stream, size_t blockBytes) : stream_(stream), block_(std::max<size_t>(blockBytes, 64)) {}

    // Makes n bytes available at data(); false when the data ends first.
    bool need(size_t n) {
        if (end_ - pos_ >= n) {
            return true;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(pos_));
        end_ -= pos_;
        pos_ = 0;
        while (end_ < n && !ended_) {
            buffer_.resize(end_ + block_);
            stream_.read(reinterpret_cast<char*>(buffer_.data() + end_), std::streamsize(block_));
            end_ += size_t(stream_.gcount());
            ended_ = !stream_;
        }
        buffer_.resize(end_);
        return end_ >= n;
    }
    const uint8_t* data() const { return buffer_.data() + pos_; }
    void consume(size_t n) { pos_ += n; }

private:
    std::istream& stream_;
    size_t block_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0, end_ = 0;
    bool ended_ = false;
};

std::optional<Failure> shortHeader() {
    return Failure{Error::CouldNotReadHeader, "Not enough bytes in file for the bmp header."};
}

std::optional<Failure> readFileHeader(std::istream& stream, BmpLoader::FileHeader& f) {
    uint8_t b[kFileHeaderBytes];
    if (!readBytes(stream, b)) {
        return shortHeader();
    }
    f.bfType = uint16_t(b[0] | b[1] << 8);
    f.bfSize = image_internal::readLe32(b + 2);
    f.bfReserved1 = uint16_t(b[6] | b[7] << 8);
    f.bfReserved2 = uint16_t(b[8] | b[9] << 8);
    f.bfOffBits = image_internal::readLe32(b + 10);
    return std::nullopt;
}

// Reads the bitmap header of the size its first word gives into the version 5
// record, zero-filled first.
std::optional<Failure> readInfoHeader(std::istream& stream, BmpLoader::InfoHeader& h) {
    uint8_t sizeWord[4];
    if (!readBytes(stream, sizeWord)) {
        return shortHeader();
    }
    const uint32_t size = image_internal::readLe32(sizeWord);
    if (!isKnownHeaderSize(size)) {
        return Failure{Error::CouldNotReadHeader, fmt::format("Unrecognized header size '{}'.", size)};
    }
    std::array<uint8_t, sizeof(BmpLoader::InfoHeader)> bytes{};
    std::memcpy(bytes.data(), sizeWord, 4);
    if (!readBytes(stream, std::span(bytes).subspan(4, size - 4))) {
        return shortHeader();
    }
    h = {};
    if (size == 12) {
        // Core header: 16-bit signed width and height, planes, bit count.
        h.biSize = 12;
        h.biWidth = int16_t(bytes[4] | bytes[5] << 8);
        h.biHeight = int16_t(bytes[6] | bytes[7] << 8);
        h.biPlanes = uint16_t(bytes[8] | bytes[9] << 8);
        h.biBitCount = uint16_t(bytes[10] | bytes[11] << 8);
        return std::nullopt;
    }
    // The 64-byte OS/2 header's last 24 bytes are resolution units, halftoning
    // and colour encoding fields, not masks or a colour space: they stay zero.
    std::memcpy(&h, bytes.data(), size == 64 ? 40 : size);
    if (size == 16) {
        h.biCompression = 0;
    }
    if (size == 40 && (h.biCompression == kBiBitfields || h.biCompression == kBiAlphaBitfields)) {
        const size_t maskBytes = h.biCompression == kBiBitfields ? 12 : 16;
        if (!readBytes(stream, std::span(reinterpret_cast<uint8_t*>(&h.redMask), maskBytes))) {
            return shortHeader();
        }
    }
    return std::nullopt;
}

// Checks in the order width, height, bit count, compression, then what the
// decoders can read; widths are taken in 64 bits so INT32_MIN has its size.
std::optional<Failure> validate(const BmpLoader::InfoHeader& h, Layout& l) {
    const uint64_t width = uint64_t(std::abs(int64_t(h.biWidth))), height = uint64_t(std::abs(int64_t(h.biHeight)));
    if (width > kMaxImageExtent) {
        return Failure{Error::DimensionsExceedLimits,
                       overLimitMessage(fmt::format("Image width of {} pixels", width),
                                        fmt::format("width of {} pixels", kMaxImageExtent))};
    }
    if (height > kMaxImageExtent) {
        return Failure{Error::DimensionsExceedLimits,
                       overLimitMessage(fmt::format("Image height of {} pixels", height),
                                        fmt::format("height of {} pixels", kMaxImageExtent))};
    }
    // Compression 4 and 5 of the Windows headers wrap a whole JPEG or PNG
    // file (with a bit count of 0); the 64-byte OS/2 header gives those two
    // numbers to its own run-length and Huffman modes.
    if (h.biSize != 64 && (h.biCompression == kBiJpeg || h.biCompression == kBiPng)) {
        return Failure{Error::UnsupportedFeature,
                       fmt::format("BMP files that hold a {} image are not read.",
                                   h.biCompression == kBiJpeg ? "JPEG" : "PNG")};
    }
    constexpr uint32_t kBitCounts[] = {1, 2, 4, 8, 16, 24, 32};
    if (std::ranges::find(kBitCounts, h.biBitCount) == std::end(kBitCounts)) {
        return Failure{Error::UnknownError, fmt::format("Invalid bits per pixel value '{}'", h.biBitCount)};
    }
    if (h.biCompression > kBiAlphaBitfields) {
        return Failure{Error::UnknownError, "Invalid compression type"};
    }
    if (width == 0 || height == 0) {
        return Failure{Error::InvalidData, fmt::format("Image size of {} x {} pixels is empty.", width, height)};
    }
    // The two modes of its own the 64-byte OS/2 header has: run-length
    // coded 24-bit pixels and Huffman-coded (fax) 1-bit pixels.
    if (h.biSize == 64 && h.biCompression == kBiJpeg && h.biBitCount == 24) {
        return Failure{Error::UnsupportedFeature, "OS/2 BMP files of run-length encoded 24-bit pixels are not read."};
    }
    if (h.biSize == 64 && h.biCompression == kBiBitfields && h.biBitCount == 1) {
        return Failure{Error::UnsupportedFeature, "OS/2 BMP files of Huffman-coded 1-bit pixels are not read."};
    }
    if (!isSupported(h.biBitCount, h.biCompression)) {
        return Failure{Error::UnsupportedFeature, fmt::format("Compression {} of {}-bit images is not supported.",
                                                              h.biCompression, h.biBitCount)};
    }
    l.width = uint32_t(width);
    l.height = uint32_t(height);
    l.bottomUp = h.biHeight > 0;
    l.bitCount = h.biBitCount;
    l.compression = h.biCompression;
    l.rowBytes = (uint64_t(l.bitCount) * l.width + 31) / 32 * 4;
    l.masks = masksOf(h, l.bitCount, l.compression);
    return std::nullopt;
}

// Reads the palette that follows the header: biClrUsed entries, or 2^bits
// below 16 bits; at most 256 kept, the rest skipped. Pixels of 16, 24 and
// 32 bits are colours: a colour table beside them is optional, only a hint
// for displays of few colours, and whatever its count says, it is not read
// when the file header gives where the pixels lie (`pixelOffset` not 0).
std::optional<Failure> readPalette(std::istream& stream, const BmpLoader::InfoHeader& h, uint32_t pixelOffset,
                                   Layout& l) {
    if (h.biBitCount >= 16 && pixelOffset != 0) {
        return std::nullopt;
    }
    const uint64_t count = h.biClrUsed != 0 ? h.biClrUsed : (h.biBitCount < 16 ? uint64_t(1) << h.biBitCount : 0);
    const size_t entryBytes = h.biSize == 12 ? 3 : 4;
    const size_t kept = size_t(std::min<uint64_t>(count, kMaxPaletteEntries));
    std::vector<uint8_t> bytes(kept * entryBytes);
    const uint64_t skipped = (count - kept) * entryBytes;
    if (!readBytes(stream, bytes) || skipped > image_internal::remainingBytes(stream)) {
        return Failure{Error::NotEnoughData, "The bmp file ends within its palette."};
    }
    stream.seekg(std::streamoff(skipped), std::ios::cur);
    l.palette.resize(kept);
    for (size_t i = 0; i < kept; ++i) {
        const uint8_t* e = bytes.data() + i * entryBytes;
        l.palette[i] = {e[2], e[1], e[0], 255};
    }
    return std::nullopt;
}

Failure truncated(uint64_t expected, uint64_t got) {
    return Failure{Error::NotEnoughData,
                   fmt::format("Prematurely reached the end of the file. Expected the file to have {} bytes of pixel "
                               "data, but only had {} bytes.",
                               expected, got)};
}

uint8_t* textureRow(const Layout& l, std::span<uint8_t> surface, uint64_t fileRow) {
    const uint64_t row = l.bottomUp ? l.height - 1 - fileRow : fileRow;
    return surface.data() + row * l.width * l.texelBytes;
}

// One stream read per row into the reused row buffer; rows before a
// premature end keep their pixels.
std::optional<Failure> decodeRows(std::istream& stream, const Layout& l, std::span<uint8_t> surface) {
    std::vector<uint8_t> row(l.rowBytes);
    for (uint32_t y = 0; y < l.height; ++y) {
        if (!readBytes(stream, row)) {
            return truncated(l.rowBytes * l.height, l.rowBytes * y + uint64_t(stream.gcount()));
        }
        convertRow(l, row.data(), textureRow(l, surface, y));
    }
    return std::nullopt;
}

// The pixels a run-length bitmap skips (moves, ends of line, an early end of
// bitmap) are opaque black, whichever channels are asked for: the texture is
// created zero, so a four-channel one gets its alpha first.
void makeOpaque(const Layout& l, std::span<uint8_t> surface) {
    if (l.texelBytes != 4) {
        return;
    }
    for (size_t i = 3; i < surface.size(); i += 4) {
        surface[i] = 255;
    }
}

// RLE4 and RLE8 (the published bitmap format, "Bitmap Compression"): pairs of
// (count, value) runs, and escapes for end of line, end of bitmap, moves and
// absolute runs padded to 2 bytes. A row may encode more pixels than the
// width (writers that pad every row to a multiple of 4 pixels, or an odd
// width to an even one): the pixels past the width are dropped, as other
// viewers drop them, and the row's end of line goes on to the next row.
std::optional<Failure> decodeRunLength(std::istream& stream, const Layout& l, std::span<uint8_t> surface) {
    const bool rle4 = l.bitCount == 4;
    makeOpaque(l, surface);
    const Failure ended{Error::NotEnoughData, "The run-length encoded pixel data ends before the end of the bitmap."};
    RleSource source(stream, size_t(3 * ((uint64_t(l.bitCount) * l.width + 7) / 8)));
    // `column` stays at most the width: dropped pixels do not move it on.
    uint64_t row = 0, column = 0;
    const auto put = [&](uint32_t index) {
        if (column < l.width) {
            putPixel(textureRow(l, surface, row) + column * l.texelBytes, l.texelBytes, paletteColor(l, index));
            ++column;
        }
    };
    while (row < l.height) {
        if (!source.need(2)) {
            return ended;
        }
        const uint8_t count = source.data()[0], value = source.data()[1];
        source.consume(2);
        if (count > 0) {
            for (uint32_t i = 0; i < count && column < l.width; ++i) {
                put(rle4 ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
        } else if (value == 0) {
            ++row;
            column = 0;
        } else if (value == 1) {
            return std::nullopt;
        } else if (value == 2) {
            if (!source.need(2)) {
                return ended;
            }
            const uint64_t p = column + source.data()[0], dy = source.data()[1];
            source.consume(2);
            if (dy == 0 && p < l.width) {
                column = p;
            } else {
                row += dy + p / l.width; // width is at least 1 here
                column = p % l.width;
            }
        } else {
            const size_t bytes = rle4 ? (value + 1u) / 2 : value, padded = bytes + (bytes & 1);
            if (!source.need(padded)) {
                return ended;
            }
            const uint8_t* data = source.data();
            for (uint32_t i = 0; i < value && column < l.width; ++i) {
                put(rle4 ? (i % 2 == 0 ? data[i / 2] >> 4 : data[i / 2] & 0x0F) : data[i]);
            }
            source.consume(padded);
        }
    }
    return std::nullopt;
}

// Run-length data gives at most 255 pixels for every 2 bytes; moves, ends of
// line and the end of bitmap leave the pixels they pass opaque black. A small image may be all of that (a blank image is one end of
// bitmap), but the texels that `available` bytes cannot reach may take at
// most kMaxMissingImageBytes, so a file of a few bytes never costs a texture
// of gigabytes.
std::optional<Failure> beyondRunLengthData(const Layout& l, uint64_t available) {
    const uint64_t pixels = uint64_t(l.width) * l.height, reachable = std::min(available / 2, pixels) * 255;
    if (pixels <= reachable || (pixels - reachable) * l.texelBytes <= kMaxMissingImageBytes) {
        return std::nullopt;
    }
    return Failure{Error::NotEnoughData,
                   fmt::format("The {} bytes of run-length encoded pixel data can give at most {} of the {} x {} "
                               "image's {} pixels.",
                               available, reachable, l.width, l.height, pixels)};
}

} // namespace

bool BmpLoader::canLoad(std::istream& stream) {
    uint8_t signature[2];
    return readBytes(stream, signature) && signature[0] == 'B' && signature[1] == 'M';
}

void BmpLoader::load(std::istream& stream, uint32_t flags) {
    stream.clear();
    stream.seekg(0);
    Layout layout;
    std::optional<Failure> failure = readFileHeader(stream, fileHeader);
    if (!failure) {
        failure = readInfoHeader(stream, infoHeader);
    }
    if (!failure) {
        failure = validate(infoHeader, layout);
    }
    if (!failure) {
        failure = readPalette(stream, infoHeader, fileHeader.bfOffBits, layout);
    }
    if (failure) {
        fail(failure->code, std::move(failure->message));
        return;
    }
    layout.format = chooseFormat(layout, infoHeader, (flags & kLoadFlagFourChannels) != 0);
    layout.texelBytes = pixtype::pixelFormatInfo(layout.format).blockByteSize;
    if (fileHeader.bfOffBits != 0) {
        stream.seekg(fileHeader.bfOffBits);
    }
    // Uncompressed data of a complete file is rowBytes × height. A file with
    // less than half of it is refused before anything is allocated; a shorter
    // cut is decoded as far as it goes and then reported.
    const uint64_t available = image_internal::remainingBytes(stream);
    const bool runLength = layout.compression == kBiRle4 || layout.compression == kBiRle8;
    const uint64_t expected = runLength ? 2 : layout.rowBytes * layout.height;
    if (!stream || available < expected / 2 + (runLength ? 1 : 0)) {
        fail(Error::NotEnoughData, truncated(expected, available).message);
        return;
    }
    if (runLength) {
        if (std::optional<Failure> unreachable = beyondRunLengthData(layout, available)) {
            fail(unreachable->code, std::move(unreachable->message));
            return;
        }
    }
    hostimg::TextureParams params;
    params.format = layout.format;
    params.width = layout.width;
    params.height = layout.height;
    params.alignment = 4;
    hostimg::UniqueTexture& texture = addTexture(hostimg::UniqueTexture(params)).texture;
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    if (texture.empty() || surface.size() < uint64_t(layout.width) * layout.height * layout.texelBytes) {
        fail(Error::UnknownError, "Could not create the texture.");
        return;
    }
    failure = runLength ? decodeRunLength(stream, layout, surface) : decodeRows(stream, layout, surface);
    if (failure) {
        fail(failure->code, std::move(failure->message));
    }
}
