#include "vandril/image/ExrFileWalk.h"

#include "vandril/image/internal/StreamBytes.h"

#include "hostimg/TextureLayout.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// The layout walked here is the one the OpenEXR file-layout document
// describes: magic number and version field, one header (a list of
// attributes ended by an empty name) or, in a multi-part file, headers ended
// by an empty header, then one offset table per part, then the chunks.
namespace {

using Error = ImageLoader::Error;

constexpr uint32_t kExrMagic = 20000630;
constexpr uint32_t kTiledFlag = 0x200; // single-part tiled file
constexpr uint32_t kDeepFlag = 0x800;  // "non-image" data: deep scan lines or tiles
constexpr uint32_t kMultiPartFlag = 0x1000;
constexpr size_t kMaxNameBytes = 256; // 255 characters with long names, and the terminator

// A verdict of the walk: go on, stop without one (the library takes over),
// or refuse the file.
enum class Step { Next, Stop, Refuse };

// What the walk needs of one part's header.
struct PartHeader {
    bool hasDataWindow = false;
    int32_t window[4] = {}; // xMin, yMin, xMax, yMax
    bool hasCompression = false;
    uint8_t compression = 0;
    bool hasTiles = false;
    uint32_t tileWidth = 0, tileHeight = 0;
    uint8_t tileMode = 0; // level mode in the low nibble, rounding mode in the high one
    bool hasChunkCount = false;
    int32_t chunkCount = 0;
    std::string type; // "scanlineimage", "tiledimage", "deepscanline", "deeptile"
};

// Sequential reads of little-endian values that know the file's size.
class Walker {
public:
    Walker(std::istream& stream, uint64_t fileSize) : stream_(stream), fileSize_(fileSize) {}

    uint64_t position() const { return position_; }
    uint64_t remaining() const { return fileSize_ - position_; }
    uint64_t fileSize() const { return fileSize_; }

    bool read(void* out, size_t n) {
        if (n > remaining()) {
            return false;
        }
        stream_.read(static_cast<char*>(out), std::streamsize(n));
        if (stream_.fail()) {
            return false;
        }
        position_ += n;
        return true;
    }
    template <class T> bool read(T& value) { return read(&value, sizeof(T)); }

    bool seek(uint64_t to) {
        if (to > fileSize_) {
            return false;
        }
        stream_.clear();
        stream_.seekg(std::streamoff(to));
        position_ = to;
        return !stream_.fail();
    }
    bool skip(uint64_t n) { return seek(position_ + n); }

    // A name ended by a zero byte: Next with the name, Refuse when the file
    // ends first, Stop when it is longer than any valid name.
    Step readName(std::string& name) {
        name.clear();
        for (size_t i = 0; i < kMaxNameBytes; ++i) {
            char c;
            if (!read(c)) {
                return Step::Refuse;
            }
            if (c == '\0') {
                return Step::Next;
            }
            name.push_back(c);
        }
        return Step::Stop;
    }

private:
    std::istream& stream_;
    uint64_t fileSize_;
    uint64_t position_ = 0;
};

std::optional<ImageCheckFailure> truncated(std::string message) {
    return ImageCheckFailure{Error::NotEnoughData, std::move(message)};
}

std::string declared(const std::string& what, int64_t bytes, uint64_t remaining) {
    return fmt::format("{} declares {} bytes, but only {} remain in the file.", what, bytes, remaining);
}

std::optional<ImageCheckFailure> unlike(const std::string& name, const std::string& type, uint32_t size) {
    return ImageCheckFailure{Error::InvalidData,
                             fmt::format("Attribute \"{}\" of type \"{}\" holds {} bytes, which do not match "
                                         "its value.",
                                         name, type, size)};
}

// The bytes of the attribute types whose values have one size; the library
// reads those by their type, not by the size the attribute declares.
uint32_t fixedSize(const std::string& type) {
    struct Fixed {
        const char* type;
        uint32_t bytes;
    };
    static constexpr Fixed kFixed[] = {
        {"box2i", 16},      {"box2f", 16},   {"chromaticities", 32},
        {"compression", 1}, {"double", 8},   {"envmap", 1},
        {"float", 4},       {"int", 4},      {"keycode", 28},
        {"lineOrder", 1},   {"m33f", 36},    {"m33d", 72},
        {"m44f", 64},       {"m44d", 128},   {"rational", 8},
        {"tiledesc", 9},    {"timecode", 8}, {"v2i", 8},
        {"v2f", 8},         {"v2d", 16},     {"v3i", 12},
        {"v3f", 12},        {"v3d", 24},     {"deepImageState", 1},
    };
    for (const Fixed& f : kFixed) {
        if (type == f.type) {
            return f.bytes;
        }
    }
    return 0;
}

// A channel list: a name and 16 bytes per channel, ended by an empty name,
// read by the library up to that empty name.
bool channelListFills(Walker& in, uint64_t end) {
    std::string channel;
    while (in.position() < end) {
        if (in.readName(channel) != Step::Next || in.position() > end) {
            return false;
        }
        if (channel.empty()) {
            return in.position() == end;
        }
        if (end - in.position() < 16) {
            return false;
        }
        in.skip(16);
    }
    return false;
}

// Walks one attribute's value of `size` bytes, which the file holds, the way
// the library reads its type, and leaves the walker after it. Refuses values
// that size an allocation beyond the attribute (a preview image's width ×
// height × 4 bytes, a string of a string vector) with NotEnoughData, and
// values whose layout does not end where the attribute does with InvalidData:
// the library would go on reading the header from another place than the walk.
std::optional<ImageCheckFailure> walkValue(Walker& in, const std::string& name, const std::string& type,
                                           uint32_t size) {
    const uint64_t end = in.position() + size;
    if (const uint32_t fixed = fixedSize(type)) {
        if (size != fixed) {
            return unlike(name, type, size);
        }
        in.seek(end);
        return std::nullopt;
    }
    if (type == "chlist") {
        return channelListFills(in, end) ? std::nullopt : unlike(name, type, size);
    }
    if (type == "preview") {
        uint32_t width = 0, height = 0;
        if (size < 8 || !in.read(width) || !in.read(height)) {
            return unlike(name, type, size);
        }
        const uint64_t pixels = uint64_t(width) * height * 4; // both 32-bit: no overflow
        if (pixels > size - 8) {
            return truncated(
                declared(fmt::format("Preview image of attribute \"{}\"", name), int64_t(pixels), size - 8));
        }
        if (pixels != size - 8) {
            return unlike(name, type, size);
        }
        in.seek(end);
        return std::nullopt;
    }
    if (type == "stringvector") {
        // Strings are read while the bytes read so far are fewer than the size.
        while (in.position() < end) {
            int32_t length = 0;
            if (end - in.position() < 4 || !in.read(length)) {
                return unlike(name, type, size);
            }
            if (length < 0 || uint64_t(length) > end - in.position()) {
                return truncated(
                    declared(fmt::format("A string of attribute \"{}\"", name), length, end - in.position()));
            }
            in.skip(uint32_t(length));
        }
        return std::nullopt;
    }
    if (type == "floatvector" && size % 4 != 0) {
        return unlike(name, type, size);
    }
    in.seek(end); // strings and every other type: read as `size` bytes
    return std::nullopt;
}

// Reads the value of an attribute the walk needs; the size was checked.
void readKnownValue(Walker& in, const std::string& name, const std::string& type, uint32_t size,
                    PartHeader& part) {
    const uint64_t end = in.position() + size;
    if (name == "dataWindow" && type == "box2i" && size == 16) {
        part.hasDataWindow = in.read(part.window);
    } else if (name == "compression" && type == "compression" && size == 1) {
        part.hasCompression = in.read(part.compression);
    } else if (name == "tiles" && type == "tiledesc" && size == 9) {
        part.hasTiles = in.read(part.tileWidth) && in.read(part.tileHeight) && in.read(part.tileMode);
    } else if (name == "chunkCount" && type == "int" && size == 4) {
        part.hasChunkCount = in.read(part.chunkCount);
    } else if (name == "type" && type == "string") {
        part.type.resize(size);
        in.read(part.type.data(), size);
    }
    in.seek(end);
}

bool isKnown(const std::string& name) {
    return name == "dataWindow" || name == "compression" || name == "tiles" || name == "chunkCount" ||
           name == "type";
}

// One header's attributes up to the empty name that ends it.
Step walkHeader(Walker& in, PartHeader& part, std::optional<ImageCheckFailure>& failure) {
    std::string name, type;
    for (;;) {
        const uint64_t start = in.position();
        Step step = in.readName(name);
        if (step == Step::Next && name.empty()) {
            return Step::Next;
        }
        if (step == Step::Next) {
            step = in.readName(type);
        }
        int32_t size = 0;
        if (step == Step::Next && !in.read(size)) {
            step = Step::Refuse;
        }
        if (step == Step::Refuse) {
            failure = truncated(
                fmt::format("The header attribute at offset {} runs past the end of the file.", start));
            return step;
        }
        if (step == Step::Stop) {
            return step;
        }
        if (size < 0 || uint64_t(size) > in.remaining()) {
            failure = truncated(
                declared(fmt::format("Attribute \"{}\" of type \"{}\"", name, type), size, in.remaining()));
            return Step::Refuse;
        }
        const uint64_t valueStart = in.position();
        if ((failure = walkValue(in, name, type, uint32_t(size)))) {
            return Step::Refuse;
        }
        if (isKnown(name)) {
            in.seek(valueStart);
            readKnownValue(in, name, type, uint32_t(size), part);
        }
    }
}

// Scan lines per chunk for each compression (0 none ... 9 DWAB); 0 for a
// compression this walk does not know.
uint32_t linesPerChunk(uint8_t compression) {
    constexpr uint32_t kLines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression < std::size(kLines) ? kLines[compression] : 0;
}

uint32_t floorLog2(uint64_t x) {
    uint32_t n = 0;
    while (x > 1) {
        x >>= 1;
        ++n;
    }
    return n;
}

uint32_t ceilLog2(uint64_t x) {
    return floorLog2(x) + ((x & (x - 1)) != 0 ? 1 : 0);
}

// The extent of a level: halved `level` times, rounded down or up, at least 1.
uint32_t levelExtent(uint32_t size, uint32_t level, bool roundUp) {
    // level <= 32: shifts of 64-bit values
    const uint64_t extent = (uint64_t(size) + (roundUp ? (uint64_t(1) << level) - 1 : 0)) >> level;
    return uint32_t(std::max<uint64_t>(extent, 1));
}

// More chunks than any file holds offsets for; counts that would overflow become this.
constexpr uint64_t kTooManyChunks = UINT64_MAX / 8;

// Chunks of one part as the library counts them, or nothing when the header
// lacks what the count needs.
std::optional<uint64_t> chunksOf(const PartHeader& part, bool tiled, bool multiPart) {
    if (multiPart && part.hasChunkCount) {
        return part.chunkCount < 0 ? std::nullopt : std::optional<uint64_t>(uint64_t(part.chunkCount));
    }
    if (!part.hasDataWindow || part.window[2] < part.window[0] || part.window[3] < part.window[1]) {
        return std::nullopt;
    }
    const uint64_t width64 = uint64_t(int64_t(part.window[2]) - part.window[0] + 1);
    const uint64_t height64 = uint64_t(int64_t(part.window[3]) - part.window[1] + 1);
    if (width64 > UINT32_MAX || height64 > UINT32_MAX) {
        return std::nullopt; // the whole 32-bit range: the library refuses it by its size limit
    }
    const uint32_t width = uint32_t(width64), height = uint32_t(height64);
    if (!tiled) {
        const uint32_t lines = part.hasCompression ? linesPerChunk(part.compression) : 1;
        return lines == 0 ? std::nullopt : std::optional<uint64_t>(hostimg::blocksAlong(height, lines));
    }
    const uint32_t levelMode = part.tileMode & 0xF, rounding = part.tileMode >> 4;
    if (!part.hasTiles || part.tileWidth == 0 || part.tileHeight == 0 || levelMode > 2 || rounding > 1) {
        return std::nullopt;
    }
    const bool up = rounding == 1;
    const auto levels = [up](uint64_t x) { return (up ? ceilLog2(x) : floorLog2(x)) + 1; };
    uint64_t tiles = 0;
    if (levelMode != 2) { // one level, or mip levels down to 1x1
        const uint32_t count = levelMode == 0 ? 1 : levels(std::max(width, height));
        for (uint32_t level = 0; level < count; ++level) {
            const uint64_t across = hostimg::blocksAlong(levelExtent(width, level, up), part.tileWidth);
            const uint64_t down = hostimg::blocksAlong(levelExtent(height, level, up), part.tileHeight);
            uint64_t product;
            if (__builtin_mul_overflow(across, down, &product) ||
                __builtin_add_overflow(tiles, product, &tiles)) {
                return kTooManyChunks;
            }
        }
        return tiles;
    }
    // Ripmap levels: every pair of a width level and a height level.
    uint64_t across = 0, down = 0;
    for (uint32_t level = 0; level < levels(width); ++level) {
        across += hostimg::blocksAlong(levelExtent(width, level, up), part.tileWidth);
    }
    for (uint32_t level = 0; level < levels(height); ++level) {
        down += hostimg::blocksAlong(levelExtent(height, level, up), part.tileHeight);
    }
    return __builtin_mul_overflow(across, down, &tiles) ? kTooManyChunks : tiles;
}

struct PartKind {
    bool tiled;
    bool deep;
};

// Multi-part files name each part's kind in its "type" attribute; a
// single-part file has the version field's flags, and a deep one its type.
PartKind kindOf(const PartHeader& part, uint32_t version) {
    const bool multiPart = (version & kMultiPartFlag) != 0;
    const bool deep = part.type.starts_with("deep") || (!multiPart && (version & kDeepFlag) != 0);
    const bool tiled = part.type == "tiledimage" || part.type == "deeptile" || (version & kTiledFlag) != 0;
    return {tiled, deep};
}

// The bytes before a chunk's data and where its size fields are.
struct ChunkShape {
    uint32_t headerBytes; // part number, coordinates and sizes
    bool deep;            // sizes are three 64-bit values: table, packed data, unpacked data
};

ChunkShape chunkShape(bool tiled, bool deep, bool multiPart) {
    const uint32_t part = multiPart ? 4 : 0;
    const uint32_t coordinates = tiled ? 16 : 4;
    return {part + coordinates + (deep ? 24 : 4), deep};
}

// Checks the chunk an offset table entry points at: its header and the data
// it declares must lie inside the file.
std::optional<ImageCheckFailure> checkChunk(Walker& in, uint64_t offset, uint64_t tablesEnd, ChunkShape shape,
                                            size_t part, uint64_t index) {
    if (offset < tablesEnd) {
        return std::nullopt; // an unwritten entry: the library rebuilds the table from the chunks
    }
    if (offset > in.fileSize() || in.fileSize() - offset < shape.headerBytes) {
        return truncated(
            fmt::format("The offset table of part {} declares chunk {} at offset {}, but the file "
                        "holds {} bytes.",
                        part, index, offset, in.fileSize()));
    }
    in.seek(offset + shape.headerBytes - (shape.deep ? 24 : 4));
    uint64_t dataBytes = 0;
    if (shape.deep) {
        uint64_t sizes[3] = {};
        in.read(sizes);
        if (__builtin_add_overflow(sizes[0], sizes[1], &dataBytes)) {
            dataBytes = UINT64_MAX;
        }
    } else {
        int32_t size = 0;
        in.read(size);
        dataBytes = size < 0 ? UINT64_MAX : uint64_t(size);
    }
    if (dataBytes > in.remaining()) {
        return truncated(fmt::format(
            "Chunk {} of part {} at offset {} declares {} bytes, but only {} remain in "
            "the file.",
            index, part, offset, dataBytes == UINT64_MAX ? -1 : int64_t(dataBytes), in.remaining()));
    }
    return std::nullopt;
}

// The chunks of each part that follow one another from the end of the
// offset tables to the end of the file, each with its header and declared
// data inside the file, as the library finds them when it rebuilds a table
// whose entries were never written. A multi-part chunk names its part first.
std::vector<uint64_t> chunksInSequence(Walker& in, uint64_t tablesEnd, const std::vector<ChunkShape>& shapes,
                                       bool multiPart) {
    std::vector<uint64_t> count(shapes.size());
    uint64_t at = tablesEnd;
    while (at < in.fileSize()) {
        size_t part = 0;
        if (multiPart) {
            int32_t number = -1;
            if (!in.seek(at) || !in.read(number) || number < 0 || size_t(number) >= shapes.size()) {
                break;
            }
            part = size_t(number);
        }
        const ChunkShape shape = shapes[part];
        if (in.fileSize() - at < shape.headerBytes || !in.seek(at + shape.headerBytes - (shape.deep ? 24 : 4))) {
            break;
        }
        uint64_t dataBytes = 0;
        if (shape.deep) {
            uint64_t sizes[3] = {};
            if (!in.read(sizes) || __builtin_add_overflow(sizes[0], sizes[1], &dataBytes)) {
                break;
            }
        } else {
            int32_t size = -1;
            if (!in.read(size) || size < 0) {
                break;
            }
            dataBytes = uint64_t(size);
        }
        if (dataBytes > in.remaining()) {
            break;
        }
        at = in.position() + dataBytes;
        ++count[part];
    }
    return count;
}

// A data window wider or taller than the texture readers read. The library
// refuses it too (it is given the same limit), but in words that do not say
// whose limit it is.
std::optional<ImageCheckFailure> windowOverLimit(const PartHeader& part) {
    if (!part.hasDataWindow || part.window[2] < part.window[0] || part.window[3] < part.window[1]) {
        return std::nullopt;
    }
    const int64_t width = int64_t(part.window[2]) - part.window[0] + 1;
    const int64_t height = int64_t(part.window[3]) - part.window[1] + 1;
    for (const auto& [side, value] : {std::pair{"width", width}, std::pair{"height", height}}) {
        if (value > int64_t(kMaxImageExtent)) {
            return ImageCheckFailure{ImageLoader::Error::DimensionsExceedLimits,
                                     overLimitMessage(fmt::format("Image {} of {} pixels", side, value),
                                                      fmt::format("{} of {} pixels", side, kMaxImageExtent))};
        }
    }
    return std::nullopt;
}

std::optional<ExrFileFault> walk(Walker& in) {
    uint32_t magic = 0, version = 0;
    if (!in.read(magic) || !in.read(version) || magic != kExrMagic) {
        return std::nullopt; // not for this walk: the library says what is wrong
    }
    const bool multiPart = (version & kMultiPartFlag) != 0;
    std::vector<PartHeader> parts;
    std::optional<ImageCheckFailure> failure;
    const auto everyPart = [](std::optional<ImageCheckFailure> failure) -> std::optional<ExrFileFault> {
        if (!failure) {
            return std::nullopt;
        }
        return ExrFileFault{0, std::move(*failure)};
    };
    do {
        if (multiPart) {
            char first = 0;
            if (!in.read(first)) {
                return everyPart(truncated("The list of part headers runs past the end of the file."));
            }
            if (first == '\0' && !parts.empty()) {
                break; // the empty header that ends the list
            }
            in.seek(in.position() - 1);
        }
        const Step step = walkHeader(in, parts.emplace_back(), failure);
        if (step != Step::Next) {
            return everyPart(std::move(failure));
        }
    } while (multiPart);
    for (const PartHeader& part : parts) {
        if ((failure = windowOverLimit(part))) {
            return everyPart(std::move(failure));
        }
    }

    // Every part's offset table follows the headers, one after another.
    std::vector<uint64_t> counts;
    uint64_t entries = 0;
    for (const PartHeader& part : parts) {
        const std::optional<uint64_t> chunks = chunksOf(part, kindOf(part, version).tiled, multiPart);
        if (!chunks) {
            return std::nullopt;
        }
        if (*chunks > in.remaining() / 8 - std::min(in.remaining() / 8, entries)) {
            return everyPart(truncated(declared(fmt::format("The offset table of part {}", counts.size()),
                                                int64_t(std::min<uint64_t>(*chunks, INT64_MAX / 8) * 8),
                                                in.remaining() - entries * 8)));
        }
        counts.push_back(*chunks);
        entries += *chunks;
    }
    // At most the file's own size: the tables were checked against it.
    std::vector<uint64_t> offsets(entries);
    if (!in.read(offsets.data(), entries * sizeof(uint64_t))) {
        return everyPart(truncated("The offset tables run past the end of the file."));
    }
    const uint64_t tablesEnd = in.position();
    std::vector<ChunkShape> shapes;
    for (const PartHeader& part : parts) {
        const PartKind kind = kindOf(part, version);
        shapes.push_back(chunkShape(kind.tiled, kind.deep, multiPart));
    }
    uint64_t next = 0;
    std::vector<uint64_t> unwritten(parts.size());
    std::vector<std::string> firstUnwritten(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) {
        for (uint64_t i = 0; i < counts[p]; ++i, ++next) {
            if (offsets[next] < tablesEnd && unwritten[p]++ == 0) {
                firstUnwritten[p] = fmt::format("The offset table of part {} declares chunk {} at offset {}, "
                                                "before the end of the offset tables at {}",
                                                p, i, offsets[next], tablesEnd);
            }
            if ((failure = checkChunk(in, offsets[next], tablesEnd, shapes[p], p, i))) {
                return ExrFileFault{p, std::move(*failure)};
            }
        }
    }
    // Entries never written (an unfinished file) make the library rebuild
    // the tables from the chunks that follow them; it allocates for a part's
    // image before it finds that a chunk is missing. The file must hold a
    // chunk of the part for every such entry.
    if (std::ranges::any_of(unwritten, [](uint64_t n) { return n > 0; })) {
        const std::vector<uint64_t> found = chunksInSequence(in, tablesEnd, shapes, multiPart);
        for (size_t p = 0; p < parts.size(); ++p) {
            if (found[p] < unwritten[p]) {
                return ExrFileFault{p, *truncated(fmt::format("{}; {} entries of the part are unwritten, but only {} "
                                                              "of its chunks follow the tables.",
                                                              firstUnwritten[p], unwritten[p], found[p]))};
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ExrFileFault> walkExrFile(std::istream& stream) {
    stream.clear();
    stream.seekg(0);
    const uint64_t fileSize = image_internal::remainingBytes(stream);
    Walker in(stream, fileSize);
    std::optional<ExrFileFault> fault = walk(in);
    stream.clear();
    stream.seekg(0);
    return fault;
}
