#include "vandril/image/internal/TiffDirectoryCheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <istream>
#include <optional>
#include <vector>

namespace image_internal {
namespace {

constexpr uint64_t kMaxEntries = 4096;

// The bytes of one value of each field type (TIFF 6.0 section 2 and the
// BigTIFF types 16 to 18); 0 for types the format does not define.
uint64_t typeBytes(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: // BYTE, ASCII, SBYTE, UNDEFINED
        return 1;
    case 3: case 8: // SHORT, SSHORT
        return 2;
    case 4: case 9: case 11: case 13: // LONG, SLONG, FLOAT, IFD
        return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: // RATIONAL, SRATIONAL, DOUBLE, LONG8, SLONG8, IFD8
        return 8;
    default:
        return 0;
    }
}

// The names of the tags whose values the library must read to open a file.
const char* tagName(uint16_t tag) {
    switch (tag) {
    case 256: return "ImageWidth";
    case 257: return "ImageLength";
    case 258: return "BitsPerSample";
    case 259: return "Compression";
    case 262: return "PhotometricInterpretation";
    case 273: return "StripOffsets";
    case 277: return "SamplesPerPixel";
    case 278: return "RowsPerStrip";
    case 279: return "StripByteCounts";
    case 284: return "PlanarConfiguration";
    case 320: return "ColorMap";
    case 322: return "TileWidth";
    case 323: return "TileLength";
    case 324: return "TileOffsets";
    case 325: return "TileByteCounts";
    case 338: return "ExtraSamples";
    case 339: return "SampleFormat";
    case 530: return "YCbCrSubSampling";
    default: return nullptr;
    }
}

class Bytes {
public:
    Bytes(std::istream& stream, bool little) : stream_(stream), little_(little) {}

    // Reads `n` bytes at `offset`; false when the stream ends first.
    bool at(uint64_t offset, size_t n, std::vector<uint8_t>& out) {
        out.assign(n, 0);
        stream_.clear();
        stream_.seekg(std::streamoff(offset));
        stream_.read(reinterpret_cast<char*>(out.data()), std::streamsize(n));
        return stream_.gcount() == std::streamsize(n);
    }
    uint64_t word(const uint8_t* p, size_t n) const {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            v |= uint64_t(p[i]) << (8 * (little_ ? i : n - 1 - i));
        }
        return v;
    }

private:
    std::istream& stream_;
    bool little_;
};

struct Entry {
    uint16_t tag = 0, type = 0;
    uint64_t count = 0;
    const uint8_t* value = nullptr; // the value field: the values, or their offset
};

} // namespace

TiffDirectoryProblem tiffDirectoryProblem(std::istream& stream, uint64_t fileSize, std::string_view libraryError) {
    TiffDirectoryProblem none;
    std::vector<uint8_t> header;
    Bytes(stream, true).at(0, 16, header); // as much of it as the file holds
    stream.clear();
    if (fileSize < 8 || (header[0] != 'I' && header[0] != 'M')) {
        return none;
    }
    const bool little = header[0] == 'I';
    Bytes file(stream, little);
    const bool big = file.word(&header[2], 2) == 43;
    const size_t offsetBytes = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    if (big && fileSize < 16) {
        return none;
    }
    const uint64_t first = file.word(&header[big ? 8 : 4], offsetBytes);
    if (first != 0 && (first > fileSize || countBytes > fileSize - first)) {
        return {TiffDirectoryFault::DirectoryPastTheEnd,
                fmt::format("The file holds {} bytes, but its first directory lies at byte {}: the file is cut short "
                            "or its header is damaged.",
                            fileSize, first)};
    }
    std::vector<uint8_t> bytes;
    if (first == 0 || !file.at(first, countBytes, bytes)) {
        stream.clear();
        return none;
    }
    const uint64_t count = file.word(bytes.data(), countBytes);
    if (count == 0 || count > kMaxEntries || count * entryBytes > fileSize - first - countBytes) {
        stream.clear();
        return none;
    }
    std::vector<uint8_t> table;
    const bool read = file.at(first + countBytes, size_t(count * entryBytes), table);
    stream.clear();
    if (!read) {
        return none;
    }
    std::optional<uint64_t> width, height;
    std::optional<std::string> pastTheEnd;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = table.data() + i * entryBytes;
        const Entry entry{uint16_t(file.word(e, 2)), uint16_t(file.word(e + 2, 2)), file.word(e + 4, big ? 8 : 4),
                          e + (big ? 12 : 8)};
        const uint64_t size = typeBytes(entry.type);
        if (size == 0) {
            continue;
        }
        if ((entry.tag == 256 || entry.tag == 257) && entry.count == 1 && (entry.type == 3 || entry.type == 4)) {
            (entry.tag == 256 ? width : height) = file.word(entry.value, size_t(size));
        }
        if (entry.count > (uint64_t(-1) / size) || entry.count * size <= offsetBytes) {
            continue;
        }
        const uint64_t total = entry.count * size, at = file.word(entry.value, offsetBytes);
        if (at <= fileSize && total <= fileSize - at) {
            continue;
        }
        const char* name = tagName(entry.tag);
        // The library names the tag it failed on; another one past the end
        // it may have ignored (an optional tag, with a warning).
        const bool named = name != nullptr && libraryError.find(fmt::format("\"{}\"", name)) != std::string_view::npos;
        if (!pastTheEnd || named) {
            pastTheEnd = fmt::format("The values of tag {}{} lie past the end of the file: {} bytes at byte {} of a "
                                     "file of {} bytes.",
                                     entry.tag, name ? fmt::format(" ({})", name) : std::string(), total, at,
                                     fileSize);
            if (named) {
                break;
            }
        }
    }
    if ((width && *width == 0) || (height && *height == 0)) {
        return {TiffDirectoryFault::EmptyImage,
                fmt::format("Image size of {} x {} pixels is empty.", width.value_or(0), height.value_or(0))};
    }
    if (pastTheEnd) {
        return {TiffDirectoryFault::ValuesPastTheEnd, std::move(*pastTheEnd)};
    }
    return none;
}

} // namespace image_internal
