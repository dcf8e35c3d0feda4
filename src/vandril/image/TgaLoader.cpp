#include "vandril/image/TgaLoader.h"

#include "vandril/image/internal/StreamBytes.h"

#include "hostimg/FlipVertically.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <istream>
#include <string>

namespace {

using Format = pixtype::Format;
using Header = TargaLoader::Header;

constexpr size_t kHeaderBytes = 18;
constexpr size_t kFooterBytes = 26;
constexpr char kFooterSignature[18] = "TRUEVISION-XFILE."; // the 18th byte is the NUL

bool isMapped(const Header& h) { return h.imageType == 1 || h.imageType == 9; }
bool isGray(const Header& h) { return h.imageType == 3 || h.imageType == 11; }
bool isRunLength(const Header& h) { return h.imageType >= 9; }
bool isValidDepth(uint8_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

Header parseHeader(const uint8_t* b) {
    const auto le16 = [b](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    Header h;
    h.idLength = b[0];
    h.colorMapType = b[1];
    h.imageType = b[2];
    h.colorMapFirstIndex = le16(3);
    h.colorMapLength = le16(5);
    h.colorMapEntrySize = b[7];
    h.xOrigin = le16(8);
    h.yOrigin = le16(10);
    h.width = le16(12);
    h.height = le16(14);
    h.pixelDepth = b[16];
    h.imageDescriptor = b[17];
    return h;
}

// The signature check's verdict on the fields (TGA 2.0 specification, "Header").
bool passesHeaderCheck(const Header& h) {
    if ((h.imageType >= 4 && h.imageType <= 8) || h.imageType >= 12) {
        return false;
    }
    if (h.colorMapType == 1 && !isValidDepth(h.colorMapEntrySize)) {
        return false;
    }
    if (h.width == 0 || h.height == 0) {
        return false;
    }
    if (h.colorMapType == 1 && h.pixelDepth != 8 && h.pixelDepth != 16) {
        return false;
    }
    return isValidDepth(h.pixelDepth);
}

// Each image type stores its own kind of pixel (TGA 2.0, "Image Data"): a
// colour-map index of 8 or 16 bits, a true-colour pixel of 15, 16, 24 or 32
// bits, a grey value of 8 bits with an optional 8-bit alpha. Another depth
// would be read from the wrong bytes; the refusal names it.
std::string depthProblem(const Header& h) {
    const uint8_t d = h.pixelDepth;
    if (isMapped(h) && d != 8 && d != 16) {
        return fmt::format("The colour-mapped tga image has {} bits per pixel; its indices have 8 or 16.", d);
    }
    if (isGray(h) && d != 8 && d != 16) {
        return fmt::format("The grey tga image has {} bits per pixel; grey images have 8 or 16.", d);
    }
    if (!isMapped(h) && !isGray(h) && d != 15 && d != 16 && d != 24 && d != 32) {
        return fmt::format("The true-colour tga image has {} bits per pixel; true-colour images have 15, 16, 24 "
                           "or 32.",
                           d);
    }
    return {};
}

// Why load refuses the header; empty when it can be decoded. Files accepted
// on their footer alone reach load with any header.
std::string headerProblem(const Header& h) {
    if (h.imageType == 0) {
        return {};
    }
    if (!passesHeaderCheck(h)) {
        return "The tga header holds an unsupported image type, size or pixel depth.";
    }
    if (isMapped(h) && h.colorMapType != 1) {
        return "The colour-mapped tga image has no colour map.";
    }
    return depthProblem(h);
}

// Bytes of one stored pixel (an index for mapped images), and of one colour-map entry.
uint32_t storedPixelBytes(const Header& h) { return h.pixelDepth == 15 ? 2 : (h.pixelDepth + 7) / 8; }
uint32_t entryBytes(const Header& h) { return (h.colorMapEntrySize + 7) / 8; }

// 15- and 16-bit pixels are X1R5G5B5 (TGA 2.0, "Image Data"); the top bit is an
// attribute only in 16-bit ones. Gray with 16 bits is gray plus alpha.
uint32_t texelBits(const Header& h) { return isMapped(h) ? h.colorMapEntrySize : h.pixelDepth; }

// Gray is spread over red, green and blue, so that it shows grey as a grey
// PNG, TIFF or JPEG does, not red as an R8 texture would.
Format formatOf(const Header& h) {
    if (isGray(h) && (h.pixelDepth == 15 || h.pixelDepth == 16)) {
        return Format::R8G8B8A8_UNORM;
    }
    if (isGray(h)) {
        return Format::R8G8B8_UNORM;
    }
    switch (texelBits(h)) {
    case 8:
        return Format::R8_UNORM;
    case 15:
    case 16:
        return Format::A1R5G5B5_UNORM_PACK16;
    case 24:
        return Format::B8G8R8_UNORM;
    default:
        return Format::B8G8R8A8_UNORM;
    }
}

// Bits 0-3 of the image descriptor count the attribute (alpha) bits of each
// pixel, or of each colour-map entry of a colour-mapped image.
uint32_t alphaBits(const Header& h) { return h.imageDescriptor & 0x0F; }

// Writes one texel from stored bytes of a true-colour or gray pixel, or a colour-map entry.
void writeTexel(const Header& h, uint32_t bits, const uint8_t* in, uint8_t* out, size_t outBytes) {
    if (isGray(h)) {
        out[0] = out[1] = out[2] = in[0];
        if (bits == 15 || bits == 16) {
            out[3] = in[1];
        }
        return;
    }
    std::memcpy(out, in, outBytes);
    // A 15-bit pixel has no attribute bit, and a 16-bit one whose header
    // declares no alpha bits uses the top bit for nothing: both are opaque.
    if (bits == 15 || (bits == 16 && alphaBits(h) == 0)) {
        out[1] |= 0x80;
    }
}

// Pulls bytes from the stream; counts how many were missing.
struct ByteSource {
    std::istream& stream;
    bool shortRead = false;
    bool read(uint8_t* out, size_t n) {
        stream.read(reinterpret_cast<char*>(out), std::streamsize(n));
        if (size_t(stream.gcount()) != n) {
            shortRead = true;
        }
        return !shortRead;
    }
};

// Expands run-length packets (TGA 2.0, "Image Data", types 9-11) one row
// at a time; a packet may run on into the next row, as some writers let it.
class RunLengthReader {
public:
    RunLengthReader(ByteSource& source, uint32_t b) : source_(source), b_(b) {}

    // Fills `out` with out.size() / b stored pixels; false when the data ends first.
    bool read(std::span<uint8_t> out) {
        const size_t pixels = out.size() / b_;
        size_t written = 0;
        while (written < pixels) {
            if (left_ == 0 && !startPacket()) {
                return false;
            }
            const size_t count = std::min<size_t>(left_, pixels - written);
            uint8_t* at = out.data() + written * b_;
            if (repeat_) {
                for (size_t i = 0; i < count; ++i) {
                    std::memcpy(at + i * b_, value_, b_);
                }
            } else if (!source_.read(at, count * b_)) {
                return false;
            }
            written += count;
            left_ -= count;
        }
        return true;
    }

private:
    bool startPacket() {
        uint8_t packet;
        if (!source_.read(&packet, 1)) {
            return false;
        }
        left_ = (packet & 0x7F) + 1u;
        repeat_ = (packet & 0x80) != 0;
        return !repeat_ || source_.read(value_, b_);
    }

    ByteSource& source_;
    uint32_t b_;
    size_t left_ = 0; // pixels of the current packet not yet written
    bool repeat_ = false;
    uint8_t value_[4] = {};
};

} // namespace

bool TargaLoader::canLoad(std::istream& stream) {
    // Files shorter than the footer are judged by their header alone.
    if (image_internal::remainingBytes(stream) >= kFooterBytes) {
        stream.seekg(-std::streamoff(kFooterBytes), std::ios::end);
        uint8_t bytes[kFooterBytes];
        if (image_internal::readBytes(stream, bytes) && std::memcmp(bytes + 8, kFooterSignature, 18) == 0) {
            std::memcpy(&footer.extensionOffset, bytes, 4);
            std::memcpy(&footer.developerOffset, bytes + 4, 4);
            std::memcpy(footer.signature, bytes + 8, 18);
            hasFooter = true;
            return true;
        }
        stream.clear();
    }
    return readHeader(stream) && passesHeaderCheck(header);
}

bool TargaLoader::readHeader(std::istream& stream) {
    stream.clear();
    stream.seekg(0);
    uint8_t bytes[kHeaderBytes];
    if (!image_internal::readBytes(stream, bytes)) {
        return false;
    }
    header = parseHeader(bytes);
    return true;
}

void TargaLoader::load(std::istream& stream, uint32_t /*flags: the format follows the file*/) {
    if (!readHeader(stream)) {
        fail(Error::CouldNotReadHeader, "Not enough bytes in file for the tga header.");
        return;
    }
    origin = Origin((header.imageDescriptor >> 4) & 3);
    if (std::string problem = headerProblem(header); !problem.empty()) {
        fail(Error::InvalidData, std::move(problem));
        return;
    }
    const uint64_t mapBytes = header.colorMapType == 1 ? uint64_t(header.colorMapLength) * entryBytes(header) : 0;
    if (header.idLength + mapBytes > image_internal::remainingBytes(stream)) {
        fail(Error::NotEnoughData, "The tga file ends within its image ID or colour map.");
        return;
    }
    imageId.resize(header.idLength);
    colorMap.resize(size_t(mapBytes));
    image_internal::readBytes(stream, imageId);
    image_internal::readBytes(stream, colorMap);
    if (header.imageType == 0) {
        return;
    }
    hostimg::TextureParams params;
    params.format = formatOf(header);
    params.width = header.width;
    params.height = header.height;
    params.alignment = 4;
    // A 16-bit extent stays within 65535², but the texture limit is smaller.
    if (!withinLimits(params)) {
        return;
    }
    // Run-length packets hold at most 128 pixels each, so the data of a
    // complete image cannot be shorter than this. A file with less than half
    // of it is refused before anything is allocated; a shorter cut is
    // decoded as far as it goes and then reported.
    const uint64_t pixels = uint64_t(header.width) * header.height;
    const uint64_t b = storedPixelBytes(header);
    const uint64_t leastData = isRunLength(header) ? (pixels + 127) / 128 * (1 + b) : pixels * b;
    const uint64_t available = image_internal::remainingBytes(stream);
    if (available < leastData / 2) {
        fail(Error::NotEnoughData, fmt::format("Expected at least {} bytes of image data, got {}.", leastData, available));
        return;
    }
    decode(stream, addTexture(hostimg::UniqueTexture(params)).texture);
}

void TargaLoader::decode(std::istream& stream, hostimg::UniqueTexture& texture) {
    const hostimg::TextureParams& p = texture.storage() ? texture.storage()->params : hostimg::TextureParams{};
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    const size_t texelBytes = pixtype::pixelFormatInfo(p.format).blockByteSize;
    if (texture.empty() || surface.size() < size_t(p.width) * p.height * texelBytes) {
        fail(Error::UnknownError, "Could not create the texture.");
        return;
    }
    // One stored row at a time, so that memory beyond the texture stays one
    // row; rows the data does not reach are decoded from zero bytes.
    const uint32_t b = storedPixelBytes(header);
    std::vector<uint8_t> stored(size_t(p.width) * b);
    ByteSource source{stream};
    RunLengthReader runs(source, b);
    bool complete = true;

    // Bit 5 of the descriptor says the file holds the top row first, bit 4 that
    // each row runs from right to left (TGA 2.0, "Image Descriptor").
    const bool bottomUp = origin == Origin::BottomLeft || origin == Origin::BottomRight;
    const bool rightToLeft = origin == Origin::BottomRight || origin == Origin::TopRight;
    const uint32_t bits = texelBits(header);
    const uint32_t e = entryBytes(header);
    const size_t entries = isMapped(header) ? colorMap.size() / e : 0;
    for (uint32_t row = 0; row < p.height; ++row) {
        std::fill(stored.begin(), stored.end(), uint8_t(0));
        if (complete) {
            complete = isRunLength(header) ? runs.read(stored) : source.read(stored.data(), stored.size());
        }
        const uint8_t* in = stored.data();
        uint8_t* rowStart = surface.data() + size_t(bottomUp ? p.height - 1 - row : row) * p.width * texelBytes;
        for (uint32_t x = 0; x < p.width; ++x, in += b) {
            uint8_t* out = rowStart + size_t(rightToLeft ? p.width - 1 - x : x) * texelBytes;
            if (!isMapped(header)) {
                writeTexel(header, bits, in, out, texelBytes);
                continue;
            }
            // Stored indices count from colorMapFirstIndex; one outside the
            // map leaves its texel zero.
            const uint32_t index = b == 2 ? uint32_t(in[0] | in[1] << 8) : in[0];
            const uint32_t entry = index - header.colorMapFirstIndex;
            if (index >= header.colorMapFirstIndex && entry < entries) {
                writeTexel(header, bits, colorMap.data() + size_t(entry) * e, out, texelBytes);
            }
        }
    }
    if (!complete) {
        fail(Error::NotEnoughData, "The tga file ends before its image data is complete.");
    }
}
