#pragma once
// Helpers for the file-format reader tests: committed fixtures under
// data/image/, running one reader over bytes the way the registry does, and
// the truncation loop every reader must pass.

#include "vandril/image/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace reader_test {

inline std::filesystem::path dataDir() {
    return std::filesystem::path(__FILE__).parent_path() / "data" / "image";
}

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs canLoad then load on a stream over a copy of `bytes`; null when canLoad refuses.
template <class Reader>
std::unique_ptr<Reader> load(std::span<const uint8_t> bytes, uint32_t flags = 0, std::wstring path = L"test") {
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    auto reader = std::make_unique<Reader>();
    reader->path = std::move(path);
    if (!reader->canLoad(stream)) {
        return nullptr;
    }
    reader->load(stream, flags);
    return reader;
}

// The bytes of the first texture's only surface; empty when there is none.
inline std::vector<uint8_t> surfaceBytes(const ImageLoader& reader) {
    if (reader.textures.empty() || reader.textures[0].texture.empty()) {
        return {};
    }
    const auto s = reader.textures[0].texture.surfaceData<uint8_t>(0, 0, 0);
    return {s.begin(), s.end()};
}

inline pixtype::Format formatOf(const ImageLoader& reader) {
    return reader.textures.empty() || reader.textures[0].texture.empty()
               ? pixtype::Format::UNDEFINED
               : reader.textures[0].texture.storage()->params.format;
}

// Every proper prefix of `bytes` must be refused by canLoad or end in status
// Failed; each prefix is copied into its own allocation so that AddressSanitizer
// sees any read past its end. `step` thins the loop for large files.
template <class Reader> void expectEveryPrefixFails(std::span<const uint8_t> bytes, size_t step = 1) {
    for (size_t size = 0; size < bytes.size(); size += step) {
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        const auto reader = load<Reader>(prefix);
        if (reader) {
            EXPECT_EQ(reader->status, ImageLoader::Status::Failed) << "prefix of " << size << " bytes";
        }
    }
    const auto whole = load<Reader>(bytes);
    ASSERT_TRUE(whole);
    EXPECT_NE(whole->status, ImageLoader::Status::Failed) << whole->message;
}

} // namespace reader_test
