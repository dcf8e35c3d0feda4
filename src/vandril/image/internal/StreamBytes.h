#pragma once
// Byte-level stream helpers shared by the hand-written readers.

#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <span>

namespace image_internal {

static_assert(std::endian::native == std::endian::little,
              "the readers copy little-endian file words straight into their records");

// Reads exactly out.size() bytes; false when the stream ends first.
inline bool readBytes(std::istream& stream, std::span<uint8_t> out) {
    if (out.empty()) {
        return stream.good();
    }
    stream.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
    return !stream.fail();
}

template <class Record> bool readRecord(std::istream& stream, Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    return readBytes(stream, std::span(reinterpret_cast<uint8_t*>(&record), sizeof(Record)));
}

// The bytes from the current position to the end; 0 when the stream cannot
// tell. The position is restored.
inline uint64_t remainingBytes(std::istream& stream) {
    const std::streampos here = stream.tellg();
    if (here == std::streampos(-1)) {
        return 0;
    }
    stream.seekg(0, std::ios::end);
    const std::streampos end = stream.tellg();
    stream.seekg(here);
    return end == std::streampos(-1) || end < here ? 0 : uint64_t(end - here);
}

inline uint32_t readLe32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

} // namespace image_internal
