#pragma once
// Helpers for the file-format reader tests: committed fixtures under
// data/image/, running one reader over bytes the way the registry does, and
// the truncation loop every reader must pass.

#include "vandril/image/ImageLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// Reads `bytes` and checks that the reader succeeds with a first texture of
// `format` whose surface begins with `texels` (a reader may keep more, such
// as row padding). `surface`, when given, receives the whole surface.
template <class Reader>
void expectDecodes(std::span<const uint8_t> bytes, uint32_t flags, pixtype::Format format,
                   const std::vector<uint8_t>& texels, std::vector<uint8_t>* surface = nullptr) {
    const auto reader = load<Reader>(bytes, flags);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    ASSERT_EQ(formatOf(*reader), format);
    const std::vector<uint8_t> got = surfaceBytes(*reader);
    ASSERT_GE(got.size(), texels.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + std::ptrdiff_t(texels.size())), texels);
    if (surface != nullptr) {
        *surface = got;
    }
}

// The first texture as 8-bit RGBA, for comparison with another decoder's dump;
// 5- and 6-bit channels are widened by bit replication. Empty for formats
// the readers do not produce.
inline std::vector<uint8_t> asRgba8(const ImageLoader& reader) {
    using F = pixtype::Format;
    const std::vector<uint8_t> in = surfaceBytes(reader);
    if (in.empty()) {
        return {};
    }
    const hostimg::TextureParams& p = reader.textures[0].texture.storage()->params;
    const size_t pixels = size_t(p.width) * p.height;
    std::vector<uint8_t> out;
    out.reserve(pixels * 4);
    const auto widen = [](uint32_t v, int bits) { return uint8_t((v << (8 - bits)) | (v >> (2 * bits - 8))); };
    for (size_t i = 0; i < pixels; ++i) {
        switch (p.format) {
        case F::R8G8B8_UNORM:
        case F::R8G8B8_SRGB:
            out.insert(out.end(), {in[3 * i], in[3 * i + 1], in[3 * i + 2], 255});
            break;
        case F::R8G8B8A8_UNORM:
        case F::R8G8B8A8_SRGB:
            out.insert(out.end(), in.begin() + std::ptrdiff_t(4 * i), in.begin() + std::ptrdiff_t(4 * i + 4));
            break;
        case F::B8G8R8_UNORM:
            out.insert(out.end(), {in[3 * i + 2], in[3 * i + 1], in[3 * i], 255});
            break;
        case F::B8G8R8A8_UNORM:
            out.insert(out.end(), {in[4 * i + 2], in[4 * i + 1], in[4 * i], in[4 * i + 3]});
            break;
        case F::R8_UNORM:
            out.insert(out.end(), {in[i], in[i], in[i], 255});
            break;
        case F::R5G6B5_UNORM_PACK16: {
            const uint32_t w = uint32_t(in[2 * i] | in[2 * i + 1] << 8);
            out.insert(out.end(), {widen(w >> 11, 5), widen((w >> 5) & 63, 6), widen(w & 31, 5), 255});
            break;
        }
        case F::A1R5G5B5_UNORM_PACK16: {
            const uint32_t w = uint32_t(in[2 * i] | in[2 * i + 1] << 8);
            out.insert(out.end(), {widen((w >> 10) & 31, 5), widen((w >> 5) & 31, 5), widen(w & 31, 5),
                                   uint8_t(w & 0x8000 ? 255 : 0)});
            break;
        }
        default:
            return {};
        }
    }
    return out;
}

// Compares a reader's first texture with the RGBA dump that ImageMagick wrote
// beside the fixture (`<file>.rgba`); channels may differ by `tolerance`.
// `dumpInFileOrder`: the dump lists rows as the file stores them, bottom first.
template <class Reader>
void expectMatchesRgbaDump(const std::filesystem::path& file, int tolerance = 0, bool dumpInFileOrder = false) {
    const auto reader = load<Reader>(fileBytes(file));
    ASSERT_TRUE(reader) << file;
    ASSERT_NE(reader->status, ImageLoader::Status::Failed) << file << ": " << reader->message;
    const std::vector<uint8_t> got = asRgba8(*reader);
    std::vector<uint8_t> expected = fileBytes(file.string() + ".rgba");
    ASSERT_EQ(got.size(), expected.size()) << file;
    if (dumpInFileOrder) {
        const size_t rowBytes = size_t(reader->textures[0].texture.storage()->params.width) * 4;
        for (size_t top = 0, bottom = expected.size() - rowBytes; top < bottom; top += rowBytes, bottom -= rowBytes) {
            std::swap_ranges(expected.begin() + std::ptrdiff_t(top), expected.begin() + std::ptrdiff_t(top + rowBytes),
                             expected.begin() + std::ptrdiff_t(bottom));
        }
    }
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_LE(std::abs(int(got[i]) - int(expected[i])), tolerance)
            << file << ": pixel " << i / 4 << " channel " << i % 4;
    }
}

// Every proper prefix of `bytes` must be refused by canLoad or end in status
// Failed, and the whole of it must load without an error; each prefix is
// copied into its own allocation so that AddressSanitizer sees any read past
// its end. `step` thins the loop for large files.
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
    EXPECT_EQ(whole->error, ImageLoader::Error::None) << whole->message;
}

// Loads `bytes` as the viewer loads a file on disk: written to a file named
// `name` in a folder of its own and opened by its path through the registry
// with the load `flags`. Null when no reader takes the file.
inline std::unique_ptr<ImageLoader> loadFromDisk(std::span<const uint8_t> bytes, const std::string& name,
                                                 uint32_t flags = 0) {
    static std::atomic<int> counter{0};
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("reader-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    auto result = ImageLoader::loadFile(path, {}, flags);
    std::filesystem::remove_all(folder);
    return result ? std::move(*result) : nullptr;
}

} // namespace reader_test
