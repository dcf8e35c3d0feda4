#pragma once
// The files of the layer's disk caches (compiled shaders, linked OpenGL
// programs): a 32-byte header (an eight-byte magic of the cache's own, its
// format version, a zero word and the body's hash) and the body. A file is
// read only whole, up to a limit, and only a body whose header and hash match
// is handed back, so that a damaged, cut-short or foreign file is passed over.
// Files are written to a temporary file beside their place and renamed into
// it, so two programs writing the same entry leave a whole one.

#include "platform/d3d11/internal/ContentHash.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace d3d11gl {

using CacheMagic = std::array<char, 8>;

// The body of the cache file at `path` if it is a regular file of at most
// `limit` bytes after its header, with `magic`, `version` and a body that
// matches its hash.
std::optional<std::vector<uint8_t>> readCacheFile(const std::filesystem::path& path, const CacheMagic& magic,
    uint32_t version, uint64_t limit);

// Writes `body` under the header into `path`, making its folder if missing;
// false when it could not (the file is then left as it was).
bool writeCacheFile(const std::filesystem::path& path, const CacheMagic& magic, uint32_t version,
    std::span<const uint8_t> body);

// The regular file at `path` whole, if it has at most `limit` bytes.
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path, uint64_t limit);

// The hash of `bytes` (ContentHash.h).
ContentHash bytesContentHash(std::span<const uint8_t> bytes);

// `hash` in 32 lower-case hexadecimal digits: the name of an entry's file.
std::string hexDigits(const ContentHash& hash);

} // namespace d3d11gl
