#pragma once
// Byte helpers for the image reader tests: building files in memory, and
// tables of files a reader must reject.

#include "ImageReaderFixtures.h"
#include "vandril/image/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace image_test {

inline void appendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template <class Record> void appendRecord(std::vector<uint8_t>& out, const Record& record) {
    appendBytes(out, &record, sizeof(Record));
}

inline void appendU32(std::vector<uint8_t>& out, uint32_t value) { appendRecord(out, value); }

constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// One rejection case of a reader: a file with one thing changed, and the
// code, message and number of textures the reader must report for it.
struct Rejection {
    const char* name;
    std::function<std::vector<uint8_t>()> makeFile;
    ImageLoader::Error error;
    std::string message;
    size_t textureCount = 0;
};

template <class Reader> void expectRejection(const Rejection& r) {
    const auto loader = reader_test::load<Reader>(r.makeFile());
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(loader->error, r.error);
    EXPECT_EQ(loader->message, r.message);
    EXPECT_EQ(loader->textures.size(), r.textureCount);
}

inline std::vector<uint8_t> pattern(size_t size, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = uint8_t(seed + i * 7);
    }
    return bytes;
}

} // namespace image_test
